// The record of a drawing: every operation that reached the canvas, in order,
// grouped into the units a user undoes (one finished stroke of one contact, a
// dot, a line, one eraser stroke, an erase-all, a background-colour change,
// one drag of the stroke eraser). The canvas always shows a replay of the
// record: an undone or erased unit stays in the record, hidden, and a hidden
// unit's operations run for their effect on tips and windows but draw nothing
// (a hidden erase-all or colour change does not run at all).
//
//   CInkRecord record(canvas);
//   record.Attach(&dc, 800, 600);        // a new drawing
//   record.SetBkColor(0xF0F0F0); record.Clear();
//   record.PenDown(10, 10, 0); record.PenMove({40, 25}, 0); record.PenUp(40, 25, 0);
//   record.Undo();                       // the stroke disappears; Redo() brings it back
//
// Edits never replay the whole drawing: pixel copies of the canvas (with its
// tips and windows) are kept at intervals, and an edit replays from the
// nearest copy before it only inside the area the edit changed.
// The implementation is in files of one concept each: the operation log and
// its units (RecordLog.cpp), the pixel history (RecordCopies.cpp), replays of
// the whole record and of an edit's area (RecordReplay.cpp), the stroke
// eraser's hit masks (RecordHitTest.cpp) and opening (RecordLoad.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/BandCopy.h"
#include "engine/CanvasState.h"
#include "document/HeldClear.h"
#include "document/SquarePatches.h"
#include "document/Operation.h"
#include "document/RecordTimes.h"
#include "engine/InkCanvas.h"

// Told of what reaches a record as it happens (a shared board sends it on).
class CRecordListener {
public:
    virtual ~CRecordListener() = default;
    // An operation was appended and carried out (op.unit is set).
    virtual void OnRecordOp(const struct RecordOp& op) = 0;
    // One touch of the stroke eraser (whatever it hit).
    virtual void OnStrokeErase(int x, int y, int radius) = 0;
    // A drawing operation (a stroke's, a dot, a line, an eraser's, a clear)
    // is about to be recorded; the listener may record settings before it.
    virtual void BeforeRecordOp(const struct RecordOp&) {}
};

enum class UnitKind : uint8_t { Stroke, Dot, Line, Erase, Clear, BkColor, StrokeErase, Edit, Image };

// When a step took units away where no operation of its own says it (a
// stroke-eraser drag, an undo): after how many of the record's operations,
// at what time (milliseconds since the drawing began), and its place among
// the moments of the record (to keep the order of those after as many
// operations at the same time). Only replays read it; a drawing opened from
// a file that says none has none.
struct RecordMoment {
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    uint32_t op = kNone;
    uint32_t ms = kNone;
    uint32_t order = 0;
    bool Known() const { return op != kNone; }
    bool Timed() const { return ms != kNone; }
    friend bool operator==(const RecordMoment&, const RecordMoment&) = default;
};

struct RecordUnit {
    UnitKind kind = UnitKind::Stroke;
    uint32_t contact = 0;
    size_t firstOp = 0;
    bool hidden = false;
    bool finished = false;
    int penType = 0, width = 0;      // settings when it began (for hit testing)
    // The pen as chosen when it began, to draw it again (an edit): the width
    // in its units and their scale (thousandths, 0: pixels), the colour.
    int unitWidth = 0, widthScale = 0;
    COLORREF color = 0;
    RECT area{0, 0, 0, 0};            // pixels its operations may change
    // Squares of the surface its stamps changed (CClipTiles keys), when it
    // was drawn whole without a limit; otherwise the area stands for them.
    bool tiled = false;
    std::vector<uint32_t> tiles;
    std::vector<uint32_t> removed;   // StrokeErase, Edit: the units it hid
    std::vector<uint32_t> added;     // Edit: the units it appended
    std::vector<uint32_t> shown;     // Edit that takes one back (a board's undo): the units it showed again
    uint32_t editBegin = 0, editEnd = 0;   // Edit: its operations [begin, end)
    // StrokeErase: when it hid its units. A stroke, dot, line or image
    // hidden by Undo (itself, or an edit's appended units): when the last
    // undo took it away. (firstOp stays where the unit was made: for a
    // stroke-eraser step read from a file, the end of its operations.)
    RecordMoment moment;
};

