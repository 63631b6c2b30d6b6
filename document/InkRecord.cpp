#include "document/InkRecord.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "document/Rects.h"
#include "engine/Banner.h"
#include "platform/SurfaceLimits.h"

namespace {

// Operations that change settings and draw nothing.
bool IsSetting(OpKind kind)
{
    return FormOf(kind).penSetting || kind == OpKind::BkColor;
}

// The pixels a unit drew: its samples' area, and the squares its stamps
// reached when they are known (a curve may bulge past its samples).
RECT Drawn(const RecordUnit& unit)
{
    if (!unit.tiled || unit.tiles.empty())
        return unit.area;
    RECT drawn = unit.area;
    for (uint32_t key : unit.tiles)
        drawn = Union(drawn, SquareRect(key));
    return drawn;
}

bool IsStrokeOp(OpKind kind)
{
    return FormOf(kind).stroke;
}

} // namespace

void DrawRecordPicture(CInkCanvas& canvas, const RecordPicture& picture)
{
    canvas.DrawPicture(picture.pixels.data(), picture.width, picture.height);
}

CInkRecord::CInkRecord(CInkCanvas& canvas) : m_canvas(canvas) {}

void CInkRecord::Forget()
{
    m_pixelCopy.Finish();
    m_ops.clear();
    m_units.clear();
    m_pictures.clear();
    m_notices.assign(1, {});
    m_done.clear();
    m_redo.clear();
    m_open.clear();
    ForgetHitMasks();
    m_checkpoints.clear();
    m_growths.clear();
    m_spare = std::vector<BYTE>();
    m_layer.reset();
    m_bLayerStale = true;
    m_held = CHeldClear();
    m_strokeErase = kNoUnit;
}

void CInkRecord::Attach(CDC* pDC, int width, int height)
{
    Forget();
    m_pDC = pDC;
    m_canvas.Reset();
    Append(OpKind::Attach, {width, height}, 0, kNoUnit);
    m_changed = RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight};
}

void CInkRecord::Execute(CInkCanvas& canvas, CDC* pDC, const RecordOp& op, const std::vector<RecordUnit>& units,
                         const std::vector<RecordPicture>& pictures, const RecordNotices& notices)
{
    const bool hidden = op.unit != kNoUnit && op.unit < units.size() && units[op.unit].hidden;
    if (hidden && !IsStrokeOp(op.kind))
        return;   // an undone erase-all or colour change never happened
    const bool clip = canvas.m_bClip;
    const RECT limit = canvas.m_rcClip;
    const CClipTiles* tiles = canvas.m_pClipTiles;
    if (hidden)
        canvas.SetClip(RECT{0, 0, 0, 0});   // runs for its effect on tips and windows only
    const int32_t* a = op.a;
    switch (op.kind) {
    case OpKind::Attach: canvas.Attach(pDC, a[0], a[1]); break;
    case OpKind::BkColor: canvas.SetBkColor(COLORREF(uint32_t(a[0]))); break;
    case OpKind::Clear:
        // The notice the clear drew when it was recorded, whatever the
        // canvas draws for clears of its own.
        ClearWithNotice(canvas, op.id < notices.size() ? notices[op.id] : std::vector<std::string>());
        break;
    case OpKind::PenType: canvas.SetPenType(a[0]); break;
    case OpKind::Width:
        if (a[1] > 0 && a[1] != 1000)
            canvas.SetScaledWidth(a[0], float(a[1]) / 1000);
        else
            canvas.SetWidth(a[0]);
        break;
    case OpKind::Grow: canvas.Grow(a[0], a[1]); break;
    case OpKind::PressureMove:
        canvas.PenMoveWithPressure(POINT{a[0], a[1]}, float(a[2]) / 1000, op.id);
        break;
    case OpKind::Color: canvas.SetColor(COLORREF(uint32_t(a[0]))); break;
    case OpKind::Down: canvas.PenDown(a[0], a[1], op.id); break;
    case OpKind::Move: canvas.PenMove(POINT{a[0], a[1]}, op.id); break;
    case OpKind::Up: canvas.PenUp(a[0], a[1], op.id); break;
    case OpKind::Dot: canvas.Dot(a[0], a[1], op.id); break;
    case OpKind::Line: canvas.Line(a[0], a[1], a[2], a[3], op.id); break;
    case OpKind::EraseDown: canvas.EraseDown(a[0], a[1], op.id); break;
    case OpKind::EraseMove: canvas.EraseMove(POINT{a[0], a[1]}, op.id); break;
    case OpKind::EraseUp: canvas.EraseUp(a[0], a[1], op.id); break;
    case OpKind::Picture:
        if (op.id < pictures.size())
            DrawRecordPicture(canvas, pictures[op.id]);
        break;
    default:
        break;   // not a canvas operation
    }
    if (hidden) {
        if (clip && tiles)
            canvas.SetClipTiles(*tiles);
        else if (clip)
            canvas.SetClip(limit);
        else
            canvas.ClearClip();
    }
}

void CInkRecord::ReplayAll(CInkCanvas& canvas, CDC* pDC, const std::vector<RecordOp>& ops,
                           const std::vector<RecordUnit>& units, const std::vector<RecordPicture>& pictures,
                           const RecordNotices& notices)
{
    canvas.Reset();
    for (const RecordOp& op : ops)
        Execute(canvas, pDC, op, units, pictures, notices);
}

