// One pen's footprint: a square mask of coverage bytes centred on the pen
// position, the ink colour and an 8-bit product table.
#pragma once

#include <cstdint>

#include "engine/BlendKernel.h"
#include "platform/WinTypes.h"

class CPenTip {
public:
    explicit CPenTip(int size);
    ~CPenTip();
    CPenTip(const CPenTip&) = delete;
    CPenTip& operator=(const CPenTip&) = delete;

    // Stores the colour (0x00BBGGRR; the top byte is ignored) and returns the
    // previous one.
    COLORREF SetColor(COLORREF color);
    COLORREF GetColor() const { return RGB(m_byRed, m_byGreen, m_byBlue); }
    // Round anti-aliased disc of the given diameter; skipped when the mask is
    // already round at that width (within 0.001).
    void BuildRound(float width);
    // Slanted nib: a diagonal band, every covered cell holding level.
    void BuildNib(int width, BYTE level);
    BYTE BandAlpha(float distance) const;
    // Strength of a pixel `distance` pixels from a line's centre: 255 on the
    // line, falling linearly to 0 at 1.
    static BYTE EdgeAlpha(float distance);
    // Blends the tip colour into one blue-green-red pixel.
    void Blend(BYTE* pixel, BYTE alpha) const
    {
        blendkernel::BlendPixel(m_table, pixel, alpha, m_byBlue, m_byGreen, m_byRed);
    }

    int32_t m_nSize;
    int32_t m_nCenter;
    BYTE* m_pMask;
    int32_t m_nReach;
    int32_t m_nGrowth;
    // m_table[i][j] = ((i + 1) * (j + 1) - 1) / 256: about i * j / 255, exact at 0 and 255.
    // The same for every tip, so all tips share one table.
    const BYTE (&m_table)[256][256];
    BYTE m_byRed;
    BYTE m_byGreen;
    BYTE m_byBlue;
    float m_fRadius;
    float m_fMiddle;
    float m_fOuter;
    float m_fInner;
    int32_t m_nNibHalf;
};
