#include <gtest/gtest.h>

#include "board/BoardAddress.h"

namespace {

struct GoodAddress {
    const char* text;
    const char* user;
    const char* password;
    const char* host;
    int port;
    const char* name;
};

const GoodAddress kGood[] = {
    {"redis://127.0.0.1:6380/lesson", "", "", "127.0.0.1", 6380, "lesson"},
    {"redis://board.example.org/maths-2b", "", "", "board.example.org", 6379, "maths-2b"},
    {"REDIS://localhost:1/A_b-9", "", "", "localhost", 1, "A_b-9"},
    {"redis://alice:secret@10.0.0.2:65535/room1", "alice", "secret", "10.0.0.2", 65535, "room1"},
    {"redis://:only-a-password@host:7000/x", "", "only-a-password", "host", 7000, "x"},
    {"redis://bob:p%40ss%3Aw%2Frd@host:7000/x", "bob", "p@ss:w/rd", "host", 7000, "x"},
    {"redis://bob:pa:ss@host:7000/x", "bob", "pa:ss", "host", 7000, "x"},
    {"redis://[::1]:6390/v6", "", "", "::1", 6390, "v6"},
    {"redis://h:2/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", "", "h", 2,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
};

TEST(BoardAddress, GoodAddressesParse)
{
    for (const GoodAddress& good : kGood) {
        SCOPED_TRACE(good.text);
        BoardAddress address;
        std::string error;
        ASSERT_TRUE(ParseBoardAddress(good.text, &address, &error)) << error;
        EXPECT_EQ(address.user, good.user);
        EXPECT_EQ(address.password, good.password);
        EXPECT_EQ(address.host, good.host);
        EXPECT_EQ(address.port, good.port);
        EXPECT_EQ(address.name, good.name);
    }
}

struct BadAddress {
    const char* text;
    const char* message;   // part of the error
};

const BadAddress kBad[] = {
    {"", "starts with redis://"},
    {"http://host:1/x", "starts with redis://"},
    {"redis:/host/x", "starts with redis://"},
    {"redis://host:6379", "names no board"},
    {"redis://host:6379/", "names no board"},
    {"redis:///x", "names no host"},
    {"redis://:6379/x", "names no host"},
    {"redis://host:0/x", "port"},
    {"redis://host:65536/x", "port"},
    {"redis://host:99999999999999999999/x", "port"},
    {"redis://host:-1/x", "port"},
    {"redis://host:12ab/x", "port"},
    {"redis://host:/x", "port"},
    {"redis://ho st:1/x", "host"},
    {"redis://ho_st:1/x", "host"},
    {"redis://[::1:1/x", "closing ']'"},
    {"redis://[::1]x/x", "after the IPv6 host"},
    {"redis://[zz]:1/x", "IPv6"},
    {"redis://alice@host:1/x", "needs a password"},
    {"redis://alice:@host:1/x", "password is empty"},
    {"redis://al ice:pw@host:1/x", "user name"},
    {"redis://alice:p%4@host:1/x", "escape"},
    {"redis://alice:p%zz@host:1/x", "escape"},
    {"redis://host:1/a/b", "letters, digits"},
    {"redis://host:1/a:b", "letters, digits"},
    {"redis://host:1/a*", "letters, digits"},
    {"redis://host:1/caf\xc3\xa9", "letters, digits"},
    {"redis://host:1/x?y=1", "letters, digits"},
    {"redis://host:1/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "longer than 64"},
    {"redis://h1:1,/x", "names no host"},
    {"redis://h1:1,,h2:2/x", "names no host"},
    {"redis://,h1:1/x", "names no host"},
    {"redis://h1:1,h2:0/x", "port"},
    {"redis://h1:1,h 2:2/x", "host"},
    {"redis://a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q/x", "more than 16 servers"},
};

TEST(BoardAddress, BadAddressesAreRefusedWithAReason)
{
    for (const BadAddress& bad : kBad) {
        SCOPED_TRACE(bad.text);
        BoardAddress address;
        address.name = "unchanged";
        std::string error;
        EXPECT_FALSE(ParseBoardAddress(bad.text, &address, &error));
        EXPECT_NE(error.find(bad.message), std::string::npos) << error;
        EXPECT_EQ(address.name, "unchanged");
    }
}

TEST(BoardAddress, HugeAndBinaryInputIsRefusedQuickly)
{
    std::string huge = "redis://" + std::string(100000, 'a') + ":1/x";
    std::string error;
    BoardAddress address;
    EXPECT_FALSE(ParseBoardAddress(huge, &address, &error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    const std::string binary("redis://h\0st:1/x", 16);
    EXPECT_FALSE(ParseBoardAddress(binary, &address, &error));
}

TEST(BoardAddress, SeveralServersNameTheNodesOfOneCluster)
{
    BoardAddress address;
    std::string error;
    ASSERT_TRUE(ParseBoardAddress("redis://t:pw@10.0.0.1:7000,node2,[::1]:7002/room", &address, &error)) << error;
    EXPECT_EQ(address.host, "10.0.0.1");
    EXPECT_EQ(address.port, 7000);
    const std::vector<RedisNode> nodes{{"10.0.0.1", 7000}, {"node2", 6379}, {"::1", 7002}};
    EXPECT_EQ(address.Nodes(), nodes);
    EXPECT_EQ(address.name, "room");
    EXPECT_EQ(DisplayAddress(address), "redis://t@10.0.0.1:7000,node2:6379,[::1]:7002/room");
}

TEST(BoardAddress, KeysOfOneBoardShareASlotAndNeverMatchAnotherBoardsKeys)
{
    EXPECT_EQ(BoardStreamKey("lesson"), "inkora:board:{lesson}");
    EXPECT_EQ(BoardSnapshotKey("lesson"), "inkora:board:{lesson}:snapshot");
    // "lesson" is a prefix of "lesson2", but the '}' after the name is not:
    // the ACL pattern "inkora:board:{lesson}*" holds only lesson's keys.
    const std::string pattern = "inkora:board:{lesson}";
    EXPECT_EQ(BoardSnapshotKey("lesson").rfind(pattern, 0), 0u);
    EXPECT_NE(BoardStreamKey("lesson2").rfind(pattern, 0), 0u);
    EXPECT_NE(BoardSnapshotKey("lesson2").rfind(pattern, 0), 0u);
    EXPECT_EQ(RedisKeySlot(BoardStreamKey("lesson")), RedisKeySlot(BoardSnapshotKey("lesson")));
    EXPECT_EQ(RedisKeySlot(BoardStreamKey("lesson")), RedisKeySlot("lesson"));
}

TEST(BoardAddress, KeySlotsAreCrc16OfTheHashTag)
{
    const struct {
        const char* key;
        uint16_t slot;
    } slots[] = {
        {"123456789", 0x31C3},   // the CRC's published check value
        {"", 0},
        {"x{123456789}y", 0x31C3},
        {"{123456789}{other}", 0x31C3},
    };
    for (const auto& row : slots) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(RedisKeySlot(row.key), row.slot);
    }
    // An empty tag or an unclosed brace hashes the whole key.
    EXPECT_NE(RedisKeySlot("{}"), RedisKeySlot(""));
    EXPECT_NE(RedisKeySlot("{123456789"), 0x31C3);
}

TEST(BoardAddress, DisplayLeavesThePasswordOut)
{
    BoardAddress address;
    std::string error;
    ASSERT_TRUE(ParseBoardAddress("redis://alice:secret@[::1]:7000/room", &address, &error));
    EXPECT_EQ(DisplayAddress(address), "redis://alice@[::1]:7000/room");
}

} // namespace