void CInkRecord::ExecuteHolding(CInkCanvas& canvas, CDC* pDC, const RecordOp& op, const std::vector<RecordUnit>& units,
                                const std::vector<RecordPicture>& pictures, const RecordNotices& notices,
                                CHeldClear& clear)
{
    const bool hidden = op.unit != kNoUnit && op.unit < units.size() && units[op.unit].hidden;
    static const std::vector<std::string> kOwn;
    if (op.kind == OpKind::Clear && !hidden && clear.Hold(canvas, op.id < notices.size() ? notices[op.id] : kOwn))
        return;
    // Settings draw nothing, and neither do hidden steps (they run for the
    // tips and windows only): the held clear waits on.
    if (!hidden && !IsSetting(op.kind))
        clear.Draw(canvas);
    Execute(canvas, pDC, op, units, pictures, notices);
}

bool CInkRecord::CopyFits() const
{
    // The pixels, and at worst a background layer of its own as large.
    return 2 * size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight) <= m_nHistoryBudget;
}

uint32_t CInkRecord::NewUnit(UnitKind kind, uint32_t contact, bool hidden)
{
    RecordUnit unit;
    unit.kind = kind;
    unit.contact = contact;
    unit.firstOp = m_ops.size();
    unit.hidden = hidden;
    unit.penType = m_canvas.m_nPenType;
    unit.width = m_canvas.m_nPenWidth;
    unit.tiled = kind == UnitKind::Stroke || kind == UnitKind::Dot || kind == UnitKind::Line || kind == UnitKind::Erase;
    m_units.push_back(unit);
    return uint32_t(m_units.size() - 1);
}

void CInkRecord::FinishUnit(uint32_t unit)
{
    RecordUnit& u = m_units[unit];
    if (u.finished)
        return;
    u.finished = true;
    std::sort(u.tiles.begin(), u.tiles.end());
    u.tiles.erase(std::unique(u.tiles.begin(), u.tiles.end()), u.tiles.end());
    u.tiles.shrink_to_fit();
    if (u.hidden)
        return;   // read hidden from a file: no step of this history
    m_done.push_back(unit);
    // A new step after undoing: what was undone can no longer come back.
    m_redo.clear();
}

uint32_t CInkRecord::StrokeUnit(UnitKind kind, uint32_t contact, bool hidden)
{
    const auto open = m_open.find(contact);
    if (open != m_open.end())
        return open->second;
    const uint32_t unit = NewUnit(kind, contact, hidden);
    m_open[contact] = unit;
    return unit;
}

void CInkRecord::GrowArea(uint32_t unit, int x, int y)
{
    const int reach = m_canvas.ContactReach();
    const auto clampAdd = [](int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, -(1 << 30), 1 << 30)); };
    const RECT r{clampAdd(x, -reach), clampAdd(y, -reach), clampAdd(x, reach + 1), clampAdd(y, reach + 1)};
    m_units[unit].area = Union(m_units[unit].area, r);
}

void CInkRecord::FullArea(uint32_t unit)
{
    m_units[unit].area = RECT{0, 0, std::max(m_canvas.m_nWidth, 1), std::max(m_canvas.m_nHeight, 1)};
}

void CInkRecord::Append(OpKind kind, std::initializer_list<int32_t> args, uint32_t id, uint32_t unit)
{
    RecordOp op;
    op.kind = kind;
    std::copy_n(args.begin(), std::min<size_t>(args.size(), 4), op.a);
    op.id = id;
    op.unit = unit;
    m_ops.push_back(op);
    // A unit's squares are known only when all of it draws without a limit
    // (not hidden, not fed again under a rewind's limit); when opening in two
    // bands, the lower band notes the squares of the rows this canvas skips.
    RecordUnit* owner = unit != kNoUnit && IsStrokeOp(kind) ? &m_units[unit] : nullptr;
    if (owner && (owner->hidden || (m_canvas.m_bClip && !m_bBandLoad))) {
        owner->tiled = false;
        owner->tiles = std::vector<uint32_t>();
    }
    if (owner && owner->tiled)
        m_canvas.NoteSquaresInto(&owner->tiles);
    SecureRows(op);
    const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight, stride = m_canvas.m_nStride;
    if (m_bHoldClears)
        ExecuteHolding(m_canvas, m_pDC, op, m_units, m_pictures, m_notices, m_held);
    else
        Execute(m_canvas, m_pDC, op, m_units, m_pictures, m_notices);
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
            m_layer = std::make_shared<const std::vector<BYTE>>(m_canvas.m_restore);
            m_bLayerStale = false;
        }
    }
    if (unit != kNoUnit) {
        if (kind == OpKind::Clear || kind == OpKind::BkColor)
            FullArea(unit);
        else {
            GrowArea(unit, op.a[0], op.a[1]);
            if (kind == OpKind::Line)
                GrowArea(unit, op.a[2], op.a[3]);
        }
    }
    MaybeCheckpoint();
}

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

void CInkRecord::SetBkColor(COLORREF color) { Append(OpKind::BkColor, {int32_t(color)}, 0, kNoUnit); }

void CInkRecord::ChangeBkColor(COLORREF color)
{
    const uint32_t unit = NewUnit(UnitKind::BkColor, 0);
    Append(OpKind::BkColor, {int32_t(color)}, 0, unit);
    Append(OpKind::Clear, {}, NoticeOfNow(), unit);
    FinishUnit(unit);
}

