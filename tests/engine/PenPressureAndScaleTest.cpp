// A pen's own pressure for the brush, and widths chosen in units of several
// surface pixels (a dense screen's logical pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CanvasFixture.h"

namespace {

struct Move {
    int x, y;
};

// One stroke; pressures below 0 move with PenMove (the speed rule).
void Stroke(CInkCanvas& canvas, const std::vector<Move>& moves, float pressure, uint32_t id = 0)
{
    canvas.PenDown(moves[0].x, moves[0].y, id);
    for (size_t i = 1; i < moves.size(); ++i) {
        if (pressure < 0)
            canvas.PenMove(POINT{moves[i].x, moves[i].y}, id);
        else
            canvas.PenMoveWithPressure(POINT{moves[i].x, moves[i].y}, pressure, id);
    }
    canvas.PenUp(moves.back().x, moves.back().y, id);
}

const std::vector<Move> kWave = {{10, 40}, {18, 36}, {27, 33}, {38, 35}, {46, 42}, {55, 47}, {66, 44}, {74, 38},
                                 {83, 35}, {95, 37}, {104, 44}};

TEST(PenMoveWithPressure, TheBrushTakesThePensPressureWithTheSpeedRulesLimits)
{
    const struct {
        float pressure;
        int z;
    } cases[] = {
        {1.0f, 511}, {0.5f, 255}, {0.8f, 408}, {0.3f, 153}, {0.29f, 150}, {0.0f, 150}, {-1.0f, 150}, {3.0f, 511},
        {std::numeric_limits<float>::quiet_NaN(), 511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressure);
        TestCanvas t(128, 96);
        t.canvas.SetPenType(PENTYPE_BRUSH);
        t.canvas.SetWidth(9);
        t.canvas.PenDown(10, 10, 0);
        // A long move would give the speed rule's 150, a short one 511.
        t.canvas.PenMoveWithPressure(POINT{11, 10}, c.pressure, 0);
        t.canvas.PenMoveWithPressure(POINT{40, 10}, c.pressure, 0);
        const CSplineWindow& w = *t.canvas.m_windows.at(0);
        EXPECT_EQ(w.m_nLastZ, c.z);
        EXPECT_EQ(w.m_pSamples[3].z, float(c.z));
        EXPECT_EQ(w.m_pSamples[2].z, float(c.z));
    }
}

TEST(PenMoveWithPressure, HarderPressDrawsMoreInk)
{
    auto inked = [](float pressure) {
        TestCanvas t(128, 96);
        t.Fill(0xFF);
        t.canvas.SetPenType(PENTYPE_BRUSH);
        t.canvas.SetWidth(12);
        Stroke(t.canvas, kWave, pressure);
        return t.CountPixelsNot(0xFF);
    };
    EXPECT_LT(inked(0.3f), inked(0.6f));
    EXPECT_LT(inked(0.6f), inked(1.0f));
}

TEST(PenMoveWithPressure, OtherPensDrawExactlyAsPenMove)
{
    for (int pen : {PENTYPE_PEN, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        SCOPED_TRACE(pen);
        TestCanvas speed(128, 96), pressed(128, 96);
        for (TestCanvas* t : {&speed, &pressed}) {
            t->Fill(0xFF);
            t->canvas.SetPenType(pen);
            t->canvas.SetWidth(9);
            t->canvas.SetColor(0x3366CC);
        }
        Stroke(speed.canvas, kWave, -1);
        Stroke(pressed.canvas, kWave, 0.4f);
        EXPECT_EQ(speed.Bytes(), pressed.Bytes());
        EXPECT_GT(speed.CountPixelsNot(0xFF), 0);
    }
}

TEST(PenMoveWithPressure, TheBrushDiffersFromTheSpeedRuleOnlyThroughThePressure)
{
    // Pressure equal to what the speed rule gives for every move of a steady
    // stroke: the same pixels.
    std::vector<Move> steady;
    for (int i = 0; i < 12; ++i)
        steady.push_back({10 + 10 * i, 40});   // 10 px a move: the speed rule's 212
    TestCanvas speed(160, 96), pressed(160, 96);
    for (TestCanvas* t : {&speed, &pressed}) {
        t->Fill(0xFF);
        t->canvas.SetPenType(PENTYPE_BRUSH);
        t->canvas.SetWidth(9);
    }
    Stroke(speed.canvas, steady, -1);
    Stroke(pressed.canvas, steady, 212.5f / 511);
    EXPECT_EQ(speed.canvas.m_windows.at(0)->m_nLastZ, 212);
    EXPECT_EQ(pressed.canvas.m_windows.at(0)->m_nLastZ, 212);
    EXPECT_EQ(speed.Bytes(), pressed.Bytes());
}

TEST(SetScaledWidth, WidthCountsUnitsOfSeveralPixels)
{
    const struct {
        int width;
        float scale;
        int pixels;
        int units;
    } cases[] = {
        {20, 2.0f, 40, 20}, {9, 2.0f, 18, 9}, {25, 2.0f, 40, 20},   // the limit of 20 counts units
        {9, 1.5f, 14, 9},   {20, 8.0f, 95, 20},                     // as wide as a tip holds
        {9, 1.0f, 9, 9},    {9, 0.0f, 9, 9},                        // no such screen: one pixel a unit
        {9, std::numeric_limits<float>::quiet_NaN(), 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.scale);
        TestCanvas t;
        t.canvas.SetScaledWidth(c.width, c.scale);
        EXPECT_EQ(t.canvas.GetWidth(), c.pixels);
        EXPECT_EQ(t.canvas.GetScaledWidth(), c.units);
        EXPECT_FLOAT_EQ(2 * t.canvas.m_pTip->m_fRadius, float(c.pixels));
    }
}

TEST(SetScaledWidth, PenTypeChangesAndNewContactsKeepTheScaledWidth)
{
    TestCanvas t;
    t.canvas.SetScaledWidth(20, 2.0f);
    t.canvas.SetPenType(PENTYPE_PEN);
    EXPECT_EQ(t.canvas.GetWidth(), 40);
    t.canvas.SelectTip(7);
    EXPECT_EQ(t.canvas.GetWidth(), 40);
    EXPECT_FLOAT_EQ(2 * t.canvas.m_tips.at(7)->m_fRadius, 40.0f);
    // SetWidth counts pixels again, with its own limit.
    t.canvas.SetWidth(30);
    EXPECT_EQ(t.canvas.GetWidth(), 20);
    EXPECT_EQ(t.canvas.GetScaledWidth(), 20);
    EXPECT_EQ(t.canvas.m_fPixelsPerUnit, 1.0f);
}

TEST(SetScaledWidth, AtOnePixelAUnitEveryPixelIsSetWidths)
{
    for (int pen : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        for (int width : {1, 4, 9, 20}) {
            SCOPED_TRACE(testing::Message() << "pen " << pen << " width " << width);
            TestCanvas a(128, 96), b(128, 96);
            for (TestCanvas* t : {&a, &b}) {
                t->Fill(0xFF);
                t->canvas.SetPenType(pen);
            }
            a.canvas.SetWidth(width);
            b.canvas.SetScaledWidth(width, 1.0f);
            Stroke(a.canvas, kWave, -1);
            Stroke(b.canvas, kWave, -1);
            EXPECT_EQ(a.Bytes(), b.Bytes());
        }
    }
}

TEST(SetScaledWidth, TheBrushMeasuresSpeedAndTaperInUnits)
{
    // At two pixels a unit, a move of 20 pixels is one of 10 units: the
    // speed rule's 212, and the taper widens by two pixels a move.
    TestCanvas t(256, 96);
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.SetScaledWidth(9, 2.0f);
    ASSERT_EQ(t.canvas.GetWidth(), 18);
    t.canvas.PenDown(10, 40, 0);
    for (int i = 1; i <= 12; ++i) {
        t.canvas.PenMove(POINT{10 + 20 * i, 40}, 0);
        EXPECT_EQ(t.canvas.m_windows.at(0)->m_nLastZ, 212);
        EXPECT_EQ(t.canvas.m_pTip->m_nGrowth, std::min(2 * i, 18)) << i;
    }
    t.canvas.PenUp(250, 40, 0);
    EXPECT_EQ(t.canvas.m_pTip->m_nGrowth, 0);
}

} // namespace
