// One synchronous connection to the server that holds the board's keys,
// authenticated, with every call bounded in time and every reply bounded in
// size. Used from one thread at a time.
//
// In a cluster the link starts at any node named and follows the cluster's
// redirects: MOVED reconnects to the node that now owns the board's slot (and
// later reconnects go there first), ASK sends the one command to the node
// importing the slot, after ASKING.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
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

// A cluster's "MOVED slot host:port" or "ASK slot host:port".
struct RedisRedirect {
    bool ask = false;
    int slot = 0;
    RedisNode node;
};
bool ParseRedirect(const std::string& serverError, RedisRedirect* redirect);

// What one reply may hold. The server is not trusted: a reply past these is
// refused (the link closes, Error() says why) before it can take more memory.
struct ReplyLimits {
    size_t bytes = 1u << 20;       // strings, plus a fixed cost per element, plus unread input
    size_t elements = 1u << 16;    // elements of one array
};

class CRedisLink {
public:
    CRedisLink();
    ~CRedisLink();
    CRedisLink(const CRedisLink&) = delete;
    CRedisLink& operator=(const CRedisLink&) = delete;

    // Connects, authenticates and checks that the board's keys may be used.
    // False with *error; *refused tells a refusal of the credentials from a
    // fault that a later attempt may not meet.
    bool Open(const BoardAddress& address, int timeoutMs, std::string* error, bool* refused);
    void Close();
    bool IsOpen() const { return m_pContext != nullptr; }
    // The node connected to (or last connected to).
    const RedisNode& Node() const { return m_node; }

    // Null when the connection failed (it is closed then and Error() says
    // why); a server error comes back as a reply of the error type. Follows
    // MOVED and ASK.
    RedisReply Command(const std::vector<std::string>& argv);
    // Pipelining: queue commands, then read one reply per command queued.
    // Redirects come back as error replies; a MOVED one is remembered, so
    // that the next Open() starts at the node named.
    bool Append(const std::vector<std::string>& argv);
    RedisReply Reply();
    // Commands that may safely run twice (reads), sent in one write; their
    // replies in order. The server runs them one after another, so one
    // that blocks holds back those after it. When any is redirected, all
    // are sent again one at a time through Command(). After a failure the
    // replies from the failed one on are null (the link is closed).
    std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);
    void SetTimeout(int timeoutMs);
    // For the replies that follow; the defaults until changed.
    void SetReplyLimits(ReplyLimits limits) { m_limits = limits; }
    const ReplyLimits& Limits() const { return m_limits; }
    const std::string& Error() const { return m_error; }
    // Whether the last failure was a reply past the limits (not the network).
    bool OverLimit() const { return m_bOverLimit; }

    struct Budget;   // what the reply being read has used

private:
    bool Connect(const RedisNode& node, std::string* error, bool* refused);
    bool Reopen(const RedisNode& node);
    RedisReply AskOnce(const RedisNode& node, const std::vector<std::string>& argv);
    RedisReply Fail();

    redisContext* m_pContext = nullptr;
    std::unique_ptr<Budget> m_pBudget;
    BoardAddress m_address;
    RedisNode m_node;
    std::optional<RedisNode> m_movedTo;
    ReplyLimits m_limits;
    int m_nTimeoutMs = 1000;
    std::string m_error;
    bool m_bOverLimit = false;
    bool m_bRedirectRefused = false;   // the node redirected to refused the credentials
};

// Reply helpers.
bool IsErrorReply(const redisReply* reply);
std::string ReplyText(const redisReply* reply);   // string, status or error text
