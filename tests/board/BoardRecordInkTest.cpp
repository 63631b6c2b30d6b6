// The board's ink drawn through a record: every operation kind, undo of a
// client's own last step, and the same pixels as straight on a canvas.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/BoardInk.h"
#include "board/BoardSnapshot.h"
#include "board/HeadlessBoard.h"
#include "document/Drawing.h"
#include "engine/CanvasFixture.h"

namespace {

constexpr int kWidth = 200, kHeight = 150;

struct RecordBoard {
    CDC dc;
    CDrawing record;
    CInkCanvas& canvas = record.Canvas();
    CBoardInk ink{record};
    RecordBoard()
    {
        dc.CreateCompatibleDC(nullptr);
        StartBoardDrawing(record, &dc, kWidth, kHeight);
    }
    std::vector<BYTE> Bytes() const
    {
        return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
    }
    void Apply(const BoardEntry& entry)
    {
        std::string reason;
        ASSERT_TRUE(ink.Apply(entry, &reason)) << reason;
    }
};

// The same board drawn straight onto a canvas, as a member without a record draws.
struct CanvasBoard {
    CDC dc;
    CInkCanvas canvas;
    CBoardInk ink{canvas};
    CanvasBoard()
    {
        dc.CreateCompatibleDC(nullptr);
        UseBoardBanner(canvas);
        canvas.Attach(&dc, kWidth, kHeight);
        canvas.SetBkColor(kBoardBackground);
        canvas.Clear();
    }
    std::vector<BYTE> Bytes() const
    {
        return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
    }
    void Apply(const BoardEntry& entry)
    {
        std::string reason;
        ASSERT_TRUE(ink.Apply(entry, &reason)) << reason;
    }
};

std::vector<BoardOp> Stroke(uint32_t contact, int x, int y, int type, uint32_t color)
{
    std::vector<BoardOp> ops{PenTypeOp(type), WidthOp(7), ColorOp(color), StrokeOp(OpKind::Down, x, y, contact)};
    for (int i = 1; i <= 12; ++i)
        ops.push_back(StrokeOp(OpKind::Move, x + 10 * i, y + (i % 3) * 2, contact));
    ops.push_back(StrokeOp(OpKind::Up, x + 120, y, contact));
    return ops;
}

std::vector<BoardEntry> Lesson()
{
    return {
        {"a", 1, Stroke(0, 20, 20, PENTYPE_BRUSH, 0x0000FF)},
        {"b", 1, Stroke(3, 30, 60, PENTYPE_HIGHLIGHTER, 0x00FF00)},
        {"a", 2, Stroke(0, 20, 100, PENTYPE_PEN, 0xFF0000)},
        {"b", 2, {StrokeOp(OpKind::EraseDown, 60, 10, 1), StrokeOp(OpKind::EraseMove, 60, 40, 1),
                  StrokeOp(OpKind::EraseUp, 60, 40, 1)}},
        {"c", 1, {StrokeOp(OpKind::Dot, 180, 130, 0), LineOp(10, 140, 190, 120, 2)}},
    };
}

// The lesson's entries with these indices, in order.
void ApplySome(RecordBoard& board, const std::vector<BoardEntry>& lesson, std::initializer_list<size_t> which)
{
    for (size_t i : which)
        board.Apply(lesson[i]);
}

TEST(BoardRecordInk, EveryKindDrawsTheSameAsStraightOnACanvas)
{
    RecordBoard board;
    CanvasBoard straight;
    std::vector<BoardEntry> entries = Lesson();
    entries.push_back({"d", 1, {BkColorOp(0x336699)}});
    entries.push_back({"a", 3, Stroke(0, 20, 40, PENTYPE_WATERPEN, 0x000000)});
    for (const BoardEntry& entry : entries) {
        board.Apply(entry);
        straight.Apply(entry);
    }
    const std::vector<BYTE> viaCanvas = straight.Bytes();
    EXPECT_EQ(board.Bytes(), viaCanvas);
    // A clear leaves the background colour chosen last, as it does here.
    board.Apply({"d", 2, {ClearOp()}});
    RecordBoard coloured;
    coloured.Apply({"d", 1, {BkColorOp(0x336699)}});
    EXPECT_EQ(board.Bytes(), coloured.Bytes());
    EXPECT_NE(board.Bytes(), viaCanvas);
}

TEST(BoardRecordInk, APenChangeDuringAnotherClientsBrushStrokeDrawsAsOnTheMachineThatMadeIt)
{
    // Client b's brush stroke in three entries; client a changes its pen
    // after the first. On a's machine the change went straight into its
    // record; every other machine reads it from the stream.
    const auto part = [](int from, int to) {
        std::vector<BoardOp> ops;
        for (int i = from; i <= to; ++i)
            ops.push_back(StrokeOp(OpKind::Move, 20 + 7 * i, 60 + (i % 5) * 3, 0));
        return ops;
    };
    std::vector<BoardOp> first{PenTypeOp(PENTYPE_BRUSH), WidthOp(14), ColorOp(0x400000),
                               StrokeOp(OpKind::Down, 20, 60, 0)};
    for (const BoardOp& op : part(1, 8))
        first.push_back(op);
    std::vector<BoardOp> last = part(17, 24);
    last.push_back(StrokeOp(OpKind::Up, 20 + 7 * 24, 60, 0));
    const BoardEntry stroke[] = {{"b", 1, first}, {"b", 2, part(9, 16)}, {"b", 3, last}};
    struct Change {
        BoardOp op;
        void (*make)(CDrawing&);
    };
    const Change changes[] = {
        {PenTypeOp(PENTYPE_HIGHLIGHTER), [](CDrawing& r) { r.SetPenType(PENTYPE_HIGHLIGHTER); }},
        {WidthOp(3), [](CDrawing& r) { r.SetWidth(3); }},
        {WidthOp(3, 2000), [](CDrawing& r) { r.SetScaledWidth(3, 2.0f); }},
        {ColorOp(0x00AA00), [](CDrawing& r) { r.SetColor(0x00AA00); }},
    };
    for (const Change& change : changes) {
        RecordBoard maker, reader;
        CanvasBoard straight;
        maker.Apply(stroke[0]);
        change.make(maker.record);
        maker.Apply(stroke[1]);
        maker.Apply(stroke[2]);
        const BoardEntry changeEntry{"a", 1, {change.op}};
        for (const BoardEntry& entry : {stroke[0], changeEntry, stroke[1], stroke[2]}) {
            reader.Apply(entry);
            straight.Apply(entry);
        }
        EXPECT_EQ(reader.Bytes(), maker.Bytes()) << FormatBoardOps({change.op});
        EXPECT_EQ(straight.Bytes(), maker.Bytes()) << FormatBoardOps({change.op});
    }
}

// A stylus stroke of a brush on a denser screen, as one machine draws it
// into its record and as the board carries it.
struct StylusStroke {
    int width;
    int scale;   // thousandths
    std::vector<int> pressures;

