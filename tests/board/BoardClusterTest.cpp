// Boards on a three-node Redis cluster of the test's own on 127.0.0.1: every
// member is told one node (or a list with a dead one first) and finds its
// board's node by the cluster's redirects.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "board/RedisLink.h"
#include "tests/board/BoardMembers.h"
#include "tests/board/RedisCluster.h"

namespace {

using namespace boardtest;

class BoardCluster : public ::testing::Test {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_cluster.Start()) << "the cluster did not come up";
    }

    // A member told only node `seed` of the cluster.
    std::unique_ptr<CHeadlessBoard> Member(const std::string& board, size_t seed = 0)
    {
        return std::make_unique<CHeadlessBoard>(Address(m_cluster.Node(seed).Port(), board), kWidth, kHeight,
                                                FastOptions());
    }

    RedisCluster m_cluster{3};
};

TEST_F(BoardCluster, BoardsOnEveryNodeConvergeAndTheirKeysStayOnTheirNode)
{
    struct Board {
        std::string name;
        size_t node;
        Members members;
        std::vector<Scribbler> scribblers;
        size_t sent = 0;
    };
    std::vector<Board> boards;
    for (size_t node = 0; node < m_cluster.Size(); ++node)
        boards.push_back(Board{m_cluster.BoardOn(node, "room"), node, {}, {}});
    for (Board& board : boards) {
        const std::string key = BoardStreamKey(board.name);
        // The slot the client works out is the one the servers use.
        EXPECT_EQ(m_cluster.Node(0).Run({"CLUSTER", "KEYSLOT", key}), std::to_string(RedisKeySlot(key)));
        EXPECT_EQ(m_cluster.Node(0).Run({"CLUSTER", "KEYSLOT", BoardSnapshotKey(board.name)}),
                  std::to_string(RedisKeySlot(key)));
        for (size_t m = 0; m < 2; ++m) {
            // Members of one board start at different nodes.
            board.members.push_back(Member(board.name, (board.node + m) % m_cluster.Size()));
            board.scribblers.emplace_back(uint32_t(10 * board.node + m));
            board.members.back()->Start();
        }
    }
    // One more member of the last board starts from a list whose first node
    // is not there.
    BoardAddress listed = Address(FreeLoopbackPort(), boards.back().name);
    listed.moreNodes = {m_cluster.Address(1), m_cluster.Address(2)};
    boards.back().members.push_back(std::make_unique<CHeadlessBoard>(listed, kWidth, kHeight, FastOptions()));
    boards.back().scribblers.emplace_back(99);
    boards.back().members.back()->Start();

    for (int burst = 0; burst < 3; ++burst) {
        for (Board& board : boards)
            board.sent += Scribble(board.members, board.scribblers, 10);
    }
    for (Board& board : boards) {
        SCOPED_TRACE(board.name);
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(board.members, board.sent); },
                              [&] { PumpAll(board.members); }))
            << "applied " << board.members[0]->Applied().size() << " of " << board.sent;
        for (size_t m = 1; m < board.members.size(); ++m)
            EXPECT_TRUE(Surface(*board.members[m]) == Surface(*board.members[0])) << "member " << m << " differs";
        const std::string key = BoardStreamKey(board.name);
        for (size_t node = 0; node < m_cluster.Size(); ++node) {
            const std::string length = m_cluster.Node(node).Run({"XLEN", key});
            if (node == board.node)
                EXPECT_EQ(length, std::to_string(board.sent));
            else
                EXPECT_EQ(length.rfind("MOVED ", 0), 0u) << length;
        }
    }
    // The snapshot script touches the stream and the snapshot together: one
    // slot, so the cluster runs it; a late joiner reads snapshot and tail.
    Board& board = boards[1];
    board.members[0]->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return board.members[0]->Client().SnapshotsWritten() == 1; }, [] {}));
    EXPECT_EQ(m_cluster.Node(board.node).Run({"XLEN", BoardStreamKey(board.name)}), "0");
    board.members.push_back(Member(board.name, 2));
    board.members.back()->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(board.members, board.sent); }, [&] { PumpAll(board.members); }));
    EXPECT_TRUE(Surface(*board.members.back()) == Surface(*board.members[0]));
}

