// A window's drawing on a shared board, beside members without a window on
// the same board: what each draws reaches the other, and at rest the pixels
// are the same byte for byte.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointingDevice>
#include <QTabletEvent>

#include <chrono>
#include <functional>

#include <random>
#include <set>

#include "AppFixture.h"
#include "shell/ReplayBar.h"
#include "board/HeadlessBoard.h"
#include "shell/BoardSession.h"
#include "tests/board/RedisServer.h"

using boardtest::RedisServer;
using boardtest::WaitUntil;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;   // upper bound of every wait; normally far shorter

BoardAddress Address(int port, const std::string& user = "", const std::string& password = "")
{
    return boardtest::LoopbackBoard(port, "lesson", user, password);
}

class BoardSessionTest : public AppFixture {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
        AppFixture::SetUp();
    }

    std::unique_ptr<CHeadlessBoard> Member()
    {
        return std::make_unique<CHeadlessBoard>(Address(m_server.Port()), m_view->m_canvas.m_nWidth,
                                                m_view->m_canvas.m_nHeight, boardtest::FastBoardOptions());
    }

    CBoardSession& Join()
    {
        m_frame->JoinBoard(Address(m_server.Port()));
        return *m_frame->GetBoard();
    }

    size_t StreamLength() const { return size_t(std::stoul(m_server.Run({"XLEN", BoardStreamKey("lesson")}))); }
    // The id of the board's newest stored entry ("" when the stream is empty).
    std::string LastStreamId() const
    {
        return m_server.Run({"EVAL", "local e = redis.call('XREVRANGE', KEYS[1], '+', '-', 'COUNT', 1) "
                                     "return e[1] and e[1][1] or ''",
                             "1", BoardStreamKey("lesson")});
    }
    // How far a reader reads: the newest entry, or what the snapshot covers
    // when it took them all.
    std::string BoardEnd() const
    {
        const std::string last = LastStreamId();
        return last.empty() ? m_server.Run({"HGET", BoardSnapshotKey("lesson"), "id"}) : last;
    }

    // Everything sent is stored, read and drawn everywhere, and the window's
    // order is settled.
    ::testing::AssertionResult WaitQuiet(CBoardSession& session, std::vector<CHeadlessBoard*> members)
    {
        // Quiet on two polls in a row: the window's reader may have read an
        // entry that the pump before the first poll had not drawn yet.
        int quietPolls = 0;
        const bool quiet = WaitUntil(
            kWaitMs,
            [&] {
                // Read to the board's end, not a count of entries: a resend
                // after a lost reply is stored twice and drawn once.
                const std::string end = BoardEnd();
                bool quiet = session.IsQuiet() && session.Client().LastReadId() == end;
                for (CHeadlessBoard* m : members)
                    quiet = quiet && m->Client().Pending() == 0 && m->Client().LastReadId() == end;
                quietPolls = quiet ? quietPolls + 1 : 0;
                return quietPolls >= 2;
            },
            [&] {
                QCoreApplication::processEvents();
                session.Pump();
                for (CHeadlessBoard* m : members)
                    m->Pump();
            });
        if (quiet)
            return ::testing::AssertionSuccess();
        // Which part never settled.
        auto failure = ::testing::AssertionFailure();
        failure << "stored " << StreamLength() << " to '" << BoardEnd() << "'; window: quiet " << session.IsQuiet() << ", pending "
                << session.Client().Pending() << ", tail " << session.TailLength() << ", state "
                << int(session.State()) << ", read to '" << session.Client().LastReadId() << "'";
        for (CHeadlessBoard* m : members)
            failure << "; member: pending " << m->Client().Pending() << ", read to '" << m->Client().LastReadId()
                    << "', applied " << m->AppliedCount() << ", state " << int(m->Client().State());
        return failure;
    }

    std::vector<BYTE> ViewBytes() const
    {
        const CInkCanvas& c = m_view->m_canvas;
        return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
    }

    std::string PaneText() const { return Str(m_frame->GetBoardPane()->text()); }

    // The sequence numbers of a client's entries in the picture, in stream order.
    static std::vector<uint64_t> SeqsOf(const std::vector<StreamEntry>& entries, const std::string& client)
    {
        std::vector<uint64_t> seqs;
        for (const StreamEntry& stored : entries) {
            if (stored.entry.client == client)
                seqs.push_back(stored.entry.seq);
        }
        return seqs;
    }

    static std::vector<uint64_t> OneTo(uint64_t last)
    {
        std::vector<uint64_t> seqs(last);
        for (uint64_t i = 0; i < last; ++i)
            seqs[i] = i + 1;
        return seqs;
    }

    // Not the board's background at this point of a surface's bytes.
    bool Inked(const std::vector<BYTE>& bytes, QPoint at) const
    {
        const size_t i = size_t(at.y()) * size_t(m_view->m_canvas.m_nStride) + size_t(at.x()) * 3;
        return bytes.at(i) != 0xF0 || bytes.at(i + 1) != 0xF0 || bytes.at(i + 2) != 0xF0;
    }

    static std::vector<BYTE> MemberBytes(CHeadlessBoard& m) { return std::vector<BYTE>(m.Bits(), m.Bits() + m.SurfaceBytes()); }

    // A stroke of the window's during which the member's stroke over the
    // same place is stored: the window has drawn the two in the other order
    // than the stream's and must put it right.
    void StrokeOvertakenBy(CHeadlessBoard& member, QPoint from, QPoint to, std::vector<BoardOp> memberOps)
    {
        m_view->PointerDown(MK_LBUTTON, from.x(), from.y(), 1);
        for (int i = 1; i <= 8; ++i)
            m_view->PointerMove(MK_LBUTTON, from.x() + (to.x() - from.x()) * i / 8, from.y() + (to.y() - from.y()) * i / 8, 1);
        member.Send(std::move(memberOps));
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member.Client().Pending() == 0; }, [] {}));
        m_view->PointerUp(0, to.x(), to.y(), 1);
        QCoreApplication::processEvents();
    }

    RedisServer m_server;
};

