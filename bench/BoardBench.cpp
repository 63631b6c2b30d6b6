// Shared board on this machine's loopback: N clients with 10 fingers each at
// 120 Hz, and one more member that draws everything it reads; the time from a
// finger's event to its ink on that member's surface. Then joining a board
// whose stream holds 2,000 strokes, from the stream and from a snapshot.
//
//   inkora-bench-board [--clients N] [--seconds S] [--joins K]
//
// Starts its own redis-server (from PATH) on a free port of 127.0.0.1.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/HeadlessBoard.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

bool Ping(int port)
{
    redisContext* c = redisConnect("127.0.0.1", port);
    bool ok = false;
    if (c && !c->err) {
        auto* reply = static_cast<redisReply*>(redisCommand(c, "PING"));
        ok = reply && reply->type == REDIS_REPLY_STATUS;
        if (reply)
            freeReplyObject(reply);
    }
    if (c)
        redisFree(c);
    return ok;
}

// CPU seconds (user + system) and resident memory of a process.
struct Usage {
    double cpu = 0;
    long rssKb = 0;
};

Usage ProcessUsage(pid_t pid)
{
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        usage.cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssKb = std::stol(line.substr(6));
    }
    return usage;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

BoardAddress Address(int port, const std::string& name)
{
    BoardAddress address;
    address.host = "127.0.0.1";
    address.port = port;
    address.name = name;
    return address;
}

