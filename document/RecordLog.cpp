// The record's operation log: operations appended and carried out, the
// units a user undoes, undo and redo, and what an edit changed.
#include "document/InkRecord.h"
#include "document/RecordParts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "document/Rects.h"
#include "engine/Banner.h"
#include "platform/SurfaceLimits.h"

using namespace recordparts;

// Turns each setting, pen call and clear into an operation that Append stores in m_ops and carries
// out on the canvas at once, so log and pixels move together. Feed gathers the operations of one
// contact into a unit through m_open, and FinishUnit makes the finished unit a step in m_done.
// Undo and Redo pass steps between m_done and m_redo and hide or show their units; no operation is
// taken out of the log for it. History names the steps by operation index for a file, and
// RestoreHistory finds the units again once the operations are replayed.
void DrawRecordPicture(CInkCanvas& canvas, const RecordPicture& picture)
{
    canvas.DrawPicture(picture.pixels.data(), picture.width, picture.height);
}

CInkRecord::CInkRecord(CInkCanvas& canvas) : m_canvas(canvas) {}

// Empties the history but leaves the canvas and its pixels alone; Attach and Load reset the canvas
// themselves.
void CInkRecord::Forget()
{
    // A copy still being made writes into one of the pixel copies cleared below, so it has to end
    // first.
    m_pixelCopy.Finish();
    m_editBefore = {};
    m_ops.clear();
    m_units.clear();
    m_pictures.clear();
    // Entry 0 stays in place, empty: NoticeOfNow returns 0 for the standard banner and starts its
    // search at the second entry, so this list must not become empty.
    m_notices.assign(1, {});
    m_done.clear();
    m_redo.clear();
    m_open.clear();
    ForgetHitMasks();
    m_checkpoints.clear();
    m_growths.clear();
    m_layer.reset();
    m_bLayerStale = true;
    m_held = CHeldClear();
    m_strokeErase = kNoUnit;
    m_times.Clear();
    m_pauses.clear();
}

// The attach becomes operation 0 of the new log, the place where Load and SplitLoad look for the
// surface's size. The clock starts before Append, which notes the operation's time.
void CInkRecord::Attach(CDC* pDC, int width, int height)
{
    Forget();
    m_pDC = pDC;
    m_canvas.Reset();
    StartClock(0);
    Append(OpKind::Attach, {width, height}, 0, kNoUnit);
    m_changed = RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight};
}

// Must run before the unit's first operation is appended: firstOp is the index that operation is
// about to get. Pen type and width are taken as they are now, since MaskOn draws the unit again
// from them, whatever pen is set later.
uint32_t CInkRecord::NewUnit(UnitKind kind, uint32_t contact, bool hidden)
{
    RecordUnit unit;
    unit.kind = kind;
    unit.contact = contact;
    unit.firstOp = m_ops.size();
    unit.hidden = hidden;
    unit.penType = m_canvas.m_nPenType;
    unit.width = m_canvas.m_nPenWidth;
    unit.unitWidth = m_canvas.m_nUnitWidth;
    // Kept in thousandths, with 0 for a scale of one: 1.5 pixels per unit gives 1500, and 1.0
    // gives 1000, stored as 0.
    const long scale = std::lround(double(m_canvas.m_fPixelsPerUnit) * 1000);
    unit.widthScale = scale == 1000 ? 0 : int(scale);
    // The colour its contact's tip has, or the one a new tip takes.
    const auto tip = m_canvas.m_tips.find(contact);
    unit.color = tip != m_canvas.m_tips.end() ? tip->second->GetColor() : m_canvas.m_pTip ? m_canvas.m_pTip->GetColor() : 0;
    // Other kinds start with their squares unknown, which ReachedSquare takes as having reached
    // any square.
    unit.tiled = kind == UnitKind::Stroke || kind == UnitKind::Dot || kind == UnitKind::Line || kind == UnitKind::Erase;
    // This may move all units in memory, so callers keep the index, and a reference into m_units
    // does not outlast a call of NewUnit.
    m_units.push_back(unit);
    return uint32_t(m_units.size() - 1);
}

