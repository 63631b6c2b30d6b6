// Drawing through a record at random, and the full replay every edit of the
// record must match.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include "document/InkRecord.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"

namespace recordtest {

// A canvas bound to its own device context.
struct Surface {
    CDC dc;
    CInkCanvas canvas;
    Surface() { dc.CreateCompatibleDC(nullptr); }
    std::vector<BYTE> Bytes() const { return BytesOf(canvas); }
    static std::vector<BYTE> BytesOf(const CInkCanvas& canvas)
    {
        if (!canvas.m_pBits)
            return {};
        return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
    }
};

// A drawing begun with the window's start-up pen: the brush, width 9, black on
// light grey. asTheWindow: its clear is the start of the document, as the
// window makes it, not a step to undo.
inline void StartDrawing(CInkRecord& record, Surface& surface, int width, int height, bool asTheWindow = false)
{
    record.Attach(&surface.dc, width, height);
    record.SetPenType(PENTYPE_BRUSH);
    record.SetWidth(9);
    record.SetBkColor(0xF0F0F0);
    record.SetColor(0x000000);
    if (asTheWindow)
        record.StartClear();
    else
        record.Clear();
}

// The surface a replay of the whole record draws on a fresh canvas.
inline std::vector<BYTE> FullReplay(const CInkRecord& record)
{
    Surface fresh;
    CInkRecord::ReplayAll(fresh.canvas, &fresh.dc, record.Ops(), record.Units(), record.Pictures(), record.Notices());
    return fresh.Bytes();
}

// Random drawing: several contacts whose strokes interleave, dots, lines,
// eraser strokes, clears, colour changes, settings, undo, redo and stroke
// erasing, each as often as its weight says; on a record, or on a drawing
// (CDrawing), which offers the same operations.
template <class Target>
class BasicRandomDrawer {
public:
    BasicRandomDrawer(Target& record, unsigned seed, int width, int height)
        : m_record(record), m_rng(seed), m_width(width), m_height(height) {}

    // Edits of ink among the steps: units taken by a lasso or at random,
    // moved, scaled, recoloured, deleted, duplicated or copied and pasted.
    void EnableEdits() { m_bEdits = true; }

    void Step()
    {
        if (m_bEdits && Roll(10) == 0) {
            EditStep();
            return;
        }
        const int pick = Roll(100);
        if (pick < 45) {
            StrokeStep();
        } else if (pick < 50) {
            m_record.Dot(X(), Y(), uint32_t(Roll(3)));
        } else if (pick < 54) {
            m_record.Line(X(), Y(), X(), Y(), uint32_t(Roll(3)));
        } else if (pick < 56) {
            m_record.Clear();
        } else if (pick < 58) {
            m_record.ChangeBkColor(Colour());
        } else if (pick < 61) {
            static const int kTypes[] = {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN};
            m_record.SetPenType(kTypes[Roll(4)]);
        } else if (pick < 64) {
            m_record.SetWidth(1 + Roll(20));
        } else if (pick < 66) {
            m_record.SetColor(Colour());
        } else if (pick < 78) {
            m_record.Undo();
        } else if (pick < 86) {
            m_record.Redo();
        } else if (pick < 90) {
            m_record.BeginStrokeErase();
            int x = X(), y = Y();
            for (int i = 0; i < 4; ++i) {
                m_record.StrokeEraseAt(x, y, 6);
                x += Roll(21) - 10;
                y += Roll(21) - 10;
            }
            m_record.EndStrokeErase();
        } else {
            EraserStep();
        }
    }

    // Lifts every contact still down.
    void Finish()
    {
        // Contacts lift where they last were, and the cleared flags make a second call add
        // nothing.
        for (int id = 0; id < kContacts; ++id) {
            if (m_down[id])
                m_record.PenUp(m_x[id], m_y[id], uint32_t(id));
            m_down[id] = false;
        }
        if (m_erasing)
            m_record.EraseUp(m_ex, m_ey, kEraserContact);
        m_erasing = false;
    }

private:
    static constexpr int kContacts = 3;
    // Lies outside the pen contacts 0 to 2, so eraser and pen strokes can be open together.
    static constexpr uint32_t kEraserContact = 7;

