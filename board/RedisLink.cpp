/*
 * Keeps one blocking hiredis connection to the server or cluster node that holds a board. Open
 * tries the candidate nodes, signs in and probes the board's key; Command and Pipeline then queue
 * commands with Append and take one answer per command with Reply, following cluster redirects.
 * Each reply is built under a budget of bytes and elements and against a deadline. A lost
 * connection or an overrun closes the link, leaves its reason in m_error and gives a null reply,
 * while an error the server sends comes back as an ordinary reply.
 */
#include "board/RedisLink.h"

#include <hiredis/hiredis.h>

#include <sys/time.h>

#include <chrono>

void RedisReplyDeleter::operator()(redisReply* reply) const
{
    if (reply)
        freeReplyObject(reply);
}

// Every object the reader builds for one reply is charged here before it is
// made; past the limits the reader stops with an error instead.
struct CRedisLink::Budget {
    redisReplyObjectFunctions* plain = nullptr;   // hiredis's own
    ReplyLimits limits;
    size_t used = 0;
    std::string overrun;   // why the reply was refused; "" while within

    // Adds the bytes first and compares after, so a total equal to the limit still passes: with a
    // limit of 1000 and 900 used, 100 more is accepted and 101 is refused. The first overrun
    // sticks, and its text is what Fail reports.
    bool Charge(size_t bytes, const char* what)
    {
        if (!overrun.empty())
            return false;
        used += bytes;
        if (used <= limits.bytes)
            return true;
        overrun = std::string("the server sent ") + what + " beyond the " + std::to_string(limits.bytes)
            + "-byte limit of a reply";
        return false;
    }
};

