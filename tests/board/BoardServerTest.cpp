// Clients of one board in one process, against a redis-server of the test's
// own on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>

#include "board/BoardLog.h"
#include "board/HeadlessBoard.h"
#include "tests/board/RedisServer.h"

namespace {

using boardtest::RedisServer;
using boardtest::WaitUntil;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kWaitMs = 15000;   // upper bound of every wait; normally far shorter

BoardClientOptions FastOptions()
{
    return boardtest::FastBoardOptions();
}

BoardAddress Address(int port, const std::string& name = "lesson", const std::string& user = "",
                     const std::string& password = "")
{
    return boardtest::LoopbackBoard(port, name, user, password);
}

// Collects what the board logs for the length of a test.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture()
    {
        SetBoardLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
    }
    ~LogCapture() { SetBoardLogSink({}); }
    size_t Count(const std::string& part)
    {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

using Members = std::vector<std::unique_ptr<CHeadlessBoard>>;

void PumpAll(Members& members)
{
    for (auto& member : members)
        member->Pump();
}

bool AllConnected(Members& members)
{
    return std::all_of(members.begin(), members.end(),
                       [](auto& m) { return m->Client().State() == BoardState::Connected; });
}

// Quiet: nothing left to send, and every member has drawn `entries` entries.
bool Quiet(Members& members, size_t entries)
{
    return std::all_of(members.begin(), members.end(), [&](auto& m) {
        return m->Client().Pending() == 0 && m->Applied().size() == entries;
    });
}

std::vector<BYTE> Surface(CHeadlessBoard& member)
{
    return std::vector<BYTE>(member.Bits(), member.Bits() + member.SurfaceBytes());
}

size_t InkedBytes(CHeadlessBoard& member, const std::vector<BYTE>& blank)
{
    const std::vector<BYTE> surface = Surface(member);
    size_t count = 0;
    for (size_t i = 0; i < surface.size(); ++i)
        count += surface[i] != blank[i];
    return count;
}

// Random strokes of several fingers at once, in small entries as a window
// would send them; every finger lifted at the end.
class Scribbler {
public:
    explicit Scribbler(uint32_t seed) : m_random(seed) {}

    std::vector<BoardOp> NextEntry()
    {
        std::vector<BoardOp> ops;
        if (m_random() % 5 == 0)
            ops = {PenTypeOp(2 + int(m_random() % 4)), WidthOp(1 + int(m_random() % 20)),
                   ColorOp(uint32_t(m_random() & 0xFFFFFF))};
        if (m_fingers.size() < 3 && m_random() % 3 == 0) {
            Finger finger{m_nextContact++, int(m_random() % kWidth), int(m_random() % kHeight)};
            ops.push_back(StrokeOp(BoardOpKind::Down, finger.x, finger.y, finger.contact));
            m_fingers.push_back(finger);
        }
        for (size_t i = 0; i < m_fingers.size();) {
            Finger& finger = m_fingers[i];
            if (m_random() % 12 == 0) {
                ops.push_back(StrokeOp(BoardOpKind::Up, finger.x, finger.y, finger.contact));
                m_fingers.erase(m_fingers.begin() + std::ptrdiff_t(i));
                continue;
            }
            finger.x += int(m_random() % 21) - 10;
            finger.y += int(m_random() % 21) - 10;
            ops.push_back(StrokeOp(BoardOpKind::Move, finger.x, finger.y, finger.contact));
            ++i;
        }
        return ops;
    }

    std::vector<BoardOp> LiftAll()
    {
        std::vector<BoardOp> ops;
        for (const Finger& finger : m_fingers)
            ops.push_back(StrokeOp(BoardOpKind::Up, finger.x, finger.y, finger.contact));
        m_fingers.clear();
        return ops;
    }

private:
    struct Finger {
        uint32_t contact;
        int x;
        int y;
    };
    std::mt19937 m_random;
    std::vector<Finger> m_fingers;
    uint32_t m_nextContact = 0;
};

class BoardServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
    }

    std::unique_ptr<CHeadlessBoard> Member(const std::string& name = "lesson")
    {
        return std::make_unique<CHeadlessBoard>(Address(m_server.Port(), name), kWidth, kHeight, FastOptions());
    }

    RedisServer m_server;
};

