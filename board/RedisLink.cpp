#include "board/RedisLink.h"

#include <hiredis/hiredis.h>

#include <sys/time.h>

void RedisReplyDeleter::operator()(redisReply* reply) const
{
    if (reply)
        freeReplyObject(reply);
}

namespace {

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

} // namespace

bool IsRefusal(const std::string& serverError)
{
    return StartsWith(serverError, "NOAUTH") || StartsWith(serverError, "WRONGPASS")
        || StartsWith(serverError, "NOPERM") || StartsWith(serverError, "ERR invalid password")
        || StartsWith(serverError, "ERR AUTH");
}

bool IsErrorReply(const redisReply* reply)
{
    return reply && reply->type == REDIS_REPLY_ERROR;
}

std::string ReplyText(const redisReply* reply)
{
    if (!reply)
        return {};
    if (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_ERROR)
        return std::string(reply->str, reply->len);
    if (reply->type == REDIS_REPLY_INTEGER)
        return std::to_string(reply->integer);
    return {};
}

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

void CRedisLink::Fail()
{
    m_error = m_pContext && m_pContext->errstr[0] ? m_pContext->errstr : "connection lost";
    Close();
}

void CRedisLink::SetTimeout(int timeoutMs)
{
    if (m_pContext)
        redisSetTimeout(m_pContext, ToTimeval(timeoutMs));
}

bool CRedisLink::Open(const BoardAddress& address, int timeoutMs, std::string* error, bool* refused)
{
    Close();
    *refused = false;
    m_pContext = redisConnectWithTimeout(address.host.c_str(), address.port, ToTimeval(timeoutMs));
    if (!m_pContext || m_pContext->err) {
        *error = "cannot reach " + address.host + ":" + std::to_string(address.port) + ": "
            + (m_pContext ? m_pContext->errstr : "out of memory");
        Close();
        return false;
    }
    SetTimeout(timeoutMs);
    if (!address.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!address.user.empty())
            auth.push_back(address.user);
        auth.push_back(address.password);
        RedisReply reply = Command(auth);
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
    }
    // A user whose rights do not cover this board's keys is told so now,
    // not at the first stroke.
    RedisReply probe = Command({"XLEN", BoardStreamKey(address.name)});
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

RedisReply CRedisLink::Command(const std::vector<std::string>& argv)
{
    if (!Append(argv))
        return nullptr;
    return Reply();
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
    void* raw = nullptr;
    if (redisGetReply(m_pContext, &raw) != REDIS_OK || !raw) {
        Fail();
        return nullptr;
    }
    return RedisReply(static_cast<redisReply*>(raw));
}
