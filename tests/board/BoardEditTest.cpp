// Edits of ink on a shared board: two windows' drawings (CBoardDrawing) and
// a member without a window on one board of a real Redis server. Moves,
// scales, recolours, deletions and duplicates by each window reach every
// member, which end byte-identical; two windows moving the same stroke at
// once end in one picture; a window's undo takes back its own edit; a late
// joiner sees the same picture; hostile edits are refused with a reason.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "board/BoardDrawing.h"
#include "board/BoardSnapshot.h"
#include "tests/board/BoardMembers.h"

using namespace boardtest;

namespace {

class EditHost : public CBoardDrawingHost {
public:
    explicit EditHost(CDrawing& drawing) : m_drawing(drawing) { m_dc.CreateCompatibleDC(nullptr); }
    void RestartDrawing(COLORREF background) override
    {
        m_drawing.Attach(&m_dc, kWidth, kHeight, ChangeOrigin::Open);
        m_drawing.SetBkColor(background, ChangeOrigin::Open);
        m_drawing.StartClear(ChangeOrigin::Open);
    }
    void ShowChanges() override { m_drawing.TakeChanged(); }
    void FlushSoon() override { flushAsked = true; }
    void PumpSoon() override {}
    void StateChanged() override {}
    bool flushAsked = false;

private:
    CDrawing& m_drawing;
    CDC m_dc;
};

// A window: its drawing, shared.
struct Window {
    CDrawing drawing;
    EditHost host{drawing};
    std::unique_ptr<CBoardDrawing> board;

    void Run()
    {
        if (std::exchange(host.flushAsked, false))
            board->Flush();
        board->Pump();
    }
    std::vector<BYTE> Bytes() const
    {
        const CInkCanvas& canvas = const_cast<CDrawing&>(drawing).Canvas();
        return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
    }
    // A stroke of the mouse; returns its unit.
    uint32_t Stroke(int x, int y, int dx, int dy)
    {
        drawing.PenDown(x, y, 0);
        for (int step = 1; step <= 6; ++step)
            drawing.PenMove({x + dx * step, y + dy * step}, 0);
        drawing.PenUp(x + dx * 6, y + dy * 6, 0);
        return drawing.Record().Ops().back().unit;
    }
    std::vector<uint32_t> Edit(InkEdit edit)
    {
        std::vector<uint32_t> added;
        EXPECT_TRUE(board->Edit(edit, &added));
        return added;
    }
    // The units of ink the picture shows.
    size_t ShownInk() const
    {
        size_t count = 0;
        for (const RecordUnit& unit : drawing.Record().Units())
            count += unit.kind == UnitKind::Stroke && !unit.hidden;
        return count;
    }
};

BoardUnitName Named(Window& window, uint32_t unit)
{
    window.board->Flush();   // a stroke of ours is named once it goes out
    const std::vector<BoardUnitName> names = window.board->NamesOf({unit});
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? BoardUnitName{} : names[0];
}

std::vector<uint32_t> UnitsOf(Window& window, const std::vector<BoardUnitName>& names)
{
    return window.board->UnitsNamed(names);
}

InkEdit Move(std::vector<uint32_t> units, int dx, int dy)
{
    return InkEdit{InkEdit::Kind::Transform, std::move(units), InkTransform{1, 0, 0, dx, dy}, {}};
}

class BoardEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
        m_member = std::make_unique<CHeadlessBoard>(Address(m_server.Port()), kWidth, kHeight, FastOptions());
        m_member->Start();
        for (Window* window : {&m_a, &m_b}) {
            window->board = std::make_unique<CBoardDrawing>(window->drawing, window->host, Address(m_server.Port()),
                                                            FastOptions());
            window->board->Start();
        }
        ASSERT_TRUE(WaitUntil(
            kWaitMs,
            [&] {
                return m_a.board->Client().State() == BoardState::Connected
                    && m_b.board->Client().State() == BoardState::Connected;
            },
            [&] { RunAll(); }));
    }

    void TearDown() override
    {
        for (Window* window : {&m_a, &m_b}) {
            if (window->board)
                window->board->Stop();
        }
        if (m_member)
            m_member->Stop();
    }

    void RunAll()
    {
        m_a.Run();
        m_b.Run();
        m_member->Pump();
    }

    // Nothing on its way anywhere, and every member drew all of the stream.
    bool AtRest()
    {
        return WaitUntil(
            kWaitMs,
            [&] {
                return m_a.board->IsQuiet() && m_b.board->IsQuiet() && m_member->Client().Pending() == 0
                    && !m_a.board->History().LastId().empty()
                    && m_a.board->History().LastId() == m_b.board->History().LastId()
                    && m_member->LastAppliedId() == m_a.board->History().LastId();
            },
            [&] { RunAll(); });
    }

    void ExpectAllAlike()
    {
        EXPECT_EQ(m_a.Bytes(), m_b.Bytes());
        EXPECT_EQ(m_a.Bytes(), Surface(*m_member));
    }

    RedisServer m_server;
    std::unique_ptr<CHeadlessBoard> m_member;
    Window m_a, m_b;
};

