// Clients of one board in one process, against a redis-server of the test's
// own on 127.0.0.1.
#include <gtest/gtest.h>

#include "tests/board/BoardMembers.h"
#include "tests/board/RedisServer.h"

namespace {

using namespace boardtest;

// Runs several board clients in one process against a redis-server owned by the fixture, and
// checks that they end with the same pixels and that the server holds the expected stream and
// snapshot. A test sends entries through members, then waits with PumpAll as the repeated step,
// because a member draws what its client has read when it is pumped. Quiet ends such a wait once
// nothing is pending and each member has drawn the exact number sent, so tests count their entries
// carefully. Stream length, snapshot id and traffic are asked from the server itself through Run.
// Some tests use a bare CBoardClient to look at queueing without a picture.
class BoardServer : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes gtest skip the test body, so no test goes on to wait for a
    // server that did not start.
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
    }

    // The member is returned unstarted, so a test can still copy its blank surface or set a
    // snapshot policy. The common width and height make the byte vectors of two members
    // comparable.
    std::unique_ptr<CHeadlessBoard> Member(const std::string& name = "lesson")
    {
        return std::make_unique<CHeadlessBoard>(Address(m_server.Port(), name), kWidth, kHeight, FastOptions());
    }

    // Start is not followed by a wait here: callers that need the members online wait for
    // AllConnected themselves.
    Members Started(size_t count)
    {
        Members members;
        for (size_t i = 0; i < count; ++i) {
            members.push_back(Member());
            members.back()->Start();
        }
        return members;
    }

    // Members live in the test bodies and the server in the fixture, so the clients are destroyed
    // before the server they talk to.
    RedisServer m_server;
};

TEST_F(BoardServer, ConcurrentRandomStrokesConvergeAndALateJoinerSeesTheSame)
{
    Members members;
    for (int i = 0; i < 3; ++i)
        members.push_back(Member());
    // Copied before any member starts, so it cannot contain ink; InkedBytes later counts the bytes
    // that differ from it.
    const std::vector<BYTE> blank = Surface(*members[0]);
    for (auto& member : members)
        member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));

    std::vector<Scribbler> scribblers{Scribbler(1), Scribbler(2), Scribbler(3)};
    // Three members over 60 rounds give at most 180 entries. Rounds without operations send
    // nothing, so the returned count has to be used, not 180.
    const size_t sent = Scribble(members, scribblers, 60);
    // Quiet looks at Applied().size(), which leaves out entries a long lesson has packed away. It
    // fits here because the test stays short; longer boards have to compare AppliedCount().
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }))
        << "applied " << members[0]->Applied().size() << " of " << sent;

    // Equal surfaces alone would also pass if nobody had drawn anything, so a minimum amount of
    // ink is required first.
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
    // The drawer keeps few entries in memory: the rest of what it draws
    // offline waits in its file.
    constexpr size_t kInMemory = 8;
    BoardClientOptions options = FastOptions();
    // Just the drawer gets the small limit; the second member reads with the usual options.
    options.maxPendingInMemory = kInMemory;
    Members members;
    members.push_back(std::make_unique<CHeadlessBoard>(Address(m_server.Port()), kWidth, kHeight, options));
    members.push_back(Member());
    for (auto& member : members)
        member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));
    CHeadlessBoard& drawer = *members[0];

    std::vector<std::vector<BoardOp>> drawn;
    // The operations are copied into drawn before they are moved away, so drawn[i] stays the
    // reference for the entry with sequence number i + 1 at the end of the test.
    const auto send = [&](std::vector<BoardOp> ops) {
        drawn.push_back(ops);
        drawer.Send(std::move(ops));
    };
    send({PenTypeOp(PENTYPE_PEN), WidthOp(5), ColorOp(0x0000C0), StrokeOp(OpKind::Down, 20, 100, 0)});
    // x runs from 24 to 116, which gives 24 entries; with the opening one, 25 are stored and drawn
    // by both members before the server goes away.
    for (int x = 24; x < 120; x += 4)
        send({StrokeOp(OpKind::Move, x, 100, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, drawn.size()); }, [&] { PumpAll(members); }));

    m_server.Stop(/*save=*/true);   // mid-stroke: the finger is still down
    // Waiting for Offline makes sure the following entries are drawn without a server instead of
    // slipping out over a connection that is just closing.
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().State() == BoardState::Offline; }, [] {}));
    // This makes 45 entries of two operations each. The first, at x = 120, moves to (120, 101)
    // since 120 % 7 is 1, then to (122, 100) with a pressure of 120 thousandths.
    for (int x = 120; x < 300; x += 4)
        send({StrokeOp(OpKind::Move, x, 100 + (x % 7), 0), PressureMoveOp(x + 2, 100, 0, x % 1000)});
    // The scale is in thousandths, so this is width 7 at 2.0, set while the finger is still down.
    // Together with the moves above, 46 entries are waiting before the random ones.
    send({WidthOp(7, 2000), StrokeOp(OpKind::Up, 0, 0, 0)});
    // A few hundred entries more of random strokes, every one kept.
    Scribbler scribbler(11);
    // The last round lifts the remaining fingers instead of drawing, so no random stroke stays
    // open. Empty rounds are skipped, which keeps drawn in step with what was sent.
    for (int i = 0; i < 300; ++i) {
        std::vector<BoardOp> ops = i == 299 ? scribbler.LiftAll() : scribbler.NextEntry();
        if (!ops.empty())
            send(std::move(ops));
    }
    const size_t sent = drawn.size();
    ASSERT_TRUE(WaitUntil(2000, [&] { return drawer.Client().Pending() > 0; }, [] {}));
    EXPECT_EQ(drawer.Client().State(), BoardState::Offline);
    EXPECT_FALSE(drawer.Client().LastError().empty());
    // More than 80 entries pending and at most 8 of them in memory means that over 72 are held
    // elsewhere, so the limit has really been exercised.
    EXPECT_GT(drawer.Client().Pending(), 10 * kInMemory);
    EXPECT_LE(drawer.Client().PendingInMemory(), kInMemory);

    // The members keep the address they were built with, so the server has to come back on the
    // same port for them to find it.
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent) && AllConnected(members); },
                          [&] { PumpAll(members); }))
        << "pending " << drawer.Client().Pending() << ", applied " << members[1]->Applied().size() << " of " << sent;
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    // Every entry is there once, in the order drawn, as it was drawn.
    for (size_t i = 0; i < sent; ++i) {
        // Quiet has established that exactly sent entries are there, so the index is in range. One
        // client wrote them all, numbering from 1; a lost, doubled or swapped entry would shift
        // the sequence at that index.
        EXPECT_EQ(members[1]->Applied()[i].entry.seq, i + 1);
        EXPECT_EQ(members[1]->Applied()[i].entry.ops, drawn[i]) << "entry " << i + 1;
    }
}

