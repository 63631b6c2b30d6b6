// Where a shared board lives: redis://[user:password@]HOST[:PORT][,HOST[:PORT]...]/NAME
//
//   BoardAddress address;
//   std::string error;
//   if (!ParseBoardAddress("redis://alice:secret@127.0.0.1:6379/lesson", &address, &error)) ...
//   BoardStreamKey(address.name)     // "inkora:board:{lesson}"
//   BoardSnapshotKey(address.name)   // "inkora:board:{lesson}:snapshot"
//   RedisKeySlot(BoardStreamKey(address.name))   // the cluster slot of every key of the board
//
// Several servers name the nodes of one cluster to start from: any one of
// them that answers tells where the board's slot lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RedisNode {
    std::string host;       // name, IPv4, or IPv6 without its brackets
    int port = 6379;
    friend bool operator==(const RedisNode&, const RedisNode&) = default;
};

struct BoardAddress {
    std::string user;       // empty: the server's default user
    std::string password;   // empty: no AUTH
    std::string host;       // the first server named
    int port = 6379;
    std::vector<RedisNode> moreNodes;   // the others, in the order named
    std::string name;       // the board, [A-Za-z0-9_-]{1,64}

    // Every server named, the first one first.
    std::vector<RedisNode> Nodes() const;
};

constexpr int kDefaultRedisPort = 6379;
constexpr size_t kMaxBoardNameLength = 64;
constexpr size_t kMaxHostLength = 253;
constexpr size_t kMaxCredentialLength = 256;
constexpr size_t kMaxBoardNodes = 16;

// User and password may carry %XX escapes (for '@', ':' or '/' in them).
// On a fault returns false with *error saying what is wrong.
bool ParseBoardAddress(std::string_view text, BoardAddress* address, std::string* error);

// The address again, with the password left out (for titles and logs).
std::string DisplayAddress(const BoardAddress& address);

bool IsValidBoardName(std::string_view name);

// Every key of a board starts with "inkora:board:{NAME}": the braces make a
// cluster keep all of them in one slot (so one script may touch them
// together), and since '}' never appears in a name, the pattern
// "inkora:board:{NAME}*" matches this board's keys and no other board's.
std::string BoardStreamKey(std::string_view name);
std::string BoardSnapshotKey(std::string_view name);

// The cluster slot (0 to 16383) of a key: CRC16 of the key, or of the text
// between its first '{' and the next '}' when that is not empty.
uint16_t RedisKeySlot(std::string_view key);
constexpr int kRedisClusterSlots = 16384;

std::string NodeText(const RedisNode& node);   // "host:port", "[v6]:port"
