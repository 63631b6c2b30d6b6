// Stamps of the current tip and the anti-aliased line walk that places them.
#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/BlendKernel.h"
#include "engine/InkCanvas.h"
#include "engine/LineWalk.h"
#include "engine/StampStep.h"
#include "engine/plain/ReferencePipeline.h"

// Cuts the mask square down to the bitmap, then hands each part the clip leaves to the kernel as
// one job.
void CInkCanvas::Stamp(int x, int y, BYTE strength)
{
    if (strength == 0 || !m_pBits)
        return;
    if (m_bRestoring) {
        EraseStamp(x, y, strength);
        return;
    }
    const CPenTip& tip = *m_pTip;
    const int64_t R = tip.m_nReach;
    const int64_t X = x, Y = y;   // 64-bit: x + R must not overflow
    // With R = 3 and a width of 100, x = -3 still touches column 0 and x = 102 column 99; one
    // pixel further out either way and nothing is drawn.
    if (X + R < 0 || X - R > m_nWidth - 1 || Y + R < 0 || Y - R > m_nHeight - 1)
        return;
    const int64_t x0 = std::max<int64_t>(X - R, 0), y0 = std::max<int64_t>(Y - R, 0);
    const int64_t x1 = std::min<int64_t>(X + R, m_nWidth - 1), y1 = std::min<int64_t>(Y + R, m_nHeight - 1);
    ForEachClipPart(x0, y0, x1, y1, [&](int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1) {
        // Bounds are inclusive offsets from the stamp's centre. With x = 1, R = 3 and no clip,
        // columns 0 to 4 give j0 = -1 and j1 = 3, so five cells are blended, starting one left of
        // the mask's centre.
        const int i0 = int(cy0 - Y), i1 = int(cy1 - Y), j0 = int(cx0 - X), j1 = int(cx1 - X);
        // Effective alpha of a cell: table[strength][mask], then Blend mixes
        // table[a][ink] + table[255 - a][pixel] per channel (engine/BlendKernel.h).
        const size_t maskOffset = size_t(tip.m_nCenter + i0) * size_t(tip.m_nSize) + size_t(tip.m_nCenter + j0);
        blendkernel::StampJob job;
        job.pixels = m_pBits + size_t(y + i0) * size_t(m_nStride) + 3 * size_t(x + j0);
        job.stride = size_t(m_nStride);
        // Bytes from the first pixel to the end of its row, row padding included; maskBytes
        // likewise runs from the first cell to the end of the mask.
        job.rowBytes = size_t(m_nStride) - 3 * size_t(x + j0);
        job.mask = tip.m_pMask + maskOffset;
        job.maskStride = size_t(tip.m_nSize);
        job.maskBytes = size_t(tip.m_nSize) * size_t(tip.m_nSize) - maskOffset;
        job.rows = i1 - i0 + 1;
        job.cells = j1 - j0 + 1;
        job.strength = strength;
        job.blue = tip.m_byBlue;
        job.green = tip.m_byGreen;
        job.red = tip.m_byRed;
        job.table = tip.m_table;
        blendkernel::BlendStamp(job);
    });
}

bool CCoverageCopy::BuildRound(const CPenTip& tip, float width)
{
    const RoundShape shape = RoundShape::ForWidth(width);
    if (shape.reach > kMaxReach || shape.reach > tip.m_nCenter) {
        m_pTip = nullptr;
        m_bAhead = false;
        m_bRound = false;
        return false;
    }
    // A disc over a disc of this tip keeps the layout while its reach fits
    // the frame: only the rim between the two is written, also when the
    // reach changed (the brush's widths wander within a few pixels). A new
    // layout leaves room for the widest pen the canvas offers.
    const bool overDisc = m_pTip == &tip && m_bRound && shape.reach <= m_nFrame;
    if (!overDisc) {
        m_nFrame = std::max(shape.reach, std::min(kDiscFrame, std::min(kMaxReach, tip.m_nCenter)));
        const int side = 2 * m_nFrame + 1 + 2 * kPad;
        const bool layout = m_nStride != size_t(side + kTail);
        m_nStride = size_t(side + kTail);
        ClearRows(side);
        CellsChanged(layout);
    } else {
        CellsChanged(false);
    }
    m_pTip = &tip;
    m_bAhead = true;
    m_nReach = shape.reach;
    m_fRadius = shape.radius;
    m_nNibHalf = 0;
    BYTE* const center = m_cells + size_t(m_nFrame + kPad) * m_nStride + size_t(m_nFrame + kPad);
    if (overDisc)
        shape.WriteOver(m_shape, center, ptrdiff_t(m_nStride));   // only the rim changes
    else
        shape.Write(center, ptrdiff_t(m_nStride), false);
    m_bRound = true;
    m_shape = shape;
    FindExtent(true);
    return true;
}