TEST_F(BoardServer, SnapshotReplacesTheEntriesItCoversAndJoinersReadSnapshotAndTail)
{
    Members members;
    members.push_back(Member());
    CHeadlessBoard& drawer = *members[0];
    drawer.Start();
    Scribbler scribbler(7);
    size_t sent = 0;
    // No LiftAll in this loop: fingers may still be down when the snapshot is taken, and the
    // entries sent after it carry those strokes on.
    for (int i = 0; i < 40; ++i, ++sent)
        drawer.Send(scribbler.NextEntry());
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    const std::string key = BoardStreamKey("lesson");
    EXPECT_EQ(m_server.Run({"XLEN", key}), std::to_string(sent));

    drawer.WriteSnapshot();
    // Nothing is pumped during this wait, so the write has to finish on the client's side without
    // the owner's help.
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().SnapshotsWritten() == 1; }, [] {}));
    EXPECT_EQ(m_server.Run({"XLEN", key}), "0");
    EXPECT_EQ(m_server.Run({"HGET", BoardSnapshotKey("lesson"), "id"}), drawer.LastAppliedId());

    // These ten come after the snapshot and stay in the stream. The joiner therefore has to put 40
    // entries from the snapshot and 10 from the tail together to reach 50.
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
    // Goes to the client directly with the first five entries and the id of the fifth, which lies
    // before the stored snapshot's id. The counter stands at 1, and the wait for 2 expects the
    // full snapshot after it to be the one that counts.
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
        // Set before Start, so the member has its policy from its first entry on.
        members.back()->SetSnapshotPolicy(SnapshotPolicy{200ms, 300ms, 10});
        members.back()->Start();
    }
    Scribbler scribbler(5);
    size_t sent = 0;
    // The twelve entries go round the members, four from each.
    for (int i = 0; i < 12; ++i, ++sent)
        members[size_t(i) % 3]->Send(i == 11 ? scribbler.LiftAll() : scribbler.NextEntry());
    const std::string key = BoardStreamKey("lesson");
    // MaybeWriteSnapshot is offered the current time on every step, and the member decides whether
    // to write. Without these repeated calls nothing in the test would start a snapshot.
    const auto pumpAndMaybeWrite = [&] {
        PumpAll(members);
        for (auto& member : members)
            member->MaybeWriteSnapshot(std::chrono::steady_clock::now());
    };
    // Any of the members may turn out to be the writer, so the counts are added up.
    const auto written = [&] {
        uint64_t count = 0;
        for (auto& member : members)
            count += member->Client().SnapshotsWritten();
        return count;
    };
    // The wait accepts one or more, so a second write would not show up as a timeout; the exact
    // number is checked below, after the extra pumping.
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent) && written() >= 1; }, pumpAndMaybeWrite));
    EXPECT_EQ(m_server.Run({"XLEN", key}), "0");
    // Past every member's wait: the others found it there.
    WaitUntil(800, [] { return false; }, pumpAndMaybeWrite);
    // The condition of the wait before this is constantly false, so it pumps for its full 800 ms
    // and its result is ignored. A second member writing in that time would raise the sum to 2.
    EXPECT_EQ(written(), 1u);
    members.push_back(Member());
    members.back()->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members.back()) == Surface(*members[0]));
}