TEST_F(BoardServer, ConcurrentRandomStrokesConvergeAndALateJoinerSeesTheSame)
{
    Members members;
    for (int i = 0; i < 3; ++i)
        members.push_back(Member());
    const std::vector<BYTE> blank = Surface(*members[0]);
    for (auto& member : members)
        member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));

    std::vector<Scribbler> scribblers{Scribbler(1), Scribbler(2), Scribbler(3)};
    size_t sent = 0;
    for (int round = 0; round < 60; ++round) {
        for (size_t i = 0; i < members.size(); ++i) {
            std::vector<BoardOp> ops = scribblers[i].NextEntry();
            if (round == 59) {
                const std::vector<BoardOp> lift = scribblers[i].LiftAll();
                ops.insert(ops.end(), lift.begin(), lift.end());
            }
            if (ops.empty())
                continue;
            members[i]->Send(ops);
            ++sent;
        }
        PumpAll(members);   // drawing goes on while entries arrive
    }
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }))
        << "applied " << members[0]->Applied().size() << " of " << sent;

    EXPECT_GT(InkedBytes(*members[0], blank), 1000u);
    for (size_t i = 1; i < members.size(); ++i) {
        EXPECT_EQ(members[i]->LastAppliedId(), members[0]->LastAppliedId());
        EXPECT_TRUE(Surface(*members[i]) == Surface(*members[0])) << "member " << i << " differs";
    }

    // Late join: the whole picture from the stream.
    members.push_back(Member());
    members.back()->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members.back()) == Surface(*members[0]));
    for (auto& member : members)
        EXPECT_EQ(member->Refused(), 0u);
}

TEST_F(BoardServer, ServerStoppedMidStrokeNothingIsLost)
{
    Members members;
    members.push_back(Member());
    members.push_back(Member());
    for (auto& member : members)
        member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));
    CHeadlessBoard& drawer = *members[0];

    size_t sent = 0;
    drawer.Send({PenTypeOp(PENTYPE_PEN), WidthOp(5), ColorOp(0x0000C0), StrokeOp(BoardOpKind::Down, 20, 100, 0)});
    ++sent;
    for (int x = 24; x < 120; x += 4, ++sent)
        drawer.Send({StrokeOp(BoardOpKind::Move, x, 100, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));

    m_server.Stop(/*save=*/true);   // mid-stroke: the finger is still down
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().State() == BoardState::Offline; }, [] {}));
    for (int x = 120; x < 300; x += 4, ++sent)
        drawer.Send({StrokeOp(BoardOpKind::Move, x, 100 + (x % 7), 0)});
    drawer.Send({StrokeOp(BoardOpKind::Up, 0, 0, 0)});
    ++sent;
    ASSERT_TRUE(WaitUntil(2000, [&] { return drawer.Client().Pending() > 0; }, [] {}));
    EXPECT_EQ(drawer.Client().State(), BoardState::Offline);
    EXPECT_FALSE(drawer.Client().LastError().empty());

    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent) && AllConnected(members); },
                          [&] { PumpAll(members); }))
        << "pending " << drawer.Client().Pending() << ", applied " << members[1]->Applied().size() << " of " << sent;
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    // Every entry is there once, in the order drawn.
    for (size_t i = 0; i < sent; ++i)
        EXPECT_EQ(members[1]->Applied()[i].entry.seq, i + 1);
}

TEST_F(BoardServer, SnapshotReplacesTheEntriesItCoversAndJoinersReadSnapshotAndTail)
{
    Members members;
    members.push_back(Member());
    CHeadlessBoard& drawer = *members[0];
    drawer.Start();
    Scribbler scribbler(7);
    size_t sent = 0;
    for (int i = 0; i < 40; ++i, ++sent)
        drawer.Send(scribbler.NextEntry());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    const std::string key = BoardStreamKey("lesson");
    EXPECT_EQ(m_server.Run({"XLEN", key}), std::to_string(sent));

    drawer.WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().SnapshotsWritten() == 1; }, [] {}));
    EXPECT_EQ(m_server.Run({"XLEN", key}), "0");
    EXPECT_EQ(m_server.Run({"HGET", BoardSnapshotKey("lesson"), "id"}), drawer.LastAppliedId());

    for (int i = 0; i < 10; ++i, ++sent)
        drawer.Send(i == 9 ? scribbler.LiftAll() : scribbler.NextEntry());
    members.push_back(Member());
    members.back()->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_EQ(m_server.Run({"XLEN", key}), "10");
    EXPECT_TRUE(Surface(*members[1]) == Surface(*members[0]));
    EXPECT_EQ(drawer.Resets(), 1u);   // only its own join: its snapshot took nothing it had not read

    // An older snapshot never replaces a newer one.
    const std::vector<StreamEntry> older(drawer.Applied().begin(), drawer.Applied().begin() + 5);
    drawer.Client().WriteSnapshot(older, older.back().id);
    drawer.WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().SnapshotsWritten() == 2; }, [] {}));
    EXPECT_EQ(m_server.Run({"HGET", BoardSnapshotKey("lesson"), "id"}), drawer.LastAppliedId());
    EXPECT_EQ(m_server.Run({"XLEN", key}), "0");
}

