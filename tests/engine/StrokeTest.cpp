/*
 * Drives whole strokes through PenDown, PenMove and PenUp and checks the ink and the state left
 * behind. PenDown seeds a contact's sample window with three copies of the point, PenMove adds a
 * sample and draws a span once four are held, and PenUp repeats the last point to finish the
 * curve, then empties the window. Each contact id has its own window and tip, and m_pWindow and
 * m_pTip point to those of the contact in use. For the brush, PenMove also derives pressure from
 * the distance moved and widens the tip step by step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "CanvasFixture.h"

namespace {

void Stroke(CInkCanvas& canvas, uint32_t id, const std::vector<POINT>& points)
{
    // The list must not be empty: its first and last points are read unchecked.
    canvas.PenDown(points[0].x, points[0].y, id);
    for (size_t i = 1; i < points.size(); ++i)
        canvas.PenMove(points[i], id);
    canvas.PenUp(points.back().x, points.back().y, id);
}

TEST(PenDown, PushesThePointThreeTimesAndStampsADot)
{
    TestCanvas t;
    t.Fill(255);
    t.canvas.PenDown(20, 30, 4);
    CSplineWindow& w = *t.canvas.m_windows.at(4);
    EXPECT_EQ(t.canvas.m_pWindow, &w);
    EXPECT_EQ(t.canvas.m_pTip, t.canvas.m_tips.at(4));
    // One sample short of full, so the first move already draws a span, and the tripled point
    // makes that span start exactly at the pen position.
    EXPECT_EQ(w.m_nCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.m_pSamples[i].x, 20);
        EXPECT_EQ(w.m_pSamples[i].y, 30);
        EXPECT_EQ(w.m_pSamples[i].z, 0);
    }
    EXPECT_EQ(w.m_ptLast.x, 20);
    EXPECT_EQ(w.m_ptLast.y, 30);
    EXPECT_EQ(t.Bgr(20, 30)[0], 0);
}

TEST(PenDown, TheBrushStampsNothing)
{
    TestCanvas t;
    t.Fill(255);
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.PenDown(20, 30, 0);
    t.canvas.PenUp(20, 30, 0);
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

// The closing pushes only repeat the pen position, so the curve has no length and adds nothing to
// the dot. Comparing with a single Stamp also shows that the dot is not laid twice, and (99, 99)
// leaves no trace.
TEST(PenUp, DownAndUpLeaveOnlyTheDotForOtherPens)
{
    for (int type : {PENTYPE_PEN, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        TestCanvas dotted, stroked;
        for (TestCanvas* t : {&dotted, &stroked}) {
            t->Fill(255);
            t->canvas.SetPenType(type);
        }
        dotted.canvas.Stamp(20, 30, 255);
        stroked.canvas.PenDown(20, 30, 0);
        stroked.canvas.PenUp(99, 99, 0);
        EXPECT_EQ(stroked.Bytes(), dotted.Bytes()) << "pen type " << type;
        EXPECT_EQ(stroked.canvas.m_pWindow->m_nCount, 0);
    }
}

TEST(PenUp, PushesTheLastPointTwiceAndEndsThere)
{
    TestCanvas t;
    t.canvas.PenDown(10, 10, 0);
    t.canvas.PenMove(POINT{40, 20}, 0);
    CSplineWindow& w = *t.canvas.m_pWindow;
    EXPECT_EQ(w.m_nCount, 4);
    // The window goes from 10, 10, 10, 40 to 10, 40, 40, 40 in x. The last span then ends at (40 +
    // 4 * 40 + 40) / 6 = 40, on the last point itself.
    t.canvas.PenUp(0, 0, 0);   // the position given is not used
    EXPECT_EQ(w.m_nCount, 0);
    EXPECT_FALSE(w.m_bEndValid);
    // The stale samples show the closing pushes: the last point twice.
    EXPECT_EQ(w.m_pSamples[2].x, 40);
    EXPECT_EQ(w.m_pSamples[3].x, 40);
    EXPECT_EQ(w.m_pSamples[3].y, 20);
    EXPECT_EQ(w.m_endPoint.x, 40);   // the last span ended exactly at the last point
    EXPECT_EQ(w.m_endPoint.y, 20);
}

TEST(PenMove, RepeatedPositionChangesNothing)
{
    TestCanvas t;
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.PenDown(10, 10, 0);
    t.canvas.PenMove(POINT{13, 10}, 0);
    CSplineWindow& w = *t.canvas.m_pWindow;
    const auto before = t.Bytes();
    const int growth = t.canvas.m_pTip->m_nGrowth;
    const int count = w.m_nCount;
    // Pressure is never negative, so -1 survives only if the repeated move returns before
    // computing a new one.
    w.m_nLastZ = -1;
    t.canvas.PenMove(POINT{13, 10}, 0);
    EXPECT_EQ(t.Bytes(), before);
    EXPECT_EQ(t.canvas.m_pTip->m_nGrowth, growth);
    EXPECT_EQ(w.m_nCount, count);
    EXPECT_EQ(w.m_nLastZ, -1);
}

// Pressure falls roughly in inverse proportion to distance, 425 at 5 pixels and 212 at 10, and is
// held between 150 and 511. Direction does not matter: (-10, 0) gives the same as (10, 0).
TEST(PenMove, BrushPressureFollowsTheDistanceOfEachMove)
{
    const std::pair<POINT, int> cases[] = {
        {{1, 0}, 511},  {{3, 0}, 511},  {{4, 1}, 511},  {{3, 3}, 501},  {{5, 0}, 425}, {{7, 1}, 301},
        {{10, 0}, 212}, {{14, 0}, 152}, {{14, 2}, 150}, {{20, 0}, 150}, {{-10, 0}, 212}, {{0, -5}, 425},
    };
    for (auto [delta, pressure] : cases) {
        // Each case needs a new canvas because the distance is measured from the contact's
        // previous position.
        TestCanvas t;
        t.canvas.SetPenType(PENTYPE_BRUSH);
        t.canvas.PenDown(30, 30, 0);
        t.canvas.PenMove(POINT{30 + delta.x, 30 + delta.y}, 0);
        EXPECT_EQ(t.canvas.m_pWindow->m_nLastZ, pressure) << delta.x << ", " << delta.y;
        EXPECT_EQ(t.canvas.m_pWindow->m_pSamples[3].z, pressure);
    }
}

TEST(PenMove, BrushPressureOfAMoveAcrossTheWholeIntRange)
{
    TestCanvas t;
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.PenDown(INT_MIN, INT_MIN, 0);
    // The difference on each axis is 4294967295, too large for int, so it has to be computed in a
    // wider type. The huge distance ends at the lower pressure limit.
    t.canvas.PenMove(POINT{INT_MAX, INT_MAX}, 0);
    EXPECT_EQ(t.canvas.m_pWindow->m_nLastZ, 150);
}

TEST(PenMove, TheBrushTapersInOnePixelPerMove)
{
    TestCanvas t(200, 50);
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.SetWidth(8);
    CPenTip& tip = *t.canvas.m_pTip;
    t.canvas.PenDown(10, 25, 0);
    // m_nGrowth starts at 0 and gains one per move until it equals the width, 8, where it stays.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(tip.m_nGrowth, k);
        t.canvas.PenMove(POINT{10 + 3 * (k + 1), 25}, 0);
    }
    EXPECT_EQ(tip.m_nGrowth, 8);
    t.canvas.PenMove(POINT{50, 25}, 0);
    t.canvas.PenMove(POINT{55, 25}, 0);
    EXPECT_EQ(tip.m_nGrowth, 8);
    t.canvas.PenUp(55, 25, 0);
    // PenUp restarts the taper for the next stroke but leaves the tip itself at full width, radius
    // 4 for width 8.
    EXPECT_EQ(tip.m_nGrowth, 0);
    EXPECT_EQ(tip.m_fRadius, 4.0f);
}

TEST(PenMove, FastBrushStrokesAreThinnerAndPaler)
{
    // The same straight path at two speeds: the fast one lays less ink.
    auto inkOf = [](int step) {
        TestCanvas t(400, 60);
        t.Fill(255);
        t.canvas.SetPenType(PENTYPE_BRUSH);
        t.canvas.SetWidth(12);
        std::vector<POINT> path;
        for (int x = 20; x <= 380; x += step)
            path.push_back(POINT{x, 30});
        Stroke(t.canvas, 0, path);
        long ink = 0;
        // Moves of 2 pixels give the highest pressure and moves of 24 the lowest. The taper counts
        // moves, not pixels: at 24 pixels each, width 12 is reached only after 288 pixels, at x =
        // 308, so in these columns the fast stroke is also narrower because it is still growing.
        for (int y = 0; y < 60; ++y)
            for (int x = 150; x < 250; ++x)
                ink += 255 - t.Bgr(x, y)[0];
        return ink;
    };
    const long slow = inkOf(2), fast = inkOf(24);
    EXPECT_GT(fast, 0);
    EXPECT_GT(slow, fast * 3 / 2);
}

TEST(Strokes, OneMoveDrawsAlongTheStraightLine)
{
    TestCanvas t(80, 40);
    t.Fill(255);
    t.canvas.SetWidth(1);
    Stroke(t.canvas, 0, {{10, 20}, {60, 20}});
    for (int x = 10; x <= 60; ++x)
        EXPECT_EQ(t.Bgr(x, 20)[0], 0) << x;
    // 175 is the edge strength of a width 1 tip centred on (60, 20), so the curve ends exactly at
    // the last point.
    EXPECT_EQ(t.Bgr(61, 20)[0], 175);   // the rim of the last stamp, no further
    EXPECT_EQ(t.Bgr(63, 20)[0], 255);
}

TEST(Strokes, InterleavedContactsDrawWhatEachDrawsAlone)
{
    // The two paths keep about 50 rows apart, so their ink never overlaps and the drawing order
    // cannot change the result.
    const std::vector<POINT> a = {{10, 10}, {30, 14}, {50, 12}, {70, 20}, {90, 16}, {110, 12}};
    const std::vector<POINT> b = {{10, 80}, {25, 70}, {45, 85}, {60, 72}, {85, 88}, {100, 75}};
    for (int type : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER}) {
        TestCanvas alone, together;
        for (TestCanvas* t : {&alone, &together}) {
            t->Fill(255);
            t->canvas.SetPenType(type);
            t->canvas.SetWidth(6);
            t->canvas.SelectTip(7);   // both contacts exist before drawing: no taper restart
            t->canvas.SelectTip(1);
        }
        Stroke(alone.canvas, 1, a);
        Stroke(alone.canvas, 7, b);
        together.canvas.PenDown(a[0].x, a[0].y, 1);
        together.canvas.PenDown(b[0].x, b[0].y, 7);
        for (size_t i = 1; i < a.size(); ++i) {
            together.canvas.PenMove(b[i], 7);
            together.canvas.PenMove(a[i], 1);
        }
        // Stroke passes the real last point here and this passes (0, 0); equal pixels show that
        // the position has no effect.
        together.canvas.PenUp(0, 0, 7);
        together.canvas.PenUp(0, 0, 1);
        EXPECT_EQ(together.Bytes(), alone.Bytes()) << "pen type " << type;
        EXPECT_EQ(together.Bgr(60, 47)[0], 255) << "the strokes are not joined";
    }
}

// Without PenDown the first point is not tripled. Each move adds one sample, so the fourth is the
// first to complete a span, and the curve misses the first position.
TEST(Strokes, MoveWithoutDownFillsTheEmptyWindowFirst)
{
    TestCanvas t;
    t.Fill(255);
    t.canvas.PenMove(POINT{10, 10}, 3);
    t.canvas.PenMove(POINT{20, 10}, 3);
    t.canvas.PenMove(POINT{30, 10}, 3);
    EXPECT_EQ(t.CountPixelsNot(255), 0);   // no dot, nothing until the fourth sample
    t.canvas.PenMove(POINT{40, 10}, 3);
    EXPECT_NE(t.CountPixelsNot(255), 0);
    EXPECT_EQ(t.Bgr(10, 10)[0], 255);      // the curve starts at (P1 + 4 P2 + P3) / 6 = 20
}

// PenUp creates the contact's window if needed. Its two closing pushes cannot fill an empty window
// of four, so no span is drawn before the reset.
TEST(Strokes, UpWithoutDownIsHarmless)
{
    TestCanvas t;
    t.Fill(255);
    t.canvas.PenUp(30, 30, 9);
    EXPECT_EQ(t.CountPixelsNot(255), 0);
    EXPECT_EQ(t.canvas.m_windows.at(9)->m_nCount, 0);
}

TEST(Strokes, DownAgainWithoutUpContinuesFromTheStoredEnd)
{
    TestCanvas t(120, 60);
    t.Fill(255);
    t.canvas.PenDown(10, 10, 0);
    t.canvas.PenMove(POINT{40, 12}, 0);
    t.canvas.PenMove(POINT{60, 14}, 0);
    // No PenUp: a new stroke far away, then on.
    t.canvas.PenDown(100, 50, 0);
    // The window was still full, with an end stored by the earlier spans, when the second PenDown
    // came. The checks below pin only that the new position gets ink and that PenUp empties the
    // window.
    t.canvas.PenMove(POINT{105, 52}, 0);
    t.canvas.PenUp(105, 52, 0);
    EXPECT_EQ(t.canvas.m_pWindow->m_nCount, 0);
    EXPECT_NE(t.Bgr(100, 50)[0], 255);
}

TEST(Strokes, FarOffStrokesNeitherHangNorWriteOutside)
{
    TestCanvas t(64, 64);
    t.Fill(255);
    // The surface is not refilled between pens, so the final check covers their combined ink.
    for (int type : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        t.canvas.SetPenType(type);
        t.canvas.SetWidth(20);
        t.canvas.PenDown(INT_MIN, INT_MIN, 1);
        t.canvas.PenMove(POINT{INT_MAX, INT_MAX}, 1);
        t.canvas.PenMove(POINT{INT_MIN, INT_MAX}, 1);
        t.canvas.PenMove(POINT{32, 32}, 1);
        t.canvas.PenMove(POINT{INT_MAX, INT_MIN}, 1);
        t.canvas.PenUp(0, 0, 1);
        // Passes x = 0 near row 7, so it crosses the surface although both ends lie at the limits
        // of int.
        t.canvas.Line(INT_MIN, 5, INT_MAX, 9, 1);
        t.canvas.Dot(INT_MIN, INT_MAX, 1);
    }
    EXPECT_NE(t.CountPixelsNot(255), 0);
}

} // namespace
