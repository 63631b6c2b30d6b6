// The drawing: the canvas and the record of every operation that reached it,
// and the only way the picture changes. Live input, opening a file, a shared
// board and replays all call the operations below; each names where it comes
// from, and listeners are told, outward, what reached the drawing and from
// where, so that none of them has to guess whose change it sees.
//
//   CDrawing drawing;
//   drawing.Attach(&dc, 800, 600);                  // a new drawing
//   drawing.SetBkColor(0xF0F0F0); drawing.StartClear();
//   drawing.PenDown(10, 10, 0);                     // ChangeOrigin::Local
//   drawing.PenMove({40, 25}, 0); drawing.PenUp(40, 25, 0);
//   drawing.Undo();
//   if (drawing.Revision() != savedRevision) ...    // unsaved changes
//
// The record (document/InkRecord.h) keeps the history and replays; the
// drawing is its one owner, so the picture is always a replay of the record.
#pragma once

#include <cstdint>
#include <vector>

#include "document/InkRecord.h"
#include "engine/InkCanvas.h"

// Where a change to the drawing comes from.
enum class ChangeOrigin : uint8_t {
    Local,   // this machine's input and commands
    Board,   // another machine's entries on a shared board (and putting them in order)
    Open,    // a file opened, or a new drawing started
    Page,    // another page of the document put in view (turned to, inserted, deleted, moved)
};

class CDrawingListener {
public:
    virtual ~CDrawingListener() = default;
    // An operation is about to be carried out (a listener may put settings
    // of its own in place first, through the drawing).
    virtual void BeforeDrawingOp(const RecordOp&, ChangeOrigin) {}
    // An operation was appended to the record and carried out (op.unit set).
    virtual void OnDrawingOp(const RecordOp&, ChangeOrigin) {}
    // One touch of the stroke eraser, whatever it hit.
    virtual void OnStrokeErase(int /*x*/, int /*y*/, int /*radius*/, ChangeOrigin) {}
    // The revision moved: the picture or its history changed.
    virtual void OnRevision(uint64_t /*revision*/, ChangeOrigin) {}
};

class CDrawing : private CRecordListener {
public:
    CDrawing();
    ~CDrawing() override;
    CDrawing(const CDrawing&) = delete;
    CDrawing& operator=(const CDrawing&) = delete;

    CInkCanvas& Canvas() { return m_canvas; }
    const CInkCanvas& Canvas() const { return m_canvas; }
    const CInkRecord& Record() const { return m_record; }
    // The record's tuning knobs (copy intervals, budgets, threads): how it
    // works, never what it holds.
    CInkRecord& Tuning() { return m_record; }

    // Counts every change of the picture or of its history; settings (pen,
    // width, colour) that draw nothing, an erase-all of a blank canvas and a
    // growth with the window do not count. A document compares it with the
    // revision it last saved.
    uint64_t Revision() const { return m_nRevision; }

    // Several listeners, told in the order they were added.
    void AddListener(CDrawingListener* listener);
    void RemoveListener(CDrawingListener* listener);

    // A new drawing on a canvas attached to pDC (see CInkRecord).
    void Attach(CDC* pDC, int width, int height, ChangeOrigin origin = ChangeOrigin::Open);
    void StartClear(ChangeOrigin origin = ChangeOrigin::Open);
    // Replaces the drawing with one read from a file.
    void Load(CDC* pDC, std::vector<RecordOp> ops, std::vector<bool> hiddenOps, std::vector<RecordPicture> pictures,
              ChangeOrigin origin = ChangeOrigin::Open, RecordNotices notices = {}, const RecordHistory& history = {});
    // Opening beside the drawing, which stays as it is until the opened one
    // is whole: a drawing of its own is loaded (on another thread, say) after
    // TuneLike made it work as this one does (the record's tuning, the
    // notice its clears draw), and TakeOver then puts it in this one's place
    // in one step, one change of origin. The loaded drawing holds this one's
    // picture and history afterwards, to be dropped.
    void TuneLike(const CDrawing& other);
    void TakeOver(CDrawing& loaded, ChangeOrigin origin = ChangeOrigin::Open);