void CInkRecord::Clear() { Feed(RecordOp{OpKind::Clear, {}, NoticeOfNow(), kNoUnit}, false); }
void CInkRecord::StartClear() { Append(OpKind::Clear, {}, NoticeOfNow(), kNoUnit); }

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
    NoteGrowth(m_ops.size() - 1, oldWidth, oldHeight);
    MaybeCheckpoint();
    return true;
}

// Copies of the surface before a growth stay as they are (a window resized
// by dragging grows many times): a replay from one of them draws at its size
// until it passes the growth (Rebuild), taking what lies beyond from here.
void CInkRecord::NoteGrowth(size_t op, int oldWidth, int oldHeight)
{
    if (m_checkpoints.empty())
        return;   // no copy to replay from
    Growth growth;
    growth.op = op;
    growth.oldWidth = oldWidth;
    growth.oldHeight = oldHeight;
    growth.width = m_canvas.m_nWidth;
    growth.height = m_canvas.m_nHeight;
    const size_t stride = size_t(m_canvas.m_nStride);
    const size_t rightBytes = 3 * size_t(growth.width - oldWidth);
    growth.right.resize(rightBytes * size_t(oldHeight));
    for (int y = 0; rightBytes > 0 && y < oldHeight; ++y)
        std::memcpy(growth.right.data() + size_t(y) * rightBytes, m_canvas.m_pBits + size_t(y) * stride + 3 * size_t(oldWidth),
                    rightBytes);
    const size_t rowBytes = 3 * size_t(growth.width);
    growth.below.resize(rowBytes * size_t(growth.height - oldHeight));
    for (int y = oldHeight; y < growth.height; ++y)
        std::memcpy(growth.below.data() + size_t(y - oldHeight) * rowBytes, m_canvas.m_pBits + size_t(y) * stride, rowBytes);
    m_growths.push_back(std::move(growth));
}

// Pixels x0..x1 of row y as they were at the copy's moment, where the canvas
// was that big, and beyond as the growths after it painted them (nothing
// draws there before a growth): row is that row of a surface of today's size.
void CInkRecord::CopyRowAsCopyHasIt(BYTE* row, const Checkpoint& copy, int y, int x0, int x1) const
{
    if (y < copy.height && x0 < copy.width) {
        const int end = std::min(x1, copy.width - 1);
        std::memcpy(row + 3 * size_t(x0), copy.pixels.data() + size_t(y) * size_t(copy.stride) + 3 * size_t(x0),
                    3 * size_t(end - x0 + 1));
        if (end == x1)
            return;
    }
    for (const Growth& growth : m_growths) {
        if (growth.op < copy.op)
            continue;   // the copy has it
        // What this growth added to the row: the strip right of the old
        // surface, or the whole row below it. Growths after it add elsewhere.
        const bool inStrip = y < growth.oldHeight;
        const int from = std::max(x0, inStrip ? growth.oldWidth : 0), to = std::min(x1, growth.width - 1);
        if (y >= growth.height || from > to)
            continue;
        const BYTE* source = inStrip ? growth.right.data() + (size_t(y) * size_t(growth.width - growth.oldWidth) +
                                                              size_t(from - growth.oldWidth)) * 3
                                     : growth.below.data() + (size_t(y - growth.oldHeight) * size_t(growth.width) +
                                                              size_t(from)) * 3;
        std::memcpy(row + 3 * size_t(from), source, 3 * size_t(to - from + 1));
    }
}

void CInkRecord::ForgetPixelCopies()
{
    m_pixelCopy.Finish();   // it may be writing into one of them
    // The copies no longer hold what a replay needs (another canvas was
    // attached, or what a growth painted changed): the first copy now
    // follows, and edits before it replay the whole drawing (Rebuild).
    m_checkpoints.clear();
    m_growths.clear();
    m_spare = std::vector<BYTE>();
    m_bLayerStale = true;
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

void CInkRecord::Picture(RecordPicture picture)
{
    m_pictures.push_back(std::move(picture));
    Append(OpKind::Picture, {}, uint32_t(m_pictures.size() - 1), kNoUnit);
    AddChanged(RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight});
}

void CInkRecord::MaybeCheckpoint() { MaybeCheckpointAt(m_ops.size()); }

