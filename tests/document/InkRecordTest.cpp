#include <gtest/gtest.h>

#include <random>

#include "RecordTestSupport.h"

using recordtest::FullReplay;
using recordtest::RandomDrawer;
using recordtest::Surface;

using recordtest::StartDrawing;

// Whatever happens to the record, the canvas shows exactly a replay of it,
// with edits replayed in one piece or in two bands on two threads.
TEST(InkRecord, RandomEditsMatchFullReplay)
{
    // Seed 35 undoes a highlighter stroke whose curve ran a pixel past the
    // reach once counted around its samples.
    for (const bool edits : {false, true})
    for (const bool twoBands : {false, true})
    for (unsigned seed : {1u, 2u, 3u, 35u}) {
        SCOPED_TRACE(twoBands ? "two bands" : "one piece");
        SCOPED_TRACE(edits ? "with edits of ink" : "drawing only");
        Surface surface;
        CInkRecord record(surface.canvas);
        record.m_bParallelEdit = twoBands;
        record.m_nParallelEditSquares = 0;
        // Small intervals and budget: copies are taken, patched and thinned out.
        record.m_nCheckpointEvery = 40;
        record.m_nHistoryBudget = 12 * 160 * 120 * 3;
        StartDrawing(record, surface, 160, 120);
        RandomDrawer drawer(record, seed, 160, 120);
        if (edits)
            drawer.EnableEdits();
        for (int step = 1; step <= 600; ++step) {
            drawer.Step();
            if (step % 10 == 0) {
                ASSERT_EQ(surface.Bytes(), FullReplay(record)) << "seed " << seed << " step " << step;
            }
        }
        drawer.Finish();
        ASSERT_EQ(surface.Bytes(), FullReplay(record)) << "seed " << seed;
        // Undo everything, then redo everything: both ends match too.
        while (record.Undo()) {
        }
        EXPECT_EQ(surface.Bytes(), FullReplay(record)) << "seed " << seed;
        while (record.Redo()) {
        }
        EXPECT_EQ(surface.Bytes(), FullReplay(record)) << "seed " << seed;
    }
}

// Pixel copies are made while strokes go on drawing. Each must hold the canvas
// of its own moment: undoing back through all of them gives a full replay's
// pixels. Without the worker, rows stay uncopied until something draws into
// them or the next copy begins, which shows any rows a step drew into unseen.
TEST(InkRecord, CopiesMadeWhileDrawingHoldTheirMoment)
{
    static const int kTypes[] = {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN};
    for (const bool worker : {false, true}) {
        for (unsigned seed : {1u, 2u, 3u, 4u}) {
            Surface surface;
            CInkRecord record(surface.canvas);
            record.m_bCopyOnWorker = worker;
            record.m_nCheckpointEvery = 25;
            StartDrawing(record, surface, 96, 480);
            std::mt19937 rng(seed);
            const auto roll = [&](int n) { return int(rng() % uint32_t(n)); };
            for (int stroke = 0; stroke < 24; ++stroke) {
                record.SetPenType(kTypes[roll(4)]);
                record.SetWidth(1 + roll(20));
                // Three fingers at once, far apart, with long jumps.
                POINT at[3];
                for (uint32_t id = 0; id < 3; ++id) {
                    at[id] = POINT{roll(96), roll(480)};
                    record.PenDown(at[id].x, at[id].y, id);
                }
                for (int move = 0; move < 12; ++move) {
                    for (uint32_t id = 0; id < 3; ++id) {
                        at[id].x += roll(81) - 40;
                        at[id].y += roll(81) - 40;
                        record.PenMove(at[id], id);
                    }
                }
                for (uint32_t id = 0; id < 3; ++id)
                    record.PenUp(at[id].x, at[id].y, id);
            }
            ASSERT_EQ(surface.Bytes(), FullReplay(record)) << "seed " << seed;
            for (int undone = 1; record.Undo(); ++undone) {
                if (undone % 6 == 0) {
                    ASSERT_EQ(surface.Bytes(), FullReplay(record))
                        << (worker ? "worker" : "no worker") << ", seed " << seed << ", undo " << undone;
                }
            }
            EXPECT_EQ(surface.Bytes(), FullReplay(record)) << "seed " << seed;
        }
    }
}

