// The record's pixel copies keep only what changed since the copy before
// them (or since the background layer, for a first copy). Reading one back
// chains it to every copy before it, so a fault in a link shows as a wrong
// pixel at some depth of the history: these tests undo and redo one step at
// a time through many copies and compare every depth with a full replay.
#include <gtest/gtest.h>

#include <random>

#include "RecordTestSupport.h"
#include "document/SquarePatches.h"
#include "platform/SurfaceLimits.h"

using recordtest::FullReplay;
using recordtest::RandomDrawer;
using recordtest::StartDrawing;
using recordtest::Surface;

namespace {

constexpr int kWidth = 150, kHeight = 110;   // neither a whole number of squares

// Undoes one step at a time to the document's start, then redoes to the end,
// comparing every depth with a full replay of the record; the steps taken.
int UndoAndRedoEveryDepth(CInkRecord& record, Surface& surface, const std::string& what)
{
    int undone = 0;
    while (record.Undo()) {
        ++undone;
        EXPECT_EQ(surface.Bytes(), FullReplay(record)) << what << ", undo " << undone;
        if (::testing::Test::HasFailure())
            return undone;
    }
    for (int redone = 1; record.Redo(); ++redone) {
        EXPECT_EQ(surface.Bytes(), FullReplay(record)) << what << ", redo " << redone;
        if (::testing::Test::HasFailure())
            return undone;
    }
    return undone;
}

} // namespace

// Random drawing with clears, colour changes, erasers, stroke erasing and
// undo among it, copies every few operations (made beside the drawing or
// left pending until something draws into their rows), a growth half way:
// every depth of the history is the full replay's picture.
TEST(RecordCopies, EveryDepthAcrossCopiesIsAFullReplay)
{
    for (const bool worker : {false, true}) {
        for (const size_t every : {size_t(3), size_t(29)}) {
            for (unsigned seed : {1u, 2u, 3u}) {
                const std::string what = std::string(worker ? "worker" : "no worker") + ", every " +
                                         std::to_string(every) + ", seed " + std::to_string(seed);
                Surface surface;
                CInkRecord record(surface.canvas);
                record.m_bCopyOnWorker = worker;
                record.m_nCheckpointEvery = every;
                StartDrawing(record, surface, kWidth, kHeight);
                RandomDrawer drawer(record, seed, kWidth + 30, kHeight + 20);
                for (int step = 1; step <= 160; ++step) {
                    drawer.Step();
                    if (step == 80) {
                        drawer.Finish();
                        ASSERT_TRUE(record.Grow(kWidth + 30, kHeight + 20));
                    }
                }
                drawer.Finish();
                ASSERT_EQ(surface.Bytes(), FullReplay(record)) << what;
                UndoAndRedoEveryDepth(record, surface, what);
                ASSERT_FALSE(HasFailure()) << what;
            }
        }
    }
}

// Many copies, each differing from the one before in a pixel or two of the
// same square: reading the square back walks a long chain of small patches.
TEST(RecordCopies, ALongChainOfSmallPatchesReadsBack)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    record.m_nCheckpointEvery = 1;
    StartDrawing(record, surface, 64, 48);
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(1);
    for (int i = 0; i < 150; ++i) {
        record.SetColor(COLORREF(0x010203u * uint32_t(i + 1)));
        record.Dot(17 + i % 13, 18 + (i / 13) % 12, 0);
    }
    ASSERT_EQ(surface.Bytes(), FullReplay(record));
    EXPECT_EQ(UndoAndRedoEveryDepth(record, surface, "dots"), 151);   // 150 dots and the clear
}

// A history held to its budget: copies are merged as the drawing goes on, so
// what the history holds stays near the budget, yet undo still reaches the
// document's start one step at a time, every step right, only from fewer
// copies; as many steps as without the budget.
TEST(RecordCopies, ABudgetReachedKeepsEveryStep)
{
    const size_t surfaceBytes = size_t(SurfaceStride(kWidth)) * kHeight;
    const size_t budget = 6 * surfaceBytes;
    const auto draw = [&](CInkRecord& record, Surface& surface, bool check) {
        record.m_nCheckpointEvery = 8;
        StartDrawing(record, surface, kWidth, kHeight, true);
        std::mt19937 rng(11);
        const auto roll = [&](int n) { return int(rng() % uint32_t(n)); };
        for (int stroke = 0; stroke < 400; ++stroke) {
            record.SetWidth(1 + roll(12));
            record.SetColor(COLORREF(rng() & 0xFFFFFF));
            POINT at{roll(kWidth), roll(kHeight)};
            record.PenDown(at.x, at.y, 0);
            for (int move = 0; move < 6; ++move) {
                at.x += roll(41) - 20;
                at.y += roll(41) - 20;
                record.PenMove(at, 0);
            }
            record.PenUp(at.x, at.y, 0);
            if (check) {
                // The newest copy is counted once the next one is taken.
                ASSERT_LE(record.HistoryBytes(), budget + 2 * surfaceBytes) << "stroke " << stroke;
            }
        }
    };
    Surface unlimited;
    CInkRecord unbounded(unlimited.canvas);
    draw(unbounded, unlimited, false);
    ASSERT_GT(unbounded.HistoryBytes(), 2 * budget) << "the drawing reaches the budget";

    Surface surface;
    CInkRecord record(surface.canvas);
    record.m_nHistoryBudget = budget;
    draw(record, surface, true);
    ASSERT_EQ(surface.Bytes(), unlimited.Bytes());
    Surface start;
    {
        CInkRecord blank(start.canvas);
        StartDrawing(blank, start, kWidth, kHeight, true);
    }
    int undone = 0;
    while (record.Undo()) {
        ++undone;
        if (undone % 7 == 0 || !record.CanUndo())
            ASSERT_EQ(surface.Bytes(), FullReplay(record)) << "undo " << undone;
    }
    EXPECT_EQ(undone, 400);
    EXPECT_EQ(surface.Bytes(), start.Bytes());
}