TEST_F(BoardEditTest, EditsOfEveryKindFromBothWindowsEndAlikeEverywhere)
{
    // Units are named once drawn: a re-render in stream order draws the
    // same ink again as other units of the record, under the same names.
    const BoardUnitName a1 = Named(m_a, m_a.Stroke(30, 30, 8, 3));
    const BoardUnitName a2 = Named(m_a, m_a.Stroke(40, 120, 6, -4));
    const BoardUnitName b1 = Named(m_b, m_b.Stroke(200, 40, -5, 6));
    const BoardUnitName b2 = Named(m_b, m_b.Stroke(150, 150, 7, 2));
    m_member->Send({PenTypeOp(2), WidthOp(5), ColorOp(0x2040C0), StrokeOp(OpKind::Down, 260, 100, 0),
                    StrokeOp(OpKind::Move, 270, 120, 0), StrokeOp(OpKind::Move, 280, 150, 0),
                    StrokeOp(OpKind::Up, 285, 160, 0)});
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 5u);

    // Each window edits ink of its own, of the other window's and of the member's.
    const std::vector<BoardUnitName> moved = m_a.board->NamesOf(m_a.Edit(Move(UnitsOf(m_a, {a2, b1}), 12, -7)));
    EXPECT_EQ(moved.size(), 2u);
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    // B scales what A moved, by the names every member gives it, and recolours its own.
    InkEdit scale{InkEdit::Kind::Transform, UnitsOf(m_b, moved), InkTransform{1.75, 40.5, 100, 0, 0}, {}};
    EXPECT_EQ(m_b.Edit(scale).size(), 2u);
    InkTransform recolour;
    recolour.recolor = true;
    recolour.color = 0x00A000;
    m_b.Edit(InkEdit{InkEdit::Kind::Transform, UnitsOf(m_b, {b2}), recolour, {}});
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 5u);

    // The member's stroke is duplicated by A; B deletes a stroke of A's.
    const BoardUnitName theirs{m_member->Client().ClientId(), 1, 0};
    ASSERT_EQ(UnitsOf(m_a, {theirs}).size(), 1u);
    m_a.Edit(InkEdit{InkEdit::Kind::Duplicate, UnitsOf(m_a, {theirs}), InkTransform{1, 0, 0, -20, 16}, {}});
    m_b.Edit(InkEdit{InkEdit::Kind::Delete, UnitsOf(m_b, {a1}), {}, {}});
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 5u);   // one more, one fewer
    EXPECT_EQ(m_b.ShownInk(), 5u);
    EXPECT_EQ(m_member->Refused(), 0u);
}

