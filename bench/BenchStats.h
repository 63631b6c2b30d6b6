// Clocks and summaries shared by the benchmark programs.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace inkbench {

inline double ClockSeconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of CPU time of the calling thread: waits for a processor on a
// shared machine do not count.
inline double ThreadSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
// Seconds of CPU time of every thread of the process.
inline double ProcessSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Microseconds in all that some task of the machine waited for a processor
// (Linux's pressure figures), or -1 where the kernel does not keep them: a
// run on a machine busy with other work shows it here.
inline long long CpuWaitMicros()
{
    FILE* file = std::fopen("/proc/pressure/cpu", "r");
    if (!file)
        return -1;
    long long total = -1;
    if (std::fscanf(file, "some avg10=%*f avg60=%*f avg300=%*f total=%lld", &total) != 1)
        total = -1;
    std::fclose(file);
    return total;
}

inline double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Nearest-rank percentile of sorted values, q in (0, 1].
inline double Percentile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    size_t rank = size_t(q * double(sorted.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

// Median, 95th percentile, least and largest of a set of timings.
struct Spread {
    double median = 0, p95 = 0, min = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return Spread{Percentile(values, 0.5), Percentile(values, 0.95), values.front(), values.back()};
}

} // namespace inkbench
