// The record's pixel history: copies of the canvas taken at intervals (made
// on another thread, thinned out within the budget), what growths painted,
// and putting a copy's squares back.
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

bool CInkRecord::CopyFits() const
{
    // The pixels, and at worst a background layer of its own as large.
    return 2 * size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight) <= m_nHistoryBudget;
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
    // (as GrowArea) for the tip this contact draws with, or the current
    // settings' for one yet to be made, and a few rows more. Not a walk over
    // every tip: a busy board has a thousand, and this runs for every step.
    const auto own = m_canvas.m_tips.find(op.id);
    const CPenTip* ownTip = own != m_canvas.m_tips.end() ? own->second : nullptr;
    const int reach = std::max(m_canvas.ContactReach(ownTip), m_canvas.ContactReach(m_canvas.m_pTip));
    const float margin = float(reach + 8);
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
