// Shared boards on this machine's loopback. Latency: clients with 10 fingers
// each at 120 Hz, and on every board one more member that draws everything
// it reads; the time from a finger's event to its ink on that member's
// surface, with the CPU time and memory of this process and of the servers.
// First one board, then several boards on one server, then several boards
// spread over a three-node cluster. Then joining a board whose stream holds
// 2,000 strokes, from the stream and from a snapshot.
//
//   inkora-bench-board [--clients N] [--boards B] [--per-board P] [--seconds S] [--joins K] [--no-cluster]
//                      [--processes [--client-cpus LIST]] [--latency-only | --contacts-only]
//
// Starts its own redis-servers on free ports of 127.0.0.1. With --processes
// every sending client is a process of its own (this program again), as on
// separate machines; the drawing members stay in this process. Sending and
// drawing times are on the one steady clock every process of this machine
// shares.
#include <QCoreApplication>

#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/JoinBoard.h"
#include "board/HeadlessBoard.h"
#include "tests/board/RedisCluster.h"
#include "tests/board/RedisServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using boardtest::RedisCluster;
using boardtest::RedisServer;

// CPU seconds (user + system) and resident memory of a process.
struct Usage {
    // Both figures stay 0 when the files under /proc cannot be read, for instance because the
    // process has already gone.
    double cpu = 0;
    long rssKb = 0;
};

// Reads both figures from /proc. The CPU time is the total since the process began, so RunLatency
// takes one reading before a run and one after it and subtracts; the memory is the amount held at
// the moment of the call.
Usage ProcessUsage(pid_t pid)
{
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, and it may itself hold spaces or
    // parentheses. Only after the last ')' can the fields be split at blanks, so counting starts
    // there with field 3.
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // i is the field's number as the proc manual counts them: 14 is the user time and 15 the
        // system time. Nothing after 15 is read.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        // The kernel gives these times in clock ticks: at 100 ticks a second, 200 user and 50
        // system ticks make 2.5 seconds.
        usage.cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // stol skips the blanks after the colon and stops at the unit, so "VmRSS:  5120 kB" gives
        // 5120. A process without this line keeps 0.
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssKb = std::stol(line.substr(6));
    }
    return usage;
}

// Sorts its own copy, so callers may pass values in any order. It rounds to the nearest index of p
// * (n - 1), unlike the nearest-rank version in BenchStats.h: p = 0 gives the least value, p = 1
// the largest, and of four values p = 0.5 gives index 2, the upper of the middle pair. An empty
// set gives 0, so a printed 0.00 can also mean that nothing was measured.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The servers this program starts are reached on the loopback address. A sender process replaces
// the host afterwards with the one it was given.
BoardAddress Address(int port, const std::string& name)
{
    BoardAddress address;
    address.host = "127.0.0.1";
    address.port = port;
    address.name = name;
    return address;
}

// --client-cpus: the processors the client processes run on ("" for those
// this one may use), so that they do not take the drawing members' and the
// servers' processors, as on separate machines.
std::string g_clientCpus;

// Keeps this process on the processors of a list such as "3-5,8".
bool PinTo(const std::string& list)
{
    // "3-5,8" splits into "3-5" and "8". atoi stops at the dash, so the first part runs from 3 to
    // 5, and a part without a dash is a range of one processor.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::istringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &set);
    }
    // A list that names no processor returns false without changing anything. The 0 stands for the
    // calling thread; threads it starts later inherit the setting, so this has to run before the
    // client starts any.
    return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

constexpr int kFingers = 10;
// At 120 samples a second a stroke lasts half a second, and each finger begins the next one on the
// following tick.
constexpr int kStrokeSamples = 60;
// Whole microseconds: 1000000 / 120 is cut to 8333, so 120 ticks take 0.99996 seconds.
constexpr auto kPeriod = std::chrono::microseconds(1000000 / 120);

// What client c sends at a tick: the next sample of its ten fingers.
std::vector<BoardOp> TickOps(int c, size_t tick, int perBoard)
{
    // The result depends on the arguments alone, so the sending thread and the sender processes
    // produce the same load for the same client and tick. Pen, width and colour go out with the
    // first entry only; the later ones carry just the ten finger operations.
    std::vector<BoardOp> ops;
    if (tick == 0)
        ops = {PenTypeOp(PENTYPE_PEN), WidthOp(4), ColorOp(uint32_t(c * 0x10203) & 0xFFFFFF)};
    // Ticks 0 to 59 make the first stroke of every finger: sample 0 puts it down, 1 to 58 move it
    // and 59 lifts it. Tick 60 is sample 0 again and puts the same contact numbers down anew.
    const int sample = int(tick % kStrokeSamples);
    const int row = c % perBoard;
    for (int f = 0; f < kFingers; ++f) {
        const int x = 40 + 90 * f + 2 * sample;
        // % binds before +, so only the row's offset wraps: row 20 lies on row 0 again. Row 3 at
        // sample 10 gives 20 + 150 + 70 % 40 = 200. The largest y is 20 + 950 + 39 = 1009, and x
        // ends at 968 for the last finger, so all ink stays on the 1920 x 1080 surface.
        const int y = 20 + 50 * row % 1000 + (sample * 7) % 40;
        const OpKind kind = sample == 0 ? OpKind::Down
            : sample == kStrokeSamples - 1 ? OpKind::Up : OpKind::Move;
        ops.push_back(StrokeOp(kind, x, y, uint32_t(f)));
    }
    return ops;
}

