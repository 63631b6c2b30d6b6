/*
 * Checks, pixel by pixel, what single stamps and the line walks built from them leave on a small
 * surface. DrawLine steps along the longer axis and lays three stamps per step, faded by their
 * distance from the line; DrawBrushLine also rebuilds the tip at each step. Short lines are
 * compared with worked strengths, and lines running far off the surface with FullWalk, a plain
 * reference walk whose pixels must match byte for byte. Tests fill the surface with 255 first, so
 * that changed pixels can be counted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "CanvasFixture.h"

namespace {

// A strength of 0 is a real expectation: that pixel must have been left alone.
struct StampCase {
    int x, y, strength;
};

// Draws with a single-cell tip on white and checks the strength each listed
// pixel received and that no other pixel changed.
void ExpectStamps(TestCanvas& t, const std::vector<StampCase>& stamps)
{
    // Comparing the number of listed inked pixels with the surface total catches stray ink. List a
    // pixel only once, or the two counts disagree.
    int inked = 0;
    for (const StampCase& s : stamps) {
        EXPECT_EQ(t.StrengthAt(s.x, s.y), s.strength) << "pixel (" << s.x << ", " << s.y << ")";
        inked += s.strength != 0;
    }
    EXPECT_EQ(t.CountPixelsNot(255), inked);
}

// The line examples are drawn around (20, 20) so negative offsets stay on the surface.
class LineTrace : public ::testing::Test {
protected:
    TestCanvas t{48, 48};
    void SetUp() override
    {
        t.Fill(255);
        t.UseSingleCellTip();
    }
    // Moving both ends by whole pixels keeps the distances from the line, so cases can be written
    // in small coordinates; Expect applies the same shift.
    void Draw(float x1, float y1, float x2, float y2) { t.canvas.DrawLine(x1 + 20, y1 + 20, x2 + 20, y2 + 20); }
    void Expect(std::vector<StampCase> stamps)
    {
        for (StampCase& s : stamps) {
            s.x += 20;
            s.y += 20;
        }
        ExpectStamps(t, stamps);
    }
};

// The start pixel stays blank, so that chained lines do not ink their shared point twice. The rows
// above and below lie a full pixel off the line and fade to 0.
TEST_F(LineTrace, HorizontalLineStampsEveryColumnAfterTheStart)
{
    Draw(10, 10, 14, 10);
    Expect({{10, 10, 0}, {11, 10, 255}, {12, 10, 255}, {13, 10, 255}, {14, 10, 255}});
}

// The side stamps land above and below the line, not left and right, which shows the horizontal
// walk was taken. Pixel (1, 2) is 0.707 from the line, and 255 x (1 - 0.707) cut to a whole number
// is 74.
TEST_F(LineTrace, DiagonalTieIsHorizontalMajor)
{
    Draw(0, 0, 3, 3);
    Expect({{1, 1, 255}, {1, 2, 74}, {1, 0, 74}, {2, 2, 255}, {2, 3, 74}, {2, 1, 74},
            {3, 3, 255}, {3, 4, 74}, {3, 2, 74}});
}

// The length is the root of 17, about 4.123. Pixel (0, 1) is 1 / 4.123 = 0.243 off the line,
// giving 193. In row 2 columns 0 and 1 are equally far away and both get 131; the walk stays in
// column 0, so its third stamp falls at -1.
TEST_F(LineTrace, SteepLineIsVerticalMajor)
{
    Draw(0, 0, 1, 4);
    Expect({{0, 1, 193}, {1, 1, 69}, {-1, 1, 0}, {0, 2, 131}, {1, 2, 131}, {-1, 2, 0},
            {1, 3, 193}, {2, 3, 0}, {0, 3, 69}, {1, 4, 255}, {2, 4, 7}, {0, 4, 7}});
}

TEST_F(LineTrace, BackwardsLineStepsBothWaysNegative)
{
    Draw(5, 5, 1, 3);
    Expect({{4, 5, 140}, {4, 6, 0}, {4, 4, 140}, {3, 4, 255}, {3, 5, 26}, {3, 3, 26},
            {2, 4, 140}, {2, 5, 0}, {2, 3, 140}, {1, 3, 255}, {1, 4, 26}, {1, 2, 26}});
}

TEST_F(LineTrace, TooShortLinesDrawNothing)
{
    Draw(0, 0, 0.3f, 0.3f);   // 0.42 long
    Draw(0, 0, 0.4f, 0.3f);   // 0.5 long, but both ends in column 0
    Draw(7, 7, 7, 7);
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

// Line has to ink the start pixel itself because DrawLine leaves it out.
TEST_F(LineTrace, LineToolStampsTheStartThenWalks)
{
    t.canvas.Line(22, 22, 26, 22, 0);
    Expect({{2, 2, 255}, {3, 2, 255}, {4, 2, 255}, {5, 2, 255}, {6, 2, 255}});
}

TEST_F(LineTrace, DotIsOneFullStamp)
{
    t.canvas.Dot(30, 31, 12345);
    EXPECT_EQ(t.StrengthAt(30, 31), 255);
    EXPECT_EQ(t.CountPixelsNot(255), 1);
}

TEST(Stamp, BlackWidthOneTipOnWhite)
{
    // On white, full strength takes 80 from the edge neighbours and 24 from the diagonals;
    // strength 128 takes about half, 40 and 12.
    const std::tuple<int, int, int, int> cases[] = {{255, 0, 175, 231}, {128, 127, 215, 243}};
    for (auto [strength, centre, edge, diagonal] : cases) {
        TestCanvas t(9, 9);
        t.Fill(255);
        t.canvas.SetWidth(1);
        t.canvas.Stamp(4, 4, BYTE(strength));
        EXPECT_EQ(t.Bgr(4, 4)[1], centre);
        for (auto [x, y] : {std::pair{3, 4}, {5, 4}, {4, 3}, {4, 5}})
            EXPECT_EQ(t.Bgr(x, y), (std::array<BYTE, 3>{BYTE(edge), BYTE(edge), BYTE(edge)}));
        for (auto [x, y] : {std::pair{3, 3}, {5, 5}, {3, 5}, {5, 3}})
            EXPECT_EQ(t.Bgr(x, y)[2], diagonal);
        EXPECT_EQ(t.CountPixelsNot(255), 9);
    }
}

TEST(Stamp, StrengthZeroChangesNothing)
{
    TestCanvas t(9, 9);
    t.Fill(255);
    t.canvas.Stamp(4, 4, 0);
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

// Every write stays inside the surface, at each edge and corner, for stamps
// partly and wholly outside; the padding bytes of each row are never touched.
TEST(Stamp, ClipsAtAllFourEdges)
{
    // Thirteen pixels use 39 bytes, so a row rounded up to a multiple of four has a padding byte
    // to watch. A width divisible by four would have none.
    const int W = 13, H = 9;
    for (int width : {1, 6, 20}) {
        TestCanvas t(W, H);
        t.canvas.SetWidth(width);
        const int R = t.canvas.m_pTip->m_nReach;
        // Starts and ends beyond the tip's reach, so that each side also gets stamps that miss the
        // surface entirely.
        for (int y = -R - 2; y <= H + R + 1; ++y) {
            for (int x = -R - 2; x <= W + R + 1; ++x) {
                t.Fill(255);
                t.canvas.Stamp(x, y, 255);
                // Padding bytes at the end of every row stay untouched.
                for (int row = 0; row < H; ++row)
                    for (int b = 3 * W; b < t.canvas.m_nStride; ++b)
                        ASSERT_EQ(t.canvas.m_pBits[row * t.canvas.m_nStride + b], 255);
                // The tip covers x - R to x + R, so x = -R still touches column 0 and x = -R - 1
                // does not. Stamps that touch the surface but are centred off it get only the
                // padding check.
                const bool reaches = x + R >= 0 && x - R <= W - 1 && y + R >= 0 && y - R <= H - 1;
                const bool centred = x >= 0 && x < W && y >= 0 && y < H;
                if (!reaches) {
                    ASSERT_EQ(t.CountPixelsNot(255), 0) << x << ", " << y;
                } else if (centred) {
                    ASSERT_EQ(t.Bgr(x, y)[0], 0) << x << ", " << y;
                }
            }
        }
    }
}

// Clipping must skip the tip's cut-off cells as well as the pixels. If the tip were read from its
// first cell, (0, 0) would get the faint corner strength instead of the full centre.
TEST(Stamp, CornerStampBlendsOnlyWhatLiesOnTheSurface)
{
    TestCanvas t(10, 10);
    t.Fill(255);
    t.canvas.SetWidth(1);
    t.canvas.Stamp(0, 0, 255);
    EXPECT_EQ(t.Bgr(0, 0)[0], 0);
    EXPECT_EQ(t.Bgr(1, 0)[0], 175);
    EXPECT_EQ(t.Bgr(0, 1)[0], 175);
    EXPECT_EQ(t.Bgr(1, 1)[0], 231);
    EXPECT_EQ(t.CountPixelsNot(255), 4);
}

TEST(Stamp, LeftEdgeColumnOfAWidthSixTip)
{
    TestCanvas t(20, 20);
    t.Fill(255);
    t.canvas.SetWidth(6);
    t.canvas.Stamp(-4, 5, 255);
    // Column 0 lies four pixels right of the centre, so these are strengths from the tip's rim,
    // symmetric about row 5.
    const int alphas[] = {16, 28, 32, 28, 16};
    for (int row = 3; row <= 7; ++row)
        EXPECT_EQ(t.StrengthAt(0, row), alphas[row - 3]) << "row " << row;
    EXPECT_EQ(t.CountPixelsNot(255), 5);
    t.Fill(255);
    t.canvas.Stamp(-7, 5, 255);
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

TEST(Stamp, ExtremeCoordinatesAreSkipped)
{
    TestCanvas t(10, 10);
    t.Fill(255);
    t.canvas.SetWidth(20);
    // Adding the tip's reach to such a value can overflow int: INT_MAX - 5 plus 10, half the
    // width, is past the limit.
    for (int v : {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 5}) {
        t.canvas.Stamp(v, 5, 255);
        t.canvas.Stamp(5, v, 255);
        t.canvas.Stamp(v, v, 255);
    }
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

// Pressure factor of the brush along a reference walk (absent: a plain line).
struct BrushFactor {
    bool on = false;
    // f1 belongs to the start and f2 to the end. The factor advances before each step is drawn, so
    // the first step uses f1 plus one increment and the last reaches f2, up to rounding.
    float f1 = 0, f2 = 0;
};

// The walk as written, one stamp triple per step and no shortcut: the
// reference for lines that run far off the surface.
void FullWalk(CInkCanvas& c, float x1, float y1, float x2, float y2, BrushFactor brush = {})
{
    const float dx = x1 - x2, dy = y1 - y2;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Also keeps a zero length away from the division below.
    if (len < 0.5f)
        return;
    const float inv = 1 / len;
    // The cast cuts toward zero after adding a half: 10.6 becomes 11 and -5000 becomes -4999. Both
    // walks must round alike, or their pixels differ.
    long long px = (long long)(x1 + 0.5), py = (long long)(y1 + 0.5);
    const long long qx = (long long)(x2 + 0.5), qy = (long long)(y2 + 0.5);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    // Equals the number of loop passes below. It is 0 when both ends round to the same pixel on
    // the longer axis, hence the guard on the division.
    const long long steps = std::fabs(dy) <= std::fabs(dx) ? std::llabs(qx - px) : std::llabs(qy - py);
    const float df = steps ? (brush.f2 - brush.f1) / float(steps) : 0;
    float f = brush.f1;
    int row = 255;
    // Called once per step before its stamps: the brush's width and strength.
    auto step = [&] {
        if (!brush.on)
            return;
        // The factor sets both the tip's width, as a share of m_nGrowth, and the table row that
        // limits strength, 200 at factor 1.
        f = f + df;
        c.m_pTip->BuildRound(float(c.m_pTip->m_nGrowth) * f);
        row = int(f * 200);
    };
    auto stamp = [&](long long x, long long y, BYTE s) {
        // The test surfaces and tips are far smaller than 1000 pixels, so these stamps could not
        // leave ink; the test also keeps the casts to int in range.
        if (x > -1000 && x < 1000 && y > -1000 && y < 1000)
            c.Stamp(int(x), int(y), brush.on ? c.m_pTip->m_table[row][s] : s);
    };
    if (std::fabs(dy) <= std::fabs(dx)) {
        // A * (x - x1) + B * (y - y1) is zero on the line, and multiplied by inv it is the signed
        // distance from it. e holds this value at the midpoint between the two candidate pixels of
        // the next column.
        const float A = y1 - y2, B = x2 - x1;
        float e = (float(px + sx) - x1) * A + (float(py) + sy * 0.5f - y1) * B;
        while ((px - qx) * sx < 0) {
            px += sx;
            float d;
            // True when the line passes beyond the midpoint, so the row changes too. A value of
            // exactly 0 stays in the row.
            if (sx * sy * e < 0) {
                py += sy;
                // The chosen pixel's centre is half a row from the midpoint, so d is e moved by
                // half of B. After that e moves on to the next column's midpoint.
                d = e + sy * B / 2;
                e = e + (sx * A + sy * B);
            } else {
                d = e - sy * B / 2;
                e = e + sx * A;
            }
            step();
            stamp(px, py, CPenTip::EdgeAlpha(d * inv));
            // One row further adds B to the value, so the neighbours need no new distance
            // calculation.
            stamp(px, py + 1, CPenTip::EdgeAlpha((d + B) * inv));
            stamp(px, py - 1, CPenTip::EdgeAlpha((d - B) * inv));
        }
    } else {
        // Both signs are the reverse of the horizontal case, so the same test on sx * sy * e still
        // means a sideways step.
        const float A = y2 - y1, B = x1 - x2;
        float e = (float(px) + sx * 0.5f - x1) * A + (float(py + sy) - y1) * B;
        while ((py - qy) * sy < 0) {
            py += sy;
            float d;
            if (sx * sy * e < 0) {
                px += sx;
                d = e + sx * A / 2;
                e = e + (sx * A + sy * B);
            } else {
                d = e - sx * A / 2;
                e = e + sy * B;
            }
            step();
            stamp(px, py, CPenTip::EdgeAlpha(d * inv));
            stamp(px + 1, py, CPenTip::EdgeAlpha((d + A) * inv));
            stamp(px - 1, py, CPenTip::EdgeAlpha((d - A) * inv));
        }
    }
}

// Comparing whole buffers means that any stretch DrawLine skips must leave it on the same pixels,
// with the same edge strengths, as stepping through it.
TEST(LineWalk, FarOffLinesLeaveTheSamePixelsAsTheFullWalk)
{
    const float lines[][4] = {
        {-5000, 10, 5000, 50},      {5000, 33, -5000, 7},     {-9000, -9000, 9000, 9000},
        {40, -7000, 20, 7000},      {-3000.3f, 2720.7f, 900.2f, -780.9f},
        {63, -6000, 63, 6000},      {-8000, 64, 8000, 64},    {-4000, -100, 4000, 160},
        {-2500.5f, 31.5f, 2500.5f, 31.5f},
    };
    for (int width : {1, 9, 20}) {
        for (const auto& l : lines) {
            TestCanvas fast(64, 64), full(64, 64);
            fast.Fill(255);
            full.Fill(255);
            fast.canvas.SetWidth(width);
            full.canvas.SetWidth(width);
            fast.canvas.DrawLine(l[0], l[1], l[2], l[3]);
            FullWalk(full.canvas, l[0], l[1], l[2], l[3]);
            EXPECT_EQ(fast.Bytes(), full.Bytes()) << "width " << width << " line " << l[0] << ", " << l[1]
                                                  << " to " << l[2] << ", " << l[3];
            // Two blank surfaces would also be equal, so each line must leave some ink.
            EXPECT_NE(full.CountPixelsNot(255), 0);
        }
    }
}

TEST(LineWalk, SpansAcrossTheWholeIntRangeFinishAndClip)
{
    // As a float this is 2147483648, one past INT_MAX. FullWalk is no use as a reference here,
    // since a line from -far to far needs over four billion steps. Near this value floats are 128
    // apart, so -far + 10 is -far again and that case is a vertical line.
    const float far = 2147483647.0f;
    struct Case {
        float x1, y1, x2, y2;
        bool inks;
    };
    const Case cases[] = {
        {-far, 30, far, 34, true},        {30, -far, 34, far, true},
        {-far, -far, far, far, true},     {far, -far, -far, far, true},
        {-far, -far, -far + 10, far, false},   // passes far to the left
        {-far, 1e9f, far, 1e9f, false},        // passes far below
        {1e30f, 5, -1e30f, 5, true},           // ends beyond any int, still crosses
        {NAN, 5, 10, 5, false},           {INFINITY, 5, 10, 5, false},
    };
    for (const Case& c : cases) {
        TestCanvas t(64, 64);
        t.Fill(255);
        t.canvas.SetWidth(20);
        t.canvas.DrawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(t.CountPixelsNot(255) != 0, c.inks) << c.x1 << ", " << c.y1 << " to " << c.x2 << ", " << c.y2;
    }
}

TEST(BrushLine, WidthAndStrengthFollowThePressureFactor)
{
    TestCanvas t(32, 16);
    t.Fill(255);
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.m_pTip->m_nGrowth = 10;
    // Four steps raise the factor by 0.125 each: 0.625, 0.75, 0.875, 1. The tip is therefore built
    // 6.25, 7.5, 8.75 and 10 wide.
    t.canvas.DrawBrushLine(0, 0, 0.5f, 4, 0, 1);
    // Built for the last step: 10 x 1.
    EXPECT_EQ(t.canvas.m_pTip->m_fRadius, 5.0f);
    EXPECT_NE(t.CountPixelsNot(255), 0);
    // Full pressure lays at most strength 200: the end pixel's centre.
    EXPECT_EQ(t.StrengthAt(4, 0) >= 200, true);
}

TEST(BrushLine, ZeroFactorPlacesNoInkAndZeroStepsDivideNothing)
{
    TestCanvas t(32, 16);
    t.Fill(255);
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.m_pTip->m_nGrowth = 6;
    t.canvas.DrawBrushLine(2, 2, 0, 20, 2, 0);
    EXPECT_EQ(t.CountPixelsNot(255), 0);
    t.canvas.DrawBrushLine(5, 5, 1, 5.4f, 5.4f, 1);   // shorter than half a pixel
    // Both ends round to (5, 5), so the step count that would divide the factor difference is 0.
    t.canvas.DrawBrushLine(5, 5, 1, 5.3f, 5.45f, 1);  // long enough, same pixel: no steps
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

TEST(BrushLine, FarOffBrushLinesLeaveTheSamePixelsAndTipAsTheFullWalk)
{
    const float lines[][6] = {
        {-3000, 20, 0.2f, 3000, 24, 0.9f},
        {3000, 40, 1.0f, -3000, 10, 0.5f},
        {30, -4000, 0.0f, 35, 4000, 1.0f},
        {10, 10, 0.3f, 5000, 12, 0.8f},   // starts on the surface and leaves it
    };
    for (const auto& l : lines) {
        TestCanvas fast(64, 64), full(64, 64);
        for (TestCanvas* t : {&fast, &full}) {
            t->Fill(255);
            t->canvas.SetPenType(PENTYPE_BRUSH);
            t->canvas.m_pTip->m_nGrowth = 12;
        }
        fast.canvas.DrawBrushLine(l[0], l[1], l[2], l[3], l[4], l[5]);
        FullWalk(full.canvas, l[0], l[1], l[3], l[4], BrushFactor{true, l[2], l[5]});
        EXPECT_EQ(fast.Bytes(), full.Bytes()) << l[0] << ", " << l[1];
        // The tip must end as the last step built it even when that step lies off the surface, so
        // skipped steps cannot simply be dropped at the far end.
        EXPECT_EQ(fast.canvas.m_pTip->m_fRadius, full.canvas.m_pTip->m_fRadius) << l[0] << ", " << l[1];
        EXPECT_NE(full.CountPixelsNot(255), 0);
    }
}

} // namespace