    void Draw(CDrawing& record) const
    {
        record.Dot(-kBoardSeedReach, -kBoardSeedReach, kBoardSeedContact);   // as a window's board picture starts
        record.SetPenType(PENTYPE_BRUSH);
        record.SetScaledWidth(width, float(scale) / 1000);
        record.SetColor(0x0000C0);
        record.PenDown(20, 40, 5);
        for (size_t i = 0; i < pressures.size(); ++i)
            record.PenMoveWithPressure(POINT{20 + 12 * int(i + 1), 40 + int(i % 4) * 6}, float(pressures[i]) / 1000, 5);
        record.PenUp(20 + 12 * int(pressures.size()), 40, 5);
    }
    std::vector<BoardOp> Ops() const
    {
        std::vector<BoardOp> ops{PenTypeOp(PENTYPE_BRUSH), WidthOp(width, scale), ColorOp(0x0000C0),
                                 StrokeOp(OpKind::Down, 20, 40, 0)};
        for (size_t i = 0; i < pressures.size(); ++i)
            ops.push_back(PressureMoveOp(20 + 12 * int(i + 1), 40 + int(i % 4) * 6, 0, pressures[i]));
        ops.push_back(StrokeOp(OpKind::Up, 20 + 12 * int(pressures.size()), 40, 0));
        return ops;
    }
};

TEST(BoardRecordInk, AStylusStrokeDrawsEverywhereAsOnTheMachineThatDrewIt)
{
    const StylusStroke strokes[] = {
        {4, 2000, {1000, 900, 700, 500, 300, 150, 60, 20, 0, 400, 800, 1000}},
        {6, 1500, {200, 250, 300, 350, 400, 450, 500, 550, 600, 650, 700, 750}},
        {9, 0, {800, 800, 800, 100, 100, 100, 800, 800, 800, 100, 100, 100}},
    };
    for (const StylusStroke& stroke : strokes) {
        SCOPED_TRACE(stroke.scale);
        RecordBoard drawer;   // the machine with the stylus, through its own record
        stroke.Draw(drawer.record);
        RecordBoard other;
        other.Apply({"s", 1, stroke.Ops()});
        EXPECT_EQ(other.Bytes(), drawer.Bytes());
        CanvasBoard straight;
        straight.Apply({"s", 1, stroke.Ops()});
        EXPECT_EQ(straight.Bytes(), drawer.Bytes());
        // Sent as plain moves in pixel widths, it would draw otherwise.
        std::vector<BoardOp> plainOps = stroke.Ops();
        for (BoardOp& op : plainOps) {
            if (op.kind == OpKind::PressureMove)
                op = StrokeOp(OpKind::Move, int(op.args[0]), int(op.args[1]), op.Contact());
        }
        RecordBoard withoutPressure;
        withoutPressure.Apply({"s", 1, plainOps});
        EXPECT_NE(withoutPressure.Bytes(), drawer.Bytes());
    }
}

TEST(BoardRecordInk, UndoTakesBackTheClientsOwnLastStepOnly)
{
    RecordBoard board, without, onlyB;
    const std::vector<BoardEntry> lesson = Lesson();
    ApplySome(board, lesson, {0, 1, 2, 3, 4});
    // "a" undoes its blue stroke (its last step), not "b"'s eraser after it.
    board.Apply({"a", 3, {UndoOp()}});
    ApplySome(without, lesson, {0, 1, 3, 4});
    EXPECT_EQ(board.Bytes(), without.Bytes());
    // Again: its first stroke; then nothing of its own is left to undo.
    board.Apply({"a", 4, {UndoOp()}});
    board.Apply({"a", 5, {UndoOp()}});
    ApplySome(onlyB, lesson, {1, 3, 4});
    EXPECT_EQ(board.Bytes(), onlyB.Bytes());
    // A client that never drew undoes nothing.
    const std::vector<BYTE> now = board.Bytes();
    board.Apply({"z", 1, {UndoOp()}});
    EXPECT_EQ(board.Bytes(), now);
}

// A crowded board: 30 clients of ten fingers each, every pen and width, their
// samples interleaved, and among them one wide brush stroke that its client
// takes back once everything has ended. The record's pixel copies hold
// what each step drew over, whichever of hundreds of tips drew it: the
// undone board is the board drawn without that stroke.
TEST(BoardRecordInk, UndoAmongHundredsOfStrokesInProgressLeavesTheRestAsDrawn)
{
    constexpr int kClients = 30, kFingers = 10, kSamples = 12;
    const auto crowd = [&](bool withBrush) {
        std::vector<BoardEntry> entries;
        if (withBrush)
            entries.push_back({"brush", 1, {PenTypeOp(PENTYPE_BRUSH), WidthOp(20), ColorOp(0x2020C0),
                                            StrokeOp(OpKind::Down, 20, 20, 0)}});
        for (int sample = 0; sample < kSamples; ++sample) {
            for (int c = 0; c < kClients; ++c) {
                BoardEntry entry{"c" + std::to_string(c), uint64_t(sample + 1), {}};
                if (sample == 0)
                    entry.ops = {PenTypeOp(2 + c % 4), WidthOp(1 + c % 20), ColorOp(uint32_t(c * 0x070503))};
                for (int f = 0; f < kFingers; ++f) {
                    const OpKind kind = sample == 0 ? OpKind::Down
                        : sample == kSamples - 1 ? OpKind::Up : OpKind::Move;
                    entry.ops.push_back(StrokeOp(kind, 5 + (c * 37 + f * 19) % 190 + 3 * sample,
                                                 5 + (c * 11 + f * 13) % 140 + (sample * 5) % 9, uint32_t(f)));
                }
                entries.push_back(std::move(entry));
            }
            if (withBrush)
                entries.push_back({"brush", uint64_t(sample + 2),
                                   {StrokeOp(sample == kSamples - 1 ? OpKind::Up : OpKind::Move, 20 + 14 * sample,
                                             20 + 9 * sample, 0)}});
        }
        return entries;
    };
    RecordBoard board, without;
    for (const BoardEntry& entry : crowd(true))
        board.Apply(entry);
    board.Apply({"brush", kSamples + 2, {UndoOp()}});
    for (const BoardEntry& entry : crowd(false))
        without.Apply(entry);
    EXPECT_EQ(board.ink.ActiveContacts(), 0u);
    EXPECT_TRUE(board.Bytes() == without.Bytes());
}

TEST(BoardRecordInk, StrokeEraserTakesWholeStrokesUnderItAndUndoLeavesThemOut)
{
    RecordBoard board, rest;
    const std::vector<BoardEntry> lesson = Lesson();
    ApplySome(board, lesson, {0, 1, 2, 3, 4});
    // A touch on the first stroke only.
    board.Apply({"b", 3, {StrokeEraseOp(80, 24, 4)}});
    ApplySome(rest, lesson, {1, 2, 3, 4});
    EXPECT_EQ(board.Bytes(), rest.Bytes());
    // "b"'s undo does not bring it back: touches are not steps of its own;
    // its eraser stroke before the touch goes instead.
    board.Apply({"b", 4, {UndoOp()}});
    RecordBoard neither;
    ApplySome(neither, lesson, {1, 2, 4});
    EXPECT_EQ(board.Bytes(), neither.Bytes());
    // And then its highlighter stroke.
    board.Apply({"b", 5, {UndoOp()}});
    RecordBoard last;
    ApplySome(last, lesson, {2, 4});
    EXPECT_EQ(board.Bytes(), last.Bytes());
}

// Random entries of every kind from several clients, with values at and past
// the board's limits (coordinates far off the canvas, widths and scales out of
// range, huge contact ids, undo and erasers at any moment). What a reader
// accepts must draw without fault, and the same entries drawn by another
// member, or read back from a snapshot of them, must give the same bytes.
class RandomBoard {
public:
    explicit RandomBoard(uint32_t seed) : m_random(seed) {}