// A time point never set is 0 here, which is how an unknown time travels through a sender's file.
int64_t SteadyNs(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A sending client in a process of its own: from startNs on the steady
// clock, one entry per tick; then its resident memory (kB) and, for every
// entry by sequence number, one line: when it was sent, when the writer
// began the write that held it and when the server's reply came (steady ns).
int RunSender(const BoardAddress& board, int c, int perBoard, size_t ticks, int64_t startNs, const char* out)
{
    BoardClientOptions options;
    // RunLatency's clientOf skips the five letters of "bench" and reads the number after them, so
    // this form has to stay the same in both places.
    options.clientId = "bench" + std::to_string(c);
    CBoardClient client(board, options);
    // Sequence numbers begin at 1, so slot 0 stays unused and the entry of tick t is found at t +
    // 1. Slots with no report keep their default times.
    std::vector<BoardSentTimes> wentOut(ticks + 1);
    client.SetSentHook([&](const BoardSentTimes& times) {
        if (times.seq <= ticks)
            wentOut[times.seq] = times;
    });
    client.Start();
    // Waits at most 5 seconds (500 times 10 ms) and then goes on whether connected or not, since
    // the start time is shared with the other clients.
    for (int i = 0; i < 500 && client.State() != BoardState::Connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<int64_t> sentAt(ticks + 1);
    // startNs was taken from the steady clock of the process that started this one. That clock is
    // common to the machine's processes, so the number can be turned straight back into a time
    // point.
    auto next = Clock::time_point(std::chrono::nanoseconds(startNs));
    std::this_thread::sleep_until(next);
    for (size_t tick = 0; tick < ticks; ++tick) {
        client.TakeEvents();   // only the drawing members draw
        // Stamped before Send, so that building the operations and any time spent inside Send
        // count towards the latency.
        sentAt[tick + 1] = SteadyNs(Clock::now());
        client.Send(TickOps(c, tick, perBoard));
        // The next tick is reckoned from the plan, not from now. A late tick therefore does not
        // shift those after it: sleep_until returns at once for a time already past, and the
        // client catches up.
        next += kPeriod;
        std::this_thread::sleep_until(next);
    }
    // The last entries may still lack the server's reply, and their times would be missing from
    // the file. The wait is limited to 30 seconds so that a lost server cannot hold the parent in
    // waitpid for good.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (client.Pending() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client.Stop();
    std::ofstream file(out);
    // RunLatency reads the memory first and then three numbers a line, with the line's position as
    // the sequence number. The order here and there must match, and an entry without times still
    // needs its line.
    file << ProcessUsage(getpid()).rssKb << '\n';
    for (size_t seq = 1; seq <= ticks; ++seq)
        file << sentAt[seq] << ' ' << SteadyNs(wentOut[seq].written) << ' ' << SteadyNs(wentOut[seq].stored) << '\n';
    // The stream remembers a failed open or write, so the exit code tells whether the file was
    // written.
    return file ? 0 : 1;
}

// Where one entry's time went, steady clock; a zero time is unknown.
struct EntryTimes {
    // One slot for each client and sequence number, filled from three sides: sent, written and
    // stored by the sender, received to ended by the drawn hook, and pumped by the loop that calls
    // Pump.
    Clock::time_point sent, written, stored, received, queued, taken, began, ended, pumped;
};

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The stages of every entry drawn, p50 / p99 / max of each: the sender's
// queue (Send to the write that holds it), the write and the server's reply,
// the reader's wait (the reply to the read that brought it), checking it,
// waiting for the drawing member to take it, waiting behind the entries
// drawn before it in that Pump (its slice), drawing it.
void PrintBreakdown(const std::vector<std::vector<EntryTimes>>& times)
{
    // The two member pointers name the fields a stage lies between, so one loop can measure them
    // all. A further stage needs only another row in the table.
    struct Stage {
        const char* name;
        Clock::time_point EntryTimes::*from;
        Clock::time_point EntryTimes::*to;
    };
    // Each stage begins where the one before it ends, so for one entry the first seven add up to
    // sent until ended. The last runs on to pumped, when the whole Pump returned, and so includes
    // entries drawn later in the same call. The printed percentiles are taken stage by stage and
    // need not add up.
    const Stage stages[] = {
        {"writer's queue", &EntryTimes::sent, &EntryTimes::written},
        {"write + server reply", &EntryTimes::written, &EntryTimes::stored},
        {"reader's wait", &EntryTimes::stored, &EntryTimes::received},
        {"parse + check", &EntryTimes::received, &EntryTimes::queued},
        {"member's queue", &EntryTimes::queued, &EntryTimes::taken},
        {"slice (before it)", &EntryTimes::taken, &EntryTimes::began},
        {"drawing", &EntryTimes::began, &EntryTimes::ended},
        {"whole", &EntryTimes::sent, &EntryTimes::pumped},
    };
    std::printf("  breakdown (ms, p50 / p99 / max):");
    for (const Stage& stage : stages) {
        std::vector<double> values;
        for (const auto& client : times) {
            for (const EntryTimes& entry : client) {
                const Clock::time_point from = entry.*stage.from, to = entry.*stage.to;
                // An entry that lacks either end is left out of this stage only, so stages may
                // rest on different numbers of entries.
                if (from != Clock::time_point{} && to != Clock::time_point{})
                    values.push_back(Ms(from, to));
            }
        }
        std::printf("%s %s %.2f / %.2f / %.2f", &stage == stages ? "" : ";", stage.name, Percentile(values, 0.5),
                    Percentile(values, 0.99), Percentile(values, 1.0));
    }
    std::printf("\n");
}

// The server's own figures over a row: calls and microseconds per call of
// the commands the board uses, and its latency percentiles for them.
void ResetServerStats(const std::vector<int>& ports)
{
    // Clears the counters so that INFO covers just the coming run. The server's latency monitor is
    // off at a threshold of 0; 1 makes it record events of a millisecond or more, and LATENCY
    // RESET drops those of an earlier run.
    for (int port : ports) {
        boardtest::RunRedisCommand(port, {"CONFIG", "RESETSTAT"});
        boardtest::RunRedisCommand(port, {"CONFIG", "SET", "latency-monitor-threshold", "1"});
        boardtest::RunRedisCommand(port, {"LATENCY", "RESET"});
    }
}

// Returns what stands between "key:" and the end of that line: "cmdstat_xadd:calls=5,usec=40"
// gives "calls=5,usec=40". A missing key gives "-", as for a command that has not run since the
// reset.
std::string InfoLine(const std::string& info, const std::string& key)
{
    const size_t at = info.find(key + ":");
    if (at == std::string::npos)
        return "-";
    const size_t end = info.find_first_of("\r\n", at);
    return info.substr(at + key.size() + 1, end - at - key.size() - 1);
}

void PrintServerStats(const std::vector<int>& ports)
{
    for (size_t s = 0; s < ports.size(); ++s) {
        const std::string commands = boardtest::RunRedisCommand(ports[s], {"INFO", "commandstats"});
        const std::string latencies = boardtest::RunRedisCommand(ports[s], {"INFO", "latencystats"});
        const std::string events = boardtest::RunRedisCommand(ports[s], {"LATENCY", "LATEST"});
        std::printf("  redis-server %zu, its own figures:", s + 1);
        for (const char* command : {"xadd", "xread", "hget"}) {
            std::printf(" %s [%s] [%s];", command, InfoLine(commands, std::string("cmdstat_") + command).c_str(),
                        InfoLine(latencies, std::string("latency_percentiles_usec_") + command).c_str());
        }
        std::printf(" LATENCY LATEST: %s event(s)\n", events.empty() ? "0" : events.c_str());
    }
}

// Every board: its clients' ids are "bench<index>", numbered over all boards.
void RunLatency(const char* where, const std::vector<BoardAddress>& boards, int perBoard, double seconds,
                const std::vector<pid_t>& servers, const std::vector<int>& serverPorts, const char* program,
                bool processes)
{
    // Clients are numbered across the boards, and client c belongs to board c / perBoard: with 5
    // to a board, client 7 is on the second one.
    const int clients = int(boards.size()) * perBoard;
    // One entry per client and tick, so 10 seconds make 1200 entries for each client.
    const size_t ticks = size_t(seconds * 120);
    // Sized in full before any hook or thread runs and not resized later, because they write into
    // it while others do the same. They can do so without a lock since each writes fields of its
    // own.
    std::vector<std::vector<EntryTimes>> times(size_t(clients), std::vector<EntryTimes>(ticks + 2));
    // Turns "bench7" into 7. A number outside the run gives -1, and callers then leave the entry
    // out, which keeps the index within times.
    const auto clientOf = [&](const std::string& id) {
        const int c = std::atoi(id.c_str() + 5);
        return c >= 0 && c < clients ? c : -1;
    };
    std::vector<std::unique_ptr<CBoardClient>> senders;
    // With client processes no sender is made here. The list stays empty, and the connection check
    // below then waits for the drawing members alone.
    for (int c = 0; c < clients && !processes; ++c) {
        BoardClientOptions options;
        options.clientId = "bench" + std::to_string(c);
        senders.push_back(std::make_unique<CBoardClient>(boards[size_t(c / perBoard)], options));
        // c is captured by value because the loop variable changes and ends, while the hook is
        // called later. times is declared before the clients and so outlives them.
        senders.back()->SetSentHook([&times, c, ticks](const BoardSentTimes& sent) {
            if (sent.seq <= ticks) {
                times[size_t(c)][sent.seq].written = sent.written;
                times[size_t(c)][sent.seq].stored = sent.stored;
            }
        });
        senders.back()->Start();
    }
    std::vector<std::unique_ptr<CHeadlessBoard>> observers;
    for (const BoardAddress& board : boards) {
        observers.push_back(std::make_unique<CHeadlessBoard>(board, 1920, 1080));
        observers.back()->SetDrawnHook([&](const BoardEvent& event, const CHeadlessBoard::DrawnTimes& drawn) {
            const int c = clientOf(event.stored.entry.client);
            if (c < 0 || event.stored.entry.seq > ticks)
                return;
            EntryTimes& entry = times[size_t(c)][event.stored.entry.seq];
            entry.received = event.received;
            entry.queued = event.queued;
            entry.taken = drawn.taken;
            entry.began = drawn.began;
            entry.ended = drawn.ended;
        });
        observers.back()->Start();
    }
    const auto connected = [&] {
        return std::all_of(senders.begin(), senders.end(),
                           [](auto& s) { return s->State() == BoardState::Connected; })
            && std::all_of(observers.begin(), observers.end(),
                           [](auto& o) { return o->Client().State() == BoardState::Connected; });
    };
    // At most 5 seconds. After that the run begins anyway, and what is missing shows as fewer
    // entries drawn than expected.
    for (int i = 0; i < 500 && !connected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Comes after the members have connected, so that their joining is not part of the server's
    // figures.
    ResetServerStats(serverPorts);
    std::vector<Usage> serversBefore;
    for (pid_t server : servers)
        serversBefore.push_back(ProcessUsage(server));
    const Usage before = ProcessUsage(getpid());
    rusage childrenBefore;
    // This counts only children that have ended and been waited for, over the life of the program.
    // The difference to the reading after waitpid is thus the CPU time of this run's clients,
    // without those of earlier runs.
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    const auto start = Clock::now();
    const long long waitedBefore = inkbench::CpuWaitMicros();
    std::vector<pid_t> children;
    std::vector<std::string> timeFiles;
    std::thread sender;
    if (processes) {
        // Each client connects first; all begin on the same tick.
        const int64_t startNs = SteadyNs(start + std::chrono::seconds(3));
        // Entry c of timeFiles has to belong to client c even when its process could not be
        // started, so the name is added before the spawn. children holds only those that did
        // start.
        for (int c = 0; c < clients; ++c) {
            const BoardAddress& board = boards[size_t(c / perBoard)];
            timeFiles.push_back("/tmp/inkora-bench-board-" + std::to_string(getpid()) + "-" + std::to_string(c));
            // With the program's name these are 11 strings, in the order main reads them by
            // position. An empty processor list is still passed as an empty string, or the count
            // would no longer match and the child would run as the parent does.
            std::vector<std::string> args{program, "--sender", board.host, std::to_string(board.port), board.name,
                                          std::to_string(c), std::to_string(perBoard), std::to_string(ticks),
                                          std::to_string(startNs), timeFiles.back(), g_clientCpus};
            // The pointers lead into the strings of args, so args must stay unchanged until the
            // spawn has returned. The list has to end with a null pointer.
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) == 0)
                children.push_back(pid);
        }
    } else {
        // One thread sends for all clients in turn, on the same fixed plan as RunSender. Within a
        // tick each client gets its own sent time, so waiting behind the clients before it is not
        // counted.
        sender = std::thread([&] {
            auto next = Clock::now();
            for (size_t tick = 0; tick < ticks; ++tick) {
                for (int c = 0; c < clients; ++c) {
                    // The senders' own reading is discarded: only the observers draw.
                    senders[size_t(c)]->TakeEvents();
                    times[size_t(c)][tick + 1].sent = Clock::now();
                    senders[size_t(c)]->Send(TickOps(c, tick, perBoard));
                }
                next += kPeriod;
                std::this_thread::sleep_until(next);
            }
        });
    }
    std::vector<double> latencies;
    size_t seen = 0;
    const size_t expected = ticks * size_t(clients);
    // 30 seconds beyond the run let late entries arrive, and with client processes 3 more cover
    // their delayed start. If entries are lost, the loop ends here.
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds + (processes ? 33 : 30));
    double pumpWall = 0;
    const double pumpCpuBefore = inkbench::ThreadSeconds();
    while (seen < expected && Clock::now() < deadline) {
        // AppliedCount is a running total, so the sum is formed anew in every round and not added
        // to the last one.
        seen = 0;
        for (auto& observer : observers) {
            // Counted, not indexed: a member packs its older entries away.
            const size_t before = observer->AppliedCount();
            const auto pumpStart = Clock::now();
            observer->Pump();
            // One time for all entries this Pump applied: they count as visible when the call
            // returns, not when each was drawn.
            const auto now = Clock::now();
            pumpWall += Ms(pumpStart, now) / 1000;
            const std::vector<StreamEntry>& applied = observer->Applied();
            // The new entries are the last ones in the list. If the count rose from 100 to 104 and
            // 50 are held, indices 46 to 49 are new; if only 3 are left, the limit keeps the index
            // from going below 0.
            const size_t fresh = std::min(observer->AppliedCount() - before, applied.size());
            for (size_t i = applied.size() - fresh; i < applied.size(); ++i) {
                const BoardEntry& entry = applied[i].entry;
                const int c = clientOf(entry.client);
                if (c >= 0 && entry.seq <= ticks)
                    times[size_t(c)][entry.seq].pumped = now;
            }
            seen += observer->AppliedCount();
        }
        // Keeps the loop from taking a whole processor. An entry that arrives during the pause
        // waits for its end, and that wait is part of the member's queue.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The thread uses senders, times and the tick count of this function, and the latencies below
    // need every sent time, so it has to end first.
    if (sender.joinable())
        sender.join();
    // After this the children's files are complete and their CPU time is included in
    // RUSAGE_CHILDREN.
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
    long childRssKb = 0;
    for (size_t c = 0; c < timeFiles.size(); ++c) {
        std::ifstream file(timeFiles[c]);
        long rssKb = 0;
        file >> rssKb;
        childRssKb = std::max(childRssKb, rssKb);
        int64_t sent = 0, written = 0, stored = 0;
        const auto at = [](int64_t ns) {
            return ns > 0 ? Clock::time_point(std::chrono::nanoseconds(ns)) : Clock::time_point{};
        };
        // Stops at the first line that cannot be read. A missing or short file therefore leaves
        // the remaining times unknown, and those entries drop out of the percentiles.
        for (size_t seq = 1; seq <= ticks && file >> sent >> written >> stored; ++seq) {
            times[c][seq].sent = at(sent);
            times[c][seq].written = at(written);
            times[c][seq].stored = at(stored);
        }
        std::remove(timeFiles[c].c_str());
    }
    for (size_t c = 0; c < size_t(clients); ++c) {
        for (size_t seq = 1; seq <= ticks; ++seq) {
            const Clock::time_point sent = times[c][seq].sent, drawn = times[c][seq].pumped;
            // Entries never drawn, or with no known sending time, are not in the percentiles. They
            // have to be looked for in the line "of ... entries drawn", so a good latency means
            // little without that count.
            if (drawn != Clock::time_point{} && sent != Clock::time_point{})
                latencies.push_back(std::chrono::duration<double, std::milli>(drawn - sent).count());
        }
    }
    // Measured from before the clients were started, so with processes it holds the 3 seconds of
    // delay too. All the percentages below are shares of this longer time.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = ProcessUsage(getpid());
    rusage self;
    // ru_maxrss is the peak since the program began, in kB on Linux, so a later run can show the
    // peak of an earlier one.
    getrusage(RUSAGE_SELF, &self);
    rusage childrenAfter;
    getrusage(RUSAGE_CHILDREN, &childrenAfter);
    const auto seconds_of = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double childCpu = seconds_of(childrenAfter.ru_utime) + seconds_of(childrenAfter.ru_stime)
        - seconds_of(childrenBefore.ru_utime) - seconds_of(childrenBefore.ru_stime);
    const double cpu = after.cpu - before.cpu;
    std::printf("latency, %s: %zu board(s) x %d clients x %d fingers at 120 Hz for %.0f s: %zu of %zu entries drawn\n",
                where, boards.size(), perBoard, kFingers, seconds, seen, expected);
    std::printf("  event -> another member's surface: p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.9), Percentile(latencies, 0.99),
                Percentile(latencies, 1.0));
    PrintBreakdown(times);
    std::printf("  the drawing members' thread: %.2f s in Pump by the wall clock, %.2f s of its CPU time in all\n",
                pumpWall, inkbench::ThreadSeconds() - pumpCpuBefore);
    PrintServerStats(serverPorts);
    if (processes) {
        std::printf("  this process (%zu drawing members): %.2f CPU s over %.1f s (%.0f%% of one core), RSS %ld MB "
                    "(max %ld MB)\n",
                    observers.size(), cpu, wall, 100 * cpu / wall, after.rssKb / 1024, self.ru_maxrss / 1024);
        std::printf("  %d client processes: %.2f CPU s together (%.1f%% of one core per client), largest RSS %ld MB\n",
                    clients, childCpu, 100 * childCpu / wall / clients, childRssKb / 1024);
    } else {
        std::printf("  this process (%d clients + %zu drawing members): %.2f CPU s over %.1f s (%.0f%% of one core, "
                    "%.1f%% per client), RSS %ld MB (max %ld MB)\n",
                    clients, observers.size(), cpu, wall, 100 * cpu / wall, 100 * cpu / wall / clients,
                    after.rssKb / 1024, self.ru_maxrss / 1024);
    }
    const long long waitedAfter = inkbench::CpuWaitMicros();
    // -1 means that the kernel keeps no such figure, and the line is then left out. Otherwise
    // 2,000,000 microseconds of waiting over 10 seconds print as 20%.
    if (waitedBefore >= 0 && waitedAfter >= 0) {
        std::printf("  the machine: some task waited for a processor %.0f%% of the run\n",
                    100 * double(waitedAfter - waitedBefore) / 1e6 / wall);
    }
    for (size_t s = 0; s < servers.size(); ++s) {
        const Usage server = ProcessUsage(servers[s]);
        // serversBefore was filled in the order of servers, so the same index means the same
        // process.
        const double serverCpu = server.cpu - serversBefore[s].cpu;
        std::printf("  redis-server %zu: %.2f CPU s (%.0f%% of one core), RSS %ld MB\n", s + 1, serverCpu,
                    100 * serverCpu / wall, server.rssKb / 1024);
    }
    // Stopped only now, after the figures were taken, so that closing the connections is not part
    // of them.
    for (auto& client : senders)
        client->Stop();
    for (auto& observer : observers)
        observer->Stop();
}

void RunJoin(int port, int joins)
{
    constexpr int kStrokes = inkbench::kJoinStrokes;
    constexpr int kSamples = inkbench::kJoinSamples;
    inkbench::WriteJoinBoard(Address(port, "join"));
    // One join as a new member sees it: making it, connecting, reading and drawing until as many
    // entries are applied as the board has strokes. After 60 seconds it gives up and returns the
    // time so far. Stop comes after the clock was read and is not counted.
    const auto timeJoin = [&] {
        const auto start = Clock::now();
        CHeadlessBoard member(Address(port, "join"), 1920, 1080);
        member.Start();
        const auto deadline = start + std::chrono::seconds(60);
        while (member.AppliedCount() < size_t(kStrokes) && Clock::now() < deadline) {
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
    // Must come before the snapshot is written: from then on new members can start from it, and
    // the stream alone would no longer be measured.
    report("from the stream");
    {
        CHeadlessBoard member(Address(port, "join"), 1920, 1080);
        member.Start();
        while (member.AppliedCount() < size_t(kStrokes)) {
            member.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The member first has to hold the whole board, as the loop above makes sure. It then
        // stays until its client has counted the snapshot as written, because stopping earlier
        // could cut the writing short.
        member.WriteSnapshot();
        while (member.Client().SnapshotsWritten() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        member.Stop();
    }
    report("from a snapshot");

    // A board of 200 entries and, after them, one too large for a reader
    // (24 MB, past what a whole read may bring): the time to draw the 200,
    // and what the server sent the joining member.
    const std::string key = BoardStreamKey("oversized");
    // The loop runs inside the server, which saves 200 round trips. Each entry carries a client,
    // its sequence number and one dot: i = 1 gives "dot 7 13 0", and i = 200 gives x = 1400 and y
    // = 2600 % 1000 = 600. The remainders keep every dot on the surface.
    const std::string add = "for i = 1, 200 do redis.call('XADD', KEYS[1], '*', 'c', 'a', 's', i, 'o', "
                            "'dot ' .. (i * 7 % 1900) .. ' ' .. (i * 13 % 1000) .. ' 0') end return 1";
    boardtest::RunRedisCommand(port, {"EVAL", add, "1", key});
    // 24 << 20 is 25,165,824 bytes. It is added last, so the 200 dots come before it in the
    // stream.
    boardtest::RunRedisCommand(port, {"XADD", key, "*", "c", "b", "s", "1", "o", std::string(size_t(24) << 20, 'x')});
    // A running total over all of the server's connections, so only the difference of two readings
    // tells something. The small replies to these INFO calls are counted in it as well.
    const auto sentBytes = [&] {
        const std::string info = boardtest::RunRedisCommand(port, {"INFO", "stats"});
        return std::atof(InfoLine(info, "total_net_output_bytes").c_str());
    };
    std::vector<double> times, sent;
    for (int j = 0; j < joins; ++j) {
        const double before = sentBytes();
        const auto start = Clock::now();
        CHeadlessBoard member(Address(port, "oversized"), 1920, 1080);
        member.Start();
        const auto deadline = start + std::chrono::seconds(120);
        // Waits for the 200 dots only; the large entry is not expected to be applied.
        while (member.AppliedCount() < 200 && Clock::now() < deadline) {
            member.Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        times.push_back(Ms(start, Clock::now()));
        member.Stop();
        // Read after Stop, so that what the server sent while the member was leaving is counted
        // too.
        sent.push_back((sentBytes() - before) / 1048576);
    }
    std::printf("join of 200 entries and one of 24 MB after them: median %.0f ms, min %.0f, max %.0f; the server "
                "sent %.1f MB (median; min %.1f, max %.1f) (%d joins)\n",
                Percentile(times, 0.5), Percentile(times, 0), Percentile(times, 1), Percentile(sent, 0.5),
                Percentile(sent, 0), Percentile(sent, 1), joins);
}

// What a member holds while the board's most strokes at once are down:
// kMaxBoardContacts of them (every client at its own limit), 60 samples
// each, drawn through a record as a member draws them on 1920 x 1080; the
// heap before, with all of them down, and after they ended.
void RunContacts()
{
    // uordblks is the memory handed out by malloc and not yet freed. Resident memory often stays
    // high after a free, so it could not show what the ended strokes gave back.
    const auto heapBytes = [] { return size_t(mallinfo2().uordblks); };
    const size_t heapBefore = heapBytes();
    const long rssBefore = ProcessUsage(getpid()).rssKb;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    auto drawing = std::make_unique<CDrawing>();
    drawing->Tuning().m_nHistoryBudget = kHeadlessHistoryBudget;
    StartBoardDrawing(*drawing, &dc, 1920, 1080);
    CBoardInk ink(*drawing);
    // The baseline for the later figures, taken once the surface and the record exist, so that
    // what is added afterwards belongs to the strokes.
    const size_t blank = heapBytes();
    const size_t clients = kMaxBoardContacts / kMaxClientContacts;
    std::string reason;
    size_t refused = 0;
    const double cpuBefore = inkbench::ThreadSeconds();
    size_t allDown = 0;
    // Samples are the outer loop, so all strokes grow side by side and are down together. Client
    // by client, each one's strokes would end before the next began.
    for (int sample = 0; sample < kStrokeSamples; ++sample) {
        for (size_t c = 0; c < clients; ++c) {
            // One entry per client and sample, numbered from 1 as a real client's entries are.
            BoardEntry entry{std::string("c").append(std::to_string(c)), uint64_t(sample + 1), {}};
            if (sample == 0)
                entry.ops = {PenTypeOp(2 + int(c % 4)), WidthOp(4), ColorOp(uint32_t(c * 0x10203) & 0xFFFFFF)};
            for (uint32_t f = 0; f < kMaxClientContacts; ++f) {
                // Clients stand side by side in 128 columns, so client 130 shares the column of
                // client 2 and begins at x = 48. The largest x is 20 + 14 * 127 + 59 = 1857, still
                // on the surface.
                const int x = int(20 + 14 * (c % 128) + sample), y = int(20 + 32 * f + (sample * 7) % 20);
                const OpKind kind = sample == 0 ? OpKind::Down
                    : sample == kStrokeSamples - 1 ? OpKind::Up : OpKind::Move;
                entry.ops.push_back(StrokeOp(kind, x, y, f));
            }
            // A refused entry leaves its strokes out, and the memory per stroke below is still
            // divided by the full number, so that figure holds only when the count of refusals is
            // 0.
            refused += ink.Apply(entry, &reason) ? 0 : 1;
        }
        // Sample 58 is the last before the fingers lift. Taken after the loop over the clients, it
        // finds every stroke at 59 samples and none ended.
        if (sample == kStrokeSamples - 2)
            allDown = heapBytes();
    }
    const double cpu = inkbench::ThreadSeconds() - cpuBefore;
    const size_t ended = heapBytes();
    const long rssAfter = ProcessUsage(getpid()).rssKb;
    std::printf("contacts: %zu strokes at once (%zu clients x %zu) of %d samples through a record on 1920 x 1080, "
                "%zu entries refused, %.0f ms CPU\n",
                kMaxBoardContacts, clients, kMaxClientContacts, kStrokeSamples, refused, 1000 * cpu);
    std::printf("  heap: the blank drawing %.1f MB; with every stroke down %.1f MB more (%.1f kB a stroke); once "
                "they ended %.1f MB more; record history %.1f MB (budget %.0f MB); process RSS %+ld MB\n",
                double(blank - heapBefore) / 1048576, double(allDown - blank) / 1048576,
                double(allDown - blank) / 1024 / double(kMaxBoardContacts), double(ended - blank) / 1048576,
                double(drawing->Record().HistoryBytes()) / 1048576, double(kHeadlessHistoryBudget) / 1048576,
                (rssAfter - rssBefore) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int clients = 20;
    int boards = 4;
    int perBoard = 5;
    double seconds = 10;
    int joins = 5;
    bool cluster = true;
    bool processes = false;
    bool latencyOnly = false;
    // The form in which RunLatency starts this program again. It is checked before the ordinary
    // options, and the numbers of the arguments follow the list built there.
    if (argc == 11 && !std::strcmp(argv[1], "--sender")) {
        BoardAddress board = Address(std::atoi(argv[3]), argv[4]);
        board.host = argv[2];
        // Has to happen before RunSender, whose client may start threads that take over the
        // setting. If it fails, the client still runs, on whatever processors it is allowed.
        if (*argv[10] && !PinTo(argv[10]))
            std::fprintf(stderr, "cannot keep a client on processors %s\n", argv[10]);
        // At least 1, because TickOps takes the remainder by this number.
        return RunSender(board, std::atoi(argv[5]), std::max(1, std::atoi(argv[6])), size_t(std::atoll(argv[7])),
                         std::atoll(argv[8]), argv[9]);
    }
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value is taken only if another argument follows; otherwise it is
        // passed over, as unknown ones are.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--no-cluster"))
            cluster = false;
        else if (!std::strcmp(argv[i], "--latency-only"))
            latencyOnly = true;
        else if (!std::strcmp(argv[i], "--contacts-only")) {
            // Runs at once and needs no server, so options after this one are not looked at.
            RunContacts();
            return 0;
        } else if (hasValue && !std::strcmp(argv[i], "--client-cpus"))
            g_clientCpus = argv[++i];
        else if (!std::strcmp(argv[i], "--processes"))
            processes = true;
        else if (hasValue && !std::strcmp(argv[i], "--clients"))
            clients = std::max(1, std::atoi(argv[++i]));
        else if (hasValue && !std::strcmp(argv[i], "--boards"))
            boards = std::max(1, std::atoi(argv[++i]));
        else if (hasValue && !std::strcmp(argv[i], "--per-board"))
            perBoard = std::max(1, std::atoi(argv[++i]));
        else if (hasValue && !std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0, std::atof(argv[++i]));
        else if (hasValue && !std::strcmp(argv[i], "--joins"))
            joins = std::max(1, std::atoi(argv[++i]));
    }
    if (!boardtest::RedisServerPath()) {
        std::fprintf(stderr, "redis-server was not found when this was built\n");
        return 2;
    }
    {
        RedisServer server;
        if (!server.Start()) {
            std::fprintf(stderr, "cannot start redis-server\n");
            return 2;
        }
        const char* self = "/proc/self/exe";
        // All clients on one board, against the same number split over several in the next run: by
        // default 20 on one, then 4 times 5.
        RunLatency("one server", {Address(server.Port(), "latency")}, clients, seconds, {server.Pid()},
                   {server.Port()}, self, processes);
        std::vector<BoardAddress> several;
        for (int b = 0; b < boards; ++b)
            several.push_back(Address(server.Port(), "board" + std::to_string(b)));
        RunLatency("one server", several, perBoard, seconds, {server.Pid()}, {server.Port()}, self, processes);
        if (!latencyOnly)
            RunJoin(server.Port(), joins);
    }
    if (!latencyOnly)
        RunContacts();
    if (cluster) {
        RedisCluster nodes(3);
        if (!nodes.Start()) {
            std::fprintf(stderr, "cannot start a three-node cluster\n");
            return 2;
        }
        // Boards spread over the nodes; every member is told node 1 only.
        std::vector<BoardAddress> spread;
        std::vector<pid_t> pids;
        std::vector<int> ports;
        // Board b goes to node b modulo 3, so four boards lie on the nodes 0, 1, 2 and 0. As all
        // members are given the first node's port, those of the other boards have to find their
        // way to the right node.
        for (int b = 0; b < boards; ++b)
            spread.push_back(Address(nodes.Node(0).Port(), nodes.BoardOn(size_t(b) % nodes.Size(), "board" + std::to_string(b) + "-")));
        for (size_t n = 0; n < nodes.Size(); ++n) {
            pids.push_back(nodes.Node(n).Pid());
            ports.push_back(nodes.Node(n).Port());
        }
        RunLatency("three-node cluster", spread, perBoard, seconds, pids, ports, "/proc/self/exe", processes);
        // A single board on the second node while its members know the first, so here every client
        // begins at a node that does not hold its board.
        RunLatency("three-node cluster", {Address(nodes.Node(0).Port(), nodes.BoardOn(1, "one-"))}, clients, seconds,
                   pids, ports, "/proc/self/exe", processes);
    }
    return 0;
}
