// A picture drawn as ink: scaled into a rectangle of the surface and laid over
// what is there, as a pasted picture is.
#include <algorithm>
#include <cstdint>

#include "engine/InkCanvas.h"

// Works backwards from the surface: each pixel inside dest picks one source pixel, with no
// smoothing. Both arrays are packed without row padding, three bytes a pixel in pixels and one in
// alpha; a null alpha means opaque.
void CInkCanvas::DrawPictureInk(const BYTE* pixels, const BYTE* alpha, int width, int height, const RECT& dest)
{
    if (!m_pBits || !pixels || width <= 0 || height <= 0)
        return;
    const int64_t destWidth = int64_t(dest.right) - dest.left, destHeight = int64_t(dest.bottom) - dest.top;
    if (destWidth <= 0 || destHeight <= 0)
        return;
    // Only the painted range is cut to the surface. Sampling below still measures from dest's own
    // corner, so a picture hanging over an edge keeps its scale. The - 1 makes right and bottom
    // inclusive, as the loops expect.
    const int64_t left = std::max<int64_t>(dest.left, 0), top = std::max<int64_t>(dest.top, 0);
    const int64_t right = std::min<int64_t>(dest.right, m_nWidth) - 1, bottom = std::min<int64_t>(dest.bottom, m_nHeight) - 1;
    if (left > right || top > bottom)
        return;
    ForEachClipPart(left, top, right, bottom, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        for (int64_t y = y0; y <= y1; ++y) {
            // The picture's pixel whose centre is nearest: (2 (y - top) + 1) / 2 of dest's rows.
            const int64_t sy = std::min<int64_t>(((2 * (y - dest.top) + 1) * height) / (2 * destHeight), height - 1);
            BYTE* out = m_pBits + size_t(y) * size_t(m_nStride) + 3 * size_t(x0);
            for (int64_t x = x0; x <= x1; ++x, out += 3) {
                // Two source columns over four pixels give 2/8, 6/8, 10/8 and 14/8, so columns 0,
                // 0, 1, 1.
                const int64_t sx = std::min<int64_t>(((2 * (x - dest.left) + 1) * width) / (2 * destWidth), width - 1);
                const size_t at = size_t(sy) * size_t(width) + size_t(sx);
                const BYTE* from = pixels + 3 * at;
                const int a = alpha ? alpha[at] : 255;
                if (a == 255) {
                    out[0] = from[0];
                    out[1] = from[1];
                    out[2] = from[2];
                } else if (a != 0) {
                    // Colours are not premultiplied. The 127 rounds to nearest: 200 over 0 at
                    // alpha 1 gives 327 / 255 = 1, not 0.
                    for (int c = 0; c < 3; ++c)
                        out[c] = BYTE((from[c] * a + out[c] * (255 - a) + 127) / 255);
                }
            }
        }
    });
}
