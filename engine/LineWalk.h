// The anti-aliased line walk behind DrawLine and DrawBrushLine.
//
// The walk steps pixel by pixel along the major axis with a float error term
// e = F(x, y) = (x - x1) * A + (y - y1) * B at the midpoint between the two
// candidate pixels of the next step; F * inv is the signed distance from the
// ideal line. Each step stamps the nearest pixel and one pixel on each side,
// with strengths that fall off with that distance.
//
// Far-off lines: only steps whose major coordinate lies within a tip's reach of
// the surface can put ink on it. Steps before that are not stamped but their
// error term is still accumulated exactly as the full walk would (up to
// kExactSkipLimit steps; beyond that the state is computed in closed form, the
// float walk having drifted there anyway), and the walk stops once it has
// passed the surface. A span's cost is thus bounded by the surface's size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/InkCanvas.h"
#include "engine/StampStep.h"

namespace linewalk {

constexpr int64_t kExactSkipLimit = int64_t(1) << 22;

// Pixel of a float coordinate: (int)(v + 0.5), truncating toward zero. Widened
// to 64 bits so coordinates beyond the int range cannot overflow.
inline int64_t PixelOf(float v)
{
    constexpr double kLimit = 4.0e15;
    const double shifted = std::clamp(double(v) + 0.5, -kLimit, kLimit);
    return int64_t(shifted);
}

// Stamp coordinates: anything this far out misses the surface all the same.
inline int ToStampCoordinate(int64_t v)
{
    constexpr int64_t kLimit = int64_t(1) << 30;
    return int(std::clamp(v, -kLimit, kLimit));
}

} // namespace linewalk

// Constant-width line: the tip is left as it is.
struct PenLineWalk {
    void Begin(int64_t) {}
    void Advance(int64_t) {}
    void Jump(int64_t) {}
    void Finish(int64_t, CCoverageCopy&) { batch.Flush(); }
    void Strengths(float d, float side, float inv, BYTE out[3], CCoverageCopy&)
    {
        out[0] = CPenTip::EdgeAlpha(d * inv);
        out[1] = CPenTip::EdgeAlpha((d + side) * inv);
        out[2] = CPenTip::EdgeAlpha((d - side) * inv);
    }
    void Place(CInkCanvas& canvas, CCoverageCopy& copy, int x, int y, const BYTE strength[3], bool horizontal)
    {
        StampStep(canvas, copy, x, y, strength, horizontal, &batch);
    }

    // The tip stays as it is along the line: its steps are blended in pairs.
    CStepBatch batch;
};

// The pressure factor of a brush line: f runs from f1 to f2 along the walk;
// every step rebuilds the round tip at width growth * f and scales its stamps
// by row = f * 200 (strength table[row][edge alpha]). What the tip's width
// would be after steps that stamp nothing is tracked without building it.
struct BrushPressureWalk {
    BrushPressureWalk(CPenTip& tip, float f1, float f2)
        : tip(tip), f1(f1), f2(f2), f(f1), builtWidth(2 * tip.m_fRadius) {}

    void Begin(int64_t steps)
    {
        if (steps > 0)
            df = (f2 - f1) / float(steps);
    }
    void Advance(int64_t steps)
    {
        for (int64_t k = 0; k < steps; ++k) {
            f = f + df;
            TrackWidth(float(tip.m_nGrowth) * f);
        }
    }
    void Jump(int64_t steps)
    {
        f = f + float(steps) * df;
        TrackWidth(float(tip.m_nGrowth) * f);
    }
    // Advances past the steps after the last stamped one.
    void Skip(int64_t remaining)
    {
        if (remaining > linewalk::kExactSkipLimit)
            Jump(remaining);
        else
            Advance(remaining);
    }

protected:
    // The three strengths of a step at the current f.
    void Scaled(float d, float side, float inv, BYTE out[3]) const
    {
        const BYTE* scale = tip.m_table[Row()];
        out[0] = scale[CPenTip::EdgeAlpha(d * inv)];
        out[1] = scale[CPenTip::EdgeAlpha((d + side) * inv)];
        out[2] = scale[CPenTip::EdgeAlpha((d - side) * inv)];
    }
    int Row() const
    {
        const float row = f * 200;
        if (!(row >= 0))   // also NaN
            return 0;
        return row >= 255 ? 255 : int(row);
    }
    // What BuildRound would leave: it clamps the width and skips changes
    // under 0.001.
    void TrackWidth(float width)
    {
        width = tip.ClampRoundWidth(width);
        if (!(std::fabs(width - builtWidth) < 0.001f))
            builtWidth = width;
    }

