// Where a shared board lives: redis://[user:password@]HOST[:PORT]/NAME
//
//   BoardAddress address;
//   std::string error;
//   if (!ParseBoardAddress("redis://alice:secret@127.0.0.1:6379/lesson", &address, &error)) ...
//   BoardStreamKey(address.name)     // "inkora:board:lesson"
//   BoardSnapshotKey(address.name)   // "inkora:board:lesson:snapshot"
#pragma once

#include <string>
#include <string_view>

struct BoardAddress {
    std::string user;       // empty: the server's default user
    std::string password;   // empty: no AUTH
    std::string host;       // name, IPv4, or IPv6 without its brackets
    int port = 6379;
    std::string name;       // the board, [A-Za-z0-9_-]{1,64}
};

constexpr int kDefaultRedisPort = 6379;
constexpr size_t kMaxBoardNameLength = 64;
constexpr size_t kMaxHostLength = 253;
constexpr size_t kMaxCredentialLength = 256;

// User and password may carry %XX escapes (for '@', ':' or '/' in them).
// On a fault returns false with *error saying what is wrong.
bool ParseBoardAddress(std::string_view text, BoardAddress* address, std::string* error);

// The address again, with the password left out (for titles and logs).
std::string DisplayAddress(const BoardAddress& address);

bool IsValidBoardName(std::string_view name);

// Every key of a board starts with its stream key; ':' never appears in a
// name, so "inkora:board:NAME" and "inkora:board:NAME:*" hold one board's keys
// and no other board's.
std::string BoardStreamKey(std::string_view name);
std::string BoardSnapshotKey(std::string_view name);
