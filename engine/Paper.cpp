/*
 * Derives a line colour from the background and writes a ruled, squared or dotted pattern straight
 * into a 24-bit pixel buffer. Lines are placed by surface coordinates, so areas painted at
 * different times join up. Pixels between the lines keep what they held, so the background has to
 * be filled first.
 */
#include "engine/Paper.h"

#include <algorithm>

COLORREF PaperLineColor(COLORREF back)
{
    const int red = int(back & 0xFF), green = int((back >> 8) & 0xFF), blue = int((back >> 16) & 0xFF);
    // Rec. 601 luma in thousandths: light backgrounds get darker lines.
    const int luma = (red * 299 + green * 587 + blue * 114) / 1000;
    // White (luma 255) gives 199 in each channel, black gives 71.
    const auto tint = [luma](int c) { return luma >= 96 ? c * 200 / 256 : c + (255 - c) * 72 / 256; };
    return COLORREF(tint(red)) | (COLORREF(tint(green)) << 8) | (COLORREF(tint(blue)) << 16);
}

void PaintPaper(BYTE* bits, int stride, int width, int height, const RECT& area, COLORREF back, int kind,
                int spacing)
{
    if (!bits || kind <= PAPER_PLAIN || kind >= kPaperKinds || spacing < kMinPaperSpacing || spacing > kMaxPaperSpacing)
        return;
    const int x0 = std::max(0, int(area.left)), y0 = std::max(0, int(area.top));
    const int x1 = std::min(width, int(area.right)), y1 = std::min(height, int(area.bottom));
    if (x0 >= x1 || y0 >= y1)
        return;
    const COLORREF ink = PaperLineColor(back);
    // COLORREF keeps red in its low byte, while the surface stores blue first.
    const BYTE pixel[3] = {BYTE(ink >> 16), BYTE(ink >> 8), BYTE(ink)};
    const auto put = [&](int x, int y) {
        BYTE* p = bits + size_t(y) * size_t(stride) + 3 * size_t(x);
        p[0] = pixel[0];
        p[1] = pixel[1];
        p[2] = pixel[2];
    };
    // A cell's last row and column carry its lines (dots: its last two).
    const int line = spacing - 1;
    for (int y = y0; y < y1; ++y) {
        // Counted from the surface's top, not the area's: at spacing 20, lines fall on rows 19, 39
        // and so on.
        const int row = y % spacing;
        switch (kind) {
        case PAPER_RULED:
            if (row == line)
                for (int x = x0; x < x1; ++x)
                    put(x, y);
            break;
        case PAPER_SQUARED:
            for (int x = x0; x < x1; ++x) {
                if (row == line || x % spacing == line)
                    put(x, y);
            }
            break;
        case PAPER_DOTTED:
            // At spacing 20, rows and columns 18 and 19 form a 2 x 2 dot.
            if (row >= line - 1) {
                for (int x = x0; x < x1; ++x) {
                    if (x % spacing >= line - 1)
                        put(x, y);
                }
            }
            break;
        default:
            break;
        }
    }
}
