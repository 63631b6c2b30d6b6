// A server that is not what it claims: replies that are huge, truncated,
// malformed, trickling or redirect forever. The link refuses them with a
// reason and bounded memory, and a client goes on with the board.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <algorithm>
#include <mutex>

#include "board/BoardClient.h"
#include "board/BoardLog.h"
#include "board/RedisLink.h"
#include "tests/board/FakeRedis.h"
#include "tests/board/RedisServer.h"

namespace {

using boardtest::ArrayHeader;
using boardtest::Bulk;
using boardtest::FakeRedis;
using boardtest::WaitUntil;
using Connection = FakeRedis::Connection;

// The name must match the one given to BoardStreamKey in the client test, whose replies carry that
// stream key.
BoardAddress FakeAddress(int port)
{
    BoardAddress address;
    address.host = "127.0.0.1";
    address.port = port;
    address.name = "lesson";
    return address;
}

// Streams `total` bytes of filler after a header, until the reader hangs up.
void Flood(Connection& connection, const std::string& header, size_t total)
{
    if (!connection.Send(header))
        return;
    // Sending in 64 KiB pieces keeps the sender's memory small and notices a hang-up between
    // pieces; a total of 16 MiB is at most 256 of them.
    const std::string chunk(64 << 10, 'x');
    for (size_t sent = 0; sent < total && connection.Send(chunk); sent += chunk.size()) {
    }
}

std::string ManySmallStrings(size_t count)
{
    std::string reply = ArrayHeader(count);
    for (size_t i = 0; i < count; ++i)
        reply += Bulk(std::string(20, 'a'));
    return reply;
}

// Nested(2) gives "*1\r\n*1\r\n:1\r\n". The reply is complete and well formed, so depth is the one
// thing to refuse.
std::string Nested(int depth)
{
    std::string reply;
    for (int i = 0; i < depth; ++i)
        reply += ArrayHeader(1);
    return reply + ":1\r\n";
}

struct HostileReply {
    const char* what;
    std::function<void(Connection&, int port)> answer;
    const char* error;   // part of the link's error
    // What OverLimit() must report: true where the size or element count is refused, false for
    // broken, slow, too deeply nested or endlessly redirected replies.
    bool overLimit;
};

TEST(HostileServer, RepliesPastTheLimitsOrBrokenAreRefusedAndTheLinkOpensAgain)
{
    // The length 9223372036854775000 still fits a signed 64-bit integer, being 807 below its
    // maximum, so it reads as a valid number and has to be refused for its size.
    const HostileReply cases[] = {
        {"a string larger than the limit",
         [](Connection& c, int) { Flood(c, "$100000000\r\n", 16u << 20); }, "limit of a reply", true},
        {"an array of two thousand million elements",
         [](Connection& c, int) { c.Send("*2000000000\r\n"); }, "elements", true},
        {"a negative element count", [](Connection& c, int) { c.Send("*-7\r\n"); }, "out of range", false},
        {"many small strings past the byte limit", [](Connection& c, int) { c.Send(ManySmallStrings(50000)); },
         "limit of a reply", true},
        {"a length past any buffer", [](Connection& c, int) { Flood(c, "$9223372036854775000\r\n", 4u << 20); },
         "limit of a reply", true},
        {"a reply cut short", [](Connection& c, int) { c.Send("$10\r\nabc"); c.Close(); }, "closed", false},
        {"a reply that trickles",
         [](Connection& c, int) {
             if (!c.Send("$1000\r\n"))
                 return;
             // One byte every 20 ms would need some 20 seconds for the 1000 promised. Data keeps
             // arriving, so a timeout on each read would not end this; a limit on the whole reply
             // does.
             while (c.Send("x") && c.Wait(20)) {
             }
         },
         "no complete reply within", false},
        {"not the protocol", [](Connection& c, int) { c.Send("hello there\r\n"); }, "Protocol error", false},
        {"arrays nested too deep", [](Connection& c, int) { c.Send(Nested(12)); }, "depth", false},
        {"a redirect to itself, for ever",
         [](Connection& c, int port) { c.Send("-MOVED 42 127.0.0.1:" + std::to_string(port) + "\r\n"); },
         "redirected more than", false},
    };
    for (const HostileReply& hostile : cases) {
        SCOPED_TRACE(hostile.what);
        // The handler needs the port, which is known once the server exists, so it captures this
        // variable and the value is filled in afterwards. It is atomic because the handler runs on
        // a connection's thread, and declared before the server so that it outlives those threads.
        std::atomic<int> port{0};
        FakeRedis server([&](Connection& c, const std::vector<std::string>& command) {
            // XLEN and PING get ordinary answers in every case, so the hostile reply is kept for
            // the GET below.
            if (command[0] == "XLEN")
                c.Send(":0\r\n");
            else if (command[0] == "PING")
                c.Send("+PONG\r\n");
            else
                hostile.answer(c, port);
        });
        port = server.Port();
        ASSERT_NE(port, 0);
        CRedisLink link;
        std::string error;
        bool refused = false;
        ASSERT_TRUE(link.Open(FakeAddress(port), 300, &error, &refused)) << error;
        RedisReply reply = link.Command({"GET", "anything"});
        EXPECT_EQ(reply, nullptr);
        // The link must be closed after a refusal: unread bytes of the hostile reply could
        // otherwise be taken for the answer to the next command.
        EXPECT_FALSE(link.IsOpen());
        EXPECT_NE(link.Error().find(hostile.error), std::string::npos) << link.Error();
        EXPECT_EQ(link.OverLimit(), hostile.overLimit);
        // The same link serves again once reopened.
        ASSERT_TRUE(link.Open(FakeAddress(port), 300, &error, &refused)) << error;
        // PONG shows that nothing of the refused reply carried over to the new connection.
        reply = link.Command({"PING"});
        ASSERT_NE(reply, nullptr) << link.Error();
        EXPECT_EQ(ReplyText(reply.get()), "PONG");
    }
}

TEST(HostileServer, RedirectsAreParsedOnlyWhenWellFormed)
{
    // The rows sit on both sides of each bound: slot 16383 passes and 16384 fails, ports 0 and
    // 65536 fail. Brackets around an IPv6 host are removed, an empty host is accepted and stays
    // empty, and the 20-digit numbers exceed 64 bits, so they must fail rather than wrap into
    // range.
    const struct {
        const char* text;
        bool ok;
        bool ask;
        int slot;
        const char* host;
        int port;
    } rows[] = {
        {"MOVED 3999 127.0.0.1:6381", true, false, 3999, "127.0.0.1", 6381},
        {"ASK 0 node-b:7000", true, true, 0, "node-b", 7000},
        {"MOVED 16383 [::1]:7002", true, false, 16383, "::1", 7002},
        {"MOVED 12 :7001", true, false, 12, "", 7001},
        {"MOVED 16384 h:1", false, false, 0, "", 0},
        {"MOVED 1 h:0", false, false, 0, "", 0},
        {"MOVED 1 h:65536", false, false, 0, "", 0},
        {"MOVED x h:1", false, false, 0, "", 0},
        {"MOVED 1 h", false, false, 0, "", 0},
        {"MOVED 1", false, false, 0, "", 0},
        {"MOVED", false, false, 0, "", 0},
        {"ERR MOVED 1 h:1", false, false, 0, "", 0},
        {"MOVED 99999999999999999999 h:1", false, false, 0, "", 0},
        {"MOVED 1 h:99999999999999999999", false, false, 0, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        RedisRedirect redirect;
        ASSERT_EQ(ParseRedirect(row.text, &redirect), row.ok);
        // For refused rows the remaining columns are placeholders and are not compared.
        if (!row.ok)
            continue;
        EXPECT_EQ(redirect.ask, row.ask);
        EXPECT_EQ(redirect.slot, row.slot);
        EXPECT_EQ(redirect.node.host, row.host);
        EXPECT_EQ(redirect.node.port, row.port);
    }
}

// A board server whose stream starts with replies too large to read: the
// client reads one entry at a time, steps over the one it cannot read, and
// delivers the next.
TEST(HostileServer, AClientStepsOverAnEntryTooLargeToReadAndGoesOn)
{
    std::mutex mutex;
    std::vector<std::string> logged;
    SetBoardLogSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        logged.push_back(line);
    });
    const std::string key = BoardStreamKey("lesson");
    // The handler keeps no state; the id that ends an XREAD decides the answer. From 0-0 both a
    // batch and a single entry are too large, EVAL names 5-0 as the entry to step over, from 5-0
    // comes the readable 6-0, and after that nothing new.
    FakeRedis server([&](Connection& c, const std::vector<std::string>& command) {
        const std::string& name = command[0];
        if (name == "XLEN" || name == "HSTRLEN") {
            c.Send(":0\r\n");
        } else if (name == "HMGET") {
            // Two null strings: neither requested field exists.
            c.Send("*2\r\n$-1\r\n$-1\r\n");
        } else if (name == "HGET") {
            c.Send("$-1\r\n");
        } else if (name == "PING") {
            c.Send("+PONG\r\n");
        } else if (name == "EVAL") {
            c.Send(Bulk("5-0"));   // the entry after 0-0
        } else if (name == "XREAD" && command.back() == "0-0") {
            // command[2] is the number of entries asked for. A read of one entry gets a
            // well-formed start, with id 5-0 and field "o", and then a value announced as 50000000
            // bytes; a larger read gets an array header with an impossible count.
            if (command[2] == "1")
                Flood(c, "*1\r\n*2\r\n" + Bulk(key) + "*1\r\n*2\r\n" + Bulk("5-0") + "*2\r\n" + Bulk("o")
                          + "$50000000\r\n",
                      64u << 20);
            else
                c.Send("*100000000\r\n");
        } else if (name == "XREAD" && command.back() == "5-0") {
            // Six elements are three field and value pairs; "c" is the one checked below as the
            // entry's client.
            const std::string entry = ArrayHeader(6) + Bulk("c") + Bulk("fake") + Bulk("s") + Bulk("1") + Bulk("o")
                + Bulk("dot 5 5 0");
            c.Send("*1\r\n*2\r\n" + Bulk(key) + "*1\r\n*2\r\n" + Bulk("6-0") + entry);
        } else if (name == "XREAD") {
            // Imitates a blocking read that times out, as long as options.blockMs; an immediate
            // null reply would make the client ask again without pause.
            if (c.Wait(50))
                c.Send("*-1\r\n");
        } else {
            c.Send("-ERR unknown command\r\n");
        }
    });
    BoardClientOptions options;
    options.connectTimeoutMs = 500;
    options.blockMs = 50;
    // Short pauses let the retries after the refused reads fit well within the 15 seconds allowed
    // below.
    options.backoffMinMs = 20;
    options.backoffMaxMs = 200;
    CBoardClient client(FakeAddress(server.Port()), options);
    client.Start();
    std::vector<BoardEvent> events;
    // The second callback moves newly delivered events into `events`, which the condition
    // examines; 6-0 arrives only if the client got past 5-0.
    ASSERT_TRUE(WaitUntil(
        15000, [&] { return !events.empty() && events.back().stored.id == "6-0"; },
        [&] {
            for (BoardEvent& event : client.TakeEvents())
                events.push_back(std::move(event));
        }));
    client.Stop();
    // The sink refers to locals of this test, so it is replaced before they go. With the client
    // stopped as well, the counts below read `logged` without the lock.
    SetBoardLogSink({});
    EXPECT_EQ(events.back().stored.entry.client, "fake");
    EXPECT_EQ(client.LastReadId(), "6-0");
    const auto count = [&](const std::string& part) {
        return std::count_if(logged.begin(), logged.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    // Exactly one of each: the batch is refused once, then the single entry once, then 5-0 is
    // skipped once. A client that went back to the same read would log more.
    EXPECT_EQ(count("read refused: the server sent an array of 100000000 elements"), 1);
    EXPECT_EQ(count("read refused: the server sent more than"), 1);
    EXPECT_EQ(count("entry 5-0 refused: larger than a reader accepts"), 1);
}

} // namespace