struct RecordPicture;

// Ink to append again as one edit: a unit's drawing operations (a stroke's
// down, moves and up, a dot or a line; contacts as they were) and the pen
// it is drawn with.
struct EditInk {
    int penType = 2, unitWidth = 1, widthScale = 0;
    COLORREF color = 0;
    std::vector<RecordOp> ops;
    // An image unit: its one operation's picture, a record's own (its index
    // there, as InkOf gives it) or one from elsewhere (picture set).
    int pictureIndex = -1;
    std::shared_ptr<const RecordPicture> picture;
};

// What an edit does to the ink it takes: each point p becomes
// origin + (p - origin) * scale + offset, rounded; widths scale too, within
// the pens' limits; with recolor set, the ink takes colour.
struct InkTransform {
    double scale = 1;
    double originX = 0, originY = 0;
    int dx = 0, dy = 0;
    bool recolor = false;
    COLORREF color = 0;
};

// One edit of ink as the view asks for it: what it does, to which units,
// and for a paste the ink it brings.
struct InkEdit {
    enum class Kind : uint8_t { Transform, Duplicate, Delete, Paste };
    Kind kind = Kind::Transform;
    std::vector<uint32_t> units;
    InkTransform transform;
    std::vector<EditInk> ink;
};

// Ink as an edit with this transform draws it, and whether ink is drawable
// at all (pens, widths, places and pressures within what a record holds).
EditInk TransformedInk(EditInk ink, const InkTransform& transform);
bool IsDrawableInk(const EditInk& ink);

// The contact an edit draws its ink with (below the ids of other machines'
// contacts on a board, above any local input's).
constexpr uint32_t kEditContact = 0xFFFE0000;
// Scales an edit accepts, and how far from the canvas its ink may land.
constexpr double kMinEditScale = 1.0 / 64;
constexpr double kMaxEditScale = 64;
constexpr int kMaxEditReach = 32767;
// The largest side an image unit is laid on with.
constexpr int kMaxImageSide = 32767;

// A picture drawn at the top-left of the canvas at its own size (an opened
// file): its encoded bytes for saving and its pixels (blue, green, red,
// rows of 3 * width bytes) for drawing.
struct RecordPicture {
    std::vector<uint8_t> encoded;
    int width = 0, height = 0;
    std::vector<BYTE> pixels;
    // A picture laid on as ink (an image unit): its coverage, a byte a
    // pixel; empty when it covers whole.
    std::vector<BYTE> alpha;
};

// Draws a picture at the top-left at its own size, inside the canvas's limit;
// it also becomes the top-left of the background layer the eraser restores.
void DrawRecordPicture(CInkCanvas& canvas, const RecordPicture& picture);

// The notices a record's clears draw (RecordOp::id of a Clear): index 0 is
// the program's own (kBannerLines, the notice of drawings that name none).
using RecordNotices = std::vector<std::vector<std::string>>;