    CPenTip& tip;
    float f1, f2, f;
    float df = 0;
    float builtWidth;
};

// The brush line of the fast pipeline: the walk keeps `radius`, the radius
// the tip would have, builds each new disc straight into the line's coverage
// copy, and brings the tip up to date once, at the end, when it fell behind:
// the same stamps, and the same tip afterwards.
struct BrushLineWalk : BrushPressureWalk {
    BrushLineWalk(CPenTip& tip, float f1, float f2) : BrushPressureWalk(tip, f1, f2), radius(tip.m_fRadius) {}

    void Finish(int64_t remaining, CCoverageCopy& copy)
    {
        Skip(remaining);
        SyncTip(nullptr);
        if (behind) {
            if (copy.HoldsDisc(tip, radius)) {
                // The disc the tip would build is already worked out there.
                tip.AdoptRound(copy.Disc(), copy.Cell(0, 0), ptrdiff_t(copy.Stride()));
            } else {
                tip.m_fRadius = 0;   // force the build
                tip.BuildRound(2 * radius);
                copy.Forget();   // it no longer shows the tip
            }
            behind = false;
        }
    }
    void Strengths(float d, float side, float inv, BYTE out[3], CCoverageCopy& copy)
    {
        f = f + df;
        SyncTip(&copy);
        Build(float(tip.m_nGrowth) * f, &copy);
        builtWidth = 2 * radius;
        Scaled(d, side, inv, out);
    }
    void Place(CInkCanvas& canvas, CCoverageCopy& copy, int x, int y, const BYTE strength[3], bool horizontal)
    {
        StampStep(canvas, copy, x, y, strength, horizontal);
    }

private:
    // tip.BuildRound(width), or its stand-in.
    void Build(float width, CCoverageCopy* copy)
    {
        width = tip.ClampRoundWidth(width);
        if (std::fabs(width - 2 * radius) < 0.001f)
            return;
        Rebuild(width, copy);
    }
    // The build that BuildRound would skip: forced.
    void Rebuild(float width, CCoverageCopy* copy)
    {
        radius = width / 2;
        behind = true;
        if (copy && !copy->BuildRound(tip, width)) {
            tip.m_fRadius = 0;
            tip.BuildRound(width);
            behind = false;
        }
    }
    void SyncTip(CCoverageCopy* copy)
    {
        if (builtWidth >= 1.0f && 2 * radius != builtWidth)
            Rebuild(builtWidth, copy);
    }

    float radius;
    bool behind = false;
};