// An operator moves the board's slot to another node while members draw:
// during the move they follow ASK to the importing node, after it MOVED.
TEST_F(BoardCluster, MembersFollowTheirBoardWhenItsSlotMoves)
{
    const std::string name = m_cluster.BoardOn(0, "moving");
    const int slot = RedisKeySlot(BoardStreamKey(name));
    Members members;
    std::vector<Scribbler> scribblers;
    for (size_t m = 0; m < 2; ++m) {
        members.push_back(Member(name, m));
        scribblers.emplace_back(uint32_t(40 + m));
        members.back()->Start();
    }
    size_t sent = Scribble(members, scribblers, 8);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));

    ASSERT_TRUE(m_cluster.StartMove(slot, 2, {BoardStreamKey(name), BoardSnapshotKey(name)}));
    sent += Scribble(members, scribblers, 8);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }))
        << "while moving: applied " << members[0]->Applied().size() << " of " << sent;
    // The old node no longer holds the keys and sends askers on.
    EXPECT_EQ(m_cluster.Node(0).Run({"XLEN", BoardStreamKey(name)}).rfind("ASK ", 0), 0u);

    ASSERT_TRUE(m_cluster.FinishMove(slot, 2));
    sent += Scribble(members, scribblers, 8);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent) && AllConnected(members); },
                          [&] { PumpAll(members); }))
        << "after the move: applied " << members[0]->Applied().size() << " of " << sent;
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    EXPECT_EQ(m_cluster.Node(2).Run({"XLEN", BoardStreamKey(name)}), std::to_string(sent));
    EXPECT_EQ(m_cluster.Node(0).Run({"XLEN", BoardStreamKey(name)}).rfind("MOVED ", 0), 0u);
    for (size_t i = 0; i < sent; ++i)
        EXPECT_EQ(members[0]->Applied()[i].id, members[1]->Applied()[i].id);
}

// A reader sends its read and the snapshot's id in one write. Sent to the
// node the board's slot is leaving, and then to the one it has left, both
// are answered where the board's keys now are, in order.
TEST_F(BoardCluster, ALinksPipelinedReadsAreAnsweredWhereTheBoardIsWhileItsSlotMoves)
{
    const std::string name = m_cluster.BoardOn(0, "piped");
    const std::string stream = BoardStreamKey(name), snapshot = BoardSnapshotKey(name);
    ASSERT_NE(m_cluster.Node(0).Run({"XADD", stream, "*", "c", "a", "s", "1", "o", ""}), "");
    ASSERT_NE(m_cluster.Node(0).Run({"HSET", snapshot, "id", "7-3"}), "");
    CRedisLink link;
    std::string error;
    bool refused = false;
    ASSERT_TRUE(link.Open(Address(m_cluster.Node(0).Port(), name), 2000, &error, &refused)) << error;
    const int slot = RedisKeySlot(stream);
    const std::vector<std::pair<const char*, std::function<bool()>>> phases{
        {"at home", [] { return true; }},
        {"while moving (ASK)", [&] { return m_cluster.StartMove(slot, 2, {stream, snapshot}); }},
        {"moved (MOVED)", [&] { return m_cluster.FinishMove(slot, 2); }},
        {"at the new node", [] { return true; }},
    };
    for (const auto& [phase, step] : phases) {
        ASSERT_TRUE(step()) << phase;
        const std::vector<RedisReply> replies = link.Pipeline({{"XLEN", stream}, {"HGET", snapshot, "id"}});
        ASSERT_EQ(replies.size(), 2u) << phase;
        ASSERT_TRUE(replies[0] && replies[1]) << phase << ": " << link.Error();
        EXPECT_EQ(ReplyText(replies[0].get()), "1") << phase;
        EXPECT_EQ(ReplyText(replies[1].get()), "7-3") << phase;
    }
    EXPECT_EQ(link.Node().port, m_cluster.Node(2).Port());
}