TEST_F(BoardSessionTest, WindowAndMemberDrawingAtOnceEndWithTheSamePixels)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    std::mt19937 random(7);
    const int width = std::min(m_view->m_canvas.m_nWidth, 600), height = std::min(m_view->m_canvas.m_nHeight, 400);
    const auto coordinate = [&](int limit) { return int(random() % unsigned(limit)); };
    const UINT tools[] = {ID_PEN, ID_BRUSH, ID_HIGHLIGHTER, ID_WATERPEN, ID_ERASER};
    for (int round = 0; round < 12; ++round) {
        // The window begins a stroke; the member's stroke over the same place
        // reaches the server first, then the window's follows: the window has
        // drawn them in the other order and must settle.
        m_frame->OnCommand(tools[random() % 5]);
        const DWORD id = 1 + random() % 3;
        int x = coordinate(width), y = coordinate(height);
        m_view->PointerDown(MK_LBUTTON, x, y, id);
        std::vector<BoardOp> ops{PenTypeOp(2 + int(random() % 4)), WidthOp(1 + int(random() % 20)),
                                 ColorOp(uint32_t(random() & 0xFFFFFF)), StrokeOp(OpKind::Down, x + 5, y, 1)};
        for (int i = 1; i <= 8; ++i) {
            const int dx = int(random() % 41) - 20, dy = int(random() % 41) - 20;
            m_view->PointerMove(MK_LBUTTON, x + dx * i / 2, y + dy * i / 2, id);
            ops.push_back(StrokeOp(OpKind::Move, x + dy * i / 2, y + dx * i / 2, 1));
        }
        ops.push_back(StrokeOp(OpKind::Up, x, y, 1));
        member->Send(ops);
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().Pending() == 0; }, [] {}));
        m_view->PointerUp(0, x, y, id);
        QCoreApplication::processEvents();
        if (round % 4 == 3)
            m_frame->OnCommand(ID_ERASE_ALL);
    }
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_GT(session.Resettles(), 0u);
    const std::vector<BYTE> window = ViewBytes();
    EXPECT_EQ(window, MemberBytes(*member));
    // One who comes later builds the same picture from the stream alone.
    auto late = Member();
    late->Start();
    ASSERT_TRUE(WaitQuiet(session, {late.get(), member.get()}));
    EXPECT_EQ(MemberBytes(*late), window);
    EXPECT_EQ(ViewBytes(), window);
}

TEST_F(BoardSessionTest, UndoTakesBackTheWindowsOwnStrokeEverywhere)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const std::vector<BYTE> blank = ViewBytes();
    member->Send({StrokeOp(OpKind::Down, 40, 40, 0), StrokeOp(OpKind::Move, 200, 60, 0),
                  StrokeOp(OpKind::Up, 200, 60, 0)});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const std::vector<BYTE> memberOnly = ViewBytes();
    EXPECT_NE(memberOnly, blank);
    EXPECT_FALSE(m_frame->GetCommandAction(ID_EDIT_UNDO)->isEnabled() && !session.CanUndo());
    DrawStroke({50, 30}, {220, 90});   // over the member's stroke
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    ASSERT_NE(ViewBytes(), memberOnly);
    EXPECT_EQ(MemberBytes(*member), ViewBytes());
    m_frame->OnUpdateCmdUI();
    EXPECT_TRUE(m_frame->GetCommandAction(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(m_frame->GetCommandAction(ID_EDIT_REDO)->isEnabled());
    m_frame->OnCommand(ID_EDIT_UNDO);
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    // Only the window's stroke went, on both; the member's stays.
    EXPECT_EQ(ViewBytes(), memberOnly);
    EXPECT_EQ(MemberBytes(*member), memberOnly);
    m_frame->OnUpdateCmdUI();
    EXPECT_FALSE(m_frame->GetCommandAction(ID_EDIT_UNDO)->isEnabled());
}

TEST_F(BoardSessionTest, AWidthChosenOnADenserScreenIsDrawnAgainAtItsSizeWhenTheOrderIsPutRight)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    // The pen's width as the view sets it on a screen of ratio 2: in units
    // of two surface pixels. It goes out in an entry of its own, before the
    // strokes that use it.
    m_frame->OnCommand(ID_PEN);
    m_view->m_drawing.SetScaledWidth(6, 2.0f);
    DrawStroke({30, 40}, {300, 50});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    ASSERT_EQ(ViewBytes(), MemberBytes(*member));
    // Drawn again in stream order with the member's thinner stroke first:
    // the window's stroke keeps its width there too.
    const size_t resettles = session.Resettles();
    StrokeOvertakenBy(*member, {40, 120}, {300, 150},
                      {PenTypeOp(PENTYPE_PEN), WidthOp(3), ColorOp(0x0000FF), StrokeOp(OpKind::Down, 30, 150, 0),
                       StrokeOp(OpKind::Move, 310, 120, 0), StrokeOp(OpKind::Up, 310, 120, 0)});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_GT(session.Resettles(), resettles);
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
}

