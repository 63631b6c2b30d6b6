// Frozen copy of the ink engine as it was before its speed work (commit ff6fb4c),
// in namespace inkref: the engine must keep drawing exactly what this draws
// (tests/engine/OptimisedMatchesReferenceTest.cpp). Do not edit.
// Pointer input to strokes: each contact feeds its own spline window, and a
// span is drawn whenever the window is full.
#include <cmath>
#include <cstdint>

#include "bench/reference/InkCanvas.h"

namespace inkref {

namespace {

constexpr int kMinBrushPressure = 150;
constexpr int kMaxBrushPressure = 511;

// Brush pressure from the distance of one move: 2555 / (1.2 D), so slower
// moves (shorter distances between events) press harder.
int BrushPressure(POINT from, POINT to)
{
    // 64-bit differences and a double sum: far-apart points cannot overflow.
    const double dx = double(int64_t(to.x) - from.x);
    const double dy = double(int64_t(to.y) - from.y);
    const float distance = std::sqrt(float(dx * dx + dy * dy));
    const double pressure = 2555 / (double(distance) * double(1.2f));
    if (pressure >= kMaxBrushPressure)
        return kMaxBrushPressure;
    const int p = int(pressure);
    return p < kMinBrushPressure ? kMinBrushPressure : p;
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
    SelectTip(id);
    SelectWindow(id);
    CSplineWindow& window = *m_pWindow;
    if (pt.x == window.m_ptLast.x && pt.y == window.m_ptLast.y)
        return;

    if (m_nPenType == PENTYPE_BRUSH) {
        const int pressure = BrushPressure(window.m_ptLast, pt);
        // Entry taper: the brush widens by one pixel per move up to the pen width.
        if (m_pTip->m_nGrowth < m_nPenWidth) {
            m_pTip->BuildRound(float(m_pTip->m_nGrowth));
            ++m_pTip->m_nGrowth;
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
        m_pTip->BuildRound(float(m_nPenWidth));
    }
    window.Reset();
}

} // namespace inkref