void CInkRecord::MaybeCheckpointAt(size_t at)
{
    if (!m_checkpoints.empty() && at - m_checkpoints.back().op < m_nCheckpointEvery)
        return;
    if (!m_canvas.m_pBits)
        return;
    // A copy holds the pixels and, at worst, a background layer of its own.
    // A canvas whose copy does not fit the budget takes none (every edit
    // replays the whole drawing); one where two do not fit keeps only its
    // first; beyond two, copies are thinned out below.
    if (!CopyFits() || (!m_checkpoints.empty() && 4 * size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight) > m_nHistoryBudget))
        return;
    // The copy before must be whole: thinning below may hand its memory on.
    m_pixelCopy.Finish();
    m_held.Draw(m_canvas);   // the copy holds what the canvas shows
    // The memory of a copy thinned out before, when there is one: fresh
    // pages cost more than the copy itself.
    const size_t bytes = size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight);
    if (m_spare.empty() && m_nextPixels.valid() &&
        m_nextPixels.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_spare = m_nextPixels.get();
        if (m_spare.size() != bytes)
            m_spare.clear();   // made for another canvas size
    }
    // Memory for the copy still being made beside the drawing (when strokes
    // come faster than it, as when a long board is read): the copy waits a
    // few operations rather than fault in six megabytes here.
    if (m_bMakeCopiesAhead && m_spare.empty() && m_nextPixels.valid())
        return;
    Checkpoint checkpoint;
    checkpoint.op = at;
    checkpoint.width = m_canvas.m_nWidth;
    checkpoint.height = m_canvas.m_nHeight;
    checkpoint.stride = m_canvas.m_nStride;
    if (m_bLayerStale) {
        m_layer = std::make_shared<const std::vector<BYTE>>(m_canvas.m_restore);
        m_bLayerStale = false;
    }
    if (!checkpoint.state.Take(m_canvas, m_layer))
        return;
    checkpoint.pixels = std::move(m_spare);
    m_spare.clear();
    if (m_bMakeCopiesAhead) {
        // Six megabytes at 1920 x 1080: copied beside the drawing, not
        // before the next move may draw (SecureRows).
        checkpoint.pixels.resize(bytes);
        BYTE* target = checkpoint.pixels.data();
        m_checkpoints.push_back(std::move(checkpoint));
        m_pixelCopy.Start(m_canvas.m_pBits, target, size_t(m_canvas.m_nStride), m_canvas.m_nHeight, m_bCopyOnWorker);
    } else {
        checkpoint.pixels.assign(m_canvas.m_pBits, m_canvas.m_pBits + bytes);
        m_checkpoints.push_back(std::move(checkpoint));
    }
    if (m_bMakeCopiesAhead && !m_nextPixels.valid())
        m_nextPixels = std::async(std::launch::async, [bytes] { return std::vector<BYTE>(bytes); });
    // Over budget: merge the two closest gaps, so the copies stay spread over
    // the whole drawing. The first one (the empty canvas) always stays.
    while (m_checkpoints.size() > 2 && HistoryBytes() > m_nHistoryBudget) {
        size_t best = 1;
        size_t bestGap = SIZE_MAX;
        for (size_t i = 1; i + 1 < m_checkpoints.size(); ++i) {
            const size_t gap = m_checkpoints[i + 1].op - m_checkpoints[i - 1].op;
            if (gap < bestGap) {
                bestGap = gap;
                best = i;
            }
        }
        m_spare = std::move(m_checkpoints[best].pixels);
        m_checkpoints.erase(m_checkpoints.begin() + ptrdiff_t(best));
    }
}

// The whole drawing again, taking pixel copies along it as drawing took
// them: after a growth, only the first edit of something from before it
// replays everything. Copies start after the last attach (a new canvas);
// the growths after them are noted as drawing notes them.
void CInkRecord::ReplayAllTakingCopies()
{
    ForgetPixelCopies();
    size_t lastAttach = 0;
    for (size_t i = 0; i < m_ops.size(); ++i) {
        if (m_ops[i].kind == OpKind::Attach)
            lastAttach = i;
    }
    const bool ahead = m_bMakeCopiesAhead;
    m_bMakeCopiesAhead = false;   // each copy made at once: the replay draws on right after it
    if (!m_ops.empty() && m_ops.front().kind == OpKind::Attach)
        m_canvas.Attach(m_pDC, 0, 0);   // the surface goes before the replay's attach makes another
    m_canvas.Reset();
    for (size_t i = 0; i < m_ops.size(); ++i) {
        if (i > lastAttach)
            MaybeCheckpointAt(i);
        const RecordOp& op = m_ops[i];
        const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight;
        ExecuteHolding(m_canvas, m_pDC, op, m_units, m_pictures, m_notices, m_held);
        if (op.kind == OpKind::Grow && i > lastAttach && (m_canvas.m_nWidth != width || m_canvas.m_nHeight != height))
            NoteGrowth(i, width, height);
        if (op.kind == OpKind::Clear || op.kind == OpKind::Picture || op.kind == OpKind::Attach)
            m_bLayerStale = true;
    }
    m_held.Draw(m_canvas);
    MaybeCheckpointAt(m_ops.size());
    m_bMakeCopiesAhead = ahead;
}

void CInkRecord::SecureRows(const RecordOp& op)
{
    if (!m_pixelCopy.Busy())
        return;
    if (!IsStrokeOp(op.kind)) {
        if (!IsSetting(op.kind))
            m_pixelCopy.Finish();   // a clear, a picture: the whole canvas
        return;
    }
    if (op.unit != kNoUnit && op.unit < m_units.size() && m_units[op.unit].hidden)
        return;   // draws nothing
    // A step of a stroke draws the span of its smoothing window: a B-spline
    // stays inside the hull of the samples it holds and the new one, and
    // starts where the span before ended. Dots and lines draw at their points.
    float top = float(op.a[1]), bottom = float(op.a[1]);
    const auto include = [&](float y) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    if (op.kind == OpKind::Line)
        include(float(op.a[3]));
    const auto window = m_canvas.m_windows.find(op.id);
    if (window != m_canvas.m_windows.end() && window->second) {
        const CSplineWindow& w = *window->second;
        include(float(w.m_ptLast.y));
        if (w.m_bEndValid)
            include(w.m_endPoint.y);
        for (int i = 0; i < std::min(w.m_nCount, w.m_nDegree + 1); ++i)
            include(w.m_pSamples[i].y);
    }
    // Around that, the reach the record allows around a stroke's samples
    // (as GrowArea), for the widest tip any contact has, and a few rows more.
    const CPenTip* widest = m_canvas.m_pTip;
    for (const auto& [id, tip] : m_canvas.m_tips)
        if (tip && (!widest || tip->m_nReach > widest->m_nReach))
            widest = tip;
    const float margin = float(m_canvas.ContactReach(widest) + 8);
    const float limit = float(m_canvas.m_nHeight);
    m_pixelCopy.Secure(int(std::clamp(std::floor(top - margin), 0.0f, limit)),
                       int(std::clamp(std::ceil(bottom + margin) + 1, 0.0f, limit)));
}