// Undo of the last stroke gives back the pixels from before it, and redo the
// pixels with it, across a clear and a background colour change.
TEST(InkRecord, UndoRedoRestoreEarlierPixels)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, 120, 90);
    record.PenDown(10, 10, 0);
    record.PenMove(POINT{60, 40}, 0);
    record.PenUp(60, 40, 0);
    const std::vector<BYTE> oneStroke = surface.Bytes();
    record.ChangeBkColor(0x0000FF);
    const std::vector<BYTE> afterColour = surface.Bytes();
    ASSERT_NE(afterColour, oneStroke);
    record.PenDown(20, 70, 0);
    record.PenMove(POINT{100, 20}, 0);
    record.PenUp(100, 20, 0);
    const std::vector<BYTE> twoStrokes = surface.Bytes();
    record.Clear();
    ASSERT_TRUE(record.Undo());   // the clear
    EXPECT_EQ(surface.Bytes(), twoStrokes);
    ASSERT_TRUE(record.Undo());   // the second stroke
    EXPECT_EQ(surface.Bytes(), afterColour);
    ASSERT_TRUE(record.Undo());   // the colour change: the first stroke on grey again
    EXPECT_EQ(surface.Bytes(), oneStroke);
    ASSERT_TRUE(record.Redo());
    ASSERT_TRUE(record.Redo());
    EXPECT_EQ(surface.Bytes(), twoStrokes);
    // A new stroke drops what could still be redone.
    record.Dot(5, 5, 0);
    EXPECT_FALSE(record.CanRedo());
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}

// Two fingers: the one that lifts first is undone first, while the other is
// still drawing; the other carries on as if nothing happened.
TEST(InkRecord, UndoWhileAnotherContactDraws)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, 140, 100);
    record.SetPenType(PENTYPE_PEN);
    record.PenDown(10, 10, 1);
    record.PenDown(10, 80, 2);
    record.PenMove(POINT{60, 30}, 1);
    record.PenMove(POINT{60, 60}, 2);
    record.PenUp(60, 30, 1);
    record.PenMove(POINT{100, 50}, 2);
    ASSERT_TRUE(record.Undo());    // contact 1's stroke; contact 2 is still down
    record.PenMove(POINT{130, 90}, 2);
    record.PenUp(130, 90, 2);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    // The same drawing without contact 1 at all.
    Surface alone;
    CInkRecord other(alone.canvas);
    StartDrawing(other, alone, 140, 100);
    other.SetPenType(PENTYPE_PEN);
    other.PenDown(10, 80, 2);
    other.PenMove(POINT{60, 60}, 2);
    other.PenMove(POINT{100, 50}, 2);
    other.PenMove(POINT{130, 90}, 2);
    other.PenUp(130, 90, 2);
    EXPECT_EQ(surface.Bytes(), alone.Bytes());
}

// A stylus's brush strokes (moves with pressure) from two pens at once: each
// undo and redo shows what a replay of the record shows, and the stroke
// eraser finds them by their own pixels.
TEST(InkRecord, StylusStrokesUndoAndEraseAsTheyReplay)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, 160, 120);   // brush, width 9
    record.SetWidth(16);
    record.PenDown(10, 20, 1);
    record.PenDown(150, 10, 2);
    for (int i = 1; i <= 12; ++i) {
        record.PenMoveWithPressure(POINT{10 + 11 * i, 20 + 6 * i}, float(i) / 12, 1);
        record.PenMoveWithPressure(POINT{150 - 11 * i, 10 + 8 * i}, 1.0f - float(i) / 16, 2);
    }
    record.PenUp(142, 92, 1);
    record.PenUp(18, 106, 2);
    ASSERT_EQ(surface.Bytes(), FullReplay(record));
    for (int step = 1; step <= 2; ++step) {
        ASSERT_TRUE(record.Undo());
        EXPECT_EQ(surface.Bytes(), FullReplay(record)) << "undo " << step;
    }
    while (record.Redo()) {
    }
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    // One drag over where each began takes both.
    const std::vector<BYTE> paper = [&] {
        Surface blank;
        CInkRecord empty(blank.canvas);
        StartDrawing(empty, blank, 160, 120);
        return blank.Bytes();
    }();
    record.BeginStrokeErase();
    EXPECT_TRUE(record.StrokeEraseAt(12, 21, 2));
    EXPECT_TRUE(record.StrokeEraseAt(148, 12, 2));
    record.EndStrokeErase();
    EXPECT_EQ(surface.Bytes(), paper);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    ASSERT_TRUE(record.Undo());
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}

