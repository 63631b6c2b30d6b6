// A redis-server of the test's own: a free port on 127.0.0.1, a temporary
// folder, nothing saved unless asked; stopped (and killed if it must be) when
// the object goes. Free of GoogleTest, so that benchmarks start their
// servers with it too (INKORA_NEED_REDIS expands only in tests).
#pragma once

#include <hiredis/hiredis.h>

#include <QTemporaryDir>

#include "board/BoardClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace boardtest {

inline const char* RedisServerPath()
{
#ifdef INKORA_REDIS_SERVER
    if (access(INKORA_REDIS_SERVER, X_OK) == 0)
        return INKORA_REDIS_SERVER;
#endif
    return nullptr;
}

// Skips the test where redis-server is missing, unless the run requires it.
#define INKORA_NEED_REDIS()                                                                                    \
    do {                                                                                                       \
        if (!boardtest::RedisServerPath()) {                                                                   \
            if (std::getenv("INKORA_REQUIRE_REDIS"))                                                           \
                FAIL() << "redis-server is required (INKORA_REQUIRE_REDIS) but was not found";                 \
            GTEST_SKIP() << "redis-server is not installed: board tests against a server are skipped";         \
        }                                                                                                      \
    } while (0)

inline int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// One command on the server at 127.0.0.1:port as the default user; the reply
// as text ("" for none or no server), "ERR..." texts for errors, element
// count for arrays.
inline std::string RunRedisCommand(int port, const std::vector<std::string>& args)
{
    timeval timeout{2, 0};
    redisContext* context = redisConnectWithTimeout("127.0.0.1", port, timeout);
    if (!context || context->err) {
        if (context)
            redisFree(context);
        return "";
    }
    redisSetTimeout(context, timeout);
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    auto* reply = static_cast<redisReply*>(redisCommandArgv(context, int(argv.size()), argv.data(), lengths.data()));
    std::string text;
    if (reply) {
        if (reply->type == REDIS_REPLY_INTEGER)
            text = std::to_string(reply->integer);
        else if (reply->type == REDIS_REPLY_ARRAY)
            text = std::to_string(reply->elements);
        else if (reply->str)
            text.assign(reply->str, reply->len);
        freeReplyObject(reply);
    }
    redisFree(context);
    return text;
}

// A board on the server at 127.0.0.1:port.
inline BoardAddress LoopbackBoard(int port, const std::string& name = "lesson", const std::string& user = "",
                                  const std::string& password = "")
{
    BoardAddress address;
    address.host = "127.0.0.1";
    address.port = port;
    address.name = name;
    address.user = user;
    address.password = password;
    return address;
}

// Short waits and back-offs, so that tests of faults end soon.
inline BoardClientOptions FastBoardOptions()
{
    BoardClientOptions options;
    options.connectTimeoutMs = 500;
    options.blockMs = 100;
    options.backoffMinMs = 20;
    options.backoffMaxMs = 200;
    options.offlineAfterMs = 300;
    return options;
}

class RedisServer {
public:
    // extraArgs: more options for the server (cluster mode, ...).
    explicit RedisServer(std::vector<std::string> extraArgs = {})
        : m_nPort(FreeLoopbackPort()), m_extraArgs(std::move(extraArgs))
    {
    }
    ~RedisServer() { Stop(false); }

    int Port() const { return m_nPort; }
    pid_t Pid() const { return m_pid; }

    // Starts on the same port and folder as before (so a saved database comes
    // back); true once it answers PING, within five seconds.
    bool Start()
    {
        const std::string port = std::to_string(m_nPort);
        const std::string dir = m_dir.path().toStdString();
        std::vector<std::string> args{RedisServerPath(), "--bind", "127.0.0.1", "--port", port, "--save", "",
                                      "--appendonly", "no", "--dir", dir, "--logfile", dir + "/redis.log"};
        args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Run({"PING"}) == "PONG")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop(false);
        return false;
    }

    // save: SHUTDOWN SAVE, so a restart finds the data again. Bounded: kills
    // the server if it has not ended after five seconds.
    void Stop(bool save)
    {
        if (m_pid <= 0)
            return;
        Run({"SHUTDOWN", save ? "SAVE" : "NOSAVE"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = 0;
    }

    // One command as the default user; the reply as text ("" for none),
    // "ERR..." texts for errors, element count for arrays.
    std::string Run(const std::vector<std::string>& args) const { return RunRedisCommand(m_nPort, args); }

private:
    QTemporaryDir m_dir;
    int m_nPort;
    std::vector<std::string> m_extraArgs;
    pid_t m_pid = 0;
};

// Waits (at most timeoutMs, polling) until done() holds; pump() runs on every
// round. False when the time ran out.
template <class Done, class Pump>
bool WaitUntil(int timeoutMs, Done done, Pump pump)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace boardtest