void CCoverageCopy::FindExtent(bool disc)
{
    m_nExtent = m_nReach;
    if (disc) {
        while (m_nExtent > 0 && *Cell(m_nExtent, 0) == 0 && *Cell(-m_nExtent, 0) == 0 && *Cell(0, m_nExtent) == 0 &&
               *Cell(0, -m_nExtent) == 0)
            --m_nExtent;
        return;
    }
    // Rows of up to 32 cells (every pen width the canvas allows), read as
    // four words; the copy's frame and tail are zero.
    constexpr int kWords = 4;
    const int square = 2 * m_nReach + 1;
    if (square > 8 * kWords)
        return;
    uint64_t columns[kWords] = {};
    int rows = -1;   // largest |i| of a row with a nonzero cell
    for (int i = -m_nReach; i <= m_nReach; ++i) {
        const BYTE* row = Cell(i, -m_nReach);
        uint64_t any = 0;
        for (int w = 0; w < kWords; ++w) {
            uint64_t word;
            std::memcpy(&word, row + 8 * w, 8);
            columns[w] |= word;
            any |= word;
        }
        if (any)
            rows = std::max(rows, i < 0 ? -i : i);
    }
    BYTE columnBytes[8 * kWords];
    std::memcpy(columnBytes, columns, sizeof columnBytes);
    int cells = -1;   // largest |j| of a column with a nonzero cell
    for (int k = 0; k < square; ++k) {
        if (columnBytes[k])
            cells = std::max(cells, k - m_nReach < 0 ? m_nReach - k : k - m_nReach);
    }
    m_nExtent = std::max(0, std::max(rows, cells));
}

void CCoverageCopy::UpdateSpread() const
{
    if (!m_pSpread) {
        m_pSpread = std::make_unique_for_overwrite<uint16_t[]>(size_t(3) * kMaxSide * (kMaxSide + kTail));
        m_spreadState = SpreadState::Stale;
    }
    const int side = 2 * m_nFrame + 1 + 2 * kPad;
    if (m_spreadState == SpreadState::Stale) {
        // Every cell a step's layer can read: the frame, and the 16 lanes
        // (six cells) past it that a row's last group may read. What
        // SpreadCoverage reads past those lies in the tail.
        blendkernel::SpreadCoverage(m_cells, m_nStride, m_pSpread.get(), SpreadStride(), side, side + 6);
    } else {
        // The pad around the frame is still clear: the frame's square alone.
        const int square = 2 * m_nFrame + 1;
        blendkernel::SpreadCoverage(m_cells + kPad * m_nStride + kPad, m_nStride,
                                    m_pSpread.get() + kPad * SpreadStride() + 3 * kPad, SpreadStride(), square,
                                    square);
    }
    m_spreadState = SpreadState::Current;
}