// Closes a unit and makes it a step, unless it is hidden or belongs to an edit. A second call
// changes nothing. StrokesAt passes over a unit until this has run.
void CInkRecord::FinishUnit(uint32_t unit)
{
    RecordUnit& u = m_units[unit];
    if (u.finished)
        return;
    u.finished = true;
    // ReachedSquare searches the keys by halves, so they must be in order; keys noted as 7, 3, 7
    // become 3, 7.
    std::sort(u.tiles.begin(), u.tiles.end());
    u.tiles.erase(std::unique(u.tiles.begin(), u.tiles.end()), u.tiles.end());
    u.tiles.shrink_to_fit();
    if (u.hidden)
        return;   // read hidden from a file: no step of this history
    if (m_editing != kNoUnit && unit != m_editing) {
        m_units[m_editing].added.push_back(unit);   // part of the edit's step
        return;
    }
    m_done.push_back(unit);
    // A new step after undoing: what was undone can no longer come back.
    m_redo.clear();
}

// The contact's open unit wins whatever its kind: kind and hidden count only when a new one is
// made. A move without a press before it therefore opens a unit of its own.
uint32_t CInkRecord::StrokeUnit(UnitKind kind, uint32_t contact, bool hidden)
{
    const auto open = m_open.find(contact);
    if (open != m_open.end())
        return open->second;
    const uint32_t unit = NewUnit(kind, contact, hidden);
    m_open[contact] = unit;
    return unit;
}

// Widens the unit's area by a square around the point, as far as the pen reaches now. Right and
// bottom lie one past the last pixel: x 10 with a reach of 3 gives 7 to 14, pixels 7 to 13.
void CInkRecord::GrowArea(uint32_t unit, int x, int y)
{
    const int reach = m_canvas.ContactReach();
    // Added in 64 bits and then limited, so a coordinate near the end of the int range cannot wrap
    // to the other side.
    const auto clampAdd = [](int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, -(1 << 30), 1 << 30)); };
    const RECT r{clampAdd(x, -reach), clampAdd(y, -reach), clampAdd(x, reach + 1), clampAdd(y, reach + 1)};
    m_units[unit].area = Union(m_units[unit].area, r);
}

// At least one pixel each way, so the area is not empty even while the canvas has no surface.
void CInkRecord::FullArea(uint32_t unit)
{
    m_units[unit].area = RECT{0, 0, std::max(m_canvas.m_nWidth, 1), std::max(m_canvas.m_nHeight, 1)};
}

// Stores an operation and draws it, then brings the unit's area, the background layer and the
// pixel copies up to date. The unit must already exist, or be kNoUnit for what undo should not
// reach. Arguments past the fourth are dropped.
void CInkRecord::Append(OpKind kind, std::initializer_list<int32_t> args, uint32_t id, uint32_t unit)
{
    RecordOp op;
    op.kind = kind;
    std::copy_n(args.begin(), std::min<size_t>(args.size(), 4), op.a);
    op.id = id;
    op.unit = unit;
    m_ops.push_back(op);
    if (!m_bHoldClears)
        NoteTime(op);   // opening takes the file's times instead
    // A unit's squares are known only when all of it draws without a limit
    // (not hidden, not fed again under a rewind's limit); when opening in two
    // bands, the lower band notes the squares of the rows this canvas skips.
    RecordUnit* owner = unit != kNoUnit && IsStrokeOp(kind) ? &m_units[unit] : nullptr;
    // One such operation is enough to give up the squares of the whole unit, since a list with
    // gaps would make the hit test miss ink.
    if (owner && (owner->hidden || (m_canvas.m_bClip && !m_bBandLoad))) {
        owner->tiled = false;
        owner->tiles = std::vector<uint32_t>();
    }
    if (owner && owner->tiled)
        m_canvas.NoteSquaresInto(&owner->tiles);
    SecureRows(op);
    // The size from before the operation, to tell below whether it really changed the surface.
    const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight, stride = m_canvas.m_nStride;
    if (m_bHoldClears)
        ExecuteHolding(m_canvas, m_pDC, op, m_units, m_pictures, m_notices, m_held);
    else
        Execute(m_canvas, m_pDC, op, m_units, m_pictures, m_notices);
    // The canvas holds a pointer into m_units, which the next NewUnit may move, so it is taken
    // back as soon as the operation is drawn.
    m_canvas.NoteSquaresInto(nullptr);
    if ((kind == OpKind::Grow || kind == OpKind::Attach) &&
        (m_canvas.m_nWidth != width || m_canvas.m_nHeight != height || m_canvas.m_nStride != stride)) {
        if (kind == OpKind::Grow)
            NoteGrowth(m_ops.size() - 1, width, height);
        else
            ForgetPixelCopies();
    }
    if (m_pListener)
        m_pListener->OnRecordOp(op);
    if (kind == OpKind::Clear || kind == OpKind::Picture || kind == OpKind::Attach) {
        // The background layer changes only here. Copy it now, while the whole
        // canvas is repainted anyway, not at the next pixel copy in the middle
        // of someone's stroke; but only for a copy to come: not while opening
        // (clears may be held back, and copies are taken at once anyway), nor
        // for a canvas too large for any copy.
        if (m_bHoldClears || !CopyFits()) {
            m_layer.reset();
            m_bLayerStale = true;
        } else {
            m_layer = m_canvas.m_restore.Share();
            m_bLayerStale = false;
        }
    }
    // StrokesAt turns a probe away by this area alone, so it must hold all the unit's ink. A
    // colour's first argument is no coordinate, hence the whole canvas there; a line needs both
    // its ends.
    if (unit != kNoUnit) {
        if (kind == OpKind::Clear || kind == OpKind::BkColor)
            FullArea(unit);
        else if (kind == OpKind::Image)
            m_units[unit].area = Union(m_units[unit].area, ImageRect(op));
        else {
            GrowArea(unit, op.a[0], op.a[1]);
            if (kind == OpKind::Line)
                GrowArea(unit, op.a[2], op.a[3]);
        }
    }
    if (m_editing == kNoUnit)   // an edit takes its copy once it is done (RecordEdit.cpp)
        MaybeCheckpoint();
}