    std::vector<BoardOp> Entry()
    {
        std::vector<BoardOp> ops;
        const int count = int(Pick(1, 40));
        for (int i = 0; i < count; ++i)
            ops.push_back(Op());
        return ops;
    }

private:
    int64_t Pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(m_random); }
    bool Wild() { return Pick(0, 15) == 0; }
    int Coordinate()
    {
        switch (Pick(0, 9)) {
        case 0: return int(Pick(-kMaxBoardCoordinate, kMaxBoardCoordinate));
        case 1: return Pick(0, 1) ? int(kMaxBoardCoordinate) : -int(kMaxBoardCoordinate);
        case 2: return int(Pick(-5, 5));
        default: return int(Pick(-30, kWidth + 30));
        }
    }
    BoardOp Op()
    {
        const uint32_t contact = uint32_t(Pick(0, 3) == 0 ? Pick(0, 4000000000LL) : Pick(0, 5));
        switch (Pick(0, 15)) {
        // Now and then a setting out of range, which refuses its whole entry.
        case 0: return PenTypeOp(int(Wild() ? Pick(-2, 8) : Pick(PENTYPE_PEN, PENTYPE_WATERPEN)));
        case 1: {
            const int width = int(Wild() ? Pick(-3, 25) : Pick(1, 20));
            if (Pick(0, 2) != 0)
                return WidthOp(width);
            return WidthOp(width, int(Wild() ? Pick(0, 9000) : Pick(kMinBoardWidthScale, kMaxBoardWidthScale)));
        }
        case 2: return ColorOp(uint32_t(Pick(0, kMaxBoardColor)));
        case 3:
        case 4: return StrokeOp(OpKind::Down, Coordinate(), Coordinate(), contact);
        case 5:
        case 6:
        case 7: return StrokeOp(OpKind::Move, Coordinate(), Coordinate(), contact);
        case 8: return StrokeOp(OpKind::Up, Coordinate(), Coordinate(), contact);
        case 9: return StrokeOp(OpKind::Dot, Coordinate(), Coordinate(), contact);
        case 10: return LineOp(Coordinate(), Coordinate(), Coordinate(), Coordinate(), contact);
        case 11: {
            const OpKind erase[] = {OpKind::EraseDown, OpKind::EraseMove, OpKind::EraseUp};
            return StrokeOp(erase[Pick(0, 2)], Coordinate(), Coordinate(), contact);
        }
        case 12: return PressureMoveOp(Coordinate(), Coordinate(), contact, int(Wild() ? Pick(-10, 1100) : Pick(0, 1000)));
        case 13: return StrokeEraseOp(Coordinate(), Coordinate(), int(Wild() ? Pick(-3, 70) : Pick(1, 64)));
        case 14: return Pick(0, 8) == 0 ? ClearOp() : BkColorOp(uint32_t(Pick(0, kMaxBoardColor)));
        default: return UndoOp();
        }
    }

