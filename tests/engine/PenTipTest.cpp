/*
 * Checks a pen tip on its own, with no canvas. The tests build a round or nib mask, then compare
 * single cells, whole rings or rows with exact expected values, and count the non-zero cells so
 * that stray ink elsewhere fails too. Others cover the product table shared by tips, the edge
 * falloff, and colour setting and blending. Tips are mostly created afresh per case, because a
 * round build can be skipped when the width has hardly changed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/PenTip.h"

namespace {

BYTE Cell(const CPenTip& tip, int row, int column)
{
    // Row and column are offsets from the centre and may be negative, down to -m_nCenter. The mask
    // is stored row by row, so with size 101 the cell (0, 0) is index 50 * 101 + 50 = 5100.
    // Nothing checks the range here.
    return tip.m_pMask[(tip.m_nCenter + row) * tip.m_nSize + tip.m_nCenter + column];
}

int CountNonZero(const CPenTip& tip)
{
    int count = 0;
    for (int i = 0; i < tip.m_nSize * tip.m_nSize; ++i)
        count += tip.m_pMask[i] != 0;
    return count;
}

// Every cell at the given squared distance from the centre holds value.
void ExpectRing(const CPenTip& tip, int squaredDistance, BYTE value)
{
    // Integer squares keep the match exact: 5 selects the eight cells such as (1, 2) and (-2, 1).
    // A distance that no cell has, such as 3, would check nothing and still pass.
    for (int i = -tip.m_nCenter; i <= tip.m_nCenter; ++i) {
        for (int j = -tip.m_nCenter; j <= tip.m_nCenter; ++j) {
            if (i * i + j * j == squaredDistance) {
                EXPECT_EQ(Cell(tip, i, j), value) << "cell (" << i << ", " << j << ")";
            }
        }
    }
}

TEST(PenTip, NewTipIsEmptyBlackAndOddSized)
{
    CPenTip tip(100);
    EXPECT_EQ(tip.m_nSize, 101);
    EXPECT_EQ(tip.m_nCenter, 50);
    EXPECT_EQ(CountNonZero(tip), 0);
    EXPECT_EQ(tip.GetColor(), 0u);
    EXPECT_EQ(tip.m_fRadius, 0.0f);
    EXPECT_EQ(tip.m_nNibHalf, 0);
}

TEST(PenTip, ProductTableMatchesItsFormulaEverywhere)
{
    CPenTip tip(100);
    // Worked at the middle: 128 * 128 - 1 = 16383 gives 63, while 129 * 129 - 1 = 16640 gives
    // exactly 65. Index 255 acts as one and index 0 as zero, with no rounding loss.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(tip.m_table[i][j], ((i + 1) * (j + 1) - 1) / 256) << i << ", " << j;
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(tip.m_table[255][j], j);
        EXPECT_EQ(tip.m_table[j][255], j);
        EXPECT_EQ(tip.m_table[0][j], 0);
    }
    EXPECT_EQ(tip.m_table[127][127], 63);
    EXPECT_EQ(tip.m_table[128][128], 65);
}

TEST(PenTip, AllTipsShareOneTable)
{
    CPenTip a(100), b(100);
    // Compares addresses, since two separate tables with equal contents would pass a comparison of
    // values.
    EXPECT_EQ(&a.m_table[0][0], &b.m_table[0][0]);
}

TEST(PenTip, RoundWidthOneAndBelowIsADotWithASoftRim)
{
    for (float width : {1.0f, 0.3f, 0.0f, -7.0f, NAN}) {
        // A fresh tip for each width: on a shared one, a later build could be skipped as unchanged
        // and the clamp would go untested.
        CPenTip tip(100);
        tip.BuildRound(width);
        EXPECT_EQ(tip.m_fRadius, 0.5f);
        EXPECT_EQ(tip.m_fInner, 0.5f);
        EXPECT_EQ(tip.m_fMiddle, 0.75f);
        EXPECT_EQ(tip.m_fOuter, 0.75f);
        EXPECT_EQ(tip.m_nReach, 3);
        EXPECT_EQ(Cell(tip, 0, 0), 255);
        ExpectRing(tip, 1, 80);
        ExpectRing(tip, 2, 24);
        EXPECT_EQ(CountNonZero(tip), 9);
    }
}

TEST(PenTip, RoundWidthTwo)
{
    CPenTip tip(100);
    tip.BuildRound(2);
    EXPECT_EQ(tip.m_fInner, 0.5f);
    EXPECT_EQ(tip.m_fMiddle, 0.75f);
    EXPECT_EQ(tip.m_fOuter, 1.0f);
    EXPECT_EQ(tip.m_nReach, 3);
    EXPECT_EQ(Cell(tip, 0, 0), 255);
    ExpectRing(tip, 1, 176);
    ExpectRing(tip, 2, 96);
    ExpectRing(tip, 4, 24);
    ExpectRing(tip, 5, 16);
    // The centre plus the rings at 1, 2, 4 and 5, 21 cells in all, so nothing may be inked further
    // out.
    EXPECT_EQ(CountNonZero(tip), 1 + 4 + 4 + 4 + 8);
}

TEST(PenTip, RoundWidthSix)
{
    CPenTip tip(100);
    tip.BuildRound(6);
    EXPECT_EQ(tip.m_nReach, 6);
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            if (i * i + j * j <= 4) {
                EXPECT_EQ(Cell(tip, i, j), 255);
            }
        }
    }
    EXPECT_EQ(Cell(tip, 0, 3), 176);
    EXPECT_EQ(Cell(tip, -3, 0), 176);
    EXPECT_EQ(Cell(tip, 0, 4), 32);
    EXPECT_EQ(Cell(tip, 4, 0), 32);
    EXPECT_EQ(Cell(tip, 0, 5), 0);
    EXPECT_EQ(Cell(tip, 1, 2), 236);
    EXPECT_EQ(Cell(tip, 2, 2), 189);
}

TEST(PenTip, RoundReachByWidth)
{
    const std::pair<float, int> cases[] = {{1, 3}, {2, 3}, {3, 4}, {4, 5}, {5, 5}, {6, 6},
                                           {8, 7}, {20, 13}, {95, 50}, {96, 50}, {1e9f, 50}};
    for (auto [width, reach] : cases) {
        CPenTip tip(100);
        tip.BuildRound(width);
        // The reach stops at 50, the distance from the centre to the mask's edge; a larger one
        // would lead outside the mask.
        EXPECT_EQ(tip.m_nReach, reach) << "width " << width;
        EXPECT_LE(tip.m_nReach, tip.m_nCenter);
    }
    CPenTip big(100);
    big.BuildRound(200);
    // Widths are capped at 95, hence half of that.
    EXPECT_EQ(big.m_fRadius, 47.5f);
}

TEST(PenTip, RoundRebuildSkipsTheSameWidth)
{
    CPenTip tip(100);
    tip.BuildRound(4);
    tip.m_pMask[0] = 99;   // marker: a real rebuild clears the whole mask
    tip.BuildRound(4);
    // A width change of 0.0005 counts as the same width, while the 0.01 below forces a rebuild.
    tip.BuildRound(4.0005f);
    EXPECT_EQ(tip.m_pMask[0], 99);
    tip.BuildRound(4.01f);
    EXPECT_EQ(tip.m_pMask[0], 0);
}

TEST(PenTip, RoundAfterNibAlwaysRebuilds)
{
    CPenTip tip(100);
    tip.BuildRound(4);
    tip.BuildNib(4, 12);
    // With the radius zeroed by the nib, the next BuildRound(4) cannot mistake the mask for a
    // round one of the same width and skip.
    EXPECT_EQ(tip.m_fRadius, 0.0f);
    tip.BuildRound(4);
    EXPECT_EQ(tip.m_nNibHalf, 0);
    EXPECT_EQ(tip.m_fRadius, 2.0f);
    EXPECT_EQ(Cell(tip, 0, 0), 255);
    EXPECT_EQ(Cell(tip, 0, -1), 255);   // a nib would leave the left neighbour empty
}

// Rows of the nib: the covered columns of each row offset.
void ExpectNib(const CPenTip& tip, BYTE level, const std::vector<std::pair<int, std::pair<int, int>>>& rows)
{
    // Spans include both ends. The final count works only for a non-zero level and rows listed
    // once.
    int covered = 0;
    for (auto& [row, span] : rows) {
        for (int j = span.first; j <= span.second; ++j)
            EXPECT_EQ(Cell(tip, row, j), level) << row << ", " << j;
        covered += span.second - span.first + 1;
    }
    EXPECT_EQ(CountNonZero(tip), covered);
}

TEST(PenTip, NibWidthBelowTwoBuildsWidthTwo)
{
    for (int width : {1, 2, 0, -100}) {
        CPenTip tip(100);
        tip.BuildNib(width, 12);
        EXPECT_EQ(tip.m_nNibHalf, 1);
        EXPECT_EQ(tip.m_nReach, 1);
        ExpectNib(tip, 12, {{-1, {-1, 0}}, {0, {0, 1}}, {1, {1, 1}}});
    }
}

TEST(PenTip, NibWidthFour)
{
    CPenTip tip(100);
    tip.BuildNib(4, 60);
    EXPECT_EQ(tip.m_nNibHalf, 2);
    EXPECT_EQ(tip.m_nReach, 2);
    // Each row starts at the column equal to its own offset and runs up to two cells right, cut
    // off at column 2, giving a slanted nib of 12 cells.
    ExpectNib(tip, 60, {{-2, {-2, 0}}, {-1, {-1, 1}}, {0, {0, 2}}, {1, {1, 2}}, {2, {2, 2}}});
}

TEST(PenTip, NibIsClampedToTheMask)
{
    CPenTip tip(100);
    tip.BuildNib(1000, 60);
    EXPECT_EQ(tip.m_nNibHalf, 50);
    EXPECT_EQ(tip.m_nReach, 50);
    // These two corners are the first and last cells of the mask.
    EXPECT_EQ(Cell(tip, -50, -50), 60);
    EXPECT_EQ(Cell(tip, 50, 50), 60);
}

TEST(PenTip, EdgeAlpha)
{
    // The falloff is linear and truncated, whatever the sign: 0.25 gives 255 * 0.75 = 191.25, so
    // 191. From distance 1 outwards, and for NaN, it is 0.
    const std::pair<float, int> cases[] = {{0, 255}, {0.25f, 191}, {0.5f, 127}, {-0.5f, 127},
                                           {0.70710677f, 74}, {1, 0}, {-1, 0}, {1.0001f, 0},
                                           {1e30f, 0}, {NAN, 0}, {INFINITY, 0}};
    for (auto [distance, alpha] : cases)
        EXPECT_EQ(CPenTip::EdgeAlpha(distance), alpha) << distance;
}

TEST(PenTip, SetColorReturnsThePreviousAndIgnoresTheTopByte)
{
    CPenTip tip(100);
    EXPECT_EQ(tip.SetColor(0xAB0000FF), 0u);
    EXPECT_EQ(tip.m_byRed, 255);
    EXPECT_EQ(tip.m_byGreen, 0);
    EXPECT_EQ(tip.m_byBlue, 0);
    // The returned value is 0xFF, without the 0xAB passed in above.
    EXPECT_EQ(tip.SetColor(0x123456), 0xFFu);
    BYTE pixel[3] = {9, 9, 9};
    tip.SetColor(255);
    tip.Blend(pixel, 255);
    // Pixels hold blue, green, red, so pure red lands in the last byte.
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
}

TEST(PenTip, BlendBlackIntoWhite)
{
    CPenTip tip(100);
    // Black adds nothing, so white keeps 255 - alpha: 80 leaves 175.
    const std::pair<int, int> cases[] = {{128, 127}, {80, 175}, {24, 231}, {0, 255}, {255, 0}};
    for (auto [alpha, expected] : cases) {
        BYTE pixel[3] = {255, 255, 255};
        tip.Blend(pixel, BYTE(alpha));
        for (BYTE channel : pixel)
            EXPECT_EQ(channel, expected) << "alpha " << alpha;
    }
}

} // namespace
