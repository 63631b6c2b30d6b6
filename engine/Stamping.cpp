// Stamps of the current tip and the anti-aliased line walk that places them.
#include <cmath>
#include <cstdint>

#include "engine/BlendKernel.h"
#include "engine/InkCanvas.h"
#include "engine/LineWalk.h"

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
    // table[a][ink] + table[255 - a][pixel] per channel (engine/BlendKernel.h).
    const size_t maskOffset = size_t(tip.m_nCenter + i0) * size_t(tip.m_nSize) + size_t(tip.m_nCenter + j0);
    blendkernel::StampJob job;
    job.pixels = m_pBits + size_t(y + i0) * size_t(m_nStride) + 3 * size_t(x + j0);
    job.stride = size_t(m_nStride);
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
    blendkernel::BlendStamp(job);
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
