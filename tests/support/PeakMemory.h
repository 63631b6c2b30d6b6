// The peak memory of a piece of work, measured in a child process of the
// test: forked, its high-water mark reset as it starts, so what the work
// allocates (and frees again) is measured apart from what the test program
// holds, and a test can assert on it.
//
//   const peakmemory::Result run = peakmemory::RunInChild([] { return Work() ? 0 : 1; });
//   EXPECT_EQ(run.exitCode, 0);
//   EXPECT_LE(run.peakGrowth, 100LL << 20);
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peakmemory {

// Memory the address sanitizer keeps resident beyond what a program holds:
// freed blocks wait in its quarantine (256 MB by default) to catch uses after
// free, and its shadow maps an eighth of what is touched. Bounds on a peak
// add it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kSanitizerBytes = 256LL << 20;
#else
constexpr long long kSanitizerBytes = 0;
#endif

struct Result {
    int exitCode = -1;          // the work's return value; -1 when the child died
    long long peakGrowth = -1;  // bytes resident at the peak above those at the start
};

// A "Vm...:" line of /proc/self/status, in bytes; -1 when absent.
inline long long StatusBytes(const char* key)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, length) == 0) {
            kb = std::atoll(line + length);
            break;
        }
    }
    std::fclose(status);
    return kb < 0 ? -1 : kb * 1024;
}

// Runs work in a forked child and reports its exit code and how far its
// resident memory rose above what the child had when the work began.
inline Result RunInChild(const std::function<int()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(channel[0]);
        // "5" resets the peak (VmHWM) to what is resident now.
        const int refs = ::open("/proc/self/clear_refs", O_WRONLY);
        const bool reset = refs >= 0 && ::write(refs, "5", 1) == 1;
        if (refs >= 0)
            ::close(refs);
        const long long start = StatusBytes("VmRSS:");
        const int code = work();
        const long long peak = StatusBytes("VmHWM:");
        const long long growth = reset && start >= 0 && peak >= 0 ? peak - start : -1;
        const std::string text = std::to_string(growth);
        if (::write(channel[1], text.data(), text.size()) < 0)
            ::_exit(125);
        ::_exit(code);
    }
    ::close(channel[1]);
    char text[32] = {};
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(channel[0], text + got, sizeof text - 1 - got);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Result result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (got > 0)
        result.peakGrowth = std::atoll(text);
    return result;
}

} // namespace peakmemory