template <class Walk>
void CInkCanvas::WalkLine(float x1, float y1, float x2, float y2, Walk& walk)
{
    using namespace linewalk;
    if (!m_pBits)
        return;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len >= 0.5f))
        return;
    const float inv = 1 / len;
    const int64_t px = PixelOf(x1), py = PixelOf(y1);
    const int64_t qx = PixelOf(x2), qy = PixelOf(y2);
    const int sx = x2 >= x1 ? 1 : -1;
    const int sy = y2 >= y1 ? 1 : -1;
    const bool horizontal = std::fabs(dy) <= std::fabs(dx);

    float A, B, flat, half, e, side;
    if (horizontal) {
        A = y1 - y2;
        B = x2 - x1;
        flat = sx * A;
        half = sy * B / 2;
        e = (float(px + sx) - x1) * A + (float(py) + sy * 0.5f - y1) * B;
        side = B;
    } else {
        A = y2 - y1;
        B = x1 - x2;
        flat = sy * B;
        half = sx * A / 2;
        e = (float(px) + sx * 0.5f - x1) * A + (float(py + sy) - y1) * B;
        side = A;
    }
    const float diagonal = sx * A + sy * B;
    const bool diagonalWhenNegative = sx * sy > 0;
    auto takesDiagonal = [diagonalWhenNegative](float err) {
        return diagonalWhenNegative ? err < 0 : err > 0;
    };

    int64_t major = horizontal ? px : py;
    int64_t minor = horizontal ? py : px;
    const int majorStep = horizontal ? sx : sy;
    const int minorStep = horizontal ? sy : sx;
    const int64_t steps = ((horizontal ? qx : qy) - major) * majorStep;
    CCoverageCopy lineCopy;
    CCoverageCopy& copy = m_pSpanCopy ? *m_pSpanCopy : lineCopy;
    walk.Begin(steps);
    if (steps <= 0)
        return;

    // Steps k = 1 .. steps sit at major + k * majorStep; those within the
    // widest tip's reach of the surface are kFirst .. kLast.
    const int64_t margin = m_pTip->m_nCenter + 1;
    int64_t low = -margin;
    int64_t high = int64_t(horizontal ? m_nWidth : m_nHeight) - 1 + margin;
    if (m_bClip) {
        // Under a drawing limit only steps within reach of it can change a
        // pixel: a replay of part of a drawing walks the rest without stamps.
        const int64_t majorLow = horizontal ? m_rcClip.left : m_rcClip.top;
        const int64_t majorHigh = int64_t(horizontal ? m_rcClip.right : m_rcClip.bottom) - 1;
        const int64_t minorLow = horizontal ? m_rcClip.top : m_rcClip.left;
        const int64_t minorHigh = int64_t(horizontal ? m_rcClip.bottom : m_rcClip.right) - 1;
        // The walk stays within a pixel of its end points' rows (columns);
        // kMinorSlack covers that and the float walk's drift on long lines.
        constexpr int64_t kMinorSlack = 4;
        constexpr int64_t kMinorCheckSteps = int64_t(1) << 16;
        const int64_t minorFrom = std::min(horizontal ? py : px, horizontal ? qy : qx) - margin - kMinorSlack;
        const int64_t minorTo = std::max(horizontal ? py : px, horizontal ? qy : qx) + margin + kMinorSlack;
        bool missesMinor = steps <= kMinorCheckSteps && (minorTo < minorLow || minorFrom > minorHigh);
        if (m_pClipTiles && steps <= kMinorCheckSteps && !missesMinor) {
            // A limit of squares: a short line no marked square lies near
            // stamps nothing, however long the limit's bounding rectangle.
            const int64_t majorFrom = std::min(horizontal ? px : py, horizontal ? qx : qy) - margin - kMinorSlack;
            const int64_t majorTo = std::max(horizontal ? px : py, horizontal ? qx : qy) + margin + kMinorSlack;
            missesMinor = horizontal ? !m_pClipTiles->AnyMarked(majorFrom, minorFrom, majorTo, minorTo)
                                     : !m_pClipTiles->AnyMarked(minorFrom, majorFrom, minorTo, majorTo);
        }
        low = std::max(low, majorLow - margin);
        high = std::min(high, majorHigh + margin);
        if (majorLow > majorHigh || minorLow > minorHigh || missesMinor)
            high = low - 1;   // no step can reach the limit
    }
    const int64_t kFirst = std::max<int64_t>(1, majorStep > 0 ? low - major : major - high);
    const int64_t kLast = std::min<int64_t>(steps, majorStep > 0 ? high - major : major - low);
    if (kFirst > kLast) {
        walk.Finish(steps, copy);
        return;
    }

    const int64_t skipped = kFirst - 1;
    if (skipped > kExactSkipLimit) {
        // Closed form: the pixel nearest the ideal line at the last skipped
        // step, and F at the midpoint of the step after it.
        const int64_t at = major + skipped * majorStep;
        double nearest;
        if (horizontal)
            nearest = double(y1) + (double(at) - x1) * (double(y2) - y1) / (double(x2) - x1);
        else
            nearest = double(x1) + (double(at) - y1) * (double(x2) - x1) / (double(y2) - y1);
        minor = int64_t(std::floor(std::clamp(nearest, -4.0e15, 4.0e15) + 0.5));
        const double next = double(at + majorStep);
        const double middle = double(minor) + minorStep * 0.5;
        e = horizontal ? float((next - x1) * A + (middle - y1) * B)
                       : float((middle - x1) * A + (next - y1) * B);
        major = at;
        walk.Jump(skipped);
    } else {
        for (int64_t k = 0; k < skipped; ++k) {
            if (takesDiagonal(e)) {
                minor += minorStep;
                e = e + diagonal;
            } else {
                e = e + flat;
            }
        }
        major += skipped * majorStep;
        walk.Advance(skipped);
    }

    for (int64_t k = kFirst; k <= kLast; ++k) {
        major += majorStep;
        float d;
        if (takesDiagonal(e)) {
            minor += minorStep;
            d = e + half;
            e = e + diagonal;
        } else {
            d = e - half;
            e = e + flat;
        }
        BYTE strength[3];
        walk.Strengths(d, side, inv, strength, copy);
        const int mj = ToStampCoordinate(major);
        const int mn = ToStampCoordinate(minor);
        // The nearest pixel, then the one below and above it (horizontal walk)
        // or right and left of it (vertical walk).
        if (horizontal)
            walk.Place(*this, copy, mj, mn, strength, true);
        else
            walk.Place(*this, copy, mn, mj, strength, false);
    }
    walk.Finish(steps - kLast, copy);
}