size_t CInkRecord::HistoryBytes() const
{
    size_t bytes = 0;
    const std::vector<BYTE>* lastLayer = nullptr;
    for (const Checkpoint& c : m_checkpoints) {
        bytes += c.pixels.size() + c.state.Bytes();
        if (c.state.RestoreLayer() && c.state.RestoreLayer().get() != lastLayer) {
            lastLayer = c.state.RestoreLayer().get();
            bytes += lastLayer->size();
        }
    }
    if (m_pHitCanvas)
        bytes += size_t(m_pHitCanvas->m_nStride) * size_t(m_pHitCanvas->m_nHeight);
    for (const Growth& growth : m_growths)
        bytes += growth.right.size() + growth.below.size();
    return bytes + m_nCoverageBytes;
}

void CInkRecord::AddChanged(const RECT& rect)
{
    m_changed = Union(m_changed, rect);
}

RECT CInkRecord::TakeChanged()
{
    const RECT changed = m_changed;
    m_changed = RECT{0, 0, 0, 0};
    return changed;
}

void CInkRecord::SetHidden(const std::vector<uint32_t>& units, bool hidden)
{
    m_region.Reset(m_canvas.m_nWidth, m_canvas.m_nHeight);
    size_t from = m_ops.size();
    for (uint32_t u : units) {
        RecordUnit& unit = m_units[u];
        // A growth paints its new part in the background colour of its
        // moment, and replays from copies before it take that paint as it
        // was: a colour change before a growth, shown or hidden, means the
        // whole drawing again (and new copies along it).
        if (unit.kind == UnitKind::BkColor &&
            std::any_of(m_growths.begin(), m_growths.end(), [&](const Growth& g) { return g.op > unit.firstOp; }))
            ForgetPixelCopies();
        unit.hidden = hidden;
        from = std::min(from, unit.firstOp);
        // A pixel no stamp of the unit reached keeps every blend it had:
        // the replay needs only the squares the unit drew in.
        if (unit.tiled) {
            for (uint32_t key : unit.tiles)
                m_region.MarkKey(key);
        } else {
            m_region.MarkPixels(unit.area);
        }
    }
    Rebuild(from);
}

void CInkRecord::Rebuild(size_t fromOp)
{
    m_pixelCopy.Finish();
    if (m_region.Empty() || !m_canvas.m_pBits)
        return;
    if (m_checkpoints.empty() || m_checkpoints.front().op > fromOp) {
        // No copy of the pixels from before the edit (a new canvas was
        // attached since, or a colour change before a growth took them):
        // the whole drawing again, at every size it had.
        ReplayAllTakingCopies();
        AddChanged(RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight});
        return;
    }
    size_t c = 0;
    while (c + 1 < m_checkpoints.size() && m_checkpoints[c + 1].op <= fromOp)
        ++c;
    const Checkpoint& start = m_checkpoints[c];
    start.state.Give(m_canvas);
    m_layer = start.state.RestoreLayer();
    m_bLayerStale = false;
    RestoreSquares(m_region, start);

    CClipTiles upper, lower;
    bool erases = false;
    if (!SplitEdit(start.op, upper, lower, &erases)) {
        ReplayInside(m_canvas, m_region, c, true);
        AddChanged(m_region.Bounds());
        return;
    }
    // The lower squares on a second canvas that starts from the same state
    // and draws into the same pixels: every operation runs on both, each
    // blends only its own squares, so every pixel gets its blends in the
    // same order as on one thread.
    bool failed = false;
    std::thread second([&] {
        try {
            CInkCanvas canvas;
            start.state.Give(canvas, erases);   // the layer only for an eraser to restore
            canvas.DrawInto(m_canvas);
            ReplayInside(canvas, lower, c, false);
            canvas.StopDrawingInto();
        } catch (...) {
            failed = true;
        }
    });
    try {
        ReplayInside(m_canvas, upper, c, true);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (failed) {
        // Out of memory on the second thread: its squares again on this one.
        start.state.Give(m_canvas);
        RestoreSquares(lower, start);
        ReplayInside(m_canvas, lower, c, false);
    }
    AddChanged(m_region.Bounds());
}

// The squares as the copy has them, on the canvas (Rebuild's start).
void CInkRecord::RestoreSquares(const CClipTiles& squares, const Checkpoint& copy)
{
    const size_t stride = size_t(m_canvas.m_nStride);
    squares.ForEachPart(0, 0, m_canvas.m_nWidth - 1, m_canvas.m_nHeight - 1,
                        [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
                            for (int64_t y = y0; y <= y1; ++y)
                                CopyRowAsCopyHasIt(m_canvas.m_pBits + size_t(y) * stride, copy, int(y), int(x0), int(x1));
                        });
}

