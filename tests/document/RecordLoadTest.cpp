// Opening draws the lower rows on a second thread: the surface, and every
// edit after opening (which starts from the joined pixel copies), must be
// what opening in one piece gives, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <tuple>

#include "RecordTestSupport.h"

using recordtest::FullReplay;
using recordtest::RandomDrawer;
using recordtest::Surface;

namespace {

constexpr int kWidth = 170;
constexpr int kHeight = 131;   // odd: bands of unequal height

// Hidden flags of a record's operations, as a saved file carries them.
std::vector<bool> HiddenOps(const CInkRecord& record)
{
    std::vector<bool> hidden;
    for (const RecordOp& op : record.Ops())
        hidden.push_back(op.unit != kNoUnit && record.Units()[op.unit].hidden);
    return hidden;
}

struct Opened {
    Surface surface;
    CInkRecord record{surface.canvas};
    Opened(bool split, const CInkRecord& from, const std::vector<bool>& hidden)
    {
        record.m_bParallelLoad = split;
        record.m_nHistoryBudget = size_t(40) * kWidth * kHeight * 3;   // ten copies while opening
        record.Load(&surface.dc, from.Ops(), hidden, from.Pictures());
    }
};

} // namespace

TEST(RecordLoad, SplitOpeningEqualsOnePiece)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: opening never splits";
    // flip: hidden flags of single operations changed at random, as an odd
    // file may have them, so the units differ from the second thread's guess.
    for (const bool flip : {false, true}) {
        for (unsigned seed : {11u, 12u}) {
            Surface source;
            CInkRecord record(source.canvas);
            record.Attach(&source.dc, kWidth, kHeight);
            record.SetBkColor(0xE8F0F8);
            record.StartClear();
            RandomDrawer drawer(record, seed, kWidth, kHeight);
            for (int step = 0; step < 500; ++step)
                drawer.Step();
            drawer.Finish();
            std::vector<bool> hidden = HiddenOps(record);
            std::mt19937 rng(seed);
            for (size_t i = 0; flip && i < hidden.size(); ++i) {
                if (rng() % 50 == 0)
                    hidden[i] = !hidden[i];
            }

            Opened split(true, record, hidden);
            Opened whole(false, record, hidden);
            ASSERT_EQ(split.surface.Bytes(), whole.surface.Bytes()) << "seed " << seed << " flip " << flip;
            ASSERT_EQ(split.surface.Bytes(), FullReplay(split.record)) << "seed " << seed << " flip " << flip;
            // The squares each stroke's stamps reached, noted in two bands, are
            // those noted in one piece (edits replay only those).
            size_t tiled = 0;
            for (size_t u = 0; !flip && u < split.record.Units().size(); ++u) {
                const RecordUnit& a = split.record.Units()[u];
                const RecordUnit& b = whole.record.Units()[u];
                ASSERT_EQ(a.tiled, b.tiled) << "seed " << seed << " unit " << u;
                ASSERT_EQ(a.tiles, b.tiles) << "seed " << seed << " unit " << u;
                tiled += a.tiled && !a.tiles.empty();
            }
            EXPECT_TRUE(flip || tiled > 20) << "seed " << seed;
            // Undo everything step by step, then redo it, on both.
            for (int step = 0; split.record.CanUndo(); ++step) {
                ASSERT_TRUE(split.record.Undo());
                ASSERT_TRUE(whole.record.Undo());
                if (step % 7 == 0) {
                    ASSERT_EQ(split.surface.Bytes(), whole.surface.Bytes()) << "seed " << seed << " undo " << step;
                }
            }
            EXPECT_EQ(split.surface.Bytes(), FullReplay(split.record)) << "seed " << seed << " flip " << flip;
            while (split.record.Redo())
                whole.record.Redo();
            EXPECT_EQ(split.surface.Bytes(), whole.surface.Bytes()) << "seed " << seed << " flip " << flip;
            EXPECT_EQ(split.surface.Bytes(), FullReplay(split.record)) << "seed " << seed << " flip " << flip;
        }
    }
}

// Drawings that grew three times while they were made: undoing and redoing every
// step, whether in the drawing itself or reopened from its record, matches a
// full replay (pixel copies from before a growth draw on the grown surface as
// on the smaller one; a background colour change before a growth repaints
// what the growth added).
TEST(RecordLoad, EditsAcrossGrowthsMatchFullReplay)
{
    for (unsigned seed : {5u, 11u, 23u}) {
        Surface surface;
        CInkRecord drawn(surface.canvas);
        drawn.m_nCheckpointEvery = 20;
        drawn.Attach(&surface.dc, 90, 70);
        drawn.SetBkColor(0xF0F0F0);
        drawn.StartClear();
        drawn.SetWidth(12);
        const struct {
            int width, height;
        } sizes[] = {{90, 70}, {130, 70}, {130, 100}, {kWidth, kHeight}};
        for (const auto& size : sizes) {
            ASSERT_TRUE(drawn.Grow(size.width, size.height));
            RandomDrawer drawer(drawn, seed + unsigned(size.width), size.width, size.height);
            for (int step = 0; step < 50; ++step)
                drawer.Step();
            drawer.Finish();
        }
        ASSERT_EQ(surface.Bytes(), FullReplay(drawn)) << "seed " << seed;

        Surface into;
        CInkRecord opened(into.canvas);
        opened.m_nCheckpointEvery = 20;
        opened.Load(&into.dc, drawn.Ops(), HiddenOps(drawn), drawn.Pictures());
        for (auto [record, shown, name] : {std::tuple{&drawn, &surface, "drawn"}, std::tuple{&opened, &into, "opened"}}) {
            int steps = 0;
            while (record->Undo()) {
                ++steps;
                ASSERT_EQ(shown->Bytes(), FullReplay(*record)) << name << ", seed " << seed << ", undo " << steps;
            }
            while (record->Redo()) {
                ++steps;
                ASSERT_EQ(shown->Bytes(), FullReplay(*record)) << name << ", seed " << seed << ", redo " << steps;
            }
        }
    }
}