TEST_F(BoardSessionTest, ChangingThePenHereLeavesAnotherMachinesBrushStrokeAsEveryoneDrawsIt)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"tool", [&] { m_frame->OnCommand(ID_HIGHLIGHTER); }},
        {"width", [&] { m_view->SetPenWidth(3); }},
        {"colour", [&] { m_view->m_drawing.SetColor(0x00AA00); }},
    };
    uint32_t contact = 0;
    int y = 40;
    for (const Change& change : changes) {
        m_frame->OnCommand(ID_ERASE_ALL);
        QCoreApplication::processEvents();
        // The member's brush stroke comes in three entries; the window's pen
        // changes after the first, with nothing drawn here.
        const auto moves = [&](int from, int to) {
            std::vector<BoardOp> ops;
            for (int i = from; i <= to; ++i)
                ops.push_back(StrokeOp(OpKind::Move, 20 + 12 * i, y + (i % 5) * 3, contact));
            return ops;
        };
        std::vector<BoardOp> first{PenTypeOp(PENTYPE_BRUSH), WidthOp(14), ColorOp(0x400000),
                                   StrokeOp(OpKind::Down, 20, y, contact)};
        for (const BoardOp& op : moves(1, 8))
            first.push_back(op);
        member->Send(first);
        ASSERT_TRUE(WaitQuiet(session, {member.get()}));
        change.make();
        QCoreApplication::processEvents();
        ASSERT_TRUE(WaitQuiet(session, {member.get()}));
        member->Send(moves(9, 16));
        std::vector<BoardOp> last = moves(17, 24);
        last.push_back(StrokeOp(OpKind::Up, 20 + 12 * 24, y, contact));
        member->Send(last);
        ASSERT_TRUE(WaitQuiet(session, {member.get()}));
        EXPECT_EQ(ViewBytes(), MemberBytes(*member)) << "after a change of the " << change.what;
        // A fresh replay of the stream draws the same.
        auto late = Member();
        late->Start();
        ASSERT_TRUE(WaitQuiet(session, {late.get(), member.get()}));
        EXPECT_EQ(MemberBytes(*late), ViewBytes()) << "after a change of the " << change.what;
        ++contact;
        y += 60;
    }
}

TEST_F(BoardSessionTest, StatusBarNamesTheBoardAndItsState)
{
    EXPECT_FALSE(m_frame->GetBoardPane()->isVisibleTo(m_frame));
    CBoardSession& session = Join();
    EXPECT_TRUE(m_frame->GetBoardPane()->isVisibleTo(m_frame));
    // The caption names the board too.
    EXPECT_EQ(Str(ShownTitle()), "无标题 · 画板 lesson - Inkora");
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.State() == BoardState::Connected; },
                          [] { QCoreApplication::processEvents(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Str(m_frame->GetBoardPane()->text()), "画板 lesson：已连接");
    m_server.Stop(false);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Str(m_frame->GetBoardPane()->text()) == "画板 lesson：离线"; },
                          [&] { QCoreApplication::processEvents(); }))
        << Str(m_frame->GetBoardPane()->text());
    m_frame->LeaveBoard();
    EXPECT_FALSE(m_frame->GetBoardPane()->isVisibleTo(m_frame));
    EXPECT_EQ(m_frame->GetBoard(), nullptr);
    EXPECT_EQ(Str(ShownTitle()).find("lesson"), std::string::npos);
    // The address is remembered, its password never.
    m_frame->JoinBoard(Address(m_server.Port(), "teacher", "s3cret"));
    EXPECT_EQ(Str(QSettings().value(QStringLiteral("Board/Address")).toString()),
              "redis://teacher@127.0.0.1:" + std::to_string(m_server.Port()) + "/lesson");
}

TEST_F(BoardSessionTest, AWindowAloneTrimsTheStreamAtRestAndALateJoinerBuildsTheSamePicture)
{
    CBoardSession& session = Join();
    session.SetSnapshotPolicy(SnapshotPolicy{200ms, 300ms, 5});
    const UINT tools[] = {ID_PEN, ID_BRUSH, ID_HIGHLIGHTER, ID_WATERPEN};
    for (int i = 0; i < 8; ++i) {
        m_frame->OnCommand(tools[i % 4]);
        DrawStroke({40 + 20 * i, 60}, {300 - 15 * i, 90 + 20 * i});
        QCoreApplication::processEvents();
    }
    const size_t drawn = StreamLength();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().SnapshotsWritten() > 0 && session.IsQuiet(); },
                          [&] { QCoreApplication::processEvents(); }));
    // What the snapshot covers has left the stream.
    EXPECT_EQ(m_server.Run({"HGET", BoardSnapshotKey("lesson"), "id"}), session.History().LastId());
    EXPECT_LT(StreamLength(), drawn);
    // More drawing after it, kept as the stream's tail.
    session.SetSnapshotPolicy(SnapshotPolicy{200ms, 300ms, 100000});
    m_frame->OnCommand(ID_BRUSH);
    DrawStroke({30, 200}, {320, 40});
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.IsQuiet() && StreamLength() > 0; },
                          [&] { QCoreApplication::processEvents(); }));
    EXPECT_LT(StreamLength(), session.History().Count());
    auto late = Member();
    late->Start();
    // Quiet here means the joiner has drawn what the window has read; the
    // stream alone holds less than the picture now.
    ASSERT_TRUE(WaitUntil(
        kWaitMs, [&] { return session.IsQuiet() && late->LastAppliedId() == session.History().LastId(); },
        [&] {
            QCoreApplication::processEvents();
            late->Pump();
        }));
    EXPECT_EQ(late->Resets(), 1u);
    EXPECT_EQ(late->AppliedCount(), session.History().Count());
    EXPECT_EQ(late->LastAppliedId(), session.History().LastId());
    EXPECT_EQ(MemberBytes(*late), ViewBytes());
}

// A window joining a board with a picture on it draws the picture once: its
// pen, sent at joining and stored after everything there, changes no pixel
// of it, so nothing is drawn again to put it in order.
TEST_F(BoardSessionTest, JoiningADrawnBoardDrawsItsPictureOnce)
{
    auto member = Member();
    member->Start();
    for (int i = 0; i < 4; ++i)
        member->Send({PenTypeOp(PENTYPE_BRUSH + i % 3), WidthOp(12), ColorOp(0x00A000 + uint32_t(i) * 0x30),
                      StrokeOp(OpKind::Down, 30, 40 + 50 * i, 0), StrokeOp(OpKind::Move, 300, 60 + 50 * i, 0),
                      StrokeOp(OpKind::Up, 300, 60 + 50 * i, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().Pending() == 0; }, [] {}));
    m_frame->OnCommand(ID_HIGHLIGHTER);
    CBoardSession& session = Join();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(session.Resettles(), 0u);
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    // The window's pen came through: its stroke is a highlighter's everywhere.
    DrawStroke({20, 100}, {320, 120});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
}