// A drawing's history as a file keeps it: the steps Undo takes back, oldest
// first, and the steps undone, in the order they were undone (Redo brings the
// last back first). A step names the unit holding one operation (its index
// in the record), or is a stroke-eraser step with the units it hid.
struct RecordStep {
    uint32_t op = 0;                 // a unit's step: an operation of that unit
    bool erased = false;             // a stroke-eraser step: it hid the units holding these operations
    std::vector<uint32_t> hid;
    // An edit's step: it appended the units beginning in operations
    // [op, end) and hid those holding the operations in hid.
    bool edited = false;
    uint32_t end = 0;
    // A stroke-eraser step: when it happened (not known in older files).
    RecordMoment moment;
    friend bool operator==(const RecordStep&, const RecordStep&) = default;
};
// Units undone at one moment (one undo): those holding these operations.
struct RecordUndid {
    RecordMoment moment;
    std::vector<uint32_t> ops;
    friend bool operator==(const RecordUndid&, const RecordUndid&) = default;
};
struct RecordHistory {
    bool known = false;              // false: a file from before histories were kept
    std::vector<RecordStep> done, undone;
    // When the operations happened, and the pause points (each the number
    // of operations before it): kept whether or not the steps are known.
    CRecordTimes times;
    std::vector<uint32_t> pauses;
    // When the undone units were taken away, in the order it happened
    // (those Redo brings back and those no longer in the history).
    std::vector<RecordUndid> undid;
    friend bool operator==(const RecordHistory&, const RecordHistory&) = default;
};

// Limits of what a record read from a file may ask for. Canvas and picture
// sizes are the surface's own (SurfaceSizeAllowed): any canvas the program
// can make can be saved and opened again.
struct RecordLimits {
    static constexpr size_t kMaxBytes = size_t(64) << 20;    // text of the record
    static constexpr size_t kMaxOps = 20'000'000;
    static constexpr size_t kMaxContacts = 10'000;
    // Memory a replay may take besides the canvas (its surface and its
    // background layer) and the history's budget, whatever it replays.
    static constexpr size_t kMaxReplayBytes = size_t(64) << 20;
};

class CInkRecord {
public:
    explicit CInkRecord(CInkCanvas& canvas);

    // A new drawing: forgets the record and history, resets the canvas's
    // settings, tips and windows, and attaches it.
    void Attach(CDC* pDC, int width, int height);

    void SetBkColor(COLORREF color);
    // The paper the clears (and growths) after it draw (engine/Paper.h).
    void SetPaper(int kind, int spacing);
    // A background colour change the user undoes as one step: the colour
    // and the repaint it takes effect with.
    void ChangeBkColor(COLORREF color);
    void Clear();
    // The clear that starts a drawing: part of it, not a step to undo.
    void StartClear();
    void SetPenType(int type);
    void SetWidth(int width);
    // A width in logical pixels on a screen of this many surface pixels per
    // logical pixel (kept in the record in thousandths).
    void SetScaledWidth(int width, float pixelsPerUnit);
    COLORREF SetColor(COLORREF color);
    void PenDown(int x, int y, uint32_t id);
    void PenMove(POINT pt, uint32_t id);
    // A stylus move with its own pressure (0 .. 1, kept in thousandths).
    void PenMoveWithPressure(POINT pt, float pressure, uint32_t id);
    // Grows the canvas (top-left anchored, never shrinks); false when the
    // surface cannot be that large. Not a step to undo: earlier steps are
    // undone by replaying the drawing, since every saved copy of the pixels
    // has the old size.
    bool Grow(int width, int height);
    void PenUp(int x, int y, uint32_t id);
    void Dot(int x, int y, uint32_t id);
    void Line(int x1, int y1, int x2, int y2, uint32_t id);
    void EraseDown(int x, int y, uint32_t id);
    void EraseMove(POINT pt, uint32_t id);
    void EraseUp(int x, int y, uint32_t id);
    // Draws a picture at the top-left at its own size; it becomes part of the
    // background the area eraser restores (until the next Clear).
    void Picture(RecordPicture picture);

    // Stroke eraser: one drag. Begin, then Touch at each point of the drag
    // (units whose own pixels lie within radius of it vanish), then End: the
    // whole drag is one step of the history.
    void BeginStrokeErase();
    bool StrokeEraseAt(int x, int y, int radius);
    void EndStrokeErase();
    // The visible strokes, dots and lines whose own pixels lie within radius
    // of x, y: what StrokeEraseAt would take there.
    std::vector<uint32_t> StrokesAt(int x, int y, int radius);
    // Drops the hit-test masks StrokesAt keeps (made again as probes need them).
    void ForgetHitMasks();