void RunLatency(int port, int clients, double seconds)
{
    constexpr int kFingers = 10;
    constexpr int kStrokeSamples = 60;
    const auto period = std::chrono::microseconds(1000000 / 120);
    std::vector<std::unique_ptr<CBoardClient>> senders;
    for (int c = 0; c < clients; ++c) {
        BoardClientOptions options;
        options.clientId = "bench" + std::to_string(c);
        senders.push_back(std::make_unique<CBoardClient>(Address(port, "latency"), options));
        senders.back()->Start();
    }
    CHeadlessBoard observer(Address(port, "latency"), 1920, 1080);
    observer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Send time of every entry, by client and sequence number.
    const size_t ticks = size_t(seconds * 120);
    std::vector<std::vector<Clock::time_point>> sentAt(size_t(clients), std::vector<Clock::time_point>(ticks + 2));
    std::atomic<bool> sending{true};
    const rusage before = [] { rusage r; getrusage(RUSAGE_SELF, &r); return r; }();
    std::thread sender([&] {
        auto next = Clock::now();
        for (size_t tick = 0; tick < ticks; ++tick) {
            for (int c = 0; c < clients; ++c) {
                std::vector<BoardOp> ops;
                if (tick == 0)
                    ops = {PenTypeOp(PENTYPE_PEN), WidthOp(4), ColorOp(uint32_t(c * 0x10203))};
                const int sample = int(tick % kStrokeSamples);
                for (int f = 0; f < kFingers; ++f) {
                    const int x = 40 + 90 * f + 2 * sample;
                    const int y = 20 + 50 * c % 1000 + (sample * 7) % 40;
                    const BoardOpKind kind = sample == 0 ? BoardOpKind::Down
                        : sample == kStrokeSamples - 1 ? BoardOpKind::Up : BoardOpKind::Move;
                    ops.push_back(StrokeOp(kind, x, y, uint32_t(f)));
                }
                // Other clients' own reading is discarded: only the observer draws.
                senders[size_t(c)]->TakeEvents();
                sentAt[size_t(c)][tick + 1] = Clock::now();
                senders[size_t(c)]->Send(std::move(ops));
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
        sending = false;
    });
    std::vector<double> latencies;
    size_t seen = 0;
    const size_t expected = ticks * size_t(clients);
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds + 20);
    while (seen < expected && Clock::now() < deadline) {
        const size_t before = observer.Applied().size();
        observer.Pump();
        const auto now = Clock::now();
        for (size_t i = before; i < observer.Applied().size(); ++i) {
            const BoardEntry& entry = observer.Applied()[i].entry;
            const int c = std::atoi(entry.client.c_str() + 5);
            if (c >= 0 && c < clients && entry.seq <= ticks)
                latencies.push_back(std::chrono::duration<double, std::milli>(now - sentAt[size_t(c)][entry.seq]).count());
        }
        seen = observer.Applied().size();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    sender.join();
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    const auto secondsOf = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = secondsOf(after.ru_utime) - secondsOf(before.ru_utime) + secondsOf(after.ru_stime)
        - secondsOf(before.ru_stime);
    std::printf("latency: %d clients x %d fingers at 120 Hz for %.0f s: %zu of %zu entries drawn by the observer\n",
                clients, kFingers, seconds, seen, expected);
    std::printf("  event -> observer's surface: p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.9), Percentile(latencies, 0.99),
                Percentile(latencies, 1.0));
    std::printf("  this process (all clients + observer): %.2f CPU s (%.0f%% of one core), max RSS %ld MB\n", cpu,
                100 * cpu / seconds, after.ru_maxrss / 1024);
    for (auto& client : senders)
        client->Stop();
    observer.Stop();
}

void RunJoin(int port, int joins)
{
    constexpr int kStrokes = 2000;
    constexpr int kSamples = 30;
    {
        CBoardClient writer(Address(port, "join"));
        writer.Start();
        for (int s = 0; s < kStrokes; ++s) {
            std::vector<BoardOp> ops{PenTypeOp(2 + s % 4), WidthOp(1 + s % 20), ColorOp(uint32_t(s * 2654435761u) & 0xFFFFFF)};
            const int x = (s * 97) % 1800, y = (s * 31) % 1000;
            ops.push_back(StrokeOp(BoardOpKind::Down, x, y, 0));
            for (int i = 1; i < kSamples; ++i)
                ops.push_back(StrokeOp(BoardOpKind::Move, x + 4 * i, y + (i * i) % 50, 0));
            ops.push_back(StrokeOp(BoardOpKind::Up, 0, 0, 0));
            writer.Send(std::move(ops));
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (writer.Pending() > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        writer.Stop();
    }
    const auto timeJoin = [&] {
        const auto start = Clock::now();
        CHeadlessBoard member(Address(port, "join"), 1920, 1080);
        member.Start();
        const auto deadline = start + std::chrono::seconds(60);
        while (member.Applied().size() < size_t(kStrokes) && Clock::now() < deadline) {
            member.Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        member.Stop();
        return ms;
    };
    const auto report = [&](const char* what) {
        std::vector<double> times;
        for (int j = 0; j < joins; ++j)
            times.push_back(timeJoin());
        std::printf("join %s (%d strokes of %d samples, 1920 x 1080): median %.0f ms, min %.0f, max %.0f (%d joins)\n",
                    what, kStrokes, kSamples, Percentile(times, 0.5), Percentile(times, 0), Percentile(times, 1),
                    joins);
    };
    report("from the stream");
    {
        CHeadlessBoard member(Address(port, "join"), 1920, 1080);
        member.Start();
        while (member.Applied().size() < size_t(kStrokes)) {
            member.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        member.WriteSnapshot();
        while (member.Client().SnapshotsWritten() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        member.Stop();
    }
    report("from a snapshot");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int clients = 20;
    double seconds = 10;
    int joins = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clients"))
            clients = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--joins"))
            joins = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir dir;
    const int port = FreePort();
    std::vector<std::string> args{"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(port), "--save", "",
                                  "--appendonly", "no", "--dir", dir.path().toStdString(), "--logfile",
                                  dir.path().toStdString() + "/redis.log"};
    std::vector<char*> argvServer;
    for (std::string& arg : args)
        argvServer.push_back(arg.data());
    argvServer.push_back(nullptr);
    pid_t server = 0;
    if (posix_spawnp(&server, "redis-server", nullptr, nullptr, argvServer.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start redis-server\n");
        return 2;
    }
    for (int i = 0; i < 250 && !Ping(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const Usage serverBefore = ProcessUsage(server);
    RunLatency(port, clients, seconds);
    const Usage serverAfter = ProcessUsage(server);
    std::printf("  redis-server: %.2f CPU s (%.0f%% of one core), RSS %ld MB\n", serverAfter.cpu - serverBefore.cpu,
                100 * (serverAfter.cpu - serverBefore.cpu) / seconds, serverAfter.rssKb / 1024);
    RunJoin(port, joins);

    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    return 0;
}