// What others drew is drawn a slice at a time: the window answers its own
// input in between, and at rest the picture is everyone's.
TEST_F(BoardSessionTest, AFloodOfEntriesIsDrawnInSlicesWithTheWindowsOwnInputBetween)
{
    CBoardSession& session = Join();
    session.SetPumpSlice(std::chrono::microseconds(0));   // one entry a slice
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    for (int i = 0; i < 6; ++i)
        member->Send({ColorOp(0x0000C0 + uint32_t(i) * 0x100000), WidthOp(9),
                      StrokeOp(OpKind::Down, 30 + 45 * i, 20, 0), StrokeOp(OpKind::Move, 45 + 45 * i, 200, 0),
                      StrokeOp(OpKind::Up, 45 + 45 * i, 200, 0)});
    // Everything read by the window's client, nothing drawn yet.
    ASSERT_TRUE(WaitUntil(
        kWaitMs, [&] { return member->Client().Pending() == 0 && session.Client().LastReadId() == LastStreamId(); },
        [] {}));
    const size_t drawnBefore = session.History().Count();
    session.Pump();
    EXPECT_EQ(session.History().Count(), drawnBefore + 1);
    EXPECT_FALSE(session.IsQuiet());
    // The window's own stroke across the member's, before the rest is drawn.
    DrawStroke({10, 100}, {320, 110});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(session.History().Count(), drawnBefore + 6 + 1);
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
}

// The window's entries kept to put the order right: as many as it takes,
// or so few that the window reads the picture again from the board.
class BoardSessionRestart : public BoardSessionTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BoardSessionRestart, ServerStoppedMidStrokeTheWindowDrawsOnAndNothingIsLost)
{
    const size_t maxTail = GetParam();
    CBoardSession& session = Join();
    session.SetMaxTail(maxTail);
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return PaneText() == "画板 lesson：已连接"; },
                          [&] { QCoreApplication::processEvents(); }));
    DrawStroke({40, 40}, {260, 120});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    // The server goes in the middle of the window's stroke; the stroke and
    // another one go on while it is away, and the member draws meanwhile too.
    const QPoint from(60, 220), to(320, 60);
    QTest::mousePress(m_view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(m_view, from + (to - from) * i / 12);
        QCoreApplication::processEvents();
    }
    m_server.Stop(/*save=*/true);
    for (int i = 7; i <= 12; ++i) {
        QTest::mouseMove(m_view, from + (to - from) * i / 12);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return PaneText() == "画板 lesson：离线"; },
                          [&] { QCoreApplication::processEvents(); }))
        << PaneText();
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, to);
    DrawStroke({300, 240}, {80, 30});
    member->Send({StrokeOp(OpKind::Down, 20, 150, 0), StrokeOp(OpKind::Move, 340, 180, 0),
                  StrokeOp(OpKind::Up, 340, 180, 0)});
    QCoreApplication::processEvents();
    EXPECT_GT(session.Client().Pending(), 0u);
    EXPECT_LE(session.TailLength(), maxTail);
    EXPECT_NE(ViewBytes(), MemberBytes(*member));
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return PaneText() == "画板 lesson：已连接"; },
                          [&] { QCoreApplication::processEvents(); }))
        << PaneText();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    // Every entry of both is in the stream once, in the order it was drawn.
    const std::vector<StreamEntry>& stream = member->Applied();
    const std::vector<uint64_t> windowSeqs = SeqsOf(stream, session.Client().ClientId());
    EXPECT_EQ(windowSeqs, OneTo(session.Client().LastSeq()));
    EXPECT_EQ(SeqsOf(stream, member->Client().ClientId()), OneTo(1));
    EXPECT_EQ(windowSeqs.size() + 1, stream.size());
    EXPECT_EQ(session.Rereads(), maxTail < 10 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(TailBounds, BoardSessionRestart, ::testing::Values(size_t(4096), size_t(4)));

// A window that reads one entry at a time and reads on only once pumped, so
// the test decides what it has read when, beside a member that has drawn
// three strokes, stored, of which the window's reader has taken one at most.
// Each Pump draws everything it took, however slow the machine.
class SteppedWindowTest : public BoardSessionTest {
protected:
    void SetUp() override
    {
        BoardSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        BoardClientOptions options = boardtest::FastBoardOptions();
        options.readCount = 1;
        options.maxQueuedOps = 1;
        m_session = std::make_unique<CBoardSession>(*m_view, Address(m_server.Port()), options);
        m_session->SetPumpSlice(std::chrono::hours(1));
        m_session->Start();
        m_member = Member();
        m_member->Start();
        ASSERT_TRUE(WaitUntil(
            kWaitMs, [&] { return m_session->IsQuiet() && AllRead() && m_member->AppliedCount() == StreamLength(); },
            [&] { PumpBoth(); }));
        for (int i = 0; i < 3; ++i)
            m_member->Send({StrokeOp(OpKind::Down, 30, 40 + 30 * i, 0),
                            StrokeOp(OpKind::Move, 300, 50 + 30 * i, 0),
                            StrokeOp(OpKind::Up, 300, 50 + 30 * i, 0)});
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return m_member->Client().Pending() == 0; }, [] {}));
    }

    void TearDown() override
    {
        m_session.reset();   // before the view it draws on
        m_member.reset();
        BoardSessionTest::TearDown();
    }

    bool AllRead() const { return m_member->LastAppliedId() == m_session->Client().LastReadId(); }
    // The client has read up to the newest entry stored.
    bool ReadToEnd(CBoardClient& client) const { return client.LastReadId() == LastStreamId(); }
    // Everything the client sent is stored (without pumping anyone).
    static bool Stored(CBoardClient& client)
    {
        return WaitUntil(kWaitMs, [&] { return client.Pending() == 0; }, [] {});
    }
    // Nothing of the window's or the member's on its way, and both have read everything.
    bool BothAtRest()
    {
        return m_session->IsQuiet() && m_member->Client().Pending() == 0 && ReadToEnd(m_session->Client())
            && ReadToEnd(m_member->Client());
    }
    void PumpBoth()
    {
        m_session->Pump();
        m_member->Pump();
    }
    // Pumps both until done() holds on two polls in a row (the window's
    // reader may have read an entry the pump before had not drawn yet).
    bool WaitSettled(const std::function<bool()>& done)
    {
        int polls = 0;
        return WaitUntil(
            kWaitMs,
            [&] {
                polls = done() ? polls + 1 : 0;
                return polls >= 2;
            },
            [&] { PumpBoth(); });
    }

    std::unique_ptr<CBoardSession> m_session;
    std::unique_ptr<CHeadlessBoard> m_member;
};