// Picks the unit for an operation and ignores the one it carries. Strokes and erasures stay open
// from press to release, while dots, lines, images and clears are whole steps at once. Settings
// fall to the default and get no unit, so undo passes them by.
void CInkRecord::Feed(const RecordOp& op, bool hidden)
{
    if (m_pListener)
        m_pListener->BeforeRecordOp(op);
    switch (op.kind) {
    case OpKind::Down:
    case OpKind::EraseDown: {
        const auto open = m_open.find(op.id);
        if (open != m_open.end()) {
            // A press without the release of the one before: that stroke ended.
            FinishUnit(open->second);
            // Without this StrokeUnit would hand back the finished unit, and the new press would
            // join the old stroke.
            m_open.erase(open);
        }
        const UnitKind kind = op.kind == OpKind::Down ? UnitKind::Stroke : UnitKind::Erase;
        Append(op.kind, {op.a[0], op.a[1]}, op.id, StrokeUnit(kind, op.id, hidden));
        break;
    }
    case OpKind::Move:
    case OpKind::PressureMove:
    case OpKind::EraseMove: {
        const UnitKind kind = op.kind == OpKind::EraseMove ? UnitKind::Erase : UnitKind::Stroke;
        Append(op.kind, {op.a[0], op.a[1], op.a[2]}, op.id, StrokeUnit(kind, op.id, hidden));
        break;
    }
    case OpKind::Up:
    case OpKind::EraseUp: {
        const UnitKind kind = op.kind == OpKind::Up ? UnitKind::Stroke : UnitKind::Erase;
        // A release without a press still gets a unit, opened and finished right here.
        const uint32_t unit = StrokeUnit(kind, op.id, hidden);
        Append(op.kind, {op.a[0], op.a[1]}, op.id, unit);
        m_open.erase(op.id);
        FinishUnit(unit);
        break;
    }
    case OpKind::Dot: {
        const uint32_t unit = NewUnit(UnitKind::Dot, op.id, hidden);
        Append(op.kind, {op.a[0], op.a[1]}, op.id, unit);
        FinishUnit(unit);
        break;
    }
    case OpKind::Line: {
        const uint32_t unit = NewUnit(UnitKind::Line, op.id, hidden);
        Append(op.kind, {op.a[0], op.a[1], op.a[2], op.a[3]}, op.id, unit);
        FinishUnit(unit);
        break;
    }
    case OpKind::Image: {
        const uint32_t unit = NewUnit(UnitKind::Image, 0, hidden);
        Append(op.kind, {op.a[0], op.a[1], op.a[2], op.a[3]}, op.id, unit);
        FinishUnit(unit);
        break;
    }
    case OpKind::Clear: {
        const uint32_t unit = NewUnit(UnitKind::Clear, 0, hidden);
        Append(op.kind, {}, op.id, unit);
        FinishUnit(unit);
        break;
    }
    default:
        Append(op.kind, {op.a[0], op.a[1], op.a[2], op.a[3]}, op.id, kNoUnit);
        break;
    }
}