TEST_F(BoardServer, MembersWriteTheSnapshotThemselvesOnceTheBoardIsQuiet)
{
    using namespace std::chrono_literals;
    Members members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(Member());
        members.back()->SetSnapshotPolicy(SnapshotPolicy{200ms, 300ms, 10});
        members.back()->Start();
    }
    Scribbler scribbler(5);
    size_t sent = 0;
    for (int i = 0; i < 12; ++i, ++sent)
        members[size_t(i) % 3]->Send(i == 11 ? scribbler.LiftAll() : scribbler.NextEntry());
    const std::string key = BoardStreamKey("lesson");
    const auto pumpAndMaybeWrite = [&] {
        PumpAll(members);
        for (auto& member : members)
            member->MaybeWriteSnapshot(std::chrono::steady_clock::now());
    };
    const auto written = [&] {
        uint64_t count = 0;
        for (auto& member : members)
            count += member->Client().SnapshotsWritten();
        return count;
    };
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent) && written() >= 1; }, pumpAndMaybeWrite));
    EXPECT_EQ(m_server.Run({"XLEN", key}), "0");
    // Past every member's wait: the others found it there.
    WaitUntil(800, [] { return false; }, pumpAndMaybeWrite);
    EXPECT_EQ(written(), 1u);
    members.push_back(Member());
    members.back()->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members.back()) == Surface(*members[0]));
}

TEST_F(BoardServer, AReaderBehindATrimStartsAgainFromTheSnapshot)
{
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "slow", "on", ">pw", "~*", "+@all"}), "OK");
    Members members;
    members.push_back(Member());
    BoardClientOptions slow = FastOptions();
    slow.backoffMinMs = 4000;   // away long enough for the others to draw and trim
    slow.backoffMaxMs = 4000;
    members.push_back(std::make_unique<CHeadlessBoard>(Address(m_server.Port(), "lesson", "slow", "pw"), kWidth,
                                                       kHeight, slow));
    for (auto& member : members)
        member->Start();
    Scribbler scribbler(11);
    size_t sent = 0;
    for (int i = 0; i < 10; ++i, ++sent)
        members[0]->Send(scribbler.NextEntry());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));

    // The slow member loses its connections; meanwhile the board goes on and
    // a snapshot trims entries it never read.
    ASSERT_NE(m_server.Run({"CLIENT", "KILL", "USER", "slow"}), "0");
    for (int i = 0; i < 20; ++i, ++sent)
        members[0]->Send(i == 19 ? scribbler.LiftAll() : scribbler.NextEntry());
    Members drawer(1);
    drawer[0] = std::move(members[0]);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(drawer, sent); }, [&] { PumpAll(drawer); }));
    drawer[0]->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer[0]->Client().SnapshotsWritten() == 1; }, [] {}));
    ASSERT_EQ(m_server.Run({"XLEN", BoardStreamKey("lesson")}), "0");
    members[0] = std::move(drawer[0]);

    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_EQ(members[1]->Resets(), 2u);   // its join, and the start again
    EXPECT_TRUE(Surface(*members[1]) == Surface(*members[0]));
}

