// The area eraser: the pen's strokes, with stamps that put the background
// layer back instead of laying ink.
#include <algorithm>

#include "engine/InkCanvas.h"

namespace {

// Sets the canvas's erase mode for one operation and puts it back after.
class CRestoring {
public:
    explicit CRestoring(CInkCanvas& canvas) : m_canvas(canvas) { m_canvas.m_bRestoring = true; }
    ~CRestoring() { m_canvas.m_bRestoring = false; }
    CRestoring(const CRestoring&) = delete;
    CRestoring& operator=(const CRestoring&) = delete;

private:
    CInkCanvas& m_canvas;
};

} // namespace

void CInkCanvas::EraseDown(int x, int y, uint32_t id)
{
    CRestoring restoring(*this);
    PenDown(x, y, id);
}

void CInkCanvas::EraseMove(POINT pt, uint32_t id)
{
    CRestoring restoring(*this);
    PenMove(pt, id);
}

void CInkCanvas::EraseUp(int x, int y, uint32_t id)
{
    CRestoring restoring(*this);
    PenUp(x, y, id);
}

void CInkCanvas::EraseStamp(int x, int y, BYTE strength)
{
    const CPenTip& tip = *m_pTip;
    const int64_t R = tip.m_nReach;
    int64_t x0 = int64_t(x) - R, y0 = int64_t(y) - R, x1 = int64_t(x) + R, y1 = int64_t(y) + R;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, m_nWidth - 1);
    y1 = std::min<int64_t>(y1, m_nHeight - 1);
    if (x0 > x1 || y0 > y1)
        return;
    const BYTE* back = m_restore.empty() ? nullptr : m_restore.data();
    const BYTE fill[3] = {BYTE(m_crBack >> 16), BYTE(m_crBack >> 8), BYTE(m_crBack)};
    ForEachClipPart(x0, y0, x1, y1, [&](int64_t cx0, int64_t cy0, int64_t cx1, int64_t cy1) {
        for (int64_t py = cy0; py <= cy1; ++py) {
            BYTE* pixel = m_pBits + size_t(py) * size_t(m_nStride) + 3 * size_t(cx0);
            const BYTE* cell = tip.m_pMask + size_t(tip.m_nCenter + (py - y)) * size_t(tip.m_nSize)
                + size_t(tip.m_nCenter + (cx0 - x));
            for (int64_t px = cx0; px <= cx1; ++px, pixel += 3, ++cell) {
                const BYTE alpha = tip.m_table[strength][*cell];
                if (alpha == 0)
                    continue;
                const BYTE* from = fill;
                if (back && px < m_nRestoreWidth && py < m_nRestoreHeight)
                    from = back + size_t(py) * size_t(m_nRestoreStride) + 3 * size_t(px);
                // Moves each channel towards the background by alpha / 255 of
                // the way, never past it: full coverage gives the background
                // exactly, and a pixel already showing it stays as it is (the
                // ink blend would brighten it by one now and then).
                for (int c = 0; c < 3; ++c)
                    pixel[c] = BYTE(pixel[c] + (int(from[c]) - int(pixel[c])) * int(alpha) / 255);
            }
        }
    });
}