// Without a unit, so no step to undo; ChangeBkColor is the one a user can take back.
void CInkRecord::SetBkColor(COLORREF color) { Append(OpKind::BkColor, {int32_t(color)}, 0, kNoUnit); }

void CInkRecord::SetPaper(int kind, int spacing) { Append(OpKind::Paper, {kind, spacing}, 0, kNoUnit); }

// Both operations share one unit, so a single undo takes back colour and repaint. They must stay
// next to each other in the log, as Load knows the pair by a clear directly after the colour.
void CInkRecord::ChangeBkColor(COLORREF color)
{
    const uint32_t unit = NewUnit(UnitKind::BkColor, 0);
    Append(OpKind::BkColor, {int32_t(color)}, 0, unit);
    Append(OpKind::Clear, {}, NoticeOfNow(), unit);
    FinishUnit(unit);
}

void CInkRecord::Clear() { Feed(RecordOp{OpKind::Clear, {}, NoticeOfNow(), kNoUnit}, false); }

// Unlike Clear it makes no step, so undo cannot go back past it.
void CInkRecord::StartClear() { Append(OpKind::Clear, {}, NoticeOfNow(), kNoUnit); }

// The index in m_notices of the banner lines shown now, adding them when new. The first text of
// its own gets 1, the same text later gets 1 again, and another gets 2.
uint32_t CInkRecord::NoticeOfNow()
{
    const std::vector<std::string>& lines = m_canvas.m_bannerLines;
    if (lines.empty() || std::equal(lines.begin(), lines.end(), std::begin(kBannerLines), std::end(kBannerLines)))
        return 0;
    const auto known = std::find(m_notices.begin() + 1, m_notices.end(), lines);
    if (known != m_notices.end())
        return uint32_t(known - m_notices.begin());
    m_notices.push_back(lines);
    return uint32_t(m_notices.size() - 1);
}

void CInkRecord::SetPenType(int type) { Append(OpKind::PenType, {type}, 0, kNoUnit); }

void CInkRecord::SetWidth(int width) { Append(OpKind::Width, {width}, 0, kNoUnit); }

// A ratio of 1.25 is kept as 1250. One of exactly 1 is kept as 0, and so is one out of range or
// not a number, for which the comparisons fail.
void CInkRecord::SetScaledWidth(int width, float pixelsPerUnit)
{
    const int thousandths = pixelsPerUnit > 0 && pixelsPerUnit < 1000 ? int(std::lround(pixelsPerUnit * 1000)) : 0;
    Append(OpKind::Width, {width, thousandths == 1000 ? 0 : thousandths}, 0, kNoUnit);
}

void CInkRecord::PenMoveWithPressure(POINT pt, float pressure, uint32_t id)
{
    const float limited = pressure >= 0 ? std::min(pressure, 1.0f) : 0.0f;   // NaN too
    Feed(RecordOp{OpKind::PressureMove, {pt.x, pt.y, int32_t(std::lround(limited * 1000))}, id, kNoUnit}, false);
}

// True when the surface already has the size or has grown to it; it does not shrink. The canvas
// grows before anything is logged, so a failure leaves no operation behind, and the operation
// holds the size the canvas really got. As the work is done by then, Append is not used, and time,
// growth and pixel copy are seen to here.
bool CInkRecord::Grow(int width, int height)
{
    if (!m_canvas.m_pBits)
        return false;
    if (width <= m_canvas.m_nWidth && height <= m_canvas.m_nHeight)
        return true;
    m_pixelCopy.Finish();   // it reads the surface a growth replaces
    const int oldWidth = m_canvas.m_nWidth, oldHeight = m_canvas.m_nHeight;
    if (!m_canvas.Grow(width, height))
        return false;
    m_ops.push_back(RecordOp{OpKind::Grow, {m_canvas.m_nWidth, m_canvas.m_nHeight}, 0, kNoUnit});
    NoteTime(m_ops.back());
    NoteGrowth(m_ops.size() - 1, oldWidth, oldHeight);
    MaybeCheckpoint();
    return true;
}