TEST_F(SteppedWindowTest, DrawingWhileThePictureIsReadAgainKeepsTheWindowsOlderStrokes)
{
    CBoardSession& session = *m_session;
    auto& member = m_member;
    const auto allRead = [&] { return AllRead(); };
    const auto pumpBoth = [&] { PumpBoth(); };
    const auto stroke = [&](QPoint from, QPoint to) {
        m_view->PointerDown(MK_LBUTTON, from.x(), from.y(), 1);
        for (int i = 1; i <= 8; ++i)
            m_view->PointerMove(MK_LBUTTON, from.x() + (to.x() - from.x()) * i / 8,
                                from.y() + (to.y() - from.y()) * i / 8, 1);
        m_view->PointerUp(0, to.x(), to.y(), 1);
    };
    // The member has drawn; the window's reader has taken its first entry and waits.
    const size_t before = StreamLength();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->AppliedCount() == before; }, [&] { member->Pump(); }));
    // The member's snapshot takes what the window has not read off the stream.
    member->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().SnapshotsWritten() > 0; }, [] {}));
    const std::string snapshotId = member->LastAppliedId();
    const std::vector<BYTE> snapshotPicture = MemberBytes(*member);
    // The window's stroke is stored after the snapshot; its reader finds the
    // entries it had not read gone and reads the board again.
    stroke({40, 180}, {320, 190});
    session.Pump();
    ASSERT_TRUE(Stored(session.Client()));
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().LastReadId() == snapshotId; }, [] {}));
    session.Pump();
    ASSERT_EQ(ViewBytes(), snapshotPicture) << "the window did not start its picture again from the snapshot";
    // Drawing while the window's older stroke has not come back yet.
    stroke({40, 230}, {320, 240});
    session.Pump();
    const auto settled = [&](size_t entries) {
        return WaitUntil(
            kWaitMs,
            [&] {
                return session.IsQuiet() && member->Client().Pending() == 0 && member->AppliedCount() == entries
                    && allRead();
            },
            pumpBoth);
    };
    ASSERT_TRUE(settled(before + 2));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    const QPoint older(180, 185), newer(180, 235);   // on the two strokes
    EXPECT_TRUE(Inked(ViewBytes(), older));
    EXPECT_TRUE(Inked(ViewBytes(), newer));
    // One who comes later builds the same picture from the snapshot and the stream.
    auto late = Member();
    late->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return late->LastAppliedId() == member->LastAppliedId(); },
                          [&] { late->Pump(); }));
    EXPECT_EQ(MemberBytes(*late), ViewBytes());
    // Undo takes back the newest of the window's strokes, everywhere.
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(settled(before + 3));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    EXPECT_TRUE(Inked(ViewBytes(), older));
    EXPECT_FALSE(Inked(ViewBytes(), newer));
}

// A resend after a lost reply is stored twice; the window draws its entry
// where the first copy stands, as every reader does, also while another
// member's stroke lies between the two copies.
TEST_F(SteppedWindowTest, AnEntryStoredTwiceKeepsThePlaceOfItsFirstCopy)
{
    CBoardSession& session = *m_session;
    auto& member = m_member;
    ASSERT_TRUE(WaitSettled([&] { return session.IsQuiet() && AllRead() && ReadToEnd(member->Client()); }));
    // The window's first stroke, stored.
    m_view->PointerDown(MK_LBUTTON, 40, 150, 1);
    for (int i = 1; i <= 8; ++i)
        m_view->PointerMove(MK_LBUTTON, 40 + 35 * i, 150 + i, 1);
    m_view->PointerUp(0, 320, 158, 1);
    session.Pump();
    ASSERT_TRUE(Stored(session.Client()));
    const std::string firstCopy = LastStreamId();
    // A second stroke is down: the window's order stays open meanwhile.
    m_view->PointerDown(MK_LBUTTON, 40, 230, 1);
    m_view->PointerMove(MK_LBUTTON, 100, 232, 1);
    session.Pump();
    ASSERT_TRUE(Stored(session.Client()));
    // Another member's stroke across the first, then the first stored again.
    member->Send({ColorOp(0x0000C0), WidthOp(9), StrokeOp(OpKind::Down, 180, 110, 0),
                  StrokeOp(OpKind::Move, 190, 200, 0), StrokeOp(OpKind::Up, 190, 200, 0)});
    ASSERT_TRUE(Stored(member->Client()));
    const std::string resent = m_server.Run(
        {"EVAL", "local e = redis.call('XRANGE', KEYS[1], ARGV[1], ARGV[1]) "
                 "return redis.call('XADD', KEYS[1], '*', unpack(e[1][2]))",
         "1", BoardStreamKey("lesson"), firstCopy});
    ASSERT_EQ(resent, LastStreamId());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return ReadToEnd(session.Client()); }, [&] { session.Pump(); }));
    session.Pump();
    for (int i = 2; i <= 8; ++i)
        m_view->PointerMove(MK_LBUTTON, 40 + 35 * i, 230 + i, 1);
    m_view->PointerUp(0, 320, 238, 1);
    ASSERT_TRUE(WaitSettled([&] { return BothAtRest(); }));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    EXPECT_TRUE(Inked(ViewBytes(), {185, 154}));
    // In the picture once, in the order drawn.
    EXPECT_EQ(SeqsOf(member->Applied(), session.Client().ClientId()), OneTo(session.Client().LastSeq()));
}

