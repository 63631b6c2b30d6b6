// One synchronous connection to the board's server, authenticated, with every
// call bounded by a timeout. Used from one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/BoardAddress.h"

struct redisContext;
struct redisReply;

struct RedisReplyDeleter {
    void operator()(redisReply* reply) const;
};
using RedisReply = std::unique_ptr<redisReply, RedisReplyDeleter>;

// Whether a server's error reply means these credentials will never do
// (wrong password, no such user, no permission for the board's keys).
bool IsRefusal(const std::string& serverError);

class CRedisLink {
public:
    CRedisLink() = default;
    ~CRedisLink();
    CRedisLink(const CRedisLink&) = delete;
    CRedisLink& operator=(const CRedisLink&) = delete;

    // Connects, authenticates and checks that the board's keys may be used.
    // False with *error; *refused tells a refusal of the credentials from a
    // fault that a later attempt may not meet.
    bool Open(const BoardAddress& address, int timeoutMs, std::string* error, bool* refused);
    void Close();
    bool IsOpen() const { return m_pContext != nullptr; }

    // Null when the connection failed (it is closed then and Error() says
    // why); a server error comes back as a reply of the error type.
    RedisReply Command(const std::vector<std::string>& argv);
    // Pipelining: queue commands, then read one reply per command queued.
    bool Append(const std::vector<std::string>& argv);
    RedisReply Reply();
    void SetTimeout(int timeoutMs);
    const std::string& Error() const { return m_error; }

private:
    void Fail();

    redisContext* m_pContext = nullptr;
    std::string m_error;
};

// Reply helpers.
bool IsErrorReply(const redisReply* reply);
std::string ReplyText(const redisReply* reply);   // string, status or error text
