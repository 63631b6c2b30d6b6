// Pointer input to strokes: each contact feeds its own spline window, and a
// span is drawn whenever the window is full.
#include <cmath>
#include <cstdint>

#include "engine/BlendKernel.h"
#include "engine/InkCanvas.h"

namespace {

constexpr int kMinBrushPressure = 150;
constexpr int kMaxBrushPressure = 511;

int ClampBrushPressure(double pressure)
{
    if (!(pressure < kMaxBrushPressure))   // also catches NaN
        return kMaxBrushPressure;
    const int p = int(pressure);
    return p < kMinBrushPressure ? kMinBrushPressure : p;
}

// Brush pressure from the distance of one move: 2555 / (1.2 D), so slower
// moves (shorter distances between events) press harder. The distance counts
// units of pixelsPerUnit pixels, so a denser screen does not read as faster.
int BrushPressure(POINT from, POINT to, float pixelsPerUnit)
{
    // 64-bit differences and a double sum: far-apart points cannot overflow.
    const double dx = double(int64_t(to.x) - from.x);
    const double dy = double(int64_t(to.y) - from.y);
    float distance = std::sqrt(float(dx * dx + dy * dy));
    if (pixelsPerUnit != 1)
        distance /= pixelsPerUnit;
    return ClampBrushPressure(2555 / (double(distance) * double(1.2f)));
}

// A pen's own pressure (0 to 1) on the brush's scale, with the speed rule's limits.
int PenPressure(float pressure)
{
    return ClampBrushPressure(double(pressure) * kMaxBrushPressure);
}

// Pixels the brush's entry taper widens by per move: one unit of width.
int GrowthStep(float pixelsPerUnit)
{
    const int step = int(pixelsPerUnit + 0.5f);
    return step < 1 ? 1 : step;
}

} // namespace

void CInkCanvas::PenDown(int x, int y, uint32_t id)
{
    SelectTip(id);
    SelectWindow(id);
    m_pWindow->m_ptLast = POINT{x, y};
    // Three copies of the first point: the first span starts exactly there.
    for (int i = 0; i < 3; ++i)
        m_pWindow->Push(x, y, 0);
    if (m_nPenType != PENTYPE_BRUSH)
        Stamp(x, y, 255);
}

void CInkCanvas::PenMove(POINT pt, uint32_t id)
{
    MoveTo(pt, -1, id);
}

void CInkCanvas::PenMoveWithPressure(POINT pt, float pressure, uint32_t id)
{
    MoveTo(pt, PenPressure(pressure), id);
}

void CInkCanvas::MoveTo(POINT pt, int penPressure, uint32_t id)
{
    SelectTip(id);
    SelectWindow(id);
    CSplineWindow& window = *m_pWindow;
    if (pt.x == window.m_ptLast.x && pt.y == window.m_ptLast.y)
        return;

    if (m_nPenType == PENTYPE_BRUSH) {
        const int pressure =
            penPressure >= 0 ? penPressure : BrushPressure(window.m_ptLast, pt, m_fPixelsPerUnit);
        // Entry taper: the brush widens by one unit of width per move up to
        // the pen width.
        if (m_pTip->m_nGrowth < m_nPenWidth) {
            m_pTip->BuildRound(float(m_pTip->m_nGrowth), blendkernel::PlainPath());
            m_pTip->m_nGrowth += GrowthStep(m_fPixelsPerUnit);
            if (m_pTip->m_nGrowth > m_nPenWidth)
                m_pTip->m_nGrowth = m_nPenWidth;
        }
        if (window.Push(pt.x, pt.y, pressure))
            RenderSegment();
        window.m_nLastZ = pressure;
    } else {
        if (window.Push(pt.x, pt.y, 0))
            RenderSegment();
    }
    window.m_ptLast = pt;
}

void CInkCanvas::PenUp(int, int, uint32_t id)
{
    SelectTip(id);
    SelectWindow(id);
    CSplineWindow& window = *m_pWindow;
    const bool brush = m_nPenType == PENTYPE_BRUSH;
    const int pressure = brush ? window.m_nLastZ : 0;
    // Two more copies of the last point: the last span ends exactly there.
    for (int i = 0; i < 2; ++i) {
        if (window.Push(window.m_ptLast.x, window.m_ptLast.y, pressure))
            RenderSegment();
    }
    if (brush) {
        m_pTip->m_nGrowth = 0;
        m_pTip->BuildRound(float(m_nPenWidth), blendkernel::PlainPath());
    }
    window.Reset();
}