TEST_F(BoardEditTest, AWindowAloneEditsAsASingleWindowDrawingDoes)
{
    // The same strokes and edits on a drawing of no board, started as a
    // board's picture is: the same pixels.
    CDrawing alone;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    StartBoardDrawing(alone, &dc, kWidth, kHeight);
    alone.Dot(-kBoardSeedReach, -kBoardSeedReach, kBoardSeedContact);
    alone.SetColor(0);
    const auto both = [&](auto&& draw) {
        draw(m_a.drawing);
        draw(alone);
    };
    both([](CDrawing& d) { d.SetPenType(PENTYPE_PEN); });
    both([](CDrawing& d) { d.SetWidth(6); });
    std::vector<uint32_t> boardUnits, aloneUnits;
    for (int i = 0; i < 4; ++i) {
        both([&](CDrawing& d) {
            d.PenDown(30 + 50 * i, 40, 0);
            for (int step = 1; step <= 6; ++step)
                d.PenMove({30 + 50 * i + 5 * step, 40 + 9 * step}, 0);
            d.PenUp(60 + 50 * i, 94, 0);
            (&d == &alone ? aloneUnits : boardUnits).push_back(d.Record().Ops().back().unit);
        });
    }
    ASSERT_TRUE(AtRest());
    const auto bytesOf = [](CDrawing& d) {
        const CInkCanvas& c = d.Canvas();
        return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
    };
    ASSERT_EQ(m_a.Bytes(), bytesOf(alone));

    const InkTransform moveBy{1, 0, 0, 25, 30};
    const std::vector<uint32_t> moved = m_a.Edit(Move({boardUnits[0], boardUnits[2]}, 25, 30));
    const std::vector<uint32_t> movedAlone = alone.TransformUnits({aloneUnits[0], aloneUnits[2]}, moveBy);
    ASSERT_TRUE(AtRest());
    EXPECT_EQ(m_a.Bytes(), bytesOf(alone));
    EXPECT_EQ(Surface(*m_member), bytesOf(alone));

    const InkTransform scale{0.5, 100, 60, 0, 0};
    m_a.Edit(InkEdit{InkEdit::Kind::Transform, moved, scale, {}});
    alone.TransformUnits(movedAlone, scale);
    m_a.Edit(InkEdit{InkEdit::Kind::Delete, {boardUnits[1]}, {}, {}});
    alone.DeleteUnits({aloneUnits[1]});
    ASSERT_TRUE(AtRest());
    EXPECT_EQ(m_a.Bytes(), bytesOf(alone));
    EXPECT_EQ(Surface(*m_member), bytesOf(alone));

    // Undo on the board takes back the last edit, as the drawing's own undo does.
    ASSERT_TRUE(m_a.board->Undo());
    alone.Undo();
    ASSERT_TRUE(AtRest());
    EXPECT_EQ(m_a.Bytes(), bytesOf(alone));
    EXPECT_EQ(Surface(*m_member), bytesOf(alone));
}

TEST_F(BoardEditTest, TwoWindowsMovingTheSameStrokeAtOnceEndInOnePicture)
{
    const BoardUnitName stroke = Named(m_a, m_a.Stroke(100, 80, 6, 5));
    m_b.Stroke(20, 150, 9, -2);
    ASSERT_TRUE(AtRest());
    // Both move it before either has read the other's move.
    m_a.Edit(Move(UnitsOf(m_a, {stroke}), 40, 10));
    m_b.Edit(Move(UnitsOf(m_b, {stroke}), -30, 25));
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 2u);   // moved once, not twice, nor lost
    EXPECT_EQ(m_b.ShownInk(), 2u);
    EXPECT_EQ(m_member->Refused(), 0u);
}

TEST_F(BoardEditTest, UndoTakesBackTheEditingWindowsOwnEditOnly)
{
    const BoardUnitName mine = Named(m_a, m_a.Stroke(60, 60, 7, 4));
    ASSERT_TRUE(AtRest());
    const std::vector<BYTE> beforeMove = m_a.Bytes();
    const std::vector<uint32_t> hers = UnitsOf(m_b, {mine});
    ASSERT_EQ(hers.size(), 1u);
    // B moves A's stroke; A draws another; B's undo takes back the move,
    // and not A's new stroke.
    m_b.Edit(Move(hers, 50, 40));
    ASSERT_TRUE(AtRest());
    EXPECT_NE(m_a.Bytes(), beforeMove);
    ASSERT_TRUE(m_b.board->CanUndo());
    ASSERT_TRUE(m_b.board->Undo());
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.Bytes(), beforeMove);
    EXPECT_FALSE(m_b.board->CanUndo());   // B drew nothing else

    // A's undo takes A's own stroke.
    ASSERT_TRUE(m_a.board->Undo());
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 0u);
}

TEST_F(BoardEditTest, AnEditWhoseInkAnotherWindowTookIsPassedOverByUndo)
{
    const BoardUnitName stroke = Named(m_a, m_a.Stroke(60, 60, 7, 4));
    const BoardUnitName second = Named(m_a, m_a.Stroke(160, 60, 3, 8));
    ASSERT_TRUE(AtRest());
    const std::vector<BoardUnitName> moved = m_a.board->NamesOf(m_a.Edit(Move(UnitsOf(m_a, {stroke}), 30, 30)));
    ASSERT_TRUE(AtRest());
    // B deletes what A moved: A's undo then passes the move over and takes
    // back A's newest stroke still shown.
    m_b.Edit(InkEdit{InkEdit::Kind::Delete, UnitsOf(m_b, moved), {}, {}});
    ASSERT_TRUE(AtRest());
    ASSERT_TRUE(m_a.board->Undo());
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 0u);
    EXPECT_TRUE(m_a.drawing.Record().Units()[UnitsOf(m_a, {second}).at(0)].hidden);
}