TEST_F(BoardServer, AReaderBehindATrimStartsAgainFromTheSnapshot)
{
    // A user of its own lets CLIENT KILL USER cut this member's connections and leave the drawer's
    // alone.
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
    // The vector starts with one null pointer and takes over the first member, so that Quiet and
    // PumpAll work on the drawer alone. Until it is moved back, members[0] is null and the helpers
    // must not be called on members.
    Members drawer(1);
    drawer[0] = std::move(members[0]);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(drawer, sent); }, [&] { PumpAll(drawer); }));
    drawer[0]->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer[0]->Client().SnapshotsWritten() == 1; }, [] {}));
    ASSERT_EQ(m_server.Run({"XLEN", BoardStreamKey("lesson")}), "0");
    members[0] = std::move(drawer[0]);

    // The slow member had already drawn 10 entries. Quiet asks for exactly 30, so starting again
    // has to drop those first; keeping them would give 40.
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_EQ(members[1]->Resets(), 2u);   // its join, and the start again
    EXPECT_TRUE(Surface(*members[1]) == Surface(*members[0]));
}

TEST_F(BoardServer, HostileEntriesInTheStreamAreRefusedAndDrawingGoesOn)
{
    // Declared before the members and so destroyed after them: the log sink points into this
    // object and must stay valid for as long as they can log.
    LogCapture log;
    Members members = Started(2);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));
    const std::string key = BoardStreamKey("lesson");
    // Each command breaks a different rule: a missing field, an unknown operation, a text 10 bytes
    // over the limit, a width out of range, a move without its contact, and a sequence number
    // beyond 64 bits. With the flood below that is 7 refusals, logged by two members: 14 lines.
    const std::vector<std::vector<std::string>> hostile = {
        {"XADD", key, "*", "junk", "1"},
        {"XADD", key, "*", "c", "evil", "s", "1", "o", "attach 1 1"},
        {"XADD", key, "*", "c", "evil", "s", "2", "o", std::string(kMaxEntryBytes + 10, 'x')},
        {"XADD", key, "*", "c", "evil", "s", "3", "o", "width 999999"},
        {"XADD", key, "*", "c", "evil", "s", "4", "o", "move 1 1"},
        {"XADD", key, "*", "c", "evil", "s", "99999999999999999999999", "o", ""},
    };
    size_t sent = 0;
    // The finger stays down while the bad entries arrive and is lifted after them, so refusing
    // them must not disturb a stroke in progress.
    members[0]->Send({StrokeOp(OpKind::Down, 10, 10, 0), StrokeOp(OpKind::Move, 100, 50, 0)});
    ++sent;
    for (const auto& command : hostile)
        ASSERT_FALSE(m_server.Run(command).empty());
    // A flood of contacts passes the entry checks and is refused when drawn.
    std::string flood;
    // One entry puts down contacts 0 to 99, each line valid by itself.
    for (uint32_t c = 0; c < 100; ++c)
        flood += "down 5 5 " + std::to_string(c) + "\n";
    ASSERT_FALSE(m_server.Run({"XADD", key, "*", "c", "flood", "s", "1", "o", flood}).empty());
    members[1]->Send({StrokeOp(OpKind::Down, 10, 150, 0), StrokeOp(OpKind::Move, 200, 150, 0),
                      StrokeOp(OpKind::Up, 0, 0, 0)});
    members[0]->Send({StrokeOp(OpKind::Up, 0, 0, 0)});
    // Refused entries do not appear in Applied(), so just the three real ones are counted.
    sent += 2;
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    // Each member logs each refusal with its reason.
    EXPECT_EQ(log.Count("refused"), 2 * (hostile.size() + 1));
    EXPECT_EQ(log.Count("missing field 'c'"), 2u);
    EXPECT_EQ(log.Count("not a board operation"), 2u);
    EXPECT_EQ(log.Count("contacts at once"), 2u);
    // Seven entries were refused, but this counter holds the flood alone: the other six failed the
    // entry checks and did not reach drawing.
    EXPECT_EQ(members[0]->Refused(), 1u);
}