// A quick drag of the stroke eraser touches the board many times at once;
// the window sends the touches in entries that every reader takes.
TEST_F(SteppedWindowTest, AQuickStrokeEraserDragGoesOutInEntriesEveryReaderTakes)
{
    CBoardSession& session = *m_session;
    auto& member = m_member;
    ASSERT_TRUE(WaitSettled([&] { return session.IsQuiet() && AllRead() && ReadToEnd(member->Client()); }));
    const QPoint onFirstStroke(250, 48);
    ASSERT_TRUE(Inked(ViewBytes(), onFirstStroke));
    const uint64_t seqBefore = session.Client().LastSeq();
    m_frame->OnCommand(ID_STROKE_ERASER);
    m_view->PointerDown(MK_LBUTTON, 20, 30, 1);
    m_view->PointerMove(MK_LBUTTON, 320, 130, 1);
    m_view->PointerUp(0, 320, 130, 1);
    session.Pump();
    EXPECT_GT(session.Client().LastSeq() - seqBefore, 1u) << "the drag's touches went out in one entry";
    ASSERT_TRUE(WaitSettled([&] { return BothAtRest(); }));
    EXPECT_EQ(member->Refused(), 0u);
    EXPECT_FALSE(Inked(ViewBytes(), onFirstStroke));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
}

// What makes the window read the board's picture again while a finger is
// down: another member's snapshot took entries it had not read, or it had
// more of its own to put in order than it keeps.
enum class RereadCause { Trimmed, PastTheBound };

class BoardSessionReread : public SteppedWindowTest, public ::testing::WithParamInterface<RereadCause> {};

TEST_P(BoardSessionReread, AStrokeDrawnWhileThePictureIsReadAgainStaysWholeEverywhere)
{
    const RereadCause cause = GetParam();
    CBoardSession& session = *m_session;
    auto& member = m_member;
    const auto allRead = [&] { return AllRead(); };
    const auto pumpBoth = [&] { PumpBoth(); };
    const auto memberReadAll = [&] {
        return WaitUntil(kWaitMs, [&] { return member->LastAppliedId() == LastStreamId(); }, [&] { member->Pump(); });
    };
    ASSERT_TRUE(memberReadAll());
    // The window's stroke, begun on the picture as it is; the board's
    // picture comes back from the server while the finger is down.
    const QPoint from(40, 200), to(320, 220);
    const auto at = [&](int i) { return from + (to - from) * i / 8; };
    const auto strokeBegins = [&] {
        m_view->PointerDown(MK_LBUTTON, from.x(), from.y(), 1);
        for (int i = 1; i <= 4; ++i)
            m_view->PointerMove(MK_LBUTTON, at(i).x(), at(i).y(), 1);
    };
    const uint64_t resets = session.Client().Resets();
    if (cause == RereadCause::Trimmed) {
        // The window's reader has taken the member's first stroke and waits.
        strokeBegins();
        session.Pump();   // sends the stroke's start
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().Pending() == 0; }, [] {}));
        ASSERT_TRUE(memberReadAll());
        // The member's snapshot takes what the window has not read off the
        // stream, the start of the window's stroke with it.
        member->WriteSnapshot();
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().SnapshotsWritten() > 0; }, [] {}));
        session.Pump();
    } else {
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.IsQuiet() && allRead(); }, pumpBoth));
        // One stroke long enough for two entries, with room for one: the
        // picture is read again once both are stored and no finger is down.
        session.SetMaxTail(1);
        m_view->PointerDown(MK_LBUTTON, 20, 250, 1);
        for (int i = 1; i <= int(kMaxEntryOps) + 50; ++i)
            m_view->PointerMove(MK_LBUTTON, 20 + i % 300, 250 + (i / 300) % 2, 1);
        m_view->PointerUp(0, 20, 250, 1);
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Rereads() == 1; }, [&] { session.Pump(); }));
        session.SetMaxTail(4096);
        strokeBegins();
        session.Pump();
    }
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().Resets() > resets; }, [] {}));
    session.Pump();
    for (int i = 5; i <= 8; ++i)
        m_view->PointerMove(MK_LBUTTON, at(i).x(), at(i).y(), 1);
    m_view->PointerUp(0, to.x(), to.y(), 1);
    ASSERT_TRUE(WaitSettled([&] {
        return session.IsQuiet() && member->Client().Pending() == 0 && allRead()
            && member->LastAppliedId() == LastStreamId();
    }));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Inked(ViewBytes(), (at(i) + at(i + 1)) / 2)) << "nothing drawn between points " << i << " and " << i + 1;
    // Every entry of the window's is in the picture once, in order.
    EXPECT_EQ(SeqsOf(member->Applied(), session.Client().ClientId()), OneTo(session.Client().LastSeq()));
    // One who comes later builds the same picture from the snapshot and the stream.
    auto late = Member();
    late->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return late->LastAppliedId() == member->LastAppliedId(); },
                          [&] { late->Pump(); }));
    EXPECT_EQ(MemberBytes(*late), ViewBytes());
    EXPECT_EQ(session.Rereads(), cause == RereadCause::PastTheBound ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Causes, BoardSessionReread, ::testing::Values(RereadCause::Trimmed, RereadCause::PastTheBound),
                         [](const auto& info) {
                             return std::string(info.param == RereadCause::Trimmed ? "Trimmed" : "PastTheBound");
                         });

