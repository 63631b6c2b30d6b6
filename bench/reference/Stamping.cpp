// Frozen copy of the ink engine as it was before its speed work (commit ff6fb4c),
// in namespace inkref: the engine must keep drawing exactly what this draws
// (tests/engine/OptimisedMatchesReferenceTest.cpp). Do not edit.
// Stamps of the current tip and the anti-aliased line walk that places them.
#include <cmath>
#include <cstdint>

#include "bench/reference/InkCanvas.h"
#include "bench/reference/LineWalk.h"

namespace inkref {

void CInkCanvas::Stamp(int x, int y, BYTE strength)
{
    if (strength == 0 || !m_pBits)
        return;
    const CPenTip& tip = *m_pTip;
    const int64_t R = tip.m_nReach;
    const int64_t X = x, Y = y;   // 64-bit: x + R must not overflow
    if (X + R < 0 || X - R > m_nWidth - 1 || Y + R < 0 || Y - R > m_nHeight - 1)
        return;
    const int i0 = int(Y - R < 0 ? -Y : -R);
    const int i1 = int(Y + R > m_nHeight - 1 ? m_nHeight - 1 - Y : R);
    const int j0 = int(X - R < 0 ? -X : -R);
    const int j1 = int(X + R > m_nWidth - 1 ? m_nWidth - 1 - X : R);

    // Effective alpha of a cell: table[strength][mask], then Blend mixes
    // table[a][ink] + table[255 - a][pixel] per channel. All byte look-ups.
    const BYTE* scaled = tip.m_table[strength];
    for (int i = i0; i <= i1; ++i) {
        const BYTE* mask = tip.m_pMask + (tip.m_nCenter + i) * tip.m_nSize + tip.m_nCenter;
        BYTE* row = m_pBits + size_t(y + i) * size_t(m_nStride) + 3 * size_t(x);
        for (int j = j0; j <= j1; ++j) {
            const BYTE m = mask[j];
            if (m == 0)
                continue;
            const BYTE a = scaled[m];
            if (a == 0)
                continue;
            tip.Blend(row + 3 * j, a);
        }
    }
}

void CInkCanvas::DrawLine(float x1, float y1, float x2, float y2)
{
    PlainLineWalk walk;
    WalkLine(x1, y1, x2, y2, walk);
}

void CInkCanvas::DrawBrushLine(float x1, float y1, float f1, float x2, float y2, float f2)
{
    BrushLineWalk walk(*m_pTip, f1, f2);
    WalkLine(x1, y1, x2, y2, walk);
}

void CInkCanvas::Dot(int x, int y, uint32_t)
{
    Stamp(x, y, 255);
}

void CInkCanvas::Line(int x1, int y1, int x2, int y2, uint32_t)
{
    Stamp(x1, y1, 255);
    DrawLine(float(x1), float(y1), float(x2), float(y2));
}

} // namespace inkref