// Entries a reader will not take into memory at all (far past an entry's
// limit, or with more fields than a reply may hold) are stepped over one by
// one; what comes after them is drawn.
TEST_F(BoardServer, EntriesTooLargeToReadAreSteppedOver)
{
    LogCapture log;
    Members members = Started(2);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return AllConnected(members); }, [] {}));
    const std::string key = BoardStreamKey("lesson");
    members[0]->Send({StrokeOp(OpKind::Down, 10, 10, 0), StrokeOp(OpKind::Move, 100, 50, 0)});
    // The operation is a valid dot; what makes this entry unreadable is the 5000 further fields,
    // 10000 more strings in the reply.
    std::vector<std::string> manyFields{"XADD", key, "*", "c", "evil", "s", "1", "o", "dot 1 1 0"};
    for (int i = 0; i < 5000; ++i) {
        manyFields.push_back("f" + std::to_string(i));
        manyFields.push_back("v");
    }
    ASSERT_FALSE(m_server.Run({"XADD", key, "*", "c", "evil", "s", "2", "o", std::string(24u << 20, 'x')}).empty());
    ASSERT_FALSE(m_server.Run(manyFields).empty());
    members[1]->Send({StrokeOp(OpKind::Down, 10, 150, 0), StrokeOp(OpKind::Move, 200, 150, 0),
                      StrokeOp(OpKind::Up, 0, 0, 0)});
    members[0]->Send({StrokeOp(OpKind::Up, 0, 0, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, 3); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    // Two oversized entries, each stepped over by two members.
    EXPECT_EQ(log.Count("larger than a reader accepts; stepped over"), 4u);
    // The last entry in the stream is a drawn one, so a read position that has moved past the
    // large entries ends on the same id.
    for (auto& member : members)
        EXPECT_EQ(member->Client().LastReadId(), member->LastAppliedId());
}

// One of the server's counters from INFO stats.
int64_t ServerStat(const RedisServer& server, const std::string& name)
{
    const std::string info = server.Run({"INFO", "stats"});
    // The leading newline ties the match to the start of a line, so a longer name ending in this
    // one is not taken. The + 2 skips that newline and the colon, and stoll stops at the line end.
    // A missing counter gives -1.
    const size_t at = info.find("\n" + name + ":");
    return at == std::string::npos ? -1 : std::stoll(info.substr(at + name.size() + 2));
}

// A member joining a board with an entry too large to read among 400 meets it
// once: it reads what comes before it in one batch, steps over it and reads
// on in full batches. It connects again once, not once for every entry before
// it, and the server sends it about the board once, not the large entry again
// with every read.
TEST_F(BoardServer, AJoinMeetsAnEntryTooLargeToReadOnce)
{
    constexpr int kBefore = 200;
    constexpr int kAfter = 200;
    constexpr size_t kLarge = size_t(24) << 20;   // past what a full read may bring
    // The script adds entries ARGV[1] to ARGV[2] in one call and uses i as the sequence number, so
    // two calls give client a an unbroken 1 to 400. The remainders keep the dots on the canvas: i
    // = 200 becomes "dot 210 40 0".
    const std::string add = "for i = tonumber(ARGV[1]), tonumber(ARGV[2]) do redis.call('XADD', KEYS[1], '*', 'c', "
                            "'a', 's', i, 'o', 'dot ' .. (i % 300 + 10) .. ' ' .. (i % 170 + 10) .. ' 0') end "
                            "return 1";
    // The large entry goes between the two halves and comes from another client, so a's numbering
    // has no gap. A fatal assertion in here leaves the lambda, not the test.
    const auto fill = [&](const std::string& board, bool large) {
        const std::string key = BoardStreamKey(board);
        ASSERT_EQ(m_server.Run({"EVAL", add, "1", key, "1", std::to_string(kBefore)}), "1");
        if (large)
            ASSERT_FALSE(m_server.Run({"XADD", key, "*", "c", "b", "s", "1", "o", std::string(kLarge, 'x')}).empty());
        ASSERT_EQ(m_server.Run({"EVAL", add, "1", key, std::to_string(kBefore + 1), std::to_string(kBefore + kAfter)}),
                  "1");
    };
    fill("lesson", true);
    fill("plain", false);
    // 25165824 bytes for the large entry plus 400 dots reckoned at 40 bytes, 16000 in all, gives
    // 25181824. The large entry dominates, so sending it repeatedly shows clearly.
    const int64_t boardBytes = int64_t(kLarge) + (kBefore + kAfter) * 40;

    LogCapture log;
    // These counters cover the whole server, so they are read after both boards are filled and
    // again before the second member joins. The difference then belongs to this one join and the
    // INFO calls.
    const int64_t sentBefore = ServerStat(m_server, "total_net_output_bytes");
    const int64_t connectionsBefore = ServerStat(m_server, "total_connections_received");
    std::unique_ptr<CHeadlessBoard> member = Member("lesson");
    member->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member->AppliedCount() == kBefore + kAfter; },
                          [&] { member->Pump(); }))
        << "drew " << member->AppliedCount();
    const int64_t sent = ServerStat(m_server, "total_net_output_bytes") - sentBefore;
    const int64_t connections = ServerStat(m_server, "total_connections_received") - connectionsBefore;
    EXPECT_EQ(log.Count("read refused"), 1u);
    EXPECT_EQ(log.Count("larger than a reader accepts; stepped over"), 1u);
    // The reader and the writer, the reader once again, and the two looks at INFO after.
    EXPECT_LE(connections, 5);
    EXPECT_LE(sent, 2 * boardBytes) << sent << " bytes sent for a board of " << boardBytes;
    std::printf("joined with %lld bytes sent for a board of %lld\n", static_cast<long long>(sent),
                static_cast<long long>(boardBytes));
    // Stepping over an entry is not counted as refusing it.
    EXPECT_EQ(member->Refused(), 0u);

    // What it drew is the board without the large entry.
    std::unique_ptr<CHeadlessBoard> plain = Member("plain");
    plain->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return plain->AppliedCount() == kBefore + kAfter; }, [&] { plain->Pump(); }));
    EXPECT_TRUE(Surface(*member) == Surface(*plain));
}