    bool CanUndo() const { return !m_done.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    bool Undo();
    bool Redo();

    // Hides these units as one step that has no operations of its own (a
    // shared board's undo of another machine's unit); returns that step's
    // unit, or kNoUnit when none of them was visible.
    uint32_t HideUnits(const std::vector<uint32_t>& units);

    // Edits of ink (RecordEdit.cpp), each one step: the units given (visible
    // strokes, dots and lines; others are passed over) are hidden and
    // appended again transformed, as the engine draws them at their new
    // place, or only hidden (Delete), or appended again beside themselves
    // (Duplicate); Paste appends ink of elsewhere, moved by dx, dy. Return the
    // units appended (empty: nothing changed, no step).
    std::vector<uint32_t> TransformUnits(const std::vector<uint32_t>& units, const InkTransform& transform);
    std::vector<uint32_t> DuplicateUnits(const std::vector<uint32_t>& units, const InkTransform& transform);
    bool DeleteUnits(const std::vector<uint32_t>& units);
    std::vector<uint32_t> Paste(const std::vector<EditInk>& ink, const InkTransform& transform);
    // The ink of units as an edit would append it again (for copying).
    std::vector<EditInk> InkOf(const std::vector<uint32_t>& units) const;
    // Whether a unit is ink an edit takes: a finished stroke, dot or line
    // the picture shows (not hidden, not before a shown erase-all).
    bool IsEditable(uint32_t unit) const;
    // The rectangle around the ink of units: their samples, widened by
    // the reach of their pens.
    RECT InkBounds(const std::vector<uint32_t>& units) const;
    // Selection (RecordSelect.cpp): the editable units at least half of
    // whose drawn pixels lie inside the closed polygon (surface pixels;
    // a pixel is inside when its centre is).
    std::vector<uint32_t> UnitsInside(const std::vector<POINT>& polygon);
    std::vector<uint32_t> EditableUnits() const;
    // Whether an edit's step still stands as it made it: every unit it
    // appended shown, every unit it took hidden (no later step took them).
    bool EditInEffect(uint32_t edit) const;
    // Takes an edit back as a step of its own (a shared board's undo: steps
    // of others may follow it): its units hidden, those it took shown again.
    // kNoUnit, nothing changed, when the edit is not in effect.
    uint32_t RevertEdit(uint32_t edit);

    // Takes back every operation from op on, the units begun there and what
    // those units hid, and puts the canvas back to its state before op inside
    // the area all of that touched (returned in *area); the canvas stays
    // clipped to it, so that operations fed again (in another order) draw
    // only there, until EndRewind. False, nothing changed, when op lies
    // before a new canvas, a growth or a picture (a full replay is needed).
    // With widen, that area is put back too (operations fed again that may
    // draw elsewhere than before, such as edits of ink).
    bool Rewind(size_t op, RECT* area, const RECT* widen = nullptr);
    void EndRewind(const RECT& area);

    // Only one listener; null removes it.
    void SetListener(CRecordListener* listener) { m_pListener = listener; }

    // Every pixel an edit changed since the last call (surface coordinates),
    // for the view to repaint; empty rectangle when none.
    RECT TakeChanged();

    // Timing: when each operation happened (see CRecordTimes) and the pause
    // points a replay stops at. Times come from m_clock as operations are
    // recorded, from the file when opened; they change no pixel.
    const CRecordTimes& Times() const { return m_times; }
    const std::vector<uint32_t>& Pauses() const { return m_pauses; }
    // A pause point at the current end of the drawing; false when there is
    // one there already.
    bool AddPause();
    // The steps Undo takes back, oldest first (units).
    const std::vector<uint32_t>& DoneSteps() const { return m_done; }
    // Milliseconds of a steady clock (tests give their own).
    std::function<int64_t()> m_clock;

    const std::vector<RecordOp>& Ops() const { return m_ops; }
    const std::vector<RecordUnit>& Units() const { return m_units; }
    const std::vector<RecordPicture>& Pictures() const { return m_pictures; }
    CInkCanvas& Canvas() { return m_canvas; }
    // Bytes held by pixel copies and canvas states (not the record itself).
    size_t HistoryBytes() const;

    // Builds the record from operations read from a file, replaying them on
    // the canvas (attached to pDC): ops, which units are hidden, pictures.
    // Clears the history; every visible unit becomes undoable, in order.
    // With a history (a file that keeps one), Undo and Redo take back and
    // bring back exactly the steps it names instead. The notices are those
    // the ops' clears name.
    void Load(CDC* pDC, std::vector<RecordOp> ops, std::vector<bool> hiddenOps, std::vector<RecordPicture> pictures,
              RecordNotices notices = {}, const RecordHistory& history = {});
    // The history as a file keeps it (steps named by their operations);
    // not known when it is what Load makes of the operations alone.
    RecordHistory History() const;
    const RecordNotices& Notices() const { return m_notices; }
    // Told while Load replays, every kLoadProgressEvery operations, on the
    // thread that loads: the operations replayed so far and all of them.
    // Returning false stops the load within that many operations: the record
    // is then empty, its canvas has no surface, and LoadStopped() is true.
    // Without one Load runs to its end.
    using LoadProgress = std::function<bool(size_t done, size_t total)>;
    static constexpr size_t kLoadProgressEvery = 256;
    void SetLoadProgress(LoadProgress progress) { m_loadProgress = std::move(progress); }
    bool LoadStopped() const { return m_bLoadStopped; }

    // Trades drawings with other: every operation, unit, step of the history,
    // picture and pixel copy, and (CInkCanvas::SwapDrawing) what the two
    // canvases hold. A drawing opened into a record of its own so takes this
    // one's place in one step. Each record keeps its canvas, context,
    // listener and tuning. Between operations only.
    void SwapDrawing(CInkRecord& other);
    // Works as other does: its tuning knobs (below).
    void CopyTuning(const CInkRecord& other);

    // Replays ops [0, end) of a record on a fresh state of canvas (used by
    // Load and by tests that check the canvas against a full replay).
    static void ReplayAll(CInkCanvas& canvas, CDC* pDC, const std::vector<RecordOp>& ops,
                          const std::vector<RecordUnit>& units, const std::vector<RecordPicture>& pictures,
                          const RecordNotices& notices = {});
    // Carries out one operation on a canvas: the one place an operation
    // reaches the engine. A hidden unit's operation (op.unit names it) draws
    // nothing: a stroke's runs for its effect on tips and windows, a clear
    // or colour change does not run at all.
    static void Execute(CInkCanvas& canvas, CDC* pDC, const RecordOp& op, const std::vector<RecordUnit>& units,
                        const std::vector<RecordPicture>& pictures, const RecordNotices& notices);
    // Records a contact's operation (a stroke's, a dot, a line, an area
    // eraser's) as PenDown, PenMove, ... do.
    void Perform(const RecordOp& op);

    // Load draws the lower half of the rows on a second thread (when the
    // machine has two processors); off, it draws them in one piece.
    bool m_bParallelLoad = true;
    // An edit's replay draws the lower half of its squares on a second thread
    // (when the machine has two processors and the edit marked at least this
    // many squares); off, or smaller, it replays in one piece. Both threads
    // walk every operation from the copy on, so only the work inside the
    // squares is shared: below a few hundred squares (a stroke or two) the
    // second thread costs more than it saves.
    bool m_bParallelEdit = true;
    size_t m_nParallelEditSquares = 512;
    // Tuning: pixel copies are taken every this many operations, and thinned
    // out when their bytes pass the budget.
    size_t m_nCheckpointEvery = 2048;
    size_t m_nHistoryBudget = size_t(200) << 20;
    // Bytes the stroke eraser's hit-test masks may hold (a cache).
    size_t m_nCoverageBudget = size_t(32) << 20;
    // Pixel copies are made on another thread while drawing goes on; off,
    // a copy's rows are copied only when something is about to draw into
    // them or needs the copy (tests: rows stay pending as long as possible).
    bool m_bCopyOnWorker = true;

private:
    // A pixel copy keeps only the pixels that differ from what it is
    // compared with: the copy before it, or for a first copy (the first, the
    // first of a size, the first after the background layer changed) a fixed
    // picture, the background layer of its moment, or nothing at all.
    struct Checkpoint {
        size_t op = 0;   // state before m_ops[op]
        CSquarePatches pixels;
        bool first = false;
        std::shared_ptr<const std::vector<BYTE>> base;   // a first copy's, of the surface's layout; may be null
        CCanvasState state;
        int width = 0, height = 0, stride = 0;   // the surface's at op
    };
    // What a growth painted beyond the size before it, for replays from
    // copies of that size: the strip right of the old surface (its rows)
    // and the band below it (rows of the new width).
    struct Growth {
        size_t op = 0;   // the growth is m_ops[op]
        int oldWidth = 0, oldHeight = 0, width = 0, height = 0;
        std::vector<BYTE> right, below;
    };

    // Execute, but a shown clear is held back (document/HeldClear.h).
    static void ExecuteHolding(CInkCanvas& canvas, CDC* pDC, const RecordOp& op, const std::vector<RecordUnit>& units,
                               const std::vector<RecordPicture>& pictures, const RecordNotices& notices,
                               CHeldClear& clear);
    // Whether a pixel copy of this canvas, with its background layer, fits
    // the history budget at all.
    bool CopyFits() const;
    struct LowerBand;
    bool SplitLoad(const std::vector<RecordOp>& ops) const;
    static void ReplayLowerBand(const std::vector<RecordOp>& ops, const std::vector<RecordPicture>& pictures,
                                const RecordNotices& notices, size_t every, LowerBand& band);
    bool JoinLowerBand(const LowerBand& band);
    void Feed(const RecordOp& op, bool hidden);
    void Append(OpKind kind, std::initializer_list<int32_t> args, uint32_t id, uint32_t unit);
    uint32_t StrokeUnit(UnitKind kind, uint32_t contact, bool hidden);
    void Forget();
    uint32_t NewUnit(UnitKind kind, uint32_t contact, bool hidden = false);
    void FinishUnit(uint32_t unit);
    void GrowArea(uint32_t unit, int x, int y);
    void FullArea(uint32_t unit);
    void MaybeCheckpoint();
    void MaybeCheckpointAt(size_t op);
    void ReplayAllTakingCopies();
    void ForgetPixelCopies();
    void NoteGrowth(size_t op, int oldWidth, int oldHeight);
    // Pixels [x0, x1] x [y0, y1] of a surface of today's size (bits, stride)
    // as copy c has them, and beyond its size as the growths after it
    // painted them.
    void CopyRectAsCopyHasIt(BYTE* bits, size_t stride, size_t c, int x0, int y0, int x1, int y1) const;
    void CopyRowBeyondCopy(BYTE* row, const Checkpoint& copy, int y, int x0, int x1) const;
    // One square as copy c has it, and as what copy c is compared with; the
    // patches read for it.
    size_t SquareAsCopyHasIt(size_t c, int band, int column, SquarePixels& square) const;
    size_t SquareBeforeCopy(size_t c, int band, int column, SquarePixels& square) const;
    // The first copy of c's chain, and whether a copy before c in it has a
    // patch of the square (c is compared with its first copy's base if not).
    size_t FirstOfChain(size_t c) const;
    bool ChainHolds(size_t c, int band, int column) const;
    // Copy c's patch of one square, or of one band, from the pixels of a
    // surface of at least its size.
    void TakeSquare(size_t c, int band, int column, const BYTE* bits, size_t stride);
    void TakeBand(size_t c, int band, const BYTE* bits, size_t stride);
    // Merges copies into the ones after them while the history passes its budget.
    void ThinCopies();
    void DropFailedCopy();
    void MergeIntoNext(size_t c);
    void SecureRows(const RecordOp& op);
    void SetHidden(const std::vector<uint32_t>& units, bool hidden);
    // Hides some units and shows others in one replay.
    void Toggle(const std::vector<uint32_t>& hide, const std::vector<uint32_t>& show);
    // Appends ink as one edit's units (hiding hide), one step; the pen as
    // it was before afterwards.
    std::vector<uint32_t> AppendEdit(const std::vector<EditInk>& ink, const std::vector<uint32_t>& hide);
    uint32_t m_editing = kNoUnit;   // the edit whose units are being appended
    // The pixels the newest edit changed, as they were before it (the squares
    // of the ink it took and of the ink it drew): its undo, when nothing has
    // changed since, puts them back instead of replaying the area.
    struct EditBefore {
        uint32_t edit = kNoUnit;
        uint64_t changes = 0;          // m_nVisibilityChanges after the edit
        size_t ops = 0, units = 0;
        size_t oldest = 0;             // the first operation of the oldest ink it took
        int width = 0, height = 0;
        CClipTiles squares;
        std::vector<BYTE> pixels;      // the squares' rows, in ForEachPart's order
    };
    EditBefore m_editBefore;
    uint64_t m_nVisibilityChanges = 0;   // units shown or hidden (Toggle, Rewind)
    void KeepEditBefore(const std::vector<const EditInk*>& drawn, const std::vector<uint32_t>& hidden);
    void NoteEditBefore(uint32_t edit);
    bool UndoEditFromBefore(uint32_t edit);
    // The first operation whose ink the picture may show (after the last
    // shown clear), and IsEditable against it.
    size_t InkShownFrom() const;
    bool Editable(uint32_t unit, size_t shownFrom) const;
    // An edit's step as a file names it, and the edit a file's step names
    // (made anew; kNoUnit when it names nothing of this record).
    bool NameEditStep(uint32_t edit, RecordStep* step) const;
    uint32_t EditOfStep(const RecordStep& step);
    // Replays from the copy before fromOp inside the marked squares of m_region.
    void Rebuild(size_t fromOp);
    // Whether the replay of an edit from fromOp runs in two bands of rows, the
    // squares of each, and whether the area eraser runs in it.
    bool SplitEdit(size_t fromOp, CClipTiles& upper, CClipTiles& lower, bool* erases) const;
    // Replays from copy c to the end on canvas inside squares, patching the
    // later copies there; the main canvas also takes their states.
    void ReplayInside(CInkCanvas& canvas, const CClipTiles& squares, size_t c, bool main);
    // The squares of an edit as the copy patched last has them (CClipTiles keys).
    using SquareValues = std::unordered_map<uint32_t, SquarePixels>;
    void PatchCopy(const CClipTiles& squares, const CInkCanvas& canvas, size_t later, SquareValues& previous);
    void RestoreSquares(const CClipTiles& squares, size_t copy);
    bool Covers(const RecordUnit& unit, int x, int y, int radius);
    static bool ReachesSquaresOf(const RecordUnit& unit, const RECT& rect);
    void AddChanged(const RECT& rect);

    CInkCanvas& m_canvas;
    CDC* m_pDC = nullptr;
    std::vector<RecordOp> m_ops;
    // Timing (RecordTiming.cpp): the time of the operation just appended,
    // given when it begins or ends a unit or follows a hesitation.
    void NoteTime(const RecordOp& op);
    uint32_t NowMs() const;
    void StartClock(uint32_t atMs);
    void LoadTiming(const RecordHistory& history);
    // Moments of steps (RecordTiming.cpp): a stroke-eraser step's or an
    // undo's taking units away now, its undo's forgotten by Redo; those a
    // history gives and the history's of this record.
    RecordMoment MomentNow();
    void NoteUndoMoment(uint32_t step);
    void ForgetUndoMoment(uint32_t step);
    void RestoreMoments(const RecordHistory& history);
    void AddMoments(RecordHistory& history) const;
    // A moment as a file keeps it: within the operations the record has now
    // (a board's rewind may have taken back some since), after those the
    // step names; its order left to the lines'.
    RecordMoment MomentForFile(RecordMoment moment, const std::vector<uint32_t>& named) const;
    uint32_t m_nMoments = 0;       // moments given so far (their order)
    CRecordTimes m_times;
    std::vector<uint32_t> m_pauses;
    int64_t m_clockStart = 0;      // m_clock's reading at 0 ms of the drawing
    uint32_t m_lastMs = 0;         // the time of the operation before
    std::vector<RecordUnit> m_units;
    std::vector<RecordPicture> m_pictures;
    RecordNotices m_notices{{}};
    // The notice of a clear recorded now: the one the canvas would draw.
    uint32_t NoticeOfNow();
    void RestoreHistory(const RecordHistory& history);
    std::vector<uint32_t> m_done;    // undo order, newest last
    std::vector<uint32_t> m_redo;    // newest undo last
    std::map<uint32_t, uint32_t> m_open;   // contact -> its stroke in progress
    // A unit's own pixels for hit tests, drawn a few squares of the surface
    // at a time where probes asked: per drawn square (CClipTiles key), its 16
    // rows of one bit per pixel; when the cache was last used.
    struct Coverage {
        std::map<uint32_t, std::array<uint16_t, 16>> squares;
        uint64_t used = 0;
    };
    std::map<uint32_t, Coverage> m_coverage;
    size_t m_nCoverageBytes = 0;
    uint64_t m_nCoverageClock = 0;
    void DropCoverage(uint32_t unit);
    void DrawMaskSquares(const RecordUnit& unit, Coverage& coverage, const std::vector<uint32_t>& keys);
    // The unit's mask in the squares of keys, drawn on a black scratch canvas
    // of the surface's size (left black again), limited by squares; any
    // thread, each with a scratch canvas and squares of its own.
    using MaskSquare = std::array<uint16_t, 16>;
    // A unit a lasso's edge crosses (RecordSelect.cpp): the squares it may
    // lie in, those the cache lacks and their masks once drawn.
    struct Crossing {
        uint32_t unit = kNoUnit;
        std::vector<uint32_t> keys, missing;
        std::vector<MaskSquare> bits;
        bool drawn = false;
    };
    void DrawLassoMasks(std::vector<Crossing>& crossing);
    void MaskOn(CInkCanvas& scratch, CClipTiles& squares, const RecordUnit& unit, const std::vector<uint32_t>& keys,
                std::vector<MaskSquare>& bits) const;
    Coverage& CoverageOf(uint32_t unit);
    // The canvas masks are drawn on, black between units; kept while a drag
    // probes (a surface's size), with the squares that limit it.
    std::unique_ptr<CInkCanvas> m_pHitCanvas;
    CClipTiles m_hitSquares;
    std::vector<Checkpoint> m_checkpoints;
    std::vector<Growth> m_growths;   // since the copies' first
    bool m_bMakeCopiesAhead = true;   // not while opening: both cores replay then
    bool m_bBandLoad = false;   // opening in two bands: the canvas draws the upper rows only
    bool m_bHoldClears = false;   // while opening: clears painted over are not drawn
    CHeldClear m_held;
    std::shared_ptr<const std::vector<BYTE>> m_layer;
    bool m_bLayerStale = true;
    uint32_t m_strokeErase = kNoUnit;
    CClipTiles m_region;   // what an edit replays
    RECT m_changed{0, 0, 0, 0};
    CRecordListener* m_pListener = nullptr;
    LoadProgress m_loadProgress;
    bool m_bLoadStopped = false;
    // The newest pixel copy while it is being made (after m_checkpoints: it
    // writes into one of them, so it must end first).
    // (Ended by HistoryBytes too, which counts what the copy holds.)
    mutable CBandCopy m_pixelCopy;
    std::atomic<bool> m_bCopyFailed{false};   // out of memory while it was made
};
