// The three stamps of one line-walk step (the pixel nearest the line and one on
// each side) blended together: one pass over the union of their squares
// instead of three, each pixel still receiving them in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/PenTip.h"

class CInkCanvas;

// The current tip's mask square, copied into a frame of zeros wide enough for
// a side stamp's offset and for the blend kernel's 16-cell reads. A line walk
// takes one copy and takes it again whenever the tip was rebuilt (the brush
// does so at nearly every step).
class CCoverageCopy {
public:
    static constexpr int kMaxReach = 50;
    static constexpr int kPad = 2;     // a side stamp sits one cell off, so unions reach two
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
        return m_cells + size_t(i + m_nReach + kPad) * m_nStride + size_t(j + m_nReach + kPad);
    }

private:
    static constexpr int kMaxSide = 2 * kMaxReach + 1 + 2 * kPad;

    // The nonzero cells' extent: for a disc built here its coverage falls
    // with the distance from the centre, so row i (and column i) holds
    // nonzero cells only if its cell on the centre column (row) does; a copy
    // of a tip's mask (which anyone may have written) is searched.
    void FindExtent(bool disc);

    const CPenTip* m_pTip = nullptr;
    int m_nReach = -1;
    int m_nExtent = -1;
    bool m_bRound = false;   // the cells hold the disc m_shape, built here
    RoundShape m_shape{};
    float m_fRadius = 0;
    int m_nNibHalf = 0;
    bool m_bAhead = false;
    size_t m_nStride = 0;
    BYTE m_cells[kMaxSide * (kMaxSide + kTail)];
};

// Stamps the current tip at (x, y) with strength[0], then beside it with
// strength[1] and strength[2]: below and above for a horizontal walk, right
// and left for a vertical one; the same as the three Stamp calls.
void StampStep(CInkCanvas& canvas, CCoverageCopy& copy, int x, int y, const BYTE strength[3], bool horizontal);