// A flood of valid entries stays on the server while the owner does not
// draw: the client holds at most about maxQueuedOps, and reads on when they
// are taken.
TEST_F(BoardServer, AFloodWaitsOnTheServerUntilTheOwnerTakesWhatWasRead)
{
    constexpr int kFlood = 3000;
    constexpr size_t kRead = 50;
    constexpr size_t kHeld = 100;
    const std::string add = "for i = 1, tonumber(ARGV[1]) do redis.call('XADD', KEYS[1], '*', 'c', 'flood', 's', i, "
                            "'o', 'dot 1 1 0') end return 1";
    ASSERT_EQ(m_server.Run({"EVAL", add, "1", BoardStreamKey("lesson"), std::to_string(kFlood)}), "1");
    BoardClientOptions options = FastOptions();
    options.readCount = int(kRead);
    options.maxQueuedOps = kHeld;
    // A bare client has no owner that pumps it, so what it reads stays queued until TakeEvents is
    // called.
    CBoardClient client(Address(m_server.Port()), options);
    client.Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return !client.LastReadId().empty(); }, [] {}));
    // Time enough to read everything, were it not held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<BoardEvent> events = client.TakeEvents();
    // Each flood entry is a single operation, so the limit on operations is a limit on entries
    // too: 100 + 50 + 1 = 151 events at most, far from the 3000 waiting.
    EXPECT_LE(events.size(), kHeld + kRead + 1) << events.size();   // one read past the limit, and the Reset
    // Each step empties the queue, which lets the client read on. The target of 3001 is the flood
    // and the Reset.
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return events.size() == kFlood + 1; }, [&] {
        for (BoardEvent& event : client.TakeEvents())
            events.push_back(std::move(event));
    }));
    EXPECT_EQ(events.back().stored.entry.seq, uint64_t(kFlood));
}