// Whether the window's entry that every reader refuses is still in the
// stream when the window reads the picture again, or was taken off by a
// snapshot (which never held it).
class BoardSessionRefusedEntry : public SteppedWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BoardSessionRefusedEntry, UndoComesBackWhenTheWindowsNewestOlderEntryNeverDoes)
{
    const bool trimmed = GetParam();
    CBoardSession& session = *m_session;
    auto& member = m_member;
    const std::vector<BYTE> blank = ViewBytes();
    // The window's reader has taken the member's first stroke and waits.
    // The window draws a stroke, then more contacts at once than any reader
    // takes from one machine: every reader, this one too, refuses that entry.
    const QPoint older(180, 200);
    m_view->PointerDown(MK_LBUTTON, 40, older.y(), 1);
    m_view->PointerMove(MK_LBUTTON, 320, older.y(), 1);
    m_view->PointerUp(0, 320, older.y(), 1);
    session.Pump();
    for (DWORD id = 1; id <= kMaxClientContacts + 1; ++id)
        m_view->PointerDown(MK_LBUTTON, 10 * int(id), 260, id);
    for (DWORD id = 1; id <= kMaxClientContacts + 1; ++id)
        m_view->PointerUp(0, 10 * int(id), 270, id);
    session.Pump();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().Pending() == 0; }, [] {}));
    if (trimmed) {
        // A stroke of the member's after it: the snapshot reaches past it.
        member->Send({StrokeOp(OpKind::Down, 30, 300, 0), StrokeOp(OpKind::Move, 300, 300, 0),
                      StrokeOp(OpKind::Up, 300, 300, 0)});
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().Pending() == 0; }, [] {}));
    }
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Refused() == 1 && member->Client().LastReadId() == LastStreamId(); },
                          [&] { member->Pump(); }));
    // The member's snapshot takes what the window has not read off the
    // stream; the window reads the board's picture again.
    const uint64_t resets = session.Client().Resets();
    member->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().SnapshotsWritten() > 0; }, [] {}));
    session.Pump();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().Resets() > resets; }, [] {}));
    const auto bothAtTheEnd = [&] {
        const std::string end = BoardEnd();
        return session.IsQuiet() && session.Client().LastReadId() == end && member->Client().LastReadId() == end;
    };
    ASSERT_TRUE(WaitSettled(bothAtTheEnd));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    ASSERT_TRUE(Inked(ViewBytes(), older));
    // The refused entry never comes back; Undo is on all the same and takes
    // the window's stroke, everywhere.
    EXPECT_TRUE(session.CanUndo());
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(WaitSettled(bothAtTheEnd));
    EXPECT_FALSE(Inked(ViewBytes(), older));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    EXPECT_NE(ViewBytes(), blank);
}

INSTANTIATE_TEST_SUITE_P(Streams, BoardSessionRefusedEntry, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "TakenOffBySnapshot" : "StillInStream"); });

TEST_F(SteppedWindowTest, UndoComesBackWhenTheServerTurnsTheWindowAwayWhileItsOlderEntriesAreAwaited)
{
    CBoardSession& session = *m_session;
    auto& member = m_member;
    // A stroke of the window's, stored and read by the member, which then
    // writes a snapshot over what the window's reader has not read.
    const QPoint older(180, 200);
    m_view->PointerDown(MK_LBUTTON, 40, older.y(), 1);
    m_view->PointerMove(MK_LBUTTON, 320, older.y(), 1);
    m_view->PointerUp(0, 320, older.y(), 1);
    session.Pump();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().Pending() == 0; }, [] {}));
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->LastAppliedId() == LastStreamId(); }, [&] { member->Pump(); }));
    member->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->Client().SnapshotsWritten() > 0; }, [] {}));
    const uint64_t resets = session.Client().Resets();
    session.Pump();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Client().Resets() > resets; }, [] {}));
    // The server no longer takes the window's entries; the window draws one
    // more, sent right before it reads the board's picture again.
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "default", "-xadd"}), "OK");
    m_view->PointerDown(MK_LBUTTON, 40, 260, 1);
    m_view->PointerMove(MK_LBUTTON, 320, 260, 1);
    m_view->PointerUp(0, 320, 260, 1);
    session.Pump();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return session.Refused(); }, [&] { session.Pump(); }));
    session.Pump();
    ASSERT_TRUE(Inked(ViewBytes(), older));
    // That entry never comes back; Undo takes the older stroke here all the same.
    EXPECT_TRUE(session.CanUndo());
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(Inked(ViewBytes(), older));
}