    std::mt19937 m_random;
};

TEST(BoardRecordInk, RandomEntriesAtTheLimitsDrawAlikeOnEveryMemberAndFromASnapshot)
{
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        RandomBoard random(seed);
        std::mt19937 order(seed);
        RecordBoard first;
        std::vector<StreamEntry> accepted;
        uint64_t seqs[4] = {};
        for (int i = 0; i < 40; ++i) {
            const size_t client = std::uniform_int_distribution<size_t>(0, 3)(order);
            const BoardEntry sent{"client" + std::to_string(client), ++seqs[client], random.Entry()};
            // As a reader gets it: through the stream's text form.
            BoardEntry read;
            std::string reason;
            if (!DecodeBoardEntry(EncodeBoardEntry(sent), &read, &reason) || !first.ink.Apply(read, &reason))
                continue;
            accepted.push_back(StreamEntry{"1-" + std::to_string(i), read});
        }
        ASSERT_GT(accepted.size(), 10u) << "seed " << seed << ": too few entries accepted to tell anything";
        RecordBoard second;
        for (const StreamEntry& stored : accepted)
            second.Apply(stored.entry);
        EXPECT_EQ(second.Bytes(), first.Bytes()) << "seed " << seed;
        std::vector<StreamEntry> fromSnapshot;
        std::string error;
        ASSERT_TRUE(DecodeBoardSnapshot(EncodeBoardSnapshot(accepted), &fromSnapshot, &error)) << error;
        RecordBoard joiner;
        for (const StreamEntry& stored : fromSnapshot)
            joiner.Apply(stored.entry);
        EXPECT_EQ(joiner.Bytes(), first.Bytes()) << "seed " << seed;
    }
}

} // namespace
