// Paper: the lines a page's background carries under the ink, drawn by the
// canvas wherever it paints its background (a clear, the area a growth adds)
// and so part of the background layer the eraser restores. The lines are a
// tint of the background colour (darker on a light background, lighter on a
// dark one), so the paper is always the background's own colour.
//
//   PaintPaper(canvas.m_pBits, canvas.m_nStride, canvas.m_nWidth, canvas.m_nHeight,
//              RECT{0, 0, w, h}, 0xF0F0F0, PAPER_RULED, 32);
#pragma once

#include "platform/WinTypes.h"

enum {
    PAPER_PLAIN = 0,     // the background colour alone
    PAPER_RULED = 1,     // a line across every SPACING rows
    PAPER_SQUARED = 2,   // lines across and down every SPACING pixels
    PAPER_DOTTED = 3,    // a dot of 2 x 2 pixels where those lines would cross
};
constexpr int kPaperKinds = 4;
// Spacing in surface pixels: a ruled line every 32 pixels at 100 % (about
// 8.5 mm on a screen of 96 pixels an inch), 8 to 512 accepted.
constexpr int kPaperSpacing = 32;
constexpr int kMinPaperSpacing = 8;
constexpr int kMaxPaperSpacing = 512;

// The colour of the lines on a background of this colour (0x00BBGGRR).
COLORREF PaperLineColor(COLORREF back);

// Draws the paper's lines inside area (right and bottom exclusive) of a
// surface of width x height pixels (blue, green, red; rows of stride bytes).
// Lines stand at fixed places of the surface (the last row and column of
// every SPACING x SPACING cell from the top-left), so painting any part of a
// surface gives the same pixels as painting all of it. Plain paper, a kind
// out of range or a spacing out of range draw nothing.
void PaintPaper(BYTE* bits, int stride, int width, int height, const RECT& area, COLORREF back, int kind,
                int spacing);