COLORREF CInkRecord::SetColor(COLORREF color)
{
    const COLORREF previous = m_canvas.m_pTip ? m_canvas.m_tips.rbegin()->second->GetColor() : 0;
    Append(OpKind::Color, {int32_t(color)}, 0, kNoUnit);
    return previous;
}

void CInkRecord::PenDown(int x, int y, uint32_t id) { Feed(RecordOp{OpKind::Down, {x, y}, id, kNoUnit}, false); }

void CInkRecord::PenMove(POINT pt, uint32_t id) { Feed(RecordOp{OpKind::Move, {pt.x, pt.y}, id, kNoUnit}, false); }

void CInkRecord::PenUp(int x, int y, uint32_t id) { Feed(RecordOp{OpKind::Up, {x, y}, id, kNoUnit}, false); }

void CInkRecord::Dot(int x, int y, uint32_t id) { Feed(RecordOp{OpKind::Dot, {x, y}, id, kNoUnit}, false); }

void CInkRecord::Line(int x1, int y1, int x2, int y2, uint32_t id)
{
    Feed(RecordOp{OpKind::Line, {x1, y1, x2, y2}, id, kNoUnit}, false);
}

void CInkRecord::EraseDown(int x, int y, uint32_t id) { Feed(RecordOp{OpKind::EraseDown, {x, y}, id, kNoUnit}, false); }

void CInkRecord::EraseMove(POINT pt, uint32_t id)
{
    Feed(RecordOp{OpKind::EraseMove, {pt.x, pt.y}, id, kNoUnit}, false);
}

void CInkRecord::EraseUp(int x, int y, uint32_t id) { Feed(RecordOp{OpKind::EraseUp, {x, y}, id, kNoUnit}, false); }

// The pixels go into m_pictures first, because Append draws the operation at once and finds them
// by this index.
void CInkRecord::Picture(RecordPicture picture)
{
    m_pictures.push_back(std::move(picture));
    Append(OpKind::Picture, {}, uint32_t(m_pictures.size() - 1), kNoUnit);
    AddChanged(RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight});
}

void CInkRecord::AddChanged(const RECT& rect)
{
    m_changed = Union(m_changed, rect);
}

// Hands over the changed area and empties it, so the next call tells only what changed since.
RECT CInkRecord::TakeChanged()
{
    const RECT changed = m_changed;
    m_changed = RECT{0, 0, 0, 0};
    return changed;
}

// Takes only operations whose form is a stroke's and ignores the rest. The unit number is dropped,
// as Feed chooses one in this record.
void CInkRecord::Perform(const RecordOp& op)
{
    if (!FormOf(op.kind).stroke)
        return;
    RecordOp fed = op;
    fed.unit = kNoUnit;
    Feed(fed, false);
}

RecordHistory CInkRecord::History() const
{
    RecordHistory history;
    history.times = m_times;
    history.pauses = m_pauses;
    // Without a step undone or a unit hidden, the history is every shown
    // unit in the order it was finished: what Load makes of the operations
    // alone, so a file need not say it (and stays one older programs read).
    // An edit's units are one step, which the operations alone do not say.
    const auto isEdit = [&](uint32_t u) { return m_units[u].kind == UnitKind::Edit; };
    history.known = !m_redo.empty()
                    || std::any_of(m_units.begin(), m_units.end(), [](const RecordUnit& unit) { return unit.hidden; })
                    || std::any_of(m_done.begin(), m_done.end(), isEdit);
    if (!history.known)
        return history;
    // A unit's step is named by its first operation; a stroke-eraser step,
    // which has none, by those of the units it hid.
    const auto named = [&](uint32_t u, RecordStep* step) {
        const RecordUnit& unit = m_units[u];
        if (unit.kind == UnitKind::StrokeErase) {
            step->erased = true;
            for (uint32_t hid : unit.removed) {
                const RecordUnit& other = m_units[hid];
                if (other.kind != UnitKind::StrokeErase && other.firstOp < m_ops.size())
                    step->hid.push_back(uint32_t(other.firstOp));
            }
            step->moment = MomentForFile(unit.moment, step->hid);
            return !step->hid.empty();
        }
        if (unit.kind == UnitKind::Edit)
            return NameEditStep(u, step);
        step->op = uint32_t(unit.firstOp);
        // A unit that got no operation has a firstOp that lies past the end or belongs to another
        // unit; such a step is left out.
        return unit.firstOp < m_ops.size() && m_ops[unit.firstOp].unit == u;
    };
    for (const auto& [from, to] : {std::pair{&m_done, &history.done}, std::pair{&m_redo, &history.undone}}) {
        for (uint32_t u : *from) {
            RecordStep step;
            if (named(u, &step))
                to->push_back(std::move(step));
        }
    }
    AddMoments(history);
    return history;
}

