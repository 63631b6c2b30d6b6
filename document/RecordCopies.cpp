// The record's pixel history: copies of the canvas taken at intervals (made
// on another thread, thinned out within the budget), what growths painted,
// and putting a copy's squares back.
#include "document/InkRecord.h"
#include "document/RecordParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "document/Rects.h"
#include "engine/Banner.h"
#include "platform/SurfaceLimits.h"

using namespace recordparts;

// A band of the copy being made is one row of squares.
static_assert(CBandCopy::kBandRows == kSquareSide);

namespace {

// Patches read back for a square beyond which a changed square is kept whole.
constexpr size_t kLongChain = 8;

} // namespace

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

// Pixels x0..x1 of row y beyond copy's surface, as the growths after it
// painted them (nothing draws there before a growth): row is that row of a
// surface of today's size.
void CInkRecord::CopyRowBeyondCopy(BYTE* row, const Checkpoint& copy, int y, int x0, int x1) const
{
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

void CInkRecord::CopyRectAsCopyHasIt(BYTE* bits, size_t stride, size_t c, int x0, int y0, int x1, int y1) const
{
    const Checkpoint& copy = m_checkpoints[c];
    const int right = std::min(x1, copy.width - 1), bottom = std::min(y1, copy.height - 1);
    SquarePixels square;
    for (int band = y0 / kSquareSide; x0 <= right && band <= bottom / kSquareSide; ++band) {
        const int top = std::max(y0, band * kSquareSide), last = std::min(bottom, band * kSquareSide + kSquareSide - 1);
        for (int column = x0 / kSquareSide; column <= right / kSquareSide; ++column) {
            SquareAsCopyHasIt(c, band, column, square);
            const int left = std::max(x0, column * kSquareSide);
            const int end = std::min(right, column * kSquareSide + kSquareSide - 1);
            for (int y = top; y <= last; ++y)
                std::memcpy(bits + size_t(y) * stride + 3 * size_t(left),
                            square.data() + size_t(y - band * kSquareSide) * kSquareRowBytes +
                                3 * size_t(left - column * kSquareSide),
                            3 * size_t(end - left + 1));
        }
    }
    if (x1 >= copy.width || y1 >= copy.height) {
        for (int y = y0; y <= y1; ++y)
            CopyRowBeyondCopy(bits + size_t(y) * stride, copy, y, x0, x1);
    }
}

// A copy's square is what its first copy is compared with, with the patches
// of every copy from that one to it written over it in order; a patch that
// holds the whole square ends the search early.
size_t CInkRecord::SquareAsCopyHasIt(size_t c, int band, int column, SquarePixels& square) const
{
    const Checkpoint& copy = m_checkpoints[c];
    const SquareMask inside = SquareOnSurface(band, column, copy.width, copy.height);
    std::array<SquarePatchRef, 64> patches;
    size_t count = 0, read = 0;
    size_t from = c;
    bool whole = false;
    for (;;) {
        const Checkpoint& at = m_checkpoints[from];
        if (const SquarePatchRef patch = at.pixels.Find(band, column)) {
            if (count == patches.size()) {
                // A long chain: what the copy before the ones gathered has, first.
                read += SquareAsCopyHasIt(from, band, column, square);
                whole = true;
                break;
            }
            patches[count++] = patch;
            if (HoldsAll(*patch.mask, inside)) {
                whole = true;
                break;
            }
        }
        if (at.first || from == 0)
            break;
        --from;
    }
    if (!whole) {
        square.fill(0);
        const Checkpoint& first = m_checkpoints[from];
        if (first.base)
            ReadSquare(first.base->data(), size_t(first.stride), band, column, inside, square);
    }
    read += count;
    while (count > 0)
        Apply(patches[--count], square);
    return read;
}

size_t CInkRecord::FirstOfChain(size_t c) const
{
    while (c > 0 && !m_checkpoints[c].first)
        --c;
    return c;
}

bool CInkRecord::ChainHolds(size_t c, int band, int column) const
{
    if (m_checkpoints[c].first)
        return false;
    for (size_t at = c - 1;; --at) {
        if (m_checkpoints[at].pixels.Find(band, column))
            return true;
        if (m_checkpoints[at].first || at == 0)
            return false;
    }
}

size_t CInkRecord::SquareBeforeCopy(size_t c, int band, int column, SquarePixels& square) const
{
    const Checkpoint& copy = m_checkpoints[c];
    if (!copy.first)
        return SquareAsCopyHasIt(c - 1, band, column, square);
    square.fill(0);
    if (copy.base)
        ReadSquare(copy.base->data(), size_t(copy.stride), band, column,
                   SquareOnSurface(band, column, copy.width, copy.height), square);
    return 0;
}

void CInkRecord::TakeSquare(size_t c, int band, int column, const BYTE* bits, size_t stride)
{
    Checkpoint& copy = m_checkpoints[c];
    const SquareMask inside = SquareOnSurface(band, column, copy.width, copy.height);
    // Most squares of a copy being made are the first copy's base still, in
    // every copy before it: compared with it where they lie.
    const Checkpoint& first = m_checkpoints[FirstOfChain(c)];
    if (first.base && !ChainHolds(c, band, column)) {
        const int x = column * kSquareSide, rows = std::min(kSquareSide, copy.height - band * kSquareSide);
        const size_t bytes = 3 * size_t(std::min(kSquareSide, copy.width - x));
        bool same = true;
        for (int y = 0; same && y < rows; ++y) {
            const size_t row = (size_t(band) * kSquareSide + size_t(y));
            same = std::memcmp(bits + row * stride + 3 * size_t(x), first.base->data() + row * size_t(first.stride) + 3 * size_t(x),
                               bytes) == 0;
        }
        if (same) {
            if (copy.pixels.Find(band, column))
                copy.pixels.Set(band, column, SquarePatch());   // taken again (opening in two bands)
            return;
        }
    }
    SquarePixels before, now{};
    const size_t chain = SquareBeforeCopy(c, band, column, before);
    ReadSquare(bits, stride, band, column, inside, now);
    SquarePatch patch = Diff(before, now, inside);
    // A square drawn over again and again is kept whole now and then, so
    // that reading it back applies a few patches, not one for every copy.
    if (chain >= kLongChain && !patch.Empty())
        patch = Pack(now, inside);
    copy.pixels.Set(band, column, patch);
}

void CInkRecord::TakeBand(size_t c, int band, const BYTE* bits, size_t stride)
{
    for (int column = 0; column < m_checkpoints[c].pixels.Columns(); ++column)
        TakeSquare(c, band, column, bits, stride);
    m_checkpoints[c].pixels.Trim(band);
}

void CInkRecord::ForgetPixelCopies()
{
    m_pixelCopy.Finish();   // it may be writing into one of them
    // The copies no longer hold what a replay needs (another canvas was
    // attached, or what a growth painted changed): the first copy now
    // follows, and edits before it replay the whole drawing (Rebuild).
    m_checkpoints.clear();
    m_growths.clear();
    m_bLayerStale = true;
}

void CInkRecord::MaybeCheckpoint() { MaybeCheckpointAt(m_ops.size()); }

void CInkRecord::MaybeCheckpointAt(size_t at)
{
    if (!m_checkpoints.empty() && at - m_checkpoints.back().op < m_nCheckpointEvery)
        return;
    if (!m_canvas.m_pBits)
        return;
    // A copy holds at worst the pixels and a background layer of its own.
    // A canvas whose copy does not fit the budget takes none (every edit
    // replays the whole drawing); one where two do not fit keeps only its
    // first; beyond two, copies are merged below.
    if (!CopyFits() || (!m_checkpoints.empty() && 4 * size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight) > m_nHistoryBudget))
        return;
    // The copy before must be whole: the new one is compared with it, and
    // merging copies rewrites them.
    m_pixelCopy.Finish();
    DropFailedCopy();
    ThinCopies();
    m_held.Draw(m_canvas);   // the copy holds what the canvas shows
    Checkpoint checkpoint;
    checkpoint.op = at;
    checkpoint.width = m_canvas.m_nWidth;
    checkpoint.height = m_canvas.m_nHeight;
    checkpoint.stride = m_canvas.m_nStride;
    if (m_bLayerStale) {
        m_layer = m_canvas.m_restore.Share();
        m_bLayerStale = false;
    }
    if (!checkpoint.state.Take(m_canvas, m_layer))
        return;
    // Compared with the copy before while the surface and its background
    // layer stay the same; otherwise (a first copy, a growth, a clear or a
    // picture since) with the background layer, which is what a clear left.
    const Checkpoint* before = m_checkpoints.empty() ? nullptr : &m_checkpoints.back();
    checkpoint.first = !before || before->width != checkpoint.width || before->height != checkpoint.height ||
                       before->stride != checkpoint.stride || before->state.RestoreLayer() != m_layer;
    const size_t bytes = size_t(checkpoint.stride) * size_t(checkpoint.height);
    if (checkpoint.first && m_layer && m_layer->size() == bytes && m_canvas.m_nRestoreStride == checkpoint.stride &&
        m_canvas.m_nRestoreHeight == checkpoint.height && m_canvas.m_nRestoreWidth == checkpoint.width)
        checkpoint.base = m_layer;
    checkpoint.pixels.Reset(checkpoint.width, checkpoint.height);
    m_checkpoints.push_back(std::move(checkpoint));
    const size_t c = m_checkpoints.size() - 1;
    m_bCopyFailed = false;
    // The squares that changed, beside the drawing (on a large canvas they
    // are many): bands are compared before the next move draws into them
    // (SecureRows).
    m_pixelCopy.Start(
        m_canvas.m_nHeight,
        [this, c](int band) {
            try {
                TakeBand(c, band, m_canvas.m_pBits, size_t(m_canvas.m_nStride));
            } catch (...) {
                m_bCopyFailed = true;   // out of memory: the copy is dropped
            }
        },
        m_bMakeCopiesAhead && m_bCopyOnWorker);
    if (!m_bMakeCopiesAhead) {
        m_pixelCopy.Finish();
        DropFailedCopy();
    }
}