TEST_F(BoardServer, HostileEntriesInTheStreamAreRefusedAndDrawingGoesOn)
{
    LogCapture log;
    Members members;
    members.push_back(Member());
    members.push_back(Member());
    for (auto& member : members)
        member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));
    const std::string key = BoardStreamKey("lesson");
    const std::vector<std::vector<std::string>> hostile = {
        {"XADD", key, "*", "junk", "1"},
        {"XADD", key, "*", "c", "evil", "s", "1", "o", "attach 1 1"},
        {"XADD", key, "*", "c", "evil", "s", "2", "o", std::string(kMaxEntryBytes + 10, 'x')},
        {"XADD", key, "*", "c", "evil", "s", "3", "o", "width 999999"},
        {"XADD", key, "*", "c", "evil", "s", "4", "o", "move 1 1"},
        {"XADD", key, "*", "c", "evil", "s", "99999999999999999999999", "o", ""},
    };
    size_t sent = 0;
    members[0]->Send({StrokeOp(BoardOpKind::Down, 10, 10, 0), StrokeOp(BoardOpKind::Move, 100, 50, 0)});
    ++sent;
    for (const auto& command : hostile)
        ASSERT_FALSE(m_server.Run(command).empty());
    // A flood of contacts passes the entry checks and is refused when drawn.
    std::string flood;
    for (uint32_t c = 0; c < 100; ++c)
        flood += "down 5 5 " + std::to_string(c) + "\n";
    ASSERT_FALSE(m_server.Run({"XADD", key, "*", "c", "flood", "s", "1", "o", flood}).empty());
    members[1]->Send({StrokeOp(BoardOpKind::Down, 10, 150, 0), StrokeOp(BoardOpKind::Move, 200, 150, 0),
                      StrokeOp(BoardOpKind::Up, 0, 0, 0)});
    members[0]->Send({StrokeOp(BoardOpKind::Up, 0, 0, 0)});
    sent += 2;
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    // Each member logs each refusal with its reason.
    EXPECT_EQ(log.Count("refused"), 2 * (hostile.size() + 1));
    EXPECT_EQ(log.Count("missing field 'c'"), 2u);
    EXPECT_EQ(log.Count("not a board operation"), 2u);
    EXPECT_EQ(log.Count("contacts at once"), 2u);
    EXPECT_EQ(members[0]->Refused(), 1u);
}

TEST_F(BoardServer, AccessIsLimitedToTheBoardsTheUserMayUse)
{
    LogCapture log;
    // The rights the README documents for one board.
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "teacher", "reset", "on", ">s3cret", "~inkora:board:lesson",
                            "~inkora:board:lesson:*", "resetchannels", "-@all", "+xadd", "+xread", "+xlen", "+hget",
                            "+hgetall", "+hset", "+xtrim", "+eval", "+ping"}),
              "OK");
    const auto member = [&](const std::string& board, const std::string& password) {
        return std::make_unique<CHeadlessBoard>(Address(m_server.Port(), board, "teacher", password), kWidth,
                                                kHeight, FastOptions());
    };
    Members allowed;
    allowed.push_back(member("lesson", "s3cret"));
    allowed[0]->Start();
    allowed[0]->Send({StrokeOp(BoardOpKind::Dot, 30, 30, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(allowed, 1) && AllConnected(allowed); },
                          [&] { PumpAll(allowed); }));
    allowed[0]->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return allowed[0]->Client().SnapshotsWritten() == 1; }, [] {}));

    const struct {
        const char* board;
        const char* password;
        const char* message;
    } refusals[] = {
        {"other", "s3cret", "the server refused access to board 'other' for user 'teacher'"},
        {"lesson2", "s3cret", "the server refused access to board 'lesson2' for user 'teacher'"},
        {"lesson", "wrong", "the server refused the user name or password"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.board);
        auto refused = member(refusal.board, refusal.password);
        refused->Start();
        refused->Send({StrokeOp(BoardOpKind::Dot, 30, 30, 0)});
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return refused->Client().Refused(); }, [] {}));
        EXPECT_EQ(refused->Client().State(), BoardState::Offline);
        EXPECT_NE(refused->Client().LastError().find(refusal.message), std::string::npos)
            << refused->Client().LastError();
        // What was drawn stays queued here: nothing is thrown away.
        EXPECT_EQ(refused->Client().Pending(), 1u);
        refused->Stop();
    }
    EXPECT_GE(log.Count("refused"), 3u);
    EXPECT_EQ(m_server.Run({"XLEN", BoardStreamKey("other")}), "0");
}

TEST(BoardClient, NoServerMeansOfflineAndStopIsBounded)
{
    const int port = boardtest::FreeLoopbackPort();   // nobody listens there
    LogCapture log;
    CHeadlessBoard member(Address(port), kWidth, kHeight, FastOptions());
    member.Start();
    member.Send({StrokeOp(BoardOpKind::Dot, 1, 1, 0)});
    EXPECT_NE(member.Client().State(), BoardState::Connected);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member.Client().State() == BoardState::Offline; }, [] {}));
    EXPECT_NE(member.Client().LastError().find("cannot reach 127.0.0.1"), std::string::npos)
        << member.Client().LastError();
    EXPECT_EQ(member.Client().Pending(), 1u);
    const auto before = std::chrono::steady_clock::now();
    member.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

} // namespace