TEST_F(BoardServer, AccessIsLimitedToTheBoardsTheUserMayUse)
{
    LogCapture log;
    // The rights docs/board-protocol.md documents for one board.
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "teacher", "reset", "on", ">s3cret", "~inkora:board:{lesson}*",
                            "resetchannels", "-@all", "+xadd", "+xread", "+xlen", "+xrange", "+xtrim", "+hget",
                            "+hmget", "+hstrlen", "+hset", "+eval", "+ping", "+asking"}),
              "OK");
    // The user is the same for all cases; just the board and the password vary.
    const auto member = [&](const std::string& board, const std::string& password) {
        return std::make_unique<CHeadlessBoard>(Address(m_server.Port(), board, "teacher", password), kWidth,
                                                kHeight, FastOptions());
    };
    Members allowed;
    allowed.push_back(member("lesson", "s3cret"));
    allowed[0]->Start();
    allowed[0]->Send({StrokeOp(OpKind::Dot, 30, 30, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(allowed, 1) && AllConnected(allowed); },
                          [&] { PumpAll(allowed); }));
    // The snapshot is written under the restricted rights too, so the granted commands have to
    // cover more than adding and reading entries.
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
    // The key pattern has the closing brace after the board's name, so lesson2 is as foreign to
    // this user as other, although the names begin alike.
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.board);
        auto refused = member(refusal.board, refusal.password);
        refused->Start();
        refused->Send({StrokeOp(OpKind::Dot, 30, 30, 0)});
        // On the client Refused() is a yes or no about access; on the board it counts entries
        // refused.
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return refused->Client().Refused(); }, [] {}));
        EXPECT_EQ(refused->Client().State(), BoardState::Offline);
        EXPECT_NE(refused->Client().LastError().find(refusal.message), std::string::npos)
            << refused->Client().LastError();
        // What was drawn stays queued here: nothing is thrown away.
        EXPECT_EQ(refused->Client().Pending(), 1u);
        refused->Stop();
    }
    // A lower bound, because a client may log its refusal more than once.
    EXPECT_GE(log.Count("refused"), 3u);
    EXPECT_EQ(m_server.Run({"XLEN", BoardStreamKey("other")}), "0");
}

// A client stopped once the server holds its entries has taken them all off
// its queue, and started again it writes none of them a second time.
TEST_F(BoardServer, AClientStoppedOnceItsEntriesAreStoredHoldsNoneAndSendsNoneAgain)
{
    constexpr size_t kEntries = 5;
    const auto length = [&] { return m_server.Run({"XLEN", BoardStreamKey("lesson")}); };
    CBoardClient client(Address(m_server.Port()), FastOptions());
    client.Start();
    for (size_t i = 0; i < kEntries; ++i)
        client.Send({StrokeOp(OpKind::Dot, int(i), 1, 0)});
    // Waits for the server's count and not for Pending(), so Stop may come before the client has
    // dealt with the replies; it still has to end with an empty queue.
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return length() == std::to_string(kEntries); }, [] {}));
    client.Stop();
    EXPECT_EQ(client.Pending(), 0u);
    EXPECT_EQ(client.LastStored().first, uint64_t(kEntries));
    client.Start();
    client.Send({StrokeOp(OpKind::Dot, 9, 9, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return client.Pending() == 0; }, [] {}));
    // Five entries and the new one make 6; anything sent again would make the stream longer. The
    // sequence also goes on at 6 and does not restart at 1.
    EXPECT_EQ(length(), std::to_string(kEntries + 1));
    EXPECT_EQ(client.LastStored().first, uint64_t(kEntries + 1));
    client.Stop();
}

TEST(BoardClient, NoServerMeansOfflineAndStopIsBounded)
{
    const int port = boardtest::FreeLoopbackPort();   // nobody listens there
    LogCapture log;
    CHeadlessBoard member(Address(port), kWidth, kHeight, FastOptions());
    member.Start();
    member.Send({StrokeOp(OpKind::Dot, 1, 1, 0)});
    EXPECT_NE(member.Client().State(), BoardState::Connected);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member.Client().State() == BoardState::Offline; }, [] {}));
    EXPECT_NE(member.Client().LastError().find("cannot reach 127.0.0.1"), std::string::npos)
        << member.Client().LastError();
    EXPECT_EQ(member.Client().Pending(), 1u);
    // The steady clock is unaffected by changes to the system time. Stop has to return within 5
    // seconds although an entry is still queued and cannot be delivered.
    const auto before = std::chrono::steady_clock::now();
    member.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

} // namespace