TEST_F(BoardSessionTest, AStylusStrokeWithPressureLooksTheSameOnEveryMachine)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    m_frame->OnCommand(ID_WATERPEN);   // a blue far above any coordinate's range
    DrawStroke({30, 30}, {250, 60});
    m_frame->OnCommand(ID_BRUSH);
    const QPointingDevice stylus(QStringLiteral("board test stylus"), 4501, QInputDevice::DeviceType::Stylus,
                                 QPointingDevice::PointerType::Pen,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    const auto send = [&](QEvent::Type type, QPoint pos, qreal pressure, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QTabletEvent event(type, &stylus, QPointF(pos), QPointF(m_view->mapToGlobal(pos)), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QApplication::sendEvent(m_view, &event);
    };
    send(QEvent::TabletPress, {40, 120}, 0.2, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 14; ++i)
        send(QEvent::TabletMove, {40 + 18 * i, 120 + (i % 4) * 9}, 0.1 + 0.06 * i, Qt::NoButton, Qt::LeftButton);
    send(QEvent::TabletRelease, {292, 120}, 0, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    // The stream carries the pressures and the colour as the window drew them.
    std::set<int64_t> pressures;
    bool blue = false;
    for (const StreamEntry& stored : member->Applied()) {
        for (const BoardOp& op : stored.entry.ops) {
            if (stored.entry.client != session.Client().ClientId())
                continue;
            if (op.kind == OpKind::PressureMove)
                pressures.insert(op.args[3]);
            blue = blue || op == ColorOp(0xFF0000);
        }
    }
    EXPECT_GE(pressures.size(), 10u);
    EXPECT_TRUE(blue);
}

TEST_F(BoardSessionTest, RefusedCredentialsAreToldPlainly)
{
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "teacher", "reset", "on", ">s3cret", "~inkora:board:lesson",
                            "~inkora:board:lesson:*", "resetchannels", "-@all", "+xadd", "+xread", "+xlen", "+hget",
                            "+hgetall", "+hset", "+xtrim", "+eval", "+ping"}),
              "OK");
    m_frame->JoinBoard(Address(m_server.Port(), "teacher", "wrong"));
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return !m_boxes.empty(); }, [] { QCoreApplication::processEvents(); }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(Str(m_boxes[0]).find("服务器拒绝加入画板“redis://teacher@127.0.0.1:"), std::string::npos)
        << Str(m_boxes[0]);
    EXPECT_NE(Str(m_boxes[0]).find("user name or password"), std::string::npos) << Str(m_boxes[0]);
    EXPECT_EQ(m_boxes[0].indexOf(QStringLiteral("wrong")), -1);
    EXPECT_EQ(Str(m_frame->GetBoardPane()->text()), "画板 lesson：拒绝访问");
    // Drawing goes on here all the same.
    DrawStroke();
    EXPECT_NE(Canvas(), m_fresh);
}

// A board window replays the board as it reached the window, from a copy:
// another member's stroke and its own in the board's order, while the board
// goes on underneath; leaving shows the board as it is by then.
TEST_F(BoardSessionTest, ABoardWindowReplaysTheBoardFromACopyWhileTheBoardGoesOn)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const QImage blank = Canvas();
    member->Send({StrokeOp(OpKind::Down, 40, 40, 0), StrokeOp(OpKind::Move, 200, 60, 0),
                  StrokeOp(OpKind::Up, 200, 60, 0)});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const QImage memberOnly = Canvas();
    DrawStroke({50, 150}, {220, 190});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const QImage both = Canvas();
    ASSERT_NE(memberOnly, blank);
    ASSERT_NE(both, memberOnly);

    m_frame->OnCommand(ID_VIEW_REPLAY);
    CReplayBar* bar = m_frame->GetReplayBar();
    ASSERT_NE(bar, nullptr);
    const auto shown = [&] { return SurfaceImage(bar->Replay().Canvas().m_hBitmap).convertToFormat(QImage::Format_RGB888); };
    EXPECT_EQ(shown(), both);
    // Every point from the start: the blank board, then the member's stroke
    // whole before any of the window's own.
    size_t blankAt = SIZE_MAX, memberAt = SIZE_MAX;
    for (size_t p = 0; p <= bar->Replay().Length(); ++p) {
        bar->ShowAt(p);
        const QImage picture = shown();
        if (picture == blank && blankAt == SIZE_MAX)
            blankAt = p;
        if (picture == memberOnly && memberAt == SIZE_MAX)
            memberAt = p;
    }
    EXPECT_NE(blankAt, SIZE_MAX);
    ASSERT_NE(memberAt, SIZE_MAX);
    EXPECT_LT(blankAt, memberAt);

    // The board goes on while the replay shows its copy.
    bar->ShowAt(memberAt);
    member->Send({StrokeOp(OpKind::Down, 300, 40, 0), StrokeOp(OpKind::Move, 320, 240, 0),
                  StrokeOp(OpKind::Up, 320, 240, 0)});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(shown(), memberOnly);
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
    bar->Leave();
    QTRY_VERIFY(m_frame->GetReplayBar() == nullptr);
    EXPECT_NE(Canvas(), both);
    EXPECT_EQ(ViewBytes(), MemberBytes(*member));
}

} // namespace

TEST_F(BoardSessionTest, SelectedInkIsMovedDeletedAndBroughtBackOnEveryMachine)
{
    CBoardSession& session = Join();
    auto member = Member();
    member->Start();
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const std::vector<BYTE> blank = ViewBytes();
    member->Send({StrokeOp(OpKind::Down, 40, 40, 0), StrokeOp(OpKind::Move, 200, 60, 0),
                  StrokeOp(OpKind::Up, 200, 60, 0)});
    DrawStroke({60, 120}, {220, 160});
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const std::vector<BYTE> drawn = ViewBytes();
    ASSERT_EQ(MemberBytes(*member), drawn);

    // The tool works on a board: all of it, theirs and ours, moved 10 px.
    m_frame->OnUpdateCmdUI();
    EXPECT_TRUE(m_frame->GetCommandAction(ID_SELECT)->isEnabled());
    m_frame->OnCommand(ID_SELECT_ALL);
    EXPECT_EQ(m_view->Selection().size(), 2u);
    m_frame->OnCommand(ID_NUDGE_FAR_FIRST + 1);
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    const std::vector<BYTE> moved = ViewBytes();
    EXPECT_NE(moved, drawn);
    EXPECT_EQ(MemberBytes(*member), moved);
    EXPECT_EQ(m_view->Selection().size(), 2u);   // the moved ink stays selected

    m_frame->OnCommand(ID_SELECTION_DELETE);
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(ViewBytes(), blank);
    EXPECT_EQ(MemberBytes(*member), blank);
    // Undo takes back the deletion, then the move: this window's own steps.
    m_frame->OnCommand(ID_EDIT_UNDO);
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(ViewBytes(), moved);
    EXPECT_EQ(MemberBytes(*member), moved);
    m_frame->OnCommand(ID_EDIT_UNDO);
    ASSERT_TRUE(WaitQuiet(session, {member.get()}));
    EXPECT_EQ(ViewBytes(), drawn);
    EXPECT_EQ(MemberBytes(*member), drawn);
}
