// The three stamps of one line-walk step (the pixel nearest the line and one on
// each side) blended together: one pass over the union of their squares
// instead of three, each pixel still receiving them in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/PenTip.h"

class CInkCanvas;

// The current tip's mask square, copied into a frame of zeros wide enough for
// a side stamp's offset and for the blend kernel's 16-cell reads. A line walk
// takes one copy and takes it again whenever the tip was rebuilt (the brush
// does so at nearly every step).
class CCoverageCopy {
public:
    static constexpr int kMaxReach = 50;
    // A side stamp sits one cell off, so a step's union reaches two cells past
    // a stamp's square; the union of two steps batched together (CStepBatch)
    // one or two more.
    static constexpr int kPad = 4;
    static constexpr int kTail = 32;   // the blend kernels read whole groups of up to 32 cells

    // Whether the copy still shows the tip's mask (a rebuild always changes the
    // radius, the reach or the nib), or holds a disc built ahead of it.
    bool Shows(const CPenTip& tip) const
    {
        return m_pTip == &tip && (m_bAhead || (m_nReach == tip.m_nReach && m_fRadius == tip.m_fRadius &&
                                               m_nNibHalf == tip.m_nNibHalf));
    }
    // False when the tip's reach does not fit (no copy is made).
    bool Take(const CPenTip& tip);
    // For a copy kept from an earlier span, when the tip may have changed
    // since (anything may write its mask): whether the cells still hold the
    // tip's mask, the same reach and the same bytes in its square; then the
    // copy stands for the tip as a new Take would, and any disc it built
    // stays known. Otherwise it shows no tip.
    bool StillShows(const CPenTip& tip);
    // Shows no tip: the next use takes the tip's mask again.
    void Forget()
    {
        m_pTip = nullptr;
        m_bAhead = false;
        m_bRound = false;
    }
    // Builds the round disc the tip would build at `width` (already clamped)
    // straight into the copy, which then stands for the tip until the tip is
    // rebuilt: the brush changes width at nearly every step, and building
    // here skips clearing the tip's whole mask and copying it. False when the
    // disc does not fit (no copy is left).
    bool BuildRound(const CPenTip& tip, float width);
    // Whether the cells hold the disc built here for this tip at this radius
    // (then Disc() is its shape).
    bool HoldsDisc(const CPenTip& tip, float radius) const
    {
        return m_pTip == &tip && m_bAhead && m_bRound && m_shape.radius == radius;
    }
    const RoundShape& Disc() const { return m_shape; }
    int Reach() const { return m_nReach; }
    // Half extent of the nonzero cells: every cell further than this from the
    // centre row or column is 0. Less than the reach for round tips, whose
    // rim fades out a cell or two inside the reach.
    int Extent() const { return m_nExtent; }
    size_t Stride() const { return m_nStride; }
    // Cell (i, j) from the centre; i and j within the reach plus kPad.
    const BYTE* Cell(int64_t i, int64_t j) const
    {
        return m_cells + size_t(i + m_nFrame + kPad) * m_nStride + size_t(j + m_nFrame + kPad);
    }
    // The cells spread over pixel bytes (blendkernel::SpreadCoverage), worked
    // out when first asked for after a change: the first lane of cell (i, j),
    // rows SpreadStride() lanes apart.
    const uint16_t* Spread(int64_t i, int64_t j) const
    {
        if (m_spreadState != SpreadState::Current)
            UpdateSpread();
        return m_pSpread.get() + size_t(i + m_nFrame + kPad) * SpreadStride() + 3 * size_t(j + m_nFrame + kPad);
    }
    size_t SpreadStride() const { return 3 * m_nStride; }
    // Layer l of a step job whose first union cell lies on cell (i, j): its
    // spread coverage.
    void HandOver(blendkernel::StepJob& job, int l, int64_t i, int64_t j) const
    {
        job.spread[l] = Spread(i, j);
    }

private:
    static constexpr int kMaxSide = 2 * kMaxReach + 1 + 2 * kPad;