// A copy that could not be made whole goes: edits replay from the one before.
void CInkRecord::DropFailedCopy()
{
    if (m_bCopyFailed.exchange(false) && !m_checkpoints.empty())
        m_checkpoints.pop_back();
}

// Over budget: merge the copy of the two closest gaps into the one after it,
// so the copies stay spread over the whole drawing. The first one always
// stays, and so does the newest (an undo of the last strokes starts there).
void CInkRecord::ThinCopies()
{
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
        MergeIntoNext(best);
    }
}

// The copy after c takes over what it was compared with: c's patches, its
// own written over them where both have a square.
void CInkRecord::MergeIntoNext(size_t c)
{
    Checkpoint& gone = m_checkpoints[c];
    Checkpoint& next = m_checkpoints[c + 1];
    if (!next.first) {
        SquarePixels square;
        for (int band = 0; band < gone.pixels.Bands(); ++band) {
            for (size_t i = 0; i < gone.pixels.Count(band); ++i) {
                const int column = gone.pixels.ColumnAt(band, i);
                const SquarePatchRef patch = gone.pixels.At(band, i);
                const SquarePatchRef own = next.pixels.Find(band, column);
                SquareMask both = *patch.mask;
                Apply(patch, square);
                if (own) {
                    Apply(own, square);
                    for (size_t w = 0; w < both.size(); ++w)
                        both[w] |= (*own.mask)[w];
                }
                next.pixels.Set(band, column, Pack(square, both));
            }
            next.pixels.Trim(band);
        }
        next.first = gone.first;
        next.base = gone.base;
    }
    m_checkpoints.erase(m_checkpoints.begin() + ptrdiff_t(c));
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
    m_pixelCopy.Finish();   // what the copy being made holds is known when it ends
    size_t bytes = 0;
    std::vector<const std::vector<BYTE>*> layers;
    const auto countLayer = [&](const std::shared_ptr<const std::vector<BYTE>>& layer) {
        if (layer && std::find(layers.begin(), layers.end(), layer.get()) == layers.end()) {
            layers.push_back(layer.get());
            bytes += layer->size();
        }
    };
    for (const Checkpoint& c : m_checkpoints) {
        bytes += c.pixels.Bytes() + c.state.Bytes();
        countLayer(c.state.RestoreLayer());
        countLayer(c.base);
    }
    if (m_pHitCanvas)
        bytes += size_t(m_pHitCanvas->m_nStride) * size_t(m_pHitCanvas->m_nHeight);
    for (const Growth& growth : m_growths)
        bytes += growth.right.size() + growth.below.size();
    return bytes + m_nCoverageBytes;
}