    void SetBkColor(COLORREF color, ChangeOrigin origin = ChangeOrigin::Local);
    void SetPaper(int kind, int spacing, ChangeOrigin origin = ChangeOrigin::Local);
    void ChangeBkColor(COLORREF color, ChangeOrigin origin = ChangeOrigin::Local);
    void Clear(ChangeOrigin origin = ChangeOrigin::Local);
    void SetPenType(int type, ChangeOrigin origin = ChangeOrigin::Local);
    void SetWidth(int width, ChangeOrigin origin = ChangeOrigin::Local);
    void SetScaledWidth(int width, float pixelsPerUnit, ChangeOrigin origin = ChangeOrigin::Local);
    COLORREF SetColor(COLORREF color, ChangeOrigin origin = ChangeOrigin::Local);
    void PenDown(int x, int y, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void PenMove(POINT pt, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void PenMoveWithPressure(POINT pt, float pressure, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void PenUp(int x, int y, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void Dot(int x, int y, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void Line(int x1, int y1, int x2, int y2, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void EraseDown(int x, int y, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void EraseMove(POINT pt, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    void EraseUp(int x, int y, uint32_t id, ChangeOrigin origin = ChangeOrigin::Local);
    // A contact's operation (a stroke's, a dot, a line, an area eraser's).
    void Perform(const RecordOp& op, ChangeOrigin origin = ChangeOrigin::Local);
    bool Grow(int width, int height, ChangeOrigin origin = ChangeOrigin::Local);
    void Picture(RecordPicture picture, ChangeOrigin origin = ChangeOrigin::Open);

    void BeginStrokeErase(ChangeOrigin origin = ChangeOrigin::Local);
    bool StrokeEraseAt(int x, int y, int radius, ChangeOrigin origin = ChangeOrigin::Local);
    void EndStrokeErase(ChangeOrigin origin = ChangeOrigin::Local);
    std::vector<uint32_t> StrokesAt(int x, int y, int radius) { return m_record.StrokesAt(x, y, radius); }

    // Edits of ink (see CInkRecord): each one step, and a revision when it
    // changed anything. What they take and how they find it: Record()'s
    // InkOf, InkBounds and EditableUnits, and UnitsInside below.
    std::vector<uint32_t> TransformUnits(const std::vector<uint32_t>& units, const InkTransform& transform,
                                         ChangeOrigin origin = ChangeOrigin::Local);
    std::vector<uint32_t> DuplicateUnits(const std::vector<uint32_t>& units, const InkTransform& transform,
                                         ChangeOrigin origin = ChangeOrigin::Local);
    bool DeleteUnits(const std::vector<uint32_t>& units, ChangeOrigin origin = ChangeOrigin::Local);
    std::vector<uint32_t> Paste(const std::vector<EditInk>& ink, const InkTransform& transform,
                                ChangeOrigin origin = ChangeOrigin::Local);
    std::vector<uint32_t> UnitsInside(const std::vector<POINT>& polygon) { return m_record.UnitsInside(polygon); }

    bool CanUndo() const { return m_record.CanUndo(); }
    bool CanRedo() const { return m_record.CanRedo(); }
    bool Undo(ChangeOrigin origin = ChangeOrigin::Local);
    bool Redo(ChangeOrigin origin = ChangeOrigin::Local);
    uint32_t HideUnits(const std::vector<uint32_t>& units, ChangeOrigin origin = ChangeOrigin::Board);
    uint32_t RevertEdit(uint32_t edit, ChangeOrigin origin = ChangeOrigin::Board);
    bool Rewind(size_t op, RECT* area, ChangeOrigin origin = ChangeOrigin::Board, const RECT* widen = nullptr);
    void EndRewind(const RECT& area, ChangeOrigin origin = ChangeOrigin::Board);

    // A pause point at the current end of the drawing, where a replay stops
    // until asked to go on: a change to save, not a step to undo. False when
    // the end has one already.
    bool InsertPause(ChangeOrigin origin = ChangeOrigin::Local);

    // Every pixel an edit changed since the last call (see CInkRecord).
    RECT TakeChanged() { return m_record.TakeChanged(); }

private:
    // Carries out one change of the record with origin as where it comes
    // from: the record calls back (below) while it runs.
    template <class Change>
    auto Run(ChangeOrigin origin, bool countsAsRevision, Change&& change);
    void Bump(ChangeOrigin origin);

    void OnRecordOp(const RecordOp& op) override;
    void OnStrokeErase(int x, int y, int radius) override;
    void BeforeRecordOp(const RecordOp& op) override;

    CInkCanvas m_canvas;
    CInkRecord m_record{m_canvas};
    std::vector<CDrawingListener*> m_listeners;
    uint64_t m_nRevision = 0;
    // Anything but the background may show: some change since the last
    // clear, background colour or new canvas.
    bool m_bInkSinceClear = false;
    // The origin of the change being carried out; the record's callbacks
    // happen inside it, so they are told where it comes from.
    ChangeOrigin m_running = ChangeOrigin::Local;
};
