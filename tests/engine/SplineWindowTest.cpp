/*
 * Checks the spline window alone, with no canvas: samples are pushed in, and once the window is
 * full it is evaluated as one span of a uniform cubic B-spline for t from 0 to 1. The expected
 * points come from hand-worked blends, the closed formula, or de Boor's recursion written out in
 * the test. Fields are read and set directly, since the state that survives a push or a reset
 * matters as much as the points.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bench/StrokeSet.h"
#include "engine/SplineWindow.h"

namespace {

void ExpectPoint(const tagFPOINT3& p, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

TEST(SplineWindow, CubicKnotsAndEmptyStart)
{
    // With these knots t = 0 and t = 1 fall on the fourth and fifth, which bound the span a full
    // window draws.
    CSplineWindow w(3);
    const float knots[] = {-3, -2, -1, 0, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w.m_pKnots[i], knots[i]);
    EXPECT_EQ(w.m_nCount, 0);
    EXPECT_FALSE(w.m_bEndValid);
}

TEST(SplineWindow, FullFromTheFourthPushOn)
{
    CSplineWindow w(3);
    EXPECT_FALSE(w.Push(1, 1, 0));
    EXPECT_FALSE(w.Push(2, 2, 0));
    EXPECT_FALSE(w.Push(3, 3, 0));
    // The pushed x values run from 4 to 8, so a full window drops its oldest sample four times
    // while the count stays at 4.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(w.Push(4 + i, 0, 0));
        EXPECT_EQ(w.m_nCount, 4);
    }
    // First in, first out: the newest four, oldest first.
    EXPECT_EQ(w.m_pSamples[0].x, 5);
    EXPECT_EQ(w.m_pSamples[3].x, 8);
}

TEST(SplineWindow, NegativePressureIsStoredAsZero)
{
    CSplineWindow w(3);
    w.Push(0, 0, -5);
    w.Push(0, 0, 0);
    w.Push(0, 0, 17);
    EXPECT_EQ(w.m_pSamples[0].z, 0);
    EXPECT_EQ(w.m_pSamples[1].z, 0);
    EXPECT_EQ(w.m_pSamples[2].z, 17);
}

TEST(SplineWindow, EvaluatesTheUniformCubicSpan)
{
    CSplineWindow w(3);
    w.Push(0, 0, 0);
    w.Push(6, 0, 60);
    w.Push(12, 6, 120);
    w.Push(30, 12, 600);
    tagFPOINT3 p;
    // At t = 0 the weights are 1, 4, 1, 0 over 6, so x is (0 + 24 + 12) / 6 = 6; at t = 1 they
    // move one sample on, giving (6 + 48 + 30) / 6 = 14.
    w.Evaluate(0, &p);
    ExpectPoint(p, 6, 1, 60);
    w.Evaluate(1, &p);
    ExpectPoint(p, 14, 6, 190);
    w.Evaluate(0.5f, &p);
    ExpectPoint(p, 9.25f, 3.125f, 98.75f);
}

TEST(SplineWindow, MatchesTheClosedFormAcrossTheSpan)
{
    CSplineWindow w(3);
    const float P[4] = {3, -7, 11, 2};
    for (float v : P)
        w.Push(tagFPOINT3{v, 0, 0});
    // A step of 0.125 is exact in binary, so the loop does reach t = 1.
    for (float t = 0; t <= 1.0f; t += 0.125f) {
        const float u = 1 - t;
        const float expected = (u * u * u * P[0] + (3 * t * t * t - 6 * t * t + 4) * P[1] +
                                (-3 * t * t * t + 3 * t * t + 3 * t + 1) * P[2] + t * t * t * P[3]) / 6;
        tagFPOINT3 p;
        w.Evaluate(t, &p);
        EXPECT_NEAR(p.x, expected, 1e-5) << "t " << t;
    }
}

TEST(SplineWindow, TripledFirstPointStartsTheCurveExactlyThere)
{
    CSplineWindow w(3);
    // Three equal samples make the blend at 0 equal to (10 + 40 + 10) / 6 = 10, with no pull
    // toward later points.
    for (int i = 0; i < 3; ++i)
        w.Push(10, 20, 0);
    w.Push(16, 32, 0);
    tagFPOINT3 p;
    w.Evaluate(0, &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    w.Evaluate(1, &p);
    EXPECT_FLOAT_EQ(p.x, (5 * 10 + 16) / 6.0f);
    EXPECT_FLOAT_EQ(p.y, (5 * 20 + 32) / 6.0f);
}

TEST(SplineWindow, ConsecutiveSpansJoin)
{
    CSplineWindow w(3);
    const int xs[] = {0, 13, 29, 31, 60};
    const int ys[] = {5, -4, 17, 40, 41};
    for (int i = 0; i < 4; ++i)
        w.Push(xs[i], ys[i], 0);
    tagFPOINT3 oldEnd, newStart;
    w.Evaluate(1, &oldEnd);
    // The push shifts the samples by one, so the new start blends the same three as the old end:
    // (13 + 4 * 29 + 31) / 6 for x. The weights are reached by different roundings, hence the
    // tolerance.
    w.Push(xs[4], ys[4], 0);
    w.Evaluate(0, &newStart);
    EXPECT_NEAR(oldEnd.x, newStart.x, 1e-4);
    EXPECT_NEAR(oldEnd.y, newStart.y, 1e-4);
}

TEST(SplineWindow, ResetEmptiesButKeepsTheContactState)
{
    CSplineWindow w(3);
    for (int i = 0; i < 4; ++i)
        w.Push(i, i, i);
    w.m_bEndValid = true;
    w.m_ptLast = POINT{7, 8};
    w.m_nLastZ = 300;
    w.m_endPoint = tagFPOINT3{1, 2, 3};
    w.Reset();
    EXPECT_EQ(w.m_nCount, 0);
    EXPECT_FALSE(w.m_bEndValid);
    EXPECT_EQ(w.m_ptLast.x, 7);
    EXPECT_EQ(w.m_nLastZ, 300);
    EXPECT_EQ(w.m_endPoint.z, 3);
    EXPECT_EQ(w.m_pSamples[3].x, 3);   // stale samples stay
    // The count starts over, so stale samples don't make the window full; it again takes four
    // pushes.
    EXPECT_FALSE(w.Push(0, 0, 0));
    EXPECT_FALSE(w.Push(0, 0, 0));
    EXPECT_FALSE(w.Push(0, 0, 0));
    EXPECT_TRUE(w.Push(0, 0, 0));
}

TEST(SplineWindow, PartlyFilledWindowBlendsStaleZeros)
{
    CSplineWindow w(3);
    // The first push lands in slot 0 and the other slots still hold zeros, so evaluating early
    // gives a point pulled toward the origin.
    w.Push(6, 6, 0);
    tagFPOINT3 p;
    w.Evaluate(0, &p);   // (P0 + 4 * 0 + 0) / 6
    EXPECT_FLOAT_EQ(p.x, 1);
}

TEST(SplineWindow, ExtrapolatesOutsideTheSpan)
{
    CSplineWindow w(3);
    for (int x : {0, 10, 20, 30})
        w.Push(x, 0, 0);
    tagFPOINT3 p;
    w.Evaluate(2, &p);   // the span runs from 10 to 20; a straight line extrapolates straight
    EXPECT_FLOAT_EQ(p.x, 30);
    w.Evaluate(-1, &p);
    EXPECT_NEAR(p.x, 0, 1e-5);
}

// The cubic window is evaluated in locals; its points must be the very floats
// of de Boor's algorithm with every level stored in single precision, for
// knots set by hand as well.
TEST(SplineWindow, CubicPointsAreDeBoorsFloatsExactly)
{
    inkbench::Random rng(5);
    CSplineWindow w(3);
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 4; ++i)
            w.Push(rng.Int(-3000, 3000), rng.Int(-3000, 3000), rng.Int(0, 511));
        // Hand-set knots stay until the next seventh round. Each moves by at most 0.4, so
        // neighbours remain about 0.2 or more apart and no divisor below reaches zero.
        if (round % 7 == 0)
            for (int i = 0; i < 8; ++i)
                w.m_pKnots[i] = float(i - 3) + float(rng.Int(-40, 40)) / 100.0f;
        const float t = float(rng.Int(-200, 1200)) / 1000.0f;
        tagFPOINT3 level[4];
        for (int i = 0; i < 4; ++i)
            level[i] = w.m_pSamples[i];
        for (int r = 1; r <= 3; ++r) {
            // Runs downward because level[i - 1] must still hold the previous level when level[i]
            // is blended from it.
            for (int i = 3; i >= r; --i) {
                const float alpha = (t - w.m_pKnots[i]) / (w.m_pKnots[i + 3 - r + 1] - w.m_pKnots[i]);
                const float beta = 1 - alpha;
                level[i].x = alpha * level[i].x + beta * level[i - 1].x;
                level[i].y = alpha * level[i].y + beta * level[i - 1].y;
                level[i].z = alpha * level[i].z + beta * level[i - 1].z;
            }
        }
        tagFPOINT3 p;
        w.Evaluate(t, &p);
        // Compares bits, so even a last-digit rounding difference fails.
        ASSERT_EQ(std::memcmp(&p, &level[3], sizeof p), 0) << "round " << round << " t " << t;
    }
}

TEST(SplineWindow, OtherDegrees)
{
    // Degree 1 needs only two samples and joins them by a straight line, so t = 0.25 between 0 and
    // 10 gives 2.5.
    CSplineWindow linear(1);
    EXPECT_FALSE(linear.Push(0, 0, 0));
    EXPECT_TRUE(linear.Push(10, 0, 0));
    tagFPOINT3 p;
    linear.Evaluate(0.25f, &p);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    CSplineWindow invalid(0);   // raised to degree 1
    EXPECT_EQ(invalid.m_nDegree, 1);
}

} // namespace