// A patch holds the pixels that differ and nothing else, never a pixel of a
// square beyond the surface's edge; written over the square before, it
// gives the square after.
TEST(SquarePatches, DiffThenApplyGivesTheSquareAfter)
{
    struct Case {
        const char* what;
        int band, column, width, height;   // the square and the surface
        int changed;                       // pixels changed, every seventh from the first
        size_t expect;                     // pixels the patch holds
    };
    const Case cases[] = {
        {"inside, nothing changed", 0, 0, 64, 64, 0, 0},
        {"inside, one pixel", 1, 2, 64, 64, 1, 1},
        {"inside, many", 1, 1, 64, 64, 30, 30},
        {"right edge: 5 columns on the surface", 0, 3, 53, 64, 256 / 7 + 1, 0},
        {"bottom edge: 3 rows on the surface", 2, 0, 64, 35, 256 / 7 + 1, 0},
    };
    for (const Case& c : cases) {
        const SquareMask inside = SquareOnSurface(c.band, c.column, c.width, c.height);
        SquarePixels before{}, after{};
        std::mt19937 rng(5);
        for (BYTE& b : before)
            b = BYTE(rng());
        after = before;
        size_t onSurface = 0;
        for (int k = 0; k < c.changed; ++k) {
            const int i = 7 * k;
            after[size_t(3 * i + 1)] ^= 0x5A;
            if ((inside[size_t(i) / 64] >> (i % 64)) & 1)
                ++onSurface;
        }
        const SquarePatch patch = Diff(before, after, inside);
        const size_t expect = c.expect ? c.expect : onSurface;
        EXPECT_EQ(patch.values.size(), 3 * expect) << c.what;
        EXPECT_EQ(patch.Empty(), expect == 0) << c.what;
        // Kept by a copy and read back in place.
        CSquarePatches patches;
        patches.Reset(c.width, c.height);
        patches.Set(c.band, c.column, patch);
        ASSERT_EQ(bool(patches.Find(c.band, c.column)), expect > 0) << c.what;
        SquarePixels read = before;
        if (expect > 0)
            Apply(patches.Find(c.band, c.column), read);
        for (int i = 0; i < kSquareSide * kSquareSide; ++i) {
            const bool on = (inside[size_t(i) / 64] >> (i % 64)) & 1;
            const SquarePixels& want = on ? after : before;
            ASSERT_TRUE(std::equal(want.begin() + 3 * i, want.begin() + 3 * i + 3, read.begin() + 3 * i))
                << c.what << ", pixel " << i;
        }
    }
    // What lies on the surface: rows and columns up to its edges.
    const SquareMask corner = SquareOnSurface(1, 1, 16 + 5, 16 + 3);
    size_t bits = 0;
    for (uint64_t word : corner)
        bits += size_t(__builtin_popcountll(word));
    EXPECT_EQ(bits, 15u);
}

// Patches replaced by larger and smaller ones, removed and set again, many
// times over in one band: every square reads back its last patch, the
// others untouched, however the band's values were moved together.
TEST(SquarePatches, ReplacedAndRemovedPatchesLeaveTheOthersAsTheyWere)
{
    constexpr int kColumns = 40;
    CSquarePatches patches;
    patches.Reset(kColumns * kSquareSide, 2 * kSquareSide);
    std::vector<SquarePixels> last(kColumns);
    std::vector<bool> held(kColumns, false);
    const SquareMask inside = SquareOnSurface(1, 0, kColumns * kSquareSide, 2 * kSquareSide);
    std::mt19937 rng(9);
    const SquarePixels blank{};
    for (int round = 0; round < 3000; ++round) {
        const int column = int(rng() % kColumns);
        SquarePixels now{};
        const int pixels = int(rng() % 200);   // 0: the patch goes
        for (int k = 0; k < pixels; ++k) {
            const size_t at = 3 * size_t(rng() % (kSquareSide * kSquareSide));
            now[at] = BYTE(1 + rng() % 255);
        }
        patches.Set(1, column, Diff(blank, now, inside));
        last[size_t(column)] = now;
        held[size_t(column)] = pixels > 0;
        if (round % 500 == 0)
            patches.Trim(1);
    }
    for (int column = 0; column < kColumns; ++column) {
        const SquarePatchRef patch = patches.Find(1, column);
        ASSERT_EQ(bool(patch), bool(held[size_t(column)])) << "column " << column;
        SquarePixels read{};
        if (patch)
            Apply(patch, read);
        EXPECT_EQ(read, held[size_t(column)] ? last[size_t(column)] : blank) << "column " << column;
        EXPECT_FALSE(patches.Find(0, column)) << "column " << column;
    }
}