TEST_F(BoardEditTest, ALateJoinerSeesTheEditedPictureFromTheSnapshotAndTheStream)
{
    const BoardUnitName a1 = Named(m_a, m_a.Stroke(30, 50, 9, 2));
    const BoardUnitName a2 = Named(m_a, m_a.Stroke(90, 140, 4, -6));
    m_b.Stroke(220, 60, -6, 7);
    ASSERT_TRUE(AtRest());
    m_a.Edit(Move(UnitsOf(m_a, {a1}), 15, 60));
    ASSERT_TRUE(AtRest());
    m_member->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return m_member->Client().Pending() == 0; }, [&] { RunAll(); }));
    // After the snapshot: more edits, in the stream only.
    m_a.Edit(InkEdit{InkEdit::Kind::Transform, UnitsOf(m_a, {a2}), InkTransform{2, 90, 140, 0, 0}, {}});
    ASSERT_TRUE(AtRest());
    ASSERT_TRUE(m_b.board->Undo());   // B's stroke
    ASSERT_TRUE(AtRest());

    CHeadlessBoard late(Address(m_server.Port()), kWidth, kHeight, FastOptions());
    late.Start();
    ASSERT_TRUE(WaitUntil(
        kWaitMs, [&] { return late.LastAppliedId() == m_a.board->History().LastId(); },
        [&] {
            RunAll();
            late.Pump();
        }));
    EXPECT_EQ(Surface(late), m_a.Bytes());
    EXPECT_EQ(late.Refused(), 0u);
    late.Stop();
}

