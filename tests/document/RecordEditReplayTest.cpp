// An edit replays, from the pixel copy before it, only the units whose
// squares meet what it changed (every other unit runs for its effect on tips
// and windows alone), in one piece or in two bands of rows on two threads.
// Whatever the edit takes away, the canvas is the same in both ways and is the
// full replay, and so is every pixel copy the replay passed (undoing back past
// them gives a full replay again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordTestSupport.h"

using recordtest::FullReplay;
using recordtest::Surface;

namespace {

constexpr int kWidth = 240, kHeight = 180;

// Pen strokes all over the canvas from three contacts, some crossing others,
// a dot, an area eraser and more ink over it, and contact 2 still drawing.
// Returns the units in the order they were made.
std::vector<uint32_t> ManyStrokes(CInkRecord& record)
{
    std::vector<uint32_t> units;
    const auto noteLast = [&] { units.push_back(uint32_t(record.Units().size() - 1)); };
    for (int s = 0; s < 18; ++s) {
        static const int kTypes[] = {PENTYPE_PEN, PENTYPE_HIGHLIGHTER, PENTYPE_PEN, PENTYPE_WATERPEN, PENTYPE_BRUSH};
        record.SetPenType(kTypes[s % 5]);
        record.SetWidth(3 + (s * 7) % 18);
        record.SetColor(COLORREF(0x102030 * (s + 1)));
        const uint32_t contact = uint32_t(s % 3);
        int x = (s * 53) % kWidth, y = (s * 37) % kHeight;
        record.PenDown(x, y, contact);
        for (int i = 1; i <= 9; ++i) {
            x += ((s + i) % 5 - 2) * 9 + 4;
            y += ((s * i) % 7 - 3) * 6 + (s % 2 ? 3 : -3);
            record.PenMove(POINT{x, y}, contact);
        }
        record.PenUp(x, y, contact);
        noteLast();
        if (s == 6) {
            record.Dot(200, 40, 4);   // one square (192..207 x 32..47) at this width
            noteLast();
        }
        if (s == 11) {
            record.SetWidth(13);
            record.EraseDown(0, 90, 6);
            for (int ex = 30; ex <= kWidth; ex += 30)
                record.EraseMove(POINT{ex, 90 + (ex % 60 ? 15 : -15)}, 6);
            record.EraseUp(kWidth, 90, 6);
            noteLast();
        }
    }
    record.SetPenType(PENTYPE_PEN);
    record.PenDown(5, 170, 2);
    record.PenMove(POINT{120, 100}, 2);
    return units;
}

struct EditCase {
    const char* name;
    std::vector<int> picks;   // indices into the units ManyStrokes made; none: by rows
};

// The surface after each stage of an edit: taken away, a stroke in progress
// carried on, everything undone, everything redone.
std::vector<std::vector<BYTE>> Stages(const EditCase& c, bool twoBands)
{
    std::vector<std::vector<BYTE>> stages;
    Surface surface;
    CInkRecord record(surface.canvas);
    record.m_nCheckpointEvery = 9;   // pixel copies all through the drawing, passed by every replay
    record.m_bParallelEdit = twoBands;
    record.m_nParallelEditSquares = 0;   // however few squares
    record.Attach(&surface.dc, kWidth, kHeight);
    record.SetBkColor(0xF8F8F0);
    record.StartClear();
    const std::vector<uint32_t> units = ManyStrokes(record);
    const std::vector<BYTE> drawn = surface.Bytes();
    std::vector<uint32_t> hide;
    for (int p : c.picks)
        hide.push_back(units[size_t(p)]);
    if (c.picks.empty()) {
        const bool top = std::string(c.name).find("top") != std::string::npos;
        for (uint32_t u : units) {
            const RECT& area = record.Units()[u].area;
            if (top ? area.bottom < kHeight / 2 : area.top > kHeight / 2)
                hide.push_back(u);
        }
    }
    EXPECT_FALSE(hide.empty());
    EXPECT_NE(record.HideUnits(hide), kNoUnit);
    EXPECT_NE(surface.Bytes(), drawn);
    const auto stage = [&] {
        EXPECT_EQ(surface.Bytes(), FullReplay(record)) << "stage " << stages.size();
        stages.push_back(surface.Bytes());
    };
    stage();
    // The stroke still in progress carries on over what changed.
    record.PenMove(POINT{200, 150}, 2);
    record.PenUp(200, 150, 2);
    stage();
    // Back past every pixel copy the replay patched, and forward again.
    while (record.Undo()) {
    }
    stage();
    while (record.Redo()) {
    }
    stage();
    return stages;
}

} // namespace

TEST(RecordEditReplay, TwoBandsAndOnePieceGiveTheFullReplay)
{
    const EditCase cases[] = {
        {"one stroke under later ink", {2}},
        {"many strokes", {0, 3, 5, 8, 10, 14}},
        {"the dot alone", {7}},
        {"the area eraser", {13}},
        {"strokes only in the top rows", {}},
        {"strokes only in the bottom rows", {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<BYTE>> onePiece = Stages(c, false);
        const std::vector<std::vector<BYTE>> twoBands = Stages(c, true);
        ASSERT_EQ(onePiece.size(), 4u);
        EXPECT_EQ(twoBands, onePiece);
    }
}