// The squares as the copy has them, on the canvas (Rebuild's start).
void CInkRecord::RestoreSquares(const CClipTiles& squares, size_t copy)
{
    squares.ForEachPart(0, 0, m_canvas.m_nWidth - 1, m_canvas.m_nHeight - 1,
                        [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
                            CopyRectAsCopyHasIt(m_canvas.m_pBits, size_t(m_canvas.m_nStride), copy, int(x0), int(y0),
                                                int(x1), int(y1));
                        });
}

// A later copy brought up to date in the squares, as far as its surface
// reached (a copy from before a growth is smaller): each square's patch
// taken again against what the copy is compared with, itself brought up to
// date first (copies are patched in order, so that is the value previous
// holds, once a square was patched). Squares of one band are patched by one
// thread.
void CInkRecord::PatchCopy(const CClipTiles& squares, const CInkCanvas& canvas, size_t later, SquareValues& previous)
{
    Checkpoint& copy = m_checkpoints[later];
    squares.ForEachPart(0, 0, copy.width - 1, copy.height - 1, [&](int64_t x0, int64_t y0, int64_t x1, int64_t) {
        const int band = int(y0) / kSquareSide;
        for (int column = int(x0) / kSquareSide; column <= int(x1) / kSquareSide; ++column) {
            const SquareMask inside = SquareOnSurface(band, column, copy.width, copy.height);
            const auto [at, fresh] = previous.try_emplace(CClipTiles::Key(column, band));
            SquarePixels& now = at->second;
            SquarePixels before = now;
            if (fresh || copy.first)
                SquareBeforeCopy(later, band, column, before);
            now.fill(0);
            ReadSquare(canvas.m_pBits, size_t(canvas.m_nStride), band, column, inside, now);
            copy.pixels.Set(band, column, Diff(before, now, inside));
        }
    });
}
