// Replays: an operation carried out on a canvas, a whole record replayed,
// and an edit replayed from the nearest pixel copy inside the area it changed.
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
    case OpKind::Paper: canvas.SetPaper(a[0], a[1]); break;
    case OpKind::PdfPage:
        if (op.id < pictures.size()) {
            const RecordPicture& page = pictures[op.id];
            canvas.SetPagePicture(page.pixels.empty() ? nullptr : page.pixels.data(), page.width, page.height);
        }
        break;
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
    case OpKind::Image:
        if (op.id < pictures.size()) {
            const RecordPicture& picture = pictures[op.id];
            const int64_t right = int64_t(a[0]) + a[2], bottom = int64_t(a[1]) + a[3];
            canvas.DrawPictureInk(picture.pixels.data(), picture.alpha.empty() ? nullptr : picture.alpha.data(),
                                  picture.width, picture.height,
                                  RECT{a[0], a[1], int(std::min<int64_t>(right, INT32_MAX)), int(std::min<int64_t>(bottom, INT32_MAX))});
        }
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

void CInkRecord::SetHidden(const std::vector<uint32_t>& units, bool hidden)
{
    const std::vector<uint32_t> none;
    Toggle(hidden ? units : none, hidden ? none : units);
}

void CInkRecord::Toggle(const std::vector<uint32_t>& hide, const std::vector<uint32_t>& show)
{
    ++m_nVisibilityChanges;
    m_region.Reset(m_canvas.m_nWidth, m_canvas.m_nHeight);
    size_t from = m_ops.size();
    for (size_t i = 0; i < hide.size() + show.size(); ++i) {
        const bool hidden = i < hide.size();
        RecordUnit& unit = m_units[hidden ? hide[i] : show[i - hide.size()]];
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
    // An edit patches the copies after it where it changed the pixels: what
    // they hold stays within the budget as drawing keeps it.
    ThinCopies();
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
    RestoreSquares(m_region, c);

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
        RestoreSquares(lower, c);
        ReplayInside(m_canvas, lower, c, false);
    }
    AddChanged(m_region.Bounds());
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
    SquareValues previous;
    const auto patch = [&](size_t later) {
        PatchCopy(squares, canvas, later, previous);
        if (!main)
            return;
        if (m_bLayerStale) {
            m_layer = canvas.m_restore.Share();
            m_bLayerStale = false;
        }
        m_checkpoints[later].state.Take(canvas, m_layer);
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
            patch(next++);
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
        patch(next);   // taken after the last operation
    canvas.ClearClip();
}

bool CInkRecord::Rewind(size_t op, RECT* area, const RECT* widen)
{
    m_pixelCopy.Finish();
    if (op > m_ops.size() || !m_canvas.m_pBits)
        return false;
    for (size_t i = op; i < m_ops.size(); ++i) {
        const OpKind kind = m_ops[i].kind;
        if (kind == OpKind::Attach || kind == OpKind::Grow || kind == OpKind::Picture)
            return false;
    }
    ++m_nVisibilityChanges;
    // Units begun from op on go, and with them what they hid; units begun
    // before op that went on after it are open again.
    size_t firstGone = m_units.size();
    while (firstGone > 0 && m_units[firstGone - 1].firstOp >= op)
        --firstGone;
    // Pixel copies taken since a unit shown again was hidden lack it: the
    // replay starts from a copy before all of them.
    size_t from = op;
    for (size_t u = firstGone; u < m_units.size(); ++u) {
        for (const auto* list : {&m_units[u].removed, &m_units[u].shown}) {
            for (uint32_t r : *list) {
                if (r < firstGone)
                    from = std::min(from, m_units[r].firstOp);
            }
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
        // A step that took an edit back hid again what it had shown.
        for (uint32_t r : m_units[u].shown) {
            if (r < firstGone) {
                m_units[r].hidden = true;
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
    m_times.Truncate(op);
    std::erase_if(m_pauses, [&](uint32_t at) { return at > op; });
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

    if (widen)
        changed = Union(changed, *widen);
    changed = OnCanvas(changed, m_canvas.m_nWidth, m_canvas.m_nHeight);
    *area = changed;

    // The state before op: everything but the pixels from the copy, the
    // pixels inside the area from the copy, then the operations up to op.
    const Checkpoint& start = m_checkpoints[c];
    start.state.Give(m_canvas);
    m_layer = start.state.RestoreLayer();
    m_bLayerStale = false;
    if (changed.right > changed.left && changed.bottom > changed.top)
        CopyRectAsCopyHasIt(m_canvas.m_pBits, size_t(m_canvas.m_nStride), c, changed.left, changed.top,
                            changed.right - 1, changed.bottom - 1);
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
