#include <gtest/gtest.h>

#include <functional>

#include "RecordTestSupport.h"

using recordtest::FullReplay;
using recordtest::RandomDrawer;
using recordtest::Surface;

namespace {

constexpr int kWidth = 200, kHeight = 150;

void Start(CInkRecord& record, Surface& surface)
{
    record.m_nCheckpointEvery = 30;
    record.Attach(&surface.dc, kWidth, kHeight);
    record.SetPenType(PENTYPE_BRUSH);
    record.SetWidth(9);
    record.SetBkColor(0xF0F0F0);
    record.SetColor(0x000000);
    record.StartClear();
}

// A sweep of one contact with its own pen.
struct Sweep {
    int type, width;
    COLORREF color;
    uint32_t contact;
    POINT from;
    int dx, dy;   // each of the twelve moves
};

void Draw(CInkRecord& record, const Sweep& sweep)
{
    record.SetPenType(sweep.type);
    record.SetWidth(sweep.width);
    record.SetColor(sweep.color);
    record.PenDown(sweep.from.x, sweep.from.y, sweep.contact);
    for (int i = 1; i <= 12; ++i)
        record.PenMove(POINT{sweep.from.x + sweep.dx * i + (i % 3) * 2, sweep.from.y + sweep.dy * i + (i % 2) * 3},
                       sweep.contact);
    record.PenUp(sweep.from.x + sweep.dx * 12, sweep.from.y + sweep.dy * 12, sweep.contact);
}

// Two steps that overlap; the second also hides a unit of the drawing before it.
void Red(CInkRecord& record)
{
    Draw(record, Sweep{PENTYPE_HIGHLIGHTER, 12, 0x0000FF, 7, {20, 70}, 10, 0});
}

void Blue(CInkRecord& record)
{
    Draw(record, Sweep{PENTYPE_PEN, 5, 0xFF0000, 8, {80, 20}, 1, 9});
    record.HideUnits({2});
}

} // namespace

// Taking back the newest steps and drawing them again in another order gives
// exactly what drawing them in that order in the first place gives.
TEST(RecordRewind, StepsDrawnAgainInAnotherOrderMatchThatOrderFromTheStart)
{
    const std::function<void(CInkRecord&)> steps[2] = {Red, Blue};
    // Red presses contact 7, which the random area eraser may have left down:
    // its first span curves in from the eraser's last samples, far outside
    // its own (seeds 6, 13, 17, 19).
    for (const bool twoBands : {false, true})
    for (unsigned seed : {4u, 5u, 6u, 13u, 17u, 19u}) {
        SCOPED_TRACE(seed);
        SCOPED_TRACE(twoBands ? "edits in two bands" : "edits in one piece");
        Surface here, there;
        CInkRecord record(here.canvas), reference(there.canvas);
        Start(record, here);
        Start(reference, there);
        record.m_bParallelEdit = twoBands;
        record.m_nParallelEditSquares = 0;
        RandomDrawer drawer(record, seed, kWidth, kHeight);
        RandomDrawer same(reference, seed, kWidth, kHeight);
        for (int i = 0; i < 200; ++i) {
            drawer.Step();
            same.Step();
        }
        // Strokes of the random drawing may still be open here: they go on after.
        const size_t cut = record.Ops().size();
        steps[0](record);
        steps[1](record);
        const std::vector<BYTE> before = here.Bytes();

        RECT area{};
        ASSERT_TRUE(record.Rewind(cut, &area));
        EXPECT_EQ(record.Ops().size(), cut);
        steps[1](record);
        steps[0](record);
        record.EndRewind(area);
        steps[1](reference);
        steps[0](reference);
        drawer.Finish();
        same.Finish();

        EXPECT_EQ(here.Bytes(), there.Bytes());
        EXPECT_EQ(here.Bytes(), FullReplay(record));
        // The area holds both steps.
        EXPECT_LE(area.left, 20);
        EXPECT_GE(area.right, 140);
        EXPECT_LE(area.top, 20);
        EXPECT_GE(area.bottom, 128);
        EXPECT_NE(before, here.Bytes());
    }
}

TEST(RecordRewind, HidingUnitsIsOneStepAndRefusesWhatIsGone)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    Start(record, surface);
    const std::vector<BYTE> blank = surface.Bytes();
    record.Dot(50, 50, 0);
    const uint32_t dot = record.Units().back().kind == UnitKind::Dot ? uint32_t(record.Units().size() - 1) : kNoUnit;
    ASSERT_NE(dot, kNoUnit);
    EXPECT_NE(surface.Bytes(), blank);
    EXPECT_NE(record.HideUnits({dot, 999}), kNoUnit);
    EXPECT_EQ(surface.Bytes(), blank);
    EXPECT_EQ(record.HideUnits({dot}), kNoUnit);   // already hidden
    // A rewind past the hiding shows the dot again.
    RECT area{};
    ASSERT_TRUE(record.Rewind(record.Units()[dot].firstOp + 1, &area));
    record.EndRewind(area);
    EXPECT_FALSE(record.Units()[dot].hidden);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    EXPECT_NE(surface.Bytes(), blank);
    // Not past a new canvas.
    EXPECT_FALSE(record.Rewind(0, &area));
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}
