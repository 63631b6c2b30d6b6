// One pen's footprint: a square mask of coverage bytes centred on the pen
// position, the ink colour and an 8-bit product table.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/BlendKernel.h"
#include "platform/WinTypes.h"

// The round disc of one width: its radius, rim bands and reach, and the
// coverage of each cell. Shared by the tip's own mask and by the line walk,
// which builds the brush's changing discs straight into its working copy.
struct RoundShape {
    float radius, inner, middle, outer;
    int reach;
    // Set by ForWidth: sums i * i + j * j up to `solid` lie in the solid core
    // (255), those from `clear` on beyond the outer edge (0).
    int solid = -1, clear = 0;
    // The disc for a width already clamped to the mask.
    static RoundShape ForWidth(float width);
    BYTE Alpha(float distance) const;
    // Writes every cell within the reach, row `stride` bytes apart, around
    // `center`; cells beyond the reach are left as they are. `plain` works out
    // each cell on its own; otherwise each value is worked out once per eighth
    // of the disc and mirrored (the same bytes).
    void Write(BYTE* center, ptrdiff_t stride, bool plain) const;
    // The same bytes over cells that hold `previous` (a disc, zero beyond
    // its reach, whose reach may differ): only cells between the larger
    // solid core (255 in both) and the farther outer edge (0 in both) can
    // differ, so only those are written, out to the larger of the reaches.
    void WriteOver(const RoundShape& previous, BYTE* center, ptrdiff_t stride) const;
};

// The rim profile is linear in three pieces: 255 at r - inner, 176 at r,
// 32 at r + middle and 0 at r + middle + outer.
inline BYTE RoundShape::Alpha(float d) const
{
    const float r = radius;
    if (d <= r - inner)
        return 255;
    if (d < r) {
        const float t = (r - d) / inner;
        return BYTE(176 + int(79 * t));
    }
    if (d < r + middle) {
        const float t = (r + middle - d) / middle;
        return BYTE(32 + int(144 * t));
    }
    if (d < r + middle + outer) {
        const float t = (r + middle + outer - d) / outer;
        return BYTE(int(32 * t));
    }
    return 0;
}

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
    // already round at that width (within 0.001). `eachCell` works out every
    // cell on its own (the reference pipeline) instead of once per eighth of
    // the disc; the bytes are the same.
    void BuildRound(float width, bool eachCell = false);
    // What BuildRound builds for `shape`'s width, with the disc's cells taken
    // from a square already worked out (cell (i, j) at center[i * stride + j]
    // within the shape's reach) instead of worked out again.
    void AdoptRound(const RoundShape& shape, const BYTE* center, ptrdiff_t stride);
    // The width BuildRound(width) builds: at least 1, at most what the mask
    // holds (NaN gives 1).
    float ClampRoundWidth(float width) const;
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

private:
    // The fields of a round mask of this shape, every cell cleared.
    void StartRound(const RoundShape& shape);
    // Every cell of the mask to 0.
    void ClearMask();
};

// Inline: the line walks call these at every step.
inline float CPenTip::ClampRoundWidth(float width) const
{
    const float maxWidth = float(m_nSize - 6);
    if (!(width >= 1.0f))   // also catches NaN
        return 1.0f;
    return width > maxWidth ? maxWidth : width;
}

inline BYTE CPenTip::EdgeAlpha(float distance)
{
    const float a = std::fabs(distance);
    if (!(a <= 1.0f))   // beyond one pixel, or NaN
        return 0;
    const float rest = 1 - a;
    return BYTE(int(rest * 255));
}