bool CCoverageCopy::Take(const CPenTip& tip)
{
    m_pTip = &tip;
    m_bAhead = false;
    m_nReach = tip.m_nReach;
    m_fRadius = tip.m_fRadius;
    m_nNibHalf = tip.m_nNibHalf;
    m_bRound = false;
    if (m_nReach < 0 || m_nReach > kMaxReach || m_nReach > tip.m_nCenter) {
        m_pTip = nullptr;
        return false;
    }
    m_nFrame = m_nReach;
    const int square = 2 * m_nReach + 1;
    const int side = square + 2 * kPad;
    CellsChanged(m_nStride != size_t(side + kTail));
    m_nStride = size_t(side + kTail);
    ClearRows(side);
    const size_t size = size_t(tip.m_nSize);
    const BYTE* from = tip.m_pMask + size_t(tip.m_nCenter - m_nReach) * size + size_t(tip.m_nCenter - m_nReach);
    BYTE* to = m_cells + kPad * m_nStride + kPad;
    constexpr int kBlock = 32;
    const BYTE* maskEnd = tip.m_pMask + size * size;
    if (square <= kBlock && from + size_t(square - 1) * size + kBlock <= maskEnd) {
        // Narrow tips (every pen width the canvas allows): whole blocks of
        // fixed size, the bytes past the square cleared again. The last
        // block's tail lands in the frame, which is large enough.
        for (int i = 0; i < square; ++i, from += size, to += m_nStride) {
            std::memcpy(to, from, kBlock);
            std::memset(to + square, 0, kBlock);
        }
    } else {
        for (int i = 0; i < square; ++i, from += size, to += m_nStride)
            std::memcpy(to, from, size_t(square));
    }
    FindExtent(false);
    return true;
}

bool CCoverageCopy::StillShows(const CPenTip& tip)
{
    if (m_pTip != &tip || m_nReach != tip.m_nReach || m_nReach < 0 || m_nReach > kMaxReach ||
        m_nReach > tip.m_nCenter) {
        Forget();
        return false;
    }
    const int square = 2 * m_nReach + 1;
    const size_t size = size_t(tip.m_nSize);
    const BYTE* from = tip.m_pMask + size_t(tip.m_nCenter - m_nReach) * size + size_t(tip.m_nCenter - m_nReach);
    for (int i = 0; i < square; ++i, from += size) {
        if (std::memcmp(from, Cell(i - m_nReach, -m_nReach), size_t(square)) != 0) {
            Forget();
            return false;
        }
    }
    m_bAhead = false;
    m_fRadius = tip.m_fRadius;
    m_nNibHalf = tip.m_nNibHalf;
    return true;
}

void CStepBatch::Flush()
{
    if (m_nLayers == 0)
        return;
    blendkernel::StepJob job;
    job.pixels = m_pBits + size_t(m_y0) * m_nStride + 3 * size_t(m_x0);
    job.stride = m_nStride;
    job.rowBytes = m_nStride - 3 * size_t(m_x0);
    job.rows = int(m_y1 - m_y0 + 1);
    job.cells = int(m_x1 - m_x0 + 1);
    job.layers = m_nLayers;
    for (int l = 0; l < m_nLayers; ++l) {
        job.source[l] = m_pCopy->Cell(m_y0 - m_ly[l], m_x0 - m_lx[l]);
        job.strength[l] = m_strength[l];
    }
    job.sourceStride = m_pCopy->Stride();
    if (blendkernel::UsesSpreadCoverage()) {
        for (int l = 0; l < m_nLayers; ++l)
            m_pCopy->HandOver(job, l, m_y0 - m_ly[l], m_x0 - m_lx[l]);
        job.spreadStride = m_pCopy->SpreadStride();
    }
    // Not cut off on the right: past the last cell lies only the copy's zero
    // frame and tail.
    job.clearAfter = m_x1 == m_cxMax + m_pCopy->Extent();
    job.blue = m_pTip->m_byBlue;
    job.green = m_pTip->m_byGreen;
    job.red = m_pTip->m_byRed;
    job.table = m_pTip->m_table;
    m_nLayers = 0;
    blendkernel::BlendStep(job);
}