TEST_F(BoardEditTest, HostileEditsAreRefusedByEveryReaderWithAReason)
{
    LogCapture log;
    const BoardUnitName real = Named(m_a, m_a.Stroke(60, 60, 7, 4));
    ASSERT_TRUE(AtRest());
    const std::vector<BYTE> before = m_a.Bytes();
    // A unit nobody drew, a unit of a client that never was, an absurd
    // scale and colour (refused as text by every reader), and more units
    // than an edit may name.
    m_member->Send({InkEditOp(BoardEditKind::Move, {BoardUnitName{real.client, real.seq, 99}}, 5, 5)});
    m_member->Send({InkEditOp(BoardEditKind::Delete, {BoardUnitName{"nobody", 1, 0}, real})});
    m_member->Send({InkEditOp(BoardEditKind::Scale, {real}, 1'000'000'000, 0, 0)});
    m_member->Send({InkEditOp(BoardEditKind::Recolor, {real}, 0x1000000)});
    m_member->Send({InkEditOp(BoardEditKind::Move, std::vector<BoardUnitName>(kMaxEditUnits + 1, real), 1, 1)});
    ASSERT_TRUE(WaitUntil(
        kWaitMs,
        [&] { return m_a.board->IsQuiet() && m_b.board->IsQuiet() && m_member->Client().Pending() == 0; },
        [&] { RunAll(); }));
    for (int i = 0; i < 20; ++i)
        RunAll();
    EXPECT_EQ(m_a.Bytes(), before);
    ExpectAllAlike();
    EXPECT_GE(log.Count("does not hold"), 4u);   // both windows refused both unknown names
    EXPECT_EQ(m_a.ShownInk(), 1u);
    EXPECT_TRUE(m_a.drawing.Record().IsEditable(UnitsOf(m_a, {real}).at(0)));
}

TEST_F(BoardEditTest, PastedInkIsDrawnAlikeEverywhereAndStaysEditable)
{
    const BoardUnitName first = Named(m_a, m_a.Stroke(40, 40, 9, 3));
    m_b.drawing.SetPenType(PENTYPE_HIGHLIGHTER);
    m_b.drawing.SetColor(0x30C0F0);
    const BoardUnitName second = Named(m_b, m_b.Stroke(120, 150, 6, -5));
    ASSERT_TRUE(AtRest());
    // Ink copied from A's drawing, as the clipboard carries it, pasted by B
    // with its own pen chosen: each stroke keeps the pen it was drawn with.
    const std::vector<EditInk> ink = m_a.drawing.Record().InkOf(UnitsOf(m_a, {first, second}));
    ASSERT_EQ(ink.size(), 2u);
    m_b.drawing.SetPenType(PENTYPE_WATERPEN);
    const std::vector<uint32_t> pasted = m_b.Edit(InkEdit{InkEdit::Kind::Paste, {}, InkTransform{1, 0, 0, 30, 20}, ink});
    EXPECT_EQ(pasted.size(), 2u);
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 4u);
    // A moves what B pasted: B's undo then passes over the pasted strokes
    // (A's move took them) and takes back B's own stroke drawn before.
    m_a.Edit(Move(UnitsOf(m_a, m_b.board->NamesOf(pasted)), -10, 5));
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    ASSERT_TRUE(m_b.board->Undo());
    ASSERT_TRUE(AtRest());
    ExpectAllAlike();
    EXPECT_EQ(m_a.ShownInk(), 3u);
    ASSERT_EQ(UnitsOf(m_a, {second}).size(), 1u);
    EXPECT_TRUE(m_a.drawing.Record().Units()[UnitsOf(m_a, {second})[0]].hidden);
    // A picture cannot go to a board: nothing is sent.
    EditInk picture;
    picture.ops.push_back(RecordOp{OpKind::Image, {10, 10, 4, 4}, 0, kNoUnit});
    picture.picture = std::make_shared<RecordPicture>();
    std::vector<uint32_t> none;
    EXPECT_FALSE(m_b.board->Edit(InkEdit{InkEdit::Kind::Paste, {}, {}, {picture}}, &none));
    EXPECT_TRUE(none.empty());
}

// The edit line's text form.
TEST(BoardEditWords, EditLinesGoToTextAndBackAndBadOnesAreRefused)
{
    const std::vector<BoardOp> ops{
        InkEditOp(BoardEditKind::Move, {BoardUnitName{"a1", 7, 0}, BoardUnitName{"b-2", 12, 3}}, -5, 9),
        InkEditOp(BoardEditKind::Scale, {BoardUnitName{"a1", 7, 1}}, 1'500'000, 2560, -128),
        InkEditOp(BoardEditKind::Recolor, {BoardUnitName{"a1", 8, 0}}, 0x123456),
        InkEditOp(BoardEditKind::Delete, {BoardUnitName{"a1", 8, 1}}),
        InkEditOp(BoardEditKind::Duplicate, {BoardUnitName{"z", 1, 0}}, 16, 16),
        StrokeOp(OpKind::Down, 3, 4, 0),
    };
    const std::string text = FormatBoardOps(ops);
    EXPECT_NE(text.find("edit move -5 9 a1/7/0 b-2/12/3\n"), std::string::npos) << text;
    std::vector<BoardOp> back;
    std::string error;
    ASSERT_TRUE(ParseBoardOps(text, &back, &error)) << error;
    EXPECT_EQ(back, ops);

    const struct {
        const char* line;
        const char* reason;
    } bad[] = {
        {"edit", "not a board operation"},
        {"edit move 1 2", "at least one unit"},
        {"edit spin 1 2 a/1/0", "not an edit"},
        {"edit move 1 a/1/0", "at least one unit"},
        {"edit move 1 2 a/0/0", "not a unit"},
        {"edit move 1 2 a/1", "not a unit"},
        {"edit move 1 2 a b/1/0", "not a unit"},
        {"edit move 1 2 a!/1/0", "not a unit"},
        {"edit move 99999 2 a/1/0", "not a whole number"},
        {"edit scale 15624 0 0 a/1/0", "not a whole number"},
        {"edit scale 64000001 0 0 a/1/0", "not a whole number"},
        {"edit scale 1000000 0x10 0 a/1/0", "not a whole number"},
        {"edit recolor 16777216 a/1/0", "not a whole number"},
        {"edit delete a/1/1048576", "not a unit"},
    };
    // Edits that each name many units, more than one edit may in all.
    const std::vector<BoardUnitName> many(kMaxEditUnits / 2 + 1, BoardUnitName{"a", 1, 0});
    std::vector<BoardOp> two;
    std::string tooMany;
    EXPECT_FALSE(ParseBoardOps(FormatBoardOps({InkEditOp(BoardEditKind::Delete, many),
                                               InkEditOp(BoardEditKind::Delete, many)}),
                               &two, &tooMany));
    EXPECT_NE(tooMany.find("name more than"), std::string::npos) << tooMany;
    for (const auto& row : bad) {
        std::vector<BoardOp> parsed;
        std::string why;
        EXPECT_FALSE(ParseBoardOps(row.line, &parsed, &why)) << row.line;
        EXPECT_NE(why.find(row.reason), std::string::npos) << "'" << row.line << "': " << why;
    }
}

} // namespace
