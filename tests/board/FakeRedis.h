// A server on a free loopback port that reads commands as a Redis server
// would and answers whatever the test's handler writes: hostile replies a
// real server never sends (truncated, huge, malformed, trickling).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boardtest {

// The prefix counts bytes, so the text may itself hold line ends: Bulk("5-0") gives
// "$3\r\n5-0\r\n".
inline std::string Bulk(const std::string& text)
{
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

// Writes just the header; the caller appends the elements, so a test can announce more than it
// sends.
inline std::string ArrayHeader(size_t count)
{
    return "*" + std::to_string(count) + "\r\n";
}

// One thread accepts and each connection gets its own thread, on which the handler runs. Whatever
// a handler captures is therefore shared between threads and must outlive the server.
class FakeRedis {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}
        // False once the peer has gone or the server stops.
        bool Send(const std::string& bytes)
        {
            size_t done = 0;
            while (done < bytes.size()) {
                if (m_stopping)
                    return false;
                // send may take part of the bytes, so the loop resumes at `done`. MSG_NOSIGNAL
                // turns a peer that hung up into an error return; otherwise SIGPIPE could end the
                // whole test process.
                const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += size_t(n);
            }
            return true;
        }
        // Sleeps unless the server stops meanwhile; false when it does.
        bool Wait(int ms)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end) {
                if (m_stopping)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return !m_stopping;
        }
        // Shuts down without closing: the descriptor stays in m_fds and the destructor closes it,
        // so its number cannot be reused meanwhile. Serve then reads end of stream and returns.
        void Close() { ::shutdown(m_fd, SHUT_RDWR); }

    private:
        int m_fd;
        const std::atomic<bool>& m_stopping;
    };
    using Handler = std::function<void(Connection& connection, const std::vector<std::string>& command)>;

    explicit FakeRedis(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port asks the kernel for a free one, which getsockname writes back into
        // `address`. If a step fails, m_nPort stays 0, and a test can check for that.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_listen, 16) == 0
            && ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_nPort = ntohs(address.sin_port);
        m_accept = std::thread([this] { AcceptLoop(); });
    }

    // The order matters: joining the accept thread first means m_fds and m_threads no longer grow,
    // the shutdowns wake threads blocked in send, and descriptors are closed once no thread uses
    // them. Serve does not take m_mutex, so joining under the lock cannot deadlock.
    ~FakeRedis()
    {
        m_stopping = true;
        m_accept.join();
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread& thread : m_threads)
            thread.join();
        for (int fd : m_fds)
            ::close(fd);
        ::close(m_listen);
    }

    int Port() const { return m_nPort; }
    int Connections() const { return m_nConnections; }

private:
    void AcceptLoop()
    {
        while (!m_stopping) {
            pollfd ready{m_listen, POLLIN, 0};
            // The timeout bounds how long a stop goes unnoticed, here about 20 ms.
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_nConnections;
            std::lock_guard lock(m_mutex);
            m_fds.push_back(fd);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Reads "*N\r\n$len\r\narg\r\n..." commands one after another.
    void Serve(int fd)
    {
        Connection connection(fd, m_stopping);
        std::string input;
        char chunk[4096];
        for (;;) {
            std::vector<std::string> command;
            size_t used = 0;
            while (!ParseCommand(input, &command, &used)) {
                pollfd ready{fd, POLLIN, 0};
                if (m_stopping)
                    return;
                if (::poll(&ready, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return;
                input.append(chunk, size_t(n));
            }
            // Bytes past `used` belong to the next command of a pipeline and stay for the next
            // round.
            input.erase(0, used);
            m_handler(connection, command);
        }
    }

    // Skips the type byte at *at, reads the number after it and moves *at past the line end: for
    // "*2\r\n" at 0, the value is 2 and *at becomes 4. Without a full line, both stay unchanged.
    static bool ReadLine(const std::string& input, size_t* at, long* value)
    {
        const size_t end = input.find("\r\n", *at);
        if (end == std::string::npos)
            return false;
        *value = std::strtol(input.c_str() + *at + 1, nullptr, 10);
        *at = end + 2;
        return true;
    }

    // False means more bytes are needed; the caller then parses again from the start. For
    // "*1\r\n$4\r\nPING\r\n", `at` goes 4, 8, 14, and `used` is 14.
    static bool ParseCommand(const std::string& input, std::vector<std::string>* command, size_t* used)
    {
        size_t at = 0;
        long count = 0;
        if (input.empty() || input[0] != '*' || !ReadLine(input, &at, &count))
            return false;
        // An earlier attempt on incomplete input may have left arguments here.
        command->clear();
        for (long i = 0; i < count; ++i) {
            long length = 0;
            if (at >= input.size() || input[at] != '$' || !ReadLine(input, &at, &length)
                || input.size() < at + size_t(length) + 2)
                return false;
            command->push_back(input.substr(at, size_t(length)));
            at += size_t(length) + 2;
        }
        *used = at;
        return true;
    }

    Handler m_handler;
    int m_listen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_nConnections{0};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
};

} // namespace boardtest