// The one-board ACL of docs/board-protocol.md, given on every node: the user draws on its
// board wherever it lives, and is refused another board; a user only one
// node knows is refused by the board's node the redirect leads to.
TEST_F(BoardCluster, AUserLimitedToOneBoardIsRefusedOtherBoardsOnEveryNode)
{
    const std::string mine = m_cluster.BoardOn(1, "room");
    const std::string other = m_cluster.BoardOn(2, "room");
    for (size_t node = 0; node < m_cluster.Size(); ++node)
        ASSERT_EQ(m_cluster.Node(node).Run({"ACL", "SETUSER", "teacher", "reset", "on", ">s3cret",
                                            "~inkora:board:{" + mine + "}*", "resetchannels", "-@all", "+xadd",
                                            "+xread", "+xlen", "+xrange", "+xtrim", "+hget", "+hmget", "+hstrlen",
                                            "+hset", "+eval", "+ping", "+asking"}),
                  "OK");
    ASSERT_EQ(m_cluster.Node(0).Run({"ACL", "SETUSER", "visitor", "on", ">pw", "~*", "+@all"}), "OK");
    const auto member = [&](const std::string& board, const std::string& user, const std::string& password) {
        return std::make_unique<CHeadlessBoard>(Address(m_cluster.Node(0).Port(), board, user, password), kWidth,
                                                kHeight, FastOptions());
    };
    Members allowed;
    allowed.push_back(member(mine, "teacher", "s3cret"));
    allowed[0]->Start();
    allowed[0]->Send({StrokeOp(OpKind::Dot, 30, 30, 0)});
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(allowed, 1) && AllConnected(allowed); },
                          [&] { PumpAll(allowed); }));

    const struct {
        std::string board;
        const char* user;
        const char* password;
        std::string message;
    } refusals[] = {
        {other, "teacher", "s3cret", "the server refused access to board '" + other + "' for user 'teacher'"},
        {mine, "visitor", "pw", "the server refused the user name or password"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.user);
        auto refused = member(refusal.board, refusal.user, refusal.password);
        refused->Start();
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return refused->Client().Refused(); }, [] {}));
        EXPECT_EQ(refused->Client().State(), BoardState::Offline);
        EXPECT_NE(refused->Client().LastError().find(refusal.message), std::string::npos)
            << refused->Client().LastError();
    }
}

// The board's node fails and its replica takes over: members carry on, what
// they drew while no node served the board is sent once one does, and all
// converge on the stream the replica holds.
TEST_F(BoardCluster, MembersCarryOnWhenAReplicaTakesOverFromTheirFailedNode)
{
    const std::string name = m_cluster.BoardOn(0, "failing");
    const std::string key = BoardStreamKey(name);
    const size_t replica = m_cluster.AddReplica(0);
    ASSERT_NE(replica, SIZE_MAX) << "the replica did not join";
    Members members;
    std::vector<Scribbler> scribblers;
    for (size_t m = 0; m < 2; ++m) {
        members.push_back(Member(name, m + 1));   // told a node that stays up
        scribblers.emplace_back(uint32_t(60 + m));
        members.back()->Start();
    }
    size_t sent = Scribble(members, scribblers, 8);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    // Redis passes writes to replicas after acknowledging them: a node that
    // fails takes along what it had not passed on. Here the replica has all.
    const auto field = [](const std::string& info, const std::string& name) {
        const size_t at = info.find(name);
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + name.size();
        return info.substr(from, info.find_first_of(",\r\n", from) - from);
    };
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] {
        const std::string info = m_cluster.Node(0).Run({"INFO", "replication"});
        return !field(info, "master_repl_offset:").empty() &&
               field(info, "master_repl_offset:") == field(info, ",offset=");
    }, [] {}));

    m_cluster.Node(0).Stop(false);
    sent += Scribble(members, scribblers, 6);   // no node serves the board now
    ASSERT_TRUE(m_cluster.TakeOver(replica, key)) << "the replica did not take over";
    sent += Scribble(members, scribblers, 6);
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent) && AllConnected(members); },
                          [&] { PumpAll(members); }))
        << "applied " << members[0]->Applied().size() << " and " << members[1]->Applied().size() << " of " << sent;
    EXPECT_TRUE(Surface(*members[0]) == Surface(*members[1]));
    EXPECT_EQ(m_cluster.Node(1).Run({"XLEN", key}).rfind("MOVED ", 0), 0u);
    // A member joining now, told the other node, draws the same picture.
    members.push_back(Member(name, 2));
    members.back()->Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(members, sent); }, [&] { PumpAll(members); }));
    EXPECT_TRUE(Surface(*members.back()) == Surface(*members[0]));
}

} // namespace