bool CStepBatch::Hold(const CInkCanvas& canvas, const CCoverageCopy& copy, int64_t x0, int64_t y0, int64_t x1,
                      int64_t y1, int layers, const int64_t lx[], const int64_t ly[], const BYTE strength[])
{
    int64_t cxMin = INT64_MAX, cxMax = INT64_MIN, cyMin = INT64_MAX, cyMax = INT64_MIN;
    for (int l = 0; l < layers; ++l) {
        cxMin = std::min(cxMin, lx[l]);
        cxMax = std::max(cxMax, lx[l]);
        cyMin = std::min(cyMin, ly[l]);
        cyMax = std::max(cyMax, ly[l]);
    }
    if (m_nLayers > 0) {
        if (m_nLayers + layers > blendkernel::kMaxLayers || m_pCopy != &copy || m_pTip != canvas.m_pTip ||
            m_pBits != canvas.m_pBits)
            return false;
        x0 = std::min(x0, m_x0);
        y0 = std::min(y0, m_y0);
        x1 = std::max(x1, m_x1);
        y1 = std::max(y1, m_y1);
        cxMin = std::min(cxMin, m_cxMin);
        cxMax = std::max(cxMax, m_cxMax);
        cyMin = std::min(cyMin, m_cyMin);
        cyMax = std::max(cyMax, m_cyMax);
    }
    // Cell() reaches the reach plus the frame around every stamp's centre.
    const int64_t reach = copy.Reach() + CCoverageCopy::kPad;
    if (x0 < cxMax - reach || x1 > cxMin + reach || y0 < cyMax - reach || y1 > cyMin + reach)
        return false;
    m_pBits = canvas.m_pBits;
    m_nStride = size_t(canvas.m_nStride);
    m_pCopy = &copy;
    m_pTip = canvas.m_pTip;
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    m_cxMin = cxMin;
    m_cxMax = cxMax;
    m_cyMin = cyMin;
    m_cyMax = cyMax;
    for (int l = 0; l < layers; ++l) {
        m_lx[m_nLayers] = lx[l];
        m_ly[m_nLayers] = ly[l];
        m_strength[m_nLayers++] = strength[l];
    }
    return true;
}