namespace {

constexpr int kMaxRedirects = 5;
constexpr size_t kSlowestBytesPerMs = 1024;   // 1 MB/s: slower is a stalled or hostile server

// 1500 ms becomes 1 s and 500000 us; tv_usec has to stay below a million.
timeval ToTimeval(int ms)
{
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

CRedisLink::Budget& BudgetOf(const redisReadTask* task)
{
    return *static_cast<CRedisLink::Budget*>(task->privdata);
}

// Returning null makes hiredis give up the reply with an error of its own; Fail puts the budget's
// text in its place. The extra byte charged is the terminating zero.
void* BoundedString(const redisReadTask* task, char* text, size_t length)
{
    CRedisLink::Budget& budget = BudgetOf(task);
    if (!budget.Charge(sizeof(redisReply) + length + 1, "a string"))
        return nullptr;
    return budget.plain->createString(task, text, length);
}

void* BoundedArray(const redisReadTask* task, int elements)
{
    CRedisLink::Budget& budget = BudgetOf(task);
    // The element limit holds for each array by itself; nested arrays add up only through the
    // bytes charged below. A negative count has to be caught before it is cast to size_t.
    if (elements < 0 || size_t(elements) > budget.limits.elements) {
        if (budget.overrun.empty())
            budget.overrun = "the server sent an array of " + std::to_string(elements) + " elements (at most "
                + std::to_string(budget.limits.elements) + " are read)";
        return nullptr;
    }
    if (!budget.Charge(sizeof(redisReply) + size_t(elements) * sizeof(redisReply*), "an array"))
        return nullptr;
    return budget.plain->createArray(task, elements);
}

void* BoundedInteger(const redisReadTask* task, long long value)
{
    CRedisLink::Budget& budget = BudgetOf(task);
    if (!budget.Charge(sizeof(redisReply), "an integer"))
        return nullptr;
    return budget.plain->createInteger(task, value);
}

void* BoundedNil(const redisReadTask* task)
{
    CRedisLink::Budget& budget = BudgetOf(task);
    if (!budget.Charge(sizeof(redisReply), "a nil"))
        return nullptr;
    return budget.plain->createNil(task);
}

redisReplyObjectFunctions g_boundedFunctions = {BoundedString, BoundedArray, BoundedInteger, BoundedNil,
                                                freeReplyObject};

} // namespace

bool IsRefusal(const std::string& serverError)
{
    return StartsWith(serverError, "NOAUTH") || StartsWith(serverError, "WRONGPASS")
        || StartsWith(serverError, "NOPERM") || StartsWith(serverError, "ERR invalid password")
        || StartsWith(serverError, "ERR AUTH");
}

bool ParseRedirect(const std::string& serverError, RedisRedirect* redirect)
{
    const bool ask = StartsWith(serverError, "ASK ");
    if (!ask && !StartsWith(serverError, "MOVED "))
        return false;
    // "MOVED 3999 127.0.0.1:6381"; the host may be an IPv6 address (the
    // port follows its last ':') or empty (the node that answered).
    const size_t slotAt = serverError.find(' ') + 1;
    const size_t space = serverError.find(' ', slotAt);
    const size_t colon = serverError.rfind(':');
    if (space == std::string::npos || colon == std::string::npos || colon < space)
        return false;
    const std::string slot = serverError.substr(slotAt, space - slotAt);
    const std::string port = serverError.substr(colon + 1);
    // Five digits at most and nothing but digits: std::stoi below can then neither throw nor
    // overflow.
    if (slot.empty() || slot.size() > 5 || port.empty() || port.size() > 5
        || slot.find_first_not_of("0123456789") != std::string::npos
        || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    redirect->ask = ask;
    redirect->slot = std::stoi(slot);
    redirect->node.host = serverError.substr(space + 1, colon - space - 1);
    redirect->node.port = std::stoi(port);
    // [::1] becomes ::1, the form the connect call takes; an empty pair of brackets stays as it
    // is.
    if (redirect->node.host.size() > 2 && redirect->node.host.front() == '[' && redirect->node.host.back() == ']')
        redirect->node.host = redirect->node.host.substr(1, redirect->node.host.size() - 2);
    return redirect->slot < kRedisClusterSlots && redirect->node.port > 0 && redirect->node.port <= 65535
        && redirect->node.host.size() <= kMaxHostLength;
}

// False for a null reply too, so a caller that gets false still has to check for null.
bool IsErrorReply(const redisReply* reply)
{
    return reply && reply->type == REDIS_REPLY_ERROR;
}

std::string ReplyText(const redisReply* reply)
{
    if (!reply)
        return {};
    // Built with the length, so bytes after a zero are kept. A nil or an array gives an empty
    // string, as a null reply does.
    if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_ERROR)
        return std::string(reply->str, reply->len);
    if (reply->type == REDIS_REPLY_INTEGER)
        return std::to_string(reply->integer);
    return {};
}

CRedisLink::CRedisLink() : m_pBudget(std::make_unique<Budget>()) {}

CRedisLink::~CRedisLink()
{
    Close();
}

void CRedisLink::Close()
{
    if (m_pContext)
        redisFree(m_pContext);
    m_pContext = nullptr;
}

// The reason is copied before Close, which frees the context that holds errstr. An overrun goes
// first because hiredis reports a refused object as lack of memory.
RedisReply CRedisLink::Fail()
{
    m_bOverLimit = !m_pBudget->overrun.empty();
    if (m_bOverLimit)
        m_error = m_pBudget->overrun;
    else
        m_error = m_pContext && m_pContext->errstr[0] ? m_pContext->errstr : "connection lost";
    Close();
    return nullptr;
}

void CRedisLink::SetTimeout(int timeoutMs)
{
    // Every connection is given m_nTimeoutMs as it opens: the same again
    // needs no system calls (a reader sets it before every read).
    if (timeoutMs == m_nTimeoutMs)
        return;
    m_nTimeoutMs = timeoutMs;
    if (m_pContext)
        redisSetTimeout(m_pContext, ToTimeval(timeoutMs));
}

// Sets *refused only to true, so the caller clears it beforehand. A false result leaves the link
// closed, with m_node naming the node last tried.
bool CRedisLink::Connect(const RedisNode& node, std::string* error, bool* refused)
{
    Close();
    m_node = node;
    m_pContext = redisConnectWithTimeout(node.host.c_str(), node.port, ToTimeval(m_nTimeoutMs));
    if (!m_pContext || m_pContext->err) {
        *error = "cannot reach " + NodeText(node) + ": " + (m_pContext ? m_pContext->errstr : "out of memory");
        Close();
        return false;
    }
    redisSetTimeout(m_pContext, ToTimeval(m_nTimeoutMs));
    // hiredis's own functions are saved first, because the bounded ones call them to make the
    // objects. This comes before signing in, so the answer to AUTH is bounded as well.
    m_pBudget->plain = m_pContext->reader->fn;
    m_pContext->reader->fn = &g_boundedFunctions;
    m_pContext->reader->privdata = m_pBudget.get();
    if (m_address.password.empty())
        return true;
    std::vector<std::string> auth{"AUTH"};
    if (!m_address.user.empty())
        auth.push_back(m_address.user);
    auth.push_back(m_address.password);
    if (!Append(auth)) {
        *error = "connection lost while signing in: " + m_error;
        return false;
    }
    RedisReply reply = Reply();
    if (!reply) {
        *error = "connection lost while signing in: " + m_error;
        return false;
    }
    if (IsErrorReply(reply.get())) {
        *refused = true;
        *error = "the server refused the user name or password (" + ReplyText(reply.get()) + ")";
        Close();
        return false;
    }
    return true;
}

// The address's credentials are sent to the new node too; m_bRedirectRefused lets Open tell a
// refused sign-in from a node that cannot be reached.
bool CRedisLink::Reopen(const RedisNode& node)
{
    std::string error;
    if (Connect(node, &error, &m_bRedirectRefused))
        return true;
    m_error = error;
    return false;
}

bool CRedisLink::Open(const BoardAddress& address, int timeoutMs, std::string* error, bool* refused)
{
    Close();
    *refused = false;
    // The remembered node belongs to the nodes of the old address; with other nodes it is dropped,
    // with the same ones it survives a reopen.
    if (!(m_address.Nodes() == address.Nodes()))
        m_movedTo.reset();
    m_address = address;
    m_nTimeoutMs = timeoutMs;
    // The node the cluster named last, then every node named in the address.
    std::vector<RedisNode> candidates = address.Nodes();
    if (m_movedTo)
        candidates.insert(candidates.begin(), *m_movedTo);
    bool connected = false;
    for (const RedisNode& node : candidates) {
        if (Connect(node, error, refused)) {
            connected = true;
            break;
        }
        // Another node would be given the same credentials, so a refusal ends the search.
        if (*refused)
            return false;
    }
    if (!connected)
        return false;
    // A user whose rights do not cover this board's keys is told so now,
    // not at the first stroke. In a cluster this also finds the board's node.
    m_bRedirectRefused = false;
    // XLEN answers 0 for a key that does not exist, so a new board passes.
    RedisReply probe = Command({"XLEN", BoardStreamKey(address.name)});
    if (!probe && m_bRedirectRefused) {
        *refused = true;   // the board's node does not know these credentials
        *error = m_error;
        return false;
    }
    if (!probe) {
        *error = "connection lost while opening the board: " + m_error;
        return false;
    }
    if (IsErrorReply(probe.get())) {
        const std::string text = ReplyText(probe.get());
        *refused = IsRefusal(text);
        if (StartsWith(text, "NOPERM"))
            *error = "the server refused access to board '" + address.name + "' for "
                + (address.user.empty() ? std::string("the default user") : "user '" + address.user + "'") + " ("
                + text + ")";
        else if (StartsWith(text, "NOAUTH"))
            *error = "the server needs a user name and password (" + text + ")";
        else
            *error = "the server refused to open board '" + address.name + "' (" + text + ")";
        Close();
        return false;
    }
    return true;
}

// A null reply means no answer was had, with the reason in m_error; a server error that is no
// redirect goes back to the caller as it is.
RedisReply CRedisLink::Command(const std::vector<std::string>& argv)
{
    for (int hop = 0;; ++hop) {
        if (!Append(argv))
            return nullptr;
        RedisReply reply = Reply();
        RedisRedirect redirect;
        if (!IsErrorReply(reply.get()) || !ParseRedirect(ReplyText(reply.get()), &redirect))
            return reply;
        // Hops 0 to 4 may each open another node; a redirect in answer to the sixth send, at hop
        // 5, ends it.
        if (hop == kMaxRedirects) {
            m_error = "the cluster redirected more than " + std::to_string(kMaxRedirects) + " times";
            Close();
            return nullptr;
        }
        if (redirect.node.host.empty())
            redirect.node.host = m_node.host;
        if (redirect.ask)
            return AskOnce(redirect.node, argv);
        if (!Reopen(redirect.node))
            return nullptr;
    }
}

RedisReply CRedisLink::AskOnce(const RedisNode& node, const std::vector<std::string>& argv)
{
    // The slot is on its way to that node: this one command goes there, the
    // link stays where it is.
    CRedisLink importing;
    importing.m_address = m_address;
    importing.m_nTimeoutMs = m_nTimeoutMs;
    importing.m_limits = m_limits;
    std::string error;
    bool refused = false;
    if (!importing.Connect(node, &error, &refused)) {
        m_error = error;
        return nullptr;
    }
    // ASKING holds only for the next command on the same connection, so both go out together and
    // the answers are read in that order.
    importing.Append({"ASKING"});
    importing.Append(argv);
    RedisReply asking = importing.Reply();
    RedisReply reply = importing.Reply();
    if (!asking || !reply) {
        m_error = importing.Error();
        m_bOverLimit = importing.OverLimit();
        return nullptr;
    }
    return reply;
}

// Sends everything in one go and returns one slot per command, in order; after a failure the
// remaining slots stay null.
std::vector<RedisReply> CRedisLink::Pipeline(const std::vector<std::vector<std::string>>& commands)
{
    std::vector<RedisReply> replies(commands.size());
    for (const std::vector<std::string>& argv : commands) {
        if (!Append(argv))
            return replies;
    }
    bool redirected = false;
    // The answers are read on even after a redirect is seen: one left waiting would be taken for
    // the answer to the next command.
    for (size_t i = 0; i < commands.size(); ++i) {
        replies[i] = Reply();
        if (!replies[i])
            return replies;
        RedisRedirect redirect;
        redirected = redirected
            || (IsErrorReply(replies[i].get()) && ParseRedirect(ReplyText(replies[i].get()), &redirect));
    }
    if (!redirected)
        return replies;
    for (size_t i = 0; i < commands.size(); ++i)
        replies[i].reset();
    for (size_t i = 0; i < commands.size(); ++i) {
        replies[i] = Command(commands[i]);
        if (!replies[i])
            break;
    }
    return replies;
}

bool CRedisLink::Append(const std::vector<std::string>& argv)
{
    if (!m_pContext) {
        m_error = "not connected";
        return false;
    }
    std::vector<const char*> args;
    std::vector<size_t> lengths;
    for (const std::string& arg : argv) {
        args.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    // hiredis copies the arguments into its output buffer here and sends nothing until Reply; the
    // lengths let an argument hold zero bytes.
    if (redisAppendCommandArgv(m_pContext, int(args.size()), args.data(), lengths.data()) != REDIS_OK) {
        Fail();
        return false;
    }
    return true;
}

RedisReply CRedisLink::Reply()
{
    if (!m_pContext) {
        m_error = "not connected";
        return nullptr;
    }
    // A new budget for each reply, taken from m_limits as it is now. Parts of one reply that
    // arrive in several reads are all charged to it.
    m_pBudget->limits = m_limits;
    m_pBudget->used = 0;
    m_pBudget->overrun.clear();
    m_bOverLimit = false;
    void* raw = nullptr;
    if (redisGetReplyFromReader(m_pContext, &raw) != REDIS_OK)
        return Fail();
    if (!raw) {
        int done = 0;
        do {
            if (redisBufferWrite(m_pContext, &done) != REDIS_OK)
                return Fail();
        } while (!done);
        // What waits unread within the limit, and the whole reply within the
        // timeout plus the time the largest reply allowed takes at a slow
        // pace: a server that floods or trickles cannot hold the memory or
        // the thread.
        const auto allowed = std::chrono::milliseconds(m_nTimeoutMs)
            + std::chrono::milliseconds(m_limits.bytes / kSlowestBytesPerMs);
        // With a 5000 ms timeout and a limit of 1048576 bytes this allows 5000 + 1024 = 6024 ms.
        // The clock is looked at between reads, and one read can itself wait up to the socket
        // timeout.
        const auto deadline = std::chrono::steady_clock::now() + allowed;
        while (!raw) {
            if (m_pContext->reader->len > m_limits.bytes) {
                m_pBudget->overrun = "the server sent more than the " + std::to_string(m_limits.bytes)
                    + "-byte limit of a reply";
                return Fail();
            }
            if (std::chrono::steady_clock::now() > deadline) {
                m_error = "no complete reply within "
                    + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(allowed).count()) + " ms";
                Close();
                return nullptr;
            }
            if (redisBufferRead(m_pContext) != REDIS_OK || redisGetReplyFromReader(m_pContext, &raw) != REDIS_OK)
                return Fail();
        }
    }
    RedisReply reply(static_cast<redisReply*>(raw));
    RedisRedirect redirect;
    // Only MOVED is remembered, for Open to try first next time; ASK concerns a single command and
    // leaves m_movedTo alone.
    if (IsErrorReply(reply.get()) && ParseRedirect(ReplyText(reply.get()), &redirect) && !redirect.ask)
        m_movedTo = RedisNode{redirect.node.host.empty() ? m_node.host : redirect.node.host, redirect.node.port};
    return reply;
}