// The area eraser puts back the background under its path, and the stroke
// eraser takes whole strokes away, showing what lay under them exactly.
TEST(InkRecord, ErasersRestoreWhatLayUnder)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, 120, 120);
    const std::vector<BYTE> blank = surface.Bytes();
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(12);
    record.PenDown(10, 60, 0);
    record.PenMove(POINT{110, 60}, 0);
    record.PenUp(110, 60, 0);
    const std::vector<BYTE> under = surface.Bytes();
    // A stroke crossing the first, then removed with the stroke eraser.
    record.PenDown(60, 5, 0);
    record.PenMove(POINT{60, 115}, 0);
    record.PenUp(60, 115, 0);
    record.BeginStrokeErase();
    EXPECT_FALSE(record.StrokeEraseAt(100, 10, 3));   // near the box's corner, off the ink
    EXPECT_TRUE(record.StrokeEraseAt(60, 110, 3));
    record.EndStrokeErase();
    EXPECT_EQ(surface.Bytes(), under);
    // The area eraser over the whole first stroke: the background again.
    record.SetWidth(20);
    record.EraseDown(0, 60, 3);
    for (int x = 10; x <= 120; x += 10)
        record.EraseMove(POINT{x, 60}, 3);
    record.EraseUp(120, 60, 3);
    EXPECT_EQ(surface.Bytes(), blank);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    // One undo brings back the stroke the eraser took; another the erased stroke.
    ASSERT_TRUE(record.Undo());
    EXPECT_EQ(surface.Bytes(), under);
    ASSERT_TRUE(record.Undo());
    EXPECT_NE(surface.Bytes(), under);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}

namespace {

// Strokes in both corners and across the middle, some over others, then ink
// drawn over all of them and an area eraser across it: a drawing where taking
// a stroke away shows what lay under it and changes what was drawn over it.
void LayeredDrawing(CInkRecord& record)
{
    struct Piece {
        int type, width;
        COLORREF color;
        POINT from;
        int dx, dy, moves;
    };
    static const Piece kPieces[] = {
        {PENTYPE_PEN, 9, 0x203040, {8, 8}, 5, 3, 6},          // unit 1: top left
        {PENTYPE_BRUSH, 20, 0x8040C0, {10, 150}, 17, -9, 11},  // unit 2: across squares, under what follows
        {PENTYPE_HIGHLIGHTER, 14, 0x00C0FF, {160, 140}, 3, 2, 5},   // unit 3: bottom right
        {PENTYPE_WATERPEN, 12, 0x105010, {30, 20}, 13, 11, 11},     // unit 4: over unit 2
        {PENTYPE_PEN, 5, 0x0000A0, {195, 10}, -15, 12, 10},         // unit 5: over both
    };
    for (const Piece& piece : kPieces) {
        record.SetPenType(piece.type);
        record.SetWidth(piece.width);
        record.SetColor(piece.color);
        record.PenDown(piece.from.x, piece.from.y, 4);
        for (int i = 1; i <= piece.moves; ++i)
            record.PenMove(POINT{piece.from.x + piece.dx * i + (i % 3), piece.from.y + piece.dy * i - (i % 2) * 3}, 4);
        record.PenUp(piece.from.x + piece.dx * piece.moves, piece.from.y + piece.dy * piece.moves, 4);
    }
    record.Dot(100, 80, 5);                 // unit 6
    record.Line(0, 90, 200, 70, 5);         // unit 7
    record.SetWidth(15);
    record.EraseDown(40, 0, 6);             // unit 8: an area eraser down the middle
    for (int y = 20; y <= 160; y += 20)
        record.EraseMove(POINT{40 + y / 4, y}, 6);
    record.EraseUp(80, 160, 6);
    record.SetPenType(PENTYPE_BRUSH);
    record.PenDown(0, 120, 4);              // unit 9: still drawing
    record.PenMove(POINT{90, 40}, 4);
}

struct HideCase {
    const char* name;
    std::vector<uint32_t> units;
};

} // namespace

// Taking strokes away replays only the squares they drew in; whatever the
// strokes and wherever they lie, the canvas is the full replay, after the
// removal, its undo and its redo, and a stroke still in progress carries on.
TEST(InkRecord, RemovedStrokesMatchFullReplay)
{
    const HideCase cases[] = {
        {"one stroke under later ink", {2}},
        {"two strokes far apart", {1, 3}},
        {"a dot and a line", {6, 7}},
        {"everything under the area eraser", {2, 4, 5}},
        {"the area eraser itself", {8}},
    };
    for (const HideCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface;
        CInkRecord record(surface.canvas);
        record.m_nCheckpointEvery = 7;   // copies after the removed strokes are patched too
        StartDrawing(record, surface, 200, 160);
        LayeredDrawing(record);
        const std::vector<BYTE> drawn = surface.Bytes();
        ASSERT_NE(record.HideUnits(c.units), kNoUnit);
        EXPECT_NE(surface.Bytes(), drawn);
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
        ASSERT_TRUE(record.Undo());
        EXPECT_EQ(surface.Bytes(), drawn);
        ASSERT_TRUE(record.Redo());
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
        record.PenMove(POINT{180, 30}, 4);
        record.PenUp(180, 30, 4);
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
        // A later removal replays from a copy the first one patched.
        ASSERT_NE(record.HideUnits({record.Units()[8].hidden ? 5u : 8u}), kNoUnit);
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
    }
}