void StampStep(CInkCanvas& canvas, CCoverageCopy& copy, int x, int y, const BYTE strength[3], bool horizontal,
               CStepBatch* batch)
{
    const CPenTip& tip = *canvas.m_pTip;
    if (batch && (canvas.m_bRestoring || !copy.Shows(tip)))
        batch->Flush();   // the held steps read the copy as it is, and come before these stamps
    if (canvas.m_bRestoring) {
        // The eraser blends towards a different colour at every pixel: one
        // stamp after the other, as the kernels would order them.
        canvas.Stamp(x, y, strength[0]);
        canvas.Stamp(horizontal ? x : x + 1, horizontal ? y + 1 : y, strength[1]);
        canvas.Stamp(horizontal ? x : x - 1, horizontal ? y - 1 : y, strength[2]);
        return;
    }
    if (!copy.Shows(tip) && !copy.Take(tip)) {
        // A tip no copy can hold: stamp one by one.
        canvas.Stamp(x, y, strength[0]);
        canvas.Stamp(horizontal ? x : x + 1, horizontal ? y + 1 : y, strength[1]);
        canvas.Stamp(horizontal ? x : x - 1, horizontal ? y - 1 : y, strength[2]);
        return;
    }
    if (!canvas.m_pBits)
        return;
    // The squares of the whole reach are noted as the plain path notes them;
    // the blend covers only the nonzero cells (the rest blend as the identity).
    const int64_t R = copy.Reach();
    const int64_t E = copy.Extent();
    const int64_t xs[3] = {x, horizontal ? x : int64_t(x) + 1, horizontal ? x : int64_t(x) - 1};
    const int64_t ys[3] = {y, horizontal ? int64_t(y) + 1 : y, horizontal ? int64_t(y) - 1 : y};
    blendkernel::StepJob job;
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    int64_t lx[3], ly[3];
    job.layers = 0;
    for (int l = 0; l < 3; ++l) {
        if (strength[l] == 0)
            continue;
        lx[job.layers] = xs[l];
        ly[job.layers] = ys[l];
        job.strength[job.layers++] = strength[l];
        x0 = std::min(x0, xs[l] - R);
        x1 = std::max(x1, xs[l] + R);
        y0 = std::min(y0, ys[l] - R);
        y1 = std::max(y1, ys[l] + R);
    }
    if (job.layers == 0)
        return;
    const int64_t trim = R - E;
    const int64_t ux0 = x0, uy0 = y0, ux1 = x1, uy1 = y1;   // the reach's union, unclipped
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, canvas.m_nWidth - 1);
    y1 = std::min<int64_t>(y1, canvas.m_nHeight - 1);
    if (x0 > x1 || y0 > y1)
        return;
    canvas.ForEachClipPart(x0, y0, x1, y1, [&](int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1) {
        // The union of the nonzero cells lies `trim` inside the reach's.
        cx0 = std::max(cx0, ux0 + trim);
        cx1 = std::min(cx1, ux1 - trim);
        cy0 = std::max(cy0, uy0 + trim);
        cy1 = std::min(cy1, uy1 - trim);
        if (cx0 > cx1 || cy0 > cy1)
            return;
        if (batch && !(canvas.m_bClip && canvas.m_pClipTiles)) {
            // Under a limit of squares a step may come in pieces: those are
            // blended at once.
            if (!batch->Hold(canvas, copy, cx0, cy0, cx1, cy1, job.layers, lx, ly, job.strength)) {
                batch->Flush();
                batch->Hold(canvas, copy, cx0, cy0, cx1, cy1, job.layers, lx, ly, job.strength);
            }
            if (batch->m_nLayers > blendkernel::kMaxLayers - 3)
                batch->Flush();   // no room for another step
            return;
        }
        if (batch)
            batch->Flush();
        job.pixels = canvas.m_pBits + size_t(cy0) * size_t(canvas.m_nStride) + 3 * size_t(cx0);
        job.stride = size_t(canvas.m_nStride);
        job.rowBytes = size_t(canvas.m_nStride) - 3 * size_t(cx0);
        job.rows = int(cy1 - cy0 + 1);
        job.cells = int(cx1 - cx0 + 1);
        for (int l = 0; l < job.layers; ++l)
            job.source[l] = copy.Cell(cy0 - ly[l], cx0 - lx[l]);
        job.sourceStride = copy.Stride();
        // A walk with a batch keeps its tip along the line, so the copy's
        // spread is worked out once for many steps; the brush's changes at
        // most steps, where spreading it again costs more than it saves.
        if (batch && blendkernel::UsesSpreadCoverage()) {
            for (int l = 0; l < job.layers; ++l)
                copy.HandOver(job, l, cy0 - ly[l], cx0 - lx[l]);
            job.spreadStride = copy.SpreadStride();
        }
        // Not cut off on the right: past the last cell lies only the copy's
        // zero frame and tail.
        job.clearAfter = cx1 == ux1 - trim;
        job.blue = tip.m_byBlue;
        job.green = tip.m_byGreen;
        job.red = tip.m_byRed;
        job.table = tip.m_table;
        blendkernel::BlendStep(job);
    });
}

void CInkCanvas::DrawLine(float x1, float y1, float x2, float y2)
{
    if (blendkernel::PlainPath()) {
        reference::DrawLine(*this, x1, y1, x2, y2);
        return;
    }
    PenLineWalk walk;
    WalkLine(x1, y1, x2, y2, walk);
}

void CInkCanvas::DrawBrushLine(float x1, float y1, float f1, float x2, float y2, float f2)
{
    if (blendkernel::PlainPath()) {
        reference::DrawBrushLine(*this, x1, y1, f1, x2, y2, f2);
        return;
    }
    BrushLineWalk walk(*m_pTip, f1, f2);
    WalkLine(x1, y1, x2, y2, walk);
}

void CInkCanvas::Dot(int x, int y, uint32_t)
{
    // Strength 255 maps each mask value to itself in the product table, so the disc lands with its
    // own coverage.
    Stamp(x, y, 255);
}

void CInkCanvas::Line(int x1, int y1, int x2, int y2, uint32_t)
{
    // The start gets a full-strength stamp of its own before the walk, so a line whose ends
    // coincide still marks its point.
    Stamp(x1, y1, 255);
    DrawLine(float(x1), float(y1), float(x2), float(y2));
}