// Runs after Load has replayed the operations, and puts the file's steps in place of those Load
// made. Drawn and erased units are not hidden or shown here: Load made them hidden already where
// the file said so.
void CInkRecord::RestoreHistory(const RecordHistory& history)
{
    if (!history.known)
        return;   // an older file: every shown unit is a step, as Load made them
    m_done.clear();
    m_redo.clear();
    // An index past the end of the log gives kNoUnit, and the loops below skip that step.
    const auto unitOf = [&](uint32_t op) { return op < m_ops.size() ? m_ops[op].unit : kNoUnit; };
    const auto unitFor = [&](const RecordStep& step) {
        if (step.edited)
            return EditOfStep(step);
        if (!step.erased)
            return unitOf(step.op);
        std::vector<uint32_t> hid;
        for (uint32_t op : step.hid) {
            const uint32_t u = unitOf(op);
            if (u != kNoUnit && std::find(hid.begin(), hid.end(), u) == hid.end())
                hid.push_back(u);
        }
        if (hid.empty())
            return kNoUnit;
        const uint32_t unit = NewUnit(UnitKind::StrokeErase, 0);
        m_units[unit].removed = std::move(hid);
        // Set by hand, since FinishUnit would add the unit to m_done and empty m_redo, even for a
        // step that was undone.
        m_units[unit].finished = true;
        m_units[unit].moment = step.moment;   // placed by RestoreMoments
        return unit;
    };
    for (const RecordStep& step : history.done) {
        const uint32_t u = unitFor(step);
        if (u != kNoUnit)
            m_done.push_back(u);
    }
    for (const RecordStep& step : history.undone) {
        const uint32_t u = unitFor(step);
        if (u != kNoUnit)
            m_redo.push_back(u);
    }
    RestoreMoments(history);
}

// With steps A, B, C done, two undos leave A in m_done and C, B in m_redo, so Redo brings back B
// first. The units stay in m_units, hidden or shown again.
bool CInkRecord::Undo()
{
    if (m_done.empty())
        return false;
    const uint32_t unit = m_done.back();
    m_done.pop_back();
    m_redo.push_back(unit);
    NoteUndoMoment(unit);
    if (m_units[unit].kind == UnitKind::Edit) {
        if (!UndoEditFromBefore(unit))   // the pixels from before it, or a replay
            Toggle(m_units[unit].added, m_units[unit].removed);
    } else if (m_units[unit].kind == UnitKind::StrokeErase) {
        // An eraser step drew nothing itself: undoing it shows the strokes it hid.
        SetHidden(m_units[unit].removed, false);
    } else {
        SetHidden({unit}, true);
    }
    return true;
}

bool CInkRecord::Redo()
{
    if (m_redo.empty())
        return false;
    const uint32_t unit = m_redo.back();
    m_redo.pop_back();
    // Pushed directly rather than through FinishUnit, which would clear the steps still waiting to
    // be redone.
    m_done.push_back(unit);
    ForgetUndoMoment(unit);
    if (m_units[unit].kind == UnitKind::Edit)
        Toggle(m_units[unit].removed, m_units[unit].added);
    else if (m_units[unit].kind == UnitKind::StrokeErase)
        SetHidden(m_units[unit].removed, true);
    else
        SetHidden({unit}, false);
    return true;
}

// Hides the units as one step, recorded like a stroke erasure, and returns its unit, or kNoUnit
// when nothing was left to hide.
uint32_t CInkRecord::HideUnits(const std::vector<uint32_t>& units)
{
    std::vector<uint32_t> visible;
    for (uint32_t u : units) {
        // Units hidden already are left out, or undoing this step would show them too: given 2 and
        // 5 with 5 hidden, the step holds only 2.
        if (u < m_units.size() && !m_units[u].hidden)
            visible.push_back(u);
    }
    if (visible.empty())
        return kNoUnit;
    const uint32_t unit = NewUnit(UnitKind::StrokeErase, 0);
    m_units[unit].removed = visible;
    m_units[unit].moment = MomentNow();
    SetHidden(visible, true);
    FinishUnit(unit);
    return unit;
}