    // Gives 0 to n - 1; n must be above zero.
    int Roll(int n) { return int(m_rng() % uint32_t(n)); }
    // Reaches 20 pixels past both edges: a width of 200 gives -20 to 219.
    int X() { return Roll(m_width + 40) - 20; }
    int Y() { return Roll(m_height + 40) - 20; }
    COLORREF Colour() { return COLORREF(m_rng() & 0xFFFFFF); }

    void StrokeStep()
    {
        // Picking a contact anew at each step is what interleaves the strokes.
        const int id = Roll(kContacts);
        if (!m_down[id]) {
            m_x[id] = X();
            m_y[id] = Y();
            m_record.PenDown(m_x[id], m_y[id], uint32_t(id));
            m_down[id] = true;
        } else if (Roll(8) == 0) {
            m_record.PenUp(m_x[id], m_y[id], uint32_t(id));
            m_down[id] = false;
        } else {
            // Moves by -15 to 15 without clamping, so a stroke can leave the surface.
            m_x[id] += Roll(31) - 15;
            m_y[id] += Roll(31) - 15;
            m_record.PenMove(POINT{m_x[id], m_y[id]}, uint32_t(id));
        }
    }

    static const CInkRecord& RecordOf(const CInkRecord& record) { return record; }
    template <class Drawing>
    static const CInkRecord& RecordOf(const Drawing& drawing) { return drawing.Record(); }

    void EditStep()
    {
        std::vector<uint32_t> units;
        if (Roll(2) == 0) {
            const int x = X(), y = Y(), w = Roll(m_width), h = Roll(m_height);
            units = m_record.UnitsInside({POINT{x, y}, POINT{x + w, y}, POINT{x + w, y + h}, POINT{x, y + h}});
        } else {
            for (uint32_t u : RecordOf(m_record).EditableUnits()) {
                if (Roll(4) == 0)
                    units.push_back(u);
            }
        }
        InkTransform t;
        t.dx = Roll(41) - 20;
        t.dy = Roll(41) - 20;
        switch (Roll(6)) {
        case 0: m_record.TransformUnits(units, t); break;
        case 1:
            t.scale = 0.25 + Roll(8) * 0.25;
            t.originX = X();
            t.originY = Y();
            m_record.TransformUnits(units, t);
            break;
        case 2:
            t = InkTransform();
            t.recolor = true;
            t.color = Colour();
            m_record.TransformUnits(units, t);
            break;
        case 3: m_record.DeleteUnits(units); break;
        case 4: m_record.DuplicateUnits(units, t); break;
        default: m_record.Paste(RecordOf(m_record).InkOf(units), t); break;
        }
    }

    void EraserStep()
    {
        if (!m_erasing) {
            m_ex = X();
            m_ey = Y();
            m_record.EraseDown(m_ex, m_ey, kEraserContact);
            m_erasing = true;
        } else if (Roll(4) == 0) {
            m_record.EraseUp(m_ex, m_ey, kEraserContact);
            m_erasing = false;
        } else {
            m_ex += Roll(31) - 15;
            m_ey += Roll(31) - 15;
            m_record.EraseMove(POINT{m_ex, m_ey}, kEraserContact);
        }
    }

    Target& m_record;
    std::mt19937 m_rng;
    int m_width, m_height;
    bool m_down[kContacts] = {};
    int m_x[kContacts] = {}, m_y[kContacts] = {};
    bool m_erasing = false;
    int m_ex = 0, m_ey = 0;
    bool m_bEdits = false;
};

using RandomDrawer = BasicRandomDrawer<CInkRecord>;

} // namespace recordtest