    // Clears the first `rows` rows, row by row (a few short stores each rather
    // than one long string store).
    void ClearRows(int rows)
    {
        for (int r = 0; r < rows; ++r)
            std::memset(m_cells + size_t(r) * m_nStride, 0, m_nStride);
    }
    // How far the spread lanes lag behind the cells: not at all, in the
    // tip's square only (the layout and the zero frame unchanged), or whole.
    enum class SpreadState { Current, Square, Stale };
    // After the cells changed; `layout` when the stride or the reach did.
    void CellsChanged(bool layout)
    {
        if (layout || m_spreadState == SpreadState::Stale)
            m_spreadState = SpreadState::Stale;
        else
            m_spreadState = SpreadState::Square;
    }
    void UpdateSpread() const;

    // The nonzero cells' extent: for a disc built here its coverage falls
    // with the distance from the centre, so row i (and column i) holds
    // nonzero cells only if its cell on the centre column (row) does; a copy
    // of a tip's mask (which anyone may have written) is searched.
    void FindExtent(bool disc);

    const CPenTip* m_pTip = nullptr;
    int m_nReach = -1;
    // Half the square the layout holds, at least the reach: the cells
    // between the reach and the frame (and the pad around it) are 0.
    int m_nFrame = -1;
    // A new disc layout's frame: the reach of the widest pen (20).
    static constexpr int kDiscFrame = 13;
    int m_nExtent = -1;
    bool m_bRound = false;   // the cells hold the disc m_shape, built here
    RoundShape m_shape{};
    float m_fRadius = 0;
    int m_nNibHalf = 0;
    bool m_bAhead = false;
    size_t m_nStride = 0;
    BYTE m_cells[kMaxSide * (kMaxSide + kTail)];
    // Three lanes a cell, made at the first use.
    mutable std::unique_ptr<uint16_t[]> m_pSpread;
    mutable SpreadState m_spreadState = SpreadState::Stale;
};

// Steps of a line whose tip stays as it is, held back and blended together
// over the union of their squares, each pixel still receiving every stamp in
// order: the pixels under consecutive steps are read and written once for
// all of them instead of once a step. The stamps' coverage stays in the
// line's coverage copy, which must not change until Flush. Nothing else may
// read or write the surface while steps are held.
class CStepBatch {
public:
    CStepBatch() = default;
    CStepBatch(const CStepBatch&) = delete;
    CStepBatch& operator=(const CStepBatch&) = delete;
    ~CStepBatch() { Flush(); }
    // Blends what is held.
    void Flush();

private:
    friend void StampStep(CInkCanvas&, CCoverageCopy&, int, int, const BYTE[3], bool, CStepBatch*);
    // Holds the layers of one step over the rectangle (cut to the surface
    // and the limit) if they fit with the steps held: the rectangle within
    // every stamp's square plus the copy's frame, and room for the layers.
    bool Hold(const CInkCanvas& canvas, const CCoverageCopy& copy, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              int layers, const int64_t lx[], const int64_t ly[], const BYTE strength[]);

    BYTE* m_pBits = nullptr;
    size_t m_nStride = 0;
    const CCoverageCopy* m_pCopy = nullptr;
    const CPenTip* m_pTip = nullptr;
    int64_t m_x0 = 0, m_y0 = 0, m_x1 = -1, m_y1 = -1;
    int64_t m_cxMin = 0, m_cxMax = 0, m_cyMin = 0, m_cyMax = 0;   // the stamps' centres
    int64_t m_lx[blendkernel::kMaxLayers] = {}, m_ly[blendkernel::kMaxLayers] = {};
    BYTE m_strength[blendkernel::kMaxLayers] = {};
    int m_nLayers = 0;
};

// Stamps the current tip at (x, y) with strength[0], then beside it with
// strength[1] and strength[2]: below and above for a horizontal walk, right
// and left for a vertical one; the same as the three Stamp calls. With a
// batch the step may be held there, blended at the batch's next Flush.
void StampStep(CInkCanvas& canvas, CCoverageCopy& copy, int x, int y, const BYTE strength[3], bool horizontal,
               CStepBatch* batch = nullptr);