// A later copy brought up to date in the squares, as far as its surface
// reached (a copy from before a growth is smaller).
void CInkRecord::PatchCopy(const CClipTiles& squares, const CInkCanvas& canvas, Checkpoint& later)
{
    const size_t stride = size_t(canvas.m_nStride);
    squares.ForEachPart(0, 0, later.width - 1, later.height - 1, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        for (int64_t y = y0; y <= y1; ++y) {
            std::memcpy(later.pixels.data() + size_t(y) * size_t(later.stride) + 3 * size_t(x0),
                        canvas.m_pBits + size_t(y) * stride + 3 * size_t(x0), 3 * size_t(x1 - x0 + 1));
        }
    });
}

bool CInkRecord::SplitEdit(size_t fromOp, CClipTiles& upper, CClipTiles& lower, bool* erases) const
{
    if (!m_bParallelEdit || std::thread::hardware_concurrency() < 2 || m_region.Marked() < m_nParallelEditSquares)
        return false;
    // Operations that paint the whole surface, or all of the background
    // layer, need the surface to themselves.
    for (size_t i = fromOp; i < m_ops.size(); ++i) {
        const RecordOp& op = m_ops[i];
        const bool hidden = op.unit < m_units.size() && m_units[op.unit].hidden;
        if (op.kind == OpKind::Attach || op.kind == OpKind::Grow || op.kind == OpKind::Picture ||
            (op.kind == OpKind::Clear && !hidden))
            return false;
        *erases = *erases || op.kind == OpKind::EraseDown || op.kind == OpKind::EraseMove ||
                  op.kind == OpKind::EraseUp;
    }
    // The row of squares that halves the marked squares most evenly.
    const size_t total = m_region.Marked();
    int split = 0;
    size_t best = SIZE_MAX;
    for (int row = 1; row < m_region.Rows(); ++row) {
        const size_t above = m_region.MarkedAbove(row);
        const size_t gap = above > total - above ? above - (total - above) : total - above - above;
        if (gap < best) {
            best = gap;
            split = row;
        }
    }
    upper = m_region;
    lower = m_region;
    upper.KeepRows(0, split);
    lower.KeepRows(split, m_region.Rows());
    return !upper.Empty() && !lower.Empty();
}

void CInkRecord::ReplayInside(CInkCanvas& canvas, const CClipTiles& squares, size_t c, bool main)
{
    canvas.SetClipTiles(squares);
    // Most units drew nowhere near these squares: what a stroke changes is
    // known square by square, so their operations run for their effect on
    // tips and windows alone, without looking for the squares span by span.
    std::vector<int8_t> meets(m_units.size(), -1);
    const auto meetsSquares = [&](uint32_t u) {
        if (meets[u] < 0) {
            const RecordUnit& unit = m_units[u];
            meets[u] = !unit.tiled || std::any_of(unit.tiles.begin(), unit.tiles.end(),
                                                  [&](uint32_t key) { return squares.KeyMarked(key); });
        }
        return meets[u] != 0;
    };
    // A later copy: right outside the region already, brought up to date in
    // these squares (its canvas state by the main canvas).
    const auto patch = [&](Checkpoint& later) {
        PatchCopy(squares, canvas, later);
        if (!main)
            return;
        if (m_bLayerStale) {
            m_layer = std::make_shared<const std::vector<BYTE>>(canvas.m_restore);
            m_bLayerStale = false;
        }
        later.state.Take(canvas, m_layer);
    };
    // From before a growth, the operations up to it draw on the grown surface
    // as on the smaller one: stamps stop at its edges, a clear paints only it.
    const int width = canvas.m_nWidth, height = canvas.m_nHeight;
    const size_t stride = size_t(canvas.m_nStride);
    // (Edits across a growth run on one thread: the second band's canvas
    // reads the size as it starts.)
    const auto resize = [&canvas](int w, int h) { canvas.SetDrawnSize(w, h); };
    resize(m_checkpoints[c].width, m_checkpoints[c].height);
    CHeldClear held;
    size_t next = c + 1;
    for (size_t i = m_checkpoints[c].op; i < m_ops.size(); ++i) {
        if (next < m_checkpoints.size() && m_checkpoints[next].op == i) {
            held.Draw(canvas);
            patch(m_checkpoints[next++]);
        }
        const RecordOp& op = m_ops[i];
        if (op.kind == OpKind::Grow) {
            // The surface has that size already; what the growth painted
            // beyond the smaller one came with the copy.
            held.Draw(canvas);
            resize(std::clamp(op.a[0], canvas.m_nWidth, width), std::clamp(op.a[1], canvas.m_nHeight, height));
            continue;
        }
        const bool apart = op.unit < m_units.size() && IsStrokeOp(op.kind) && !meetsSquares(op.unit);
        const bool smaller = canvas.m_nWidth < width || canvas.m_nHeight < height;
        const bool hidden = op.unit < m_units.size() && m_units[op.unit].hidden;
        if (smaller || (op.kind != OpKind::Clear && !hidden && !IsSetting(op.kind)))
            held.Draw(canvas);   // drawn under the squares' limit, before a stroke's own
        if (apart)
            canvas.SetClip(RECT{0, 0, 0, 0});
        if (smaller && (op.kind == OpKind::Clear || op.kind == OpKind::Picture)) {
            // The platform writes a clear's text over the whole surface; on the
            // smaller one it ended at the edge. What lies beyond is put back.
            const std::vector<BYTE> kept(canvas.m_pBits, canvas.m_pBits + stride * size_t(height));
            Execute(canvas, main ? m_pDC : nullptr, op, m_units, m_pictures, m_notices);
            const size_t inside = 3 * size_t(canvas.m_nWidth);
            for (int y = 0; y < height; ++y) {
                const size_t from = y < canvas.m_nHeight ? inside : 0;
                std::memcpy(canvas.m_pBits + size_t(y) * stride + from, kept.data() + size_t(y) * stride + from,
                            stride - from);
            }
        } else if (smaller) {
            Execute(canvas, main ? m_pDC : nullptr, op, m_units, m_pictures, m_notices);
        } else {
            ExecuteHolding(canvas, main ? m_pDC : nullptr, op, m_units, m_pictures, m_notices, held);
        }
        if (apart)
            canvas.SetClipTiles(squares);
        if (main && (op.kind == OpKind::Clear || op.kind == OpKind::Picture))
            m_bLayerStale = true;
    }
    held.Draw(canvas);
    resize(width, height);
    for (; next < m_checkpoints.size(); ++next)
        patch(m_checkpoints[next]);   // taken after the last operation
    canvas.ClearClip();
}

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
    // Without a step undone or a unit hidden, the history is every shown
    // unit in the order it was finished: what Load makes of the operations
    // alone, so a file need not say it (and stays one older programs read).
    history.known = !m_redo.empty()
                    || std::any_of(m_units.begin(), m_units.end(), [](const RecordUnit& unit) { return unit.hidden; });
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
            return !step->hid.empty();
        }
        step->op = uint32_t(unit.firstOp);
        return unit.firstOp < m_ops.size() && m_ops[unit.firstOp].unit == u;
    };
    for (const auto& [from, to] : {std::pair{&m_done, &history.done}, std::pair{&m_redo, &history.undone}}) {
        for (uint32_t u : *from) {
            RecordStep step;
            if (named(u, &step))
                to->push_back(std::move(step));
        }
    }
    return history;
}

