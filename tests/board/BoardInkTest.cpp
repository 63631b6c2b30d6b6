/*
 * Checks how entries from other clients are drawn on a canvas that is also used locally. Each test
 * applies entries through CBoardInk and then looks at pixels, at the canvas's windows and tips, or
 * at the ink's own counters. Remote contacts are mapped to canvas ids from kBoardContactBase
 * upwards, and each client keeps its own pen and last sequence number between entries. Contact
 * limits, repeated entries and the return of the local pen are covered as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/BoardInk.h"
#include "engine/InkCanvas.h"
#include "engine/CanvasFixture.h"

namespace {

// The base is built before the ink member, so the ink is given a canvas that already exists. The
// fill makes each byte 0xFF, the background that CountPixelsNot(0xFF) measures against.
struct InkCanvas : TestCanvas {
    CBoardInk ink{canvas};
    InkCanvas() : TestCanvas(160, 120) { Fill(0xFF); }
};

// Goes right by 4 a move while y cycles through three rows: Stroke(3, 20, 30, 20) ends its moves
// at x = 100, y = 32. The closing Up carries 0, 0 and not the last position.
std::vector<BoardOp> Stroke(uint32_t contact, int x, int y, int length)
{
    std::vector<BoardOp> ops{StrokeOp(OpKind::Down, x, y, contact)};
    for (int i = 1; i <= length; ++i)
        ops.push_back(StrokeOp(OpKind::Move, x + 4 * i, y + (i % 3), contact));
    ops.push_back(StrokeOp(OpKind::Up, 0, 0, contact));
    return ops;
}

std::vector<BoardOp> Pen(int type, int width, uint32_t color)
{
    return {PenTypeOp(type), WidthOp(width), ColorOp(color)};
}

std::vector<BoardOp> Join(std::vector<BoardOp> a, const std::vector<BoardOp>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A failed ASSERT leaves only this helper, so the calling test records the failure and carries on.
void Apply(CBoardInk& ink, const BoardEntry& entry)
{
    std::string reason;
    ASSERT_TRUE(ink.Apply(entry, &reason)) << reason;
}

TEST(BoardInk, RemoteStrokeDrawsAsTheSameStrokeDrawnHere)
{
    const uint32_t color = 0x200080;
    for (int type : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        SCOPED_TRACE(type);
        InkCanvas remote;
        Apply(remote.ink, BoardEntry{"far", 1, Join(Pen(type, 7, color), Stroke(3, 20, 30, 20))});

        TestCanvas local(160, 120);
        local.Fill(0xFF);
        local.canvas.SetPenType(type);
        local.canvas.SetWidth(7);
        // Uses the id that the first remote contact is given, so both canvases draw with the same
        // contact. The tip is selected before the colour is set, so that the colour is set with
        // that tip selected.
        local.canvas.SelectTip(kBoardContactBase);
        local.canvas.SetColor(color);
        for (const BoardOp& op : Stroke(kBoardContactBase, 20, 30, 20)) {
            if (op.kind == OpKind::Down)
                local.canvas.PenDown(int(op.args[0]), int(op.args[1]), op.Contact());
            else if (op.kind == OpKind::Move)
                local.canvas.PenMove(POINT{int(op.args[0]), int(op.args[1])}, op.Contact());
            else
                local.canvas.PenUp(0, 0, op.Contact());
        }
        // Two blank canvases would also compare equal, so the stroke must first be shown to exist.
        EXPECT_GT(remote.CountPixelsNot(0xFF), 50);
        EXPECT_EQ(remote.Bytes(), local.Bytes());
    }
}

TEST(BoardInk, RemoteContactsUseReservedIdsAndNeverMeetLocalOnes)
{
    InkCanvas board;
    board.canvas.PenDown(10, 10, 0);   // a local finger in the middle of a stroke
    board.canvas.PenDown(10, 40, 1);
    // The contact numbers clash on purpose, both with the local fingers and between a and b. In
    // order of arrival they become kBoardContactBase, + 1 and + 2.
    Apply(board.ink, BoardEntry{"a", 1, {StrokeOp(OpKind::Down, 50, 50, 0), StrokeOp(OpKind::Down, 50, 60, 1)}});
    Apply(board.ink, BoardEntry{"b", 1, {StrokeOp(OpKind::Down, 80, 50, 0)}});
    EXPECT_EQ(board.ink.ActiveContacts(), 3u);
    // Local contacts 0 and 1 keep their windows: none of the remote ones went there.
    EXPECT_EQ(board.canvas.m_windows.at(0)->m_ptLast.x, 10);
    EXPECT_EQ(board.canvas.m_windows.at(1)->m_ptLast.y, 40);
    std::vector<uint32_t> remoteIds;
    for (const auto& [id, window] : board.canvas.m_windows) {
        if (id >= kBoardContactBase)
            remoteIds.push_back(id);
    }
    EXPECT_EQ(remoteIds, (std::vector<uint32_t>{kBoardContactBase, kBoardContactBase + 1, kBoardContactBase + 2}));
    EXPECT_EQ(board.canvas.m_windows.at(kBoardContactBase + 2)->m_ptLast.x, 80);
}

TEST(BoardInk, IdsAreRecycledWhenStrokesEnd)
{
    InkCanvas board;
    // Seven clients take turns, and the contact number differs each time, so an id kept for good
    // would show up as an extra tip. Each client's sequence numbers still rise, or its entries
    // would count as repeats.
    for (uint64_t seq = 1; seq <= 200; ++seq)
        Apply(board.ink, BoardEntry{"c" + std::to_string(seq % 7), seq, Stroke(uint32_t(seq * 977), 10, 10, 3)});
    EXPECT_EQ(board.ink.ActiveContacts(), 0u);
    // Contact 0 and one recycled remote id: no tip per stroke.
    EXPECT_EQ(board.canvas.m_tips.size(), 2u);
}

TEST(BoardInk, EachClientsPenIsUsedForItsOwnStrokes)
{
    InkCanvas board;
    const uint32_t red = 0x0000FF;
    const uint32_t blue = 0xFF0000;
    // The two strokes interleave, one move at a time.
    Apply(board.ink, BoardEntry{"red", 1, Join(Pen(PENTYPE_PEN, 5, red), {StrokeOp(OpKind::Down, 10, 20, 0)})});
    Apply(board.ink, BoardEntry{"blue", 1, Join(Pen(PENTYPE_PEN, 9, blue), {StrokeOp(OpKind::Down, 10, 80, 0)})});
    for (int i = 1; i <= 30; ++i) {
        Apply(board.ink, BoardEntry{"red", uint64_t(1 + i), {StrokeOp(OpKind::Move, 10 + 4 * i, 20, 0)}});
        Apply(board.ink, BoardEntry{"blue", uint64_t(1 + i), {StrokeOp(OpKind::Move, 10 + 4 * i, 80, 0)}});
    }
    Apply(board.ink, BoardEntry{"red", 99, {StrokeOp(OpKind::Up, 0, 0, 0)}});
    Apply(board.ink, BoardEntry{"blue", 99, {StrokeOp(OpKind::Up, 0, 0, 0)}});
    // The move with i = 15 lands on x = 10 + 4 * 15 = 70, so this column lies well inside both
    // strokes. Red is the low byte of the colour but the last of the three bytes read here.
    const auto redStroke = board.Bgr(70, 20);
    const auto blueStroke = board.Bgr(70, 80);
    EXPECT_EQ(redStroke, (std::array<BYTE, 3>{0, 0, 255}));
    EXPECT_EQ(blueStroke, (std::array<BYTE, 3>{255, 0, 0}));
    // Width 5 against width 9: the red stroke is thinner.
    int redRows = 0, blueRows = 0;
    for (int y = 0; y < 120; ++y) {
        // Asking for a blue of 0 as well keeps the background out, since its red is also 255.
        redRows += board.Bgr(70, y)[2] == 255 && board.Bgr(70, y)[0] == 0;
        blueRows += board.Bgr(70, y)[0] == 255 && board.Bgr(70, y)[2] == 0;
    }
    EXPECT_LT(redRows, blueRows);
}

TEST(BoardInk, LocalPenIsPutBackAfterEveryEntry)
{
    InkCanvas board;
    board.canvas.SetPenType(PENTYPE_HIGHLIGHTER);
    board.canvas.SetWidth(4);
    board.canvas.SetColor(0x00FF00);
    // Tells the ink which pen to put back; the values match those just set on the canvas.
    board.ink.SetLocalPen(BoardPen{PENTYPE_HIGHLIGHTER, 4, 0x00FF00});
    Apply(board.ink, BoardEntry{"far", 1, Join(Pen(PENTYPE_BRUSH, 15, 0xFF), Stroke(2, 10, 10, 5))});
    EXPECT_EQ(board.canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(board.canvas.GetWidth(), 4);
    EXPECT_EQ(board.canvas.m_tips.at(0)->GetColor(), 0x00FF00u);
}

TEST(BoardInk, RepeatedSequenceNumbersDrawNothing)
{
    InkCanvas board;
    const BoardEntry entry{"a", 5, Stroke(1, 10, 10, 10)};
    Apply(board.ink, entry);
    const std::vector<BYTE> once = board.Bytes();
    Apply(board.ink, entry);
    // A lower number is dropped like an equal one, yet Apply still succeeds. This stroke lies at y
    // = 50, so drawing it would change the picture.
    Apply(board.ink, BoardEntry{"a", 4, Stroke(1, 10, 50, 10)});
    EXPECT_EQ(board.Bytes(), once);
    EXPECT_EQ(board.ink.Repeats(), 2u);
    EXPECT_EQ(board.ink.LastSeq("a"), 5u);
}

TEST(BoardInk, AFloodOfContactsIsRefusedWholeAndDrawsNothing)
{
    InkCanvas board;
    std::vector<BoardOp> tooMany;
    // Includes the bound, so the entry starts one contact more than a client may hold.
    for (uint32_t c = 0; c <= kMaxClientContacts; ++c)
        tooMany.push_back(StrokeOp(OpKind::Down, 10, 10, c));
    std::string reason;
    EXPECT_FALSE(board.ink.Apply(BoardEntry{"flood", 1, tooMany}, &reason));
    EXPECT_NE(reason.find("contacts at once"), std::string::npos) << reason;
    EXPECT_EQ(board.CountPixelsNot(0xFF), 0);
    EXPECT_EQ(board.ink.ActiveContacts(), 0u);
    // A refused entry does not move the last sequence number on.
    EXPECT_EQ(board.ink.LastSeq("flood"), 0u);

    // As many as allowed, then one more in a later entry.
    tooMany.pop_back();
    Apply(board.ink, BoardEntry{"flood", 2, tooMany});
    EXPECT_FALSE(board.ink.Apply(BoardEntry{"flood", 3, {StrokeOp(OpKind::Down, 1, 1, 999)}}, &reason));
    // A dot needs a contact of its own while it is drawn, so it is refused at the limit too.
    EXPECT_FALSE(board.ink.Apply(BoardEntry{"flood", 3, {StrokeOp(OpKind::Dot, 1, 1, 999)}}, &reason));
    // Ending one makes room again; moves of running strokes are never counted twice.
    Apply(board.ink, BoardEntry{"flood", 4, {StrokeOp(OpKind::Up, 0, 0, 0), StrokeOp(OpKind::Down, 5, 5, 999),
                                             StrokeOp(OpKind::Move, 9, 9, 999)}});
    EXPECT_EQ(board.ink.ActiveContacts(), kMaxClientContacts);
}

TEST(BoardInk, TheWholeBoardHasALimitToo)
{
    InkCanvas board;
    // The exact count checked below holds only while the board limit is a multiple of the client
    // limit.
    const size_t clients = kMaxBoardContacts / kMaxClientContacts;
    for (size_t c = 0; c < clients; ++c) {
        std::vector<BoardOp> ops;
        for (uint32_t k = 0; k < kMaxClientContacts; ++k)
            ops.push_back(StrokeOp(OpKind::Down, 1, 1, k));
        Apply(board.ink, BoardEntry{"c" + std::to_string(c), 1, ops});
    }
    EXPECT_EQ(board.ink.ActiveContacts(), kMaxBoardContacts);
    std::string reason;
    // This client holds no contacts yet, so only the limit of the whole board can refuse it.
    EXPECT_FALSE(board.ink.Apply(BoardEntry{"late", 1, {StrokeOp(OpKind::Down, 1, 1, 0)}}, &reason));
    EXPECT_NE(reason.find("on the board"), std::string::npos) << reason;
    // Tips stay bounded by the limit, however many ids were claimed.
    EXPECT_LE(board.canvas.m_tips.size(), kMaxBoardContacts + 1);
}

TEST(BoardInk, EndsOfUnseenStrokesAreIgnored)
{
    InkCanvas board;
    // The entry is accepted, but an Up without a Down claims no id, so the tip of contact 0
    // remains the only one.
    Apply(board.ink, BoardEntry{"a", 1, {StrokeOp(OpKind::Up, 5, 5, 3)}});
    EXPECT_EQ(board.ink.ActiveContacts(), 0u);
    EXPECT_EQ(board.canvas.m_tips.size(), 1u);
    EXPECT_EQ(board.CountPixelsNot(0xFF), 0);
}

} // namespace