void CInkRecord::RestoreHistory(const RecordHistory& history)
{
    if (!history.known)
        return;   // an older file: every shown unit is a step, as Load made them
    m_done.clear();
    m_redo.clear();
    const auto unitOf = [&](uint32_t op) { return op < m_ops.size() ? m_ops[op].unit : kNoUnit; };
    const auto unitFor = [&](const RecordStep& step) {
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
        m_units[unit].finished = true;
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
}

bool CInkRecord::Undo()
{
    if (m_done.empty())
        return false;
    const uint32_t unit = m_done.back();
    m_done.pop_back();
    m_redo.push_back(unit);
    if (m_units[unit].kind == UnitKind::StrokeErase)
        SetHidden(m_units[unit].removed, false);
    else
        SetHidden({unit}, true);
    return true;
}

bool CInkRecord::Redo()
{
    if (m_redo.empty())
        return false;
    const uint32_t unit = m_redo.back();
    m_redo.pop_back();
    m_done.push_back(unit);
    if (m_units[unit].kind == UnitKind::StrokeErase)
        SetHidden(m_units[unit].removed, true);
    else
        SetHidden({unit}, false);
    return true;
}

void CInkRecord::BeginStrokeErase()
{
    if (m_strokeErase == kNoUnit)
        m_strokeErase = NewUnit(UnitKind::StrokeErase, 0);
}

bool CInkRecord::StrokeEraseAt(int x, int y, int radius)
{
    if (m_strokeErase == kNoUnit)
        return false;
    if (m_pListener)
        m_pListener->OnStrokeErase(x, y, radius);
    const std::vector<uint32_t> hits = StrokesAt(x, y, radius);
    if (hits.empty())
        return false;
    // Every stroke under the probe goes in one replay: ink is often many
    // strokes deep, and each replay runs to the end of the drawing.
    std::vector<uint32_t>& removed = m_units[m_strokeErase].removed;
    removed.insert(removed.end(), hits.begin(), hits.end());
    SetHidden(hits, true);
    return true;
}

std::vector<uint32_t> CInkRecord::StrokesAt(int x, int y, int radius)
{
    const RECT probe{x - radius, y - radius, x + radius + 1, y + radius + 1};
    std::vector<uint32_t> hits;
    for (uint32_t u = 0; u < m_units.size(); ++u) {
        const RecordUnit& unit = m_units[u];
        const bool ink = unit.kind == UnitKind::Stroke || unit.kind == UnitKind::Dot || unit.kind == UnitKind::Line;
        if (ink && !unit.hidden && unit.finished && Meets(unit.area, probe) && ReachesSquaresOf(unit, probe) &&
            Covers(unit, x, y, radius))
            hits.push_back(u);
    }
    return hits;
}

void CInkRecord::EndStrokeErase()
{
    if (m_strokeErase == kNoUnit)
        return;
    const uint32_t unit = m_strokeErase;
    m_strokeErase = kNoUnit;
    m_pHitCanvas.reset();   // a surface's worth of memory, needed only while probing
    if (m_units[unit].removed.empty()) {
        if (unit + 1 == m_units.size())
            m_units.pop_back();   // erased nothing: no step
        return;
    }
    FinishUnit(unit);
}

uint32_t CInkRecord::HideUnits(const std::vector<uint32_t>& units)
{
    std::vector<uint32_t> visible;
    for (uint32_t u : units) {
        if (u < m_units.size() && !m_units[u].hidden)
            visible.push_back(u);
    }
    if (visible.empty())
        return kNoUnit;
    const uint32_t unit = NewUnit(UnitKind::StrokeErase, 0);
    m_units[unit].removed = visible;
    SetHidden(visible, true);
    FinishUnit(unit);
    return unit;
}

bool CInkRecord::Rewind(size_t op, RECT* area)
{
    m_pixelCopy.Finish();
    if (op > m_ops.size() || !m_canvas.m_pBits)
        return false;
    for (size_t i = op; i < m_ops.size(); ++i) {
        const OpKind kind = m_ops[i].kind;
        if (kind == OpKind::Attach || kind == OpKind::Grow || kind == OpKind::Picture)
            return false;
    }
    // Units begun from op on go, and with them what they hid; units begun
    // before op that went on after it are open again.
    size_t firstGone = m_units.size();
    while (firstGone > 0 && m_units[firstGone - 1].firstOp >= op)
        --firstGone;
    // Pixel copies taken since a unit shown again was hidden lack it: the
    // replay starts from a copy before all of them.
    size_t from = op;
    for (size_t u = firstGone; u < m_units.size(); ++u) {
        for (uint32_t r : m_units[u].removed) {
            if (r < firstGone)
                from = std::min(from, m_units[r].firstOp);
        }
    }
    if (m_checkpoints.empty() || m_checkpoints.front().op > from)
        return false;
    size_t c = 0;
    while (c + 1 < m_checkpoints.size() && m_checkpoints[c + 1].op <= from)
        ++c;
    if (m_checkpoints[c].width != m_canvas.m_nWidth || m_checkpoints[c].height != m_canvas.m_nHeight)
        return false;   // from before a growth

    // Every unit taken back, shown again or open again changes only pixels it
    // drew (ink drawn over them later blends with what lies under it pixel by
    // pixel), so no more than those is replayed. They can lie outside a
    // unit's samples' area (a press on a contact that was not released curves
    // in from that contact's last samples): the squares its stamps reached
    // count as well.
    RECT changed{0, 0, 0, 0};
    for (size_t u = m_units.size(); u-- > firstGone;) {
        changed = Union(changed, Drawn(m_units[u]));
        for (uint32_t r : m_units[u].removed) {
            if (r < firstGone) {
                m_units[r].hidden = false;
                changed = Union(changed, Drawn(m_units[r]));
            }
        }
    }
    std::vector<uint32_t> reopened;
    for (size_t i = op; i < m_ops.size(); ++i) {
        const uint32_t u = m_ops[i].unit;
        if (u != kNoUnit && u < firstGone && std::find(reopened.begin(), reopened.end(), u) == reopened.end())
            reopened.push_back(u);
        if (u == kNoUnit && m_ops[i].kind == OpKind::BkColor)
            changed = Union(changed, RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight});
    }
    for (uint32_t u : reopened) {
        changed = Union(changed, Drawn(m_units[u]));
        m_units[u].finished = false;
    }
    m_ops.resize(op);
    m_units.resize(firstGone);
    const auto gone = [&](uint32_t u) {
        return u >= firstGone || std::find(reopened.begin(), reopened.end(), u) != reopened.end();
    };
    std::erase_if(m_done, gone);
    std::erase_if(m_redo, gone);
    std::erase_if(m_open, [&](const auto& entry) { return entry.second >= firstGone; });
    for (uint32_t u : reopened)
        m_open[m_units[u].contact] = u;
    for (auto entry = m_coverage.begin(); entry != m_coverage.end();) {
        const uint32_t u = (entry++)->first;
        if (gone(u))
            DropCoverage(u);
    }
    if (m_strokeErase != kNoUnit && m_strokeErase >= firstGone)
        m_strokeErase = kNoUnit;
    m_checkpoints.erase(m_checkpoints.begin() + ptrdiff_t(c + 1), m_checkpoints.end());

    changed = OnCanvas(changed, m_canvas.m_nWidth, m_canvas.m_nHeight);
    *area = changed;

    // The state before op: everything but the pixels from the copy, the
    // pixels inside the area from the copy, then the operations up to op.
    const Checkpoint& start = m_checkpoints[c];
    start.state.Give(m_canvas);
    m_layer = start.state.RestoreLayer();
    m_bLayerStale = false;
    const size_t stride = size_t(m_canvas.m_nStride);
    for (int y = changed.top; y < changed.bottom; ++y) {
        const size_t at = size_t(y) * stride + 3 * size_t(changed.left);
        std::memcpy(m_canvas.m_pBits + at, start.pixels.data() + at, 3 * size_t(changed.right - changed.left));
    }
    m_canvas.SetClip(changed);
    for (size_t i = start.op; i < m_ops.size(); ++i) {
        Execute(m_canvas, m_pDC, m_ops[i], m_units, m_pictures, m_notices);
        if (m_ops[i].kind == OpKind::Clear)
            m_bLayerStale = true;
    }
    return true;
}

void CInkRecord::EndRewind(const RECT& area)
{
    m_canvas.ClearClip();
    AddChanged(area);
}
