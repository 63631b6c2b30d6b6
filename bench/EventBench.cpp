// Cost of single pen moves: every PenMove of the stroke set and of the 10-finger
// set timed one by one, for each pen at widths 4, 9 and 20, and the
// distribution printed (median, 90th and 99th percentile, largest), both by the
// steady clock (wall) and by the thread's CPU clock, which a loaded machine's
// waits for a processor do not inflate. Each set is drawn once to warm up, then
// three times measured.
//   inkora-bench-events [--kernel plain|bytes|avx2|avx512]   (plain: the reference pipeline)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/StrokeSet.h"
#include "engine/BlendKernel.h"

using namespace inkbench;

namespace {

double ThreadMicros()
{
    return ThreadSeconds() * 1e6;
}

struct Times {
    std::vector<double> wall, cpu;
};

Times TimeMoves(int penType, int width, const StrokeSet& set, int passes)
{
    using Clock = std::chrono::steady_clock;
    BenchCanvas bench(penType, width);
    PlayEvents(bench.canvas, set);
    Times times;
    times.wall.reserve(set.events.size() * size_t(passes));
    times.cpu.reserve(set.events.size() * size_t(passes));
    for (int pass = 0; pass < passes; ++pass) {
        bench.Whiten();
        for (const InkEvent& e : set.events) {
            switch (e.kind) {
            case InkEvent::Down: bench.canvas.PenDown(e.x, e.y, e.id); break;
            case InkEvent::Up: bench.canvas.PenUp(e.x, e.y, e.id); break;
            case InkEvent::Move: {
                const double cpuStart = ThreadMicros();
                const auto start = Clock::now();
                bench.canvas.PenMove(POINT{e.x, e.y}, e.id);
                const auto end = Clock::now();
                times.cpu.push_back(ThreadMicros() - cpuStart);
                times.wall.push_back(std::chrono::duration<double, std::micro>(end - start).count());
                break;
            }
            }
        }
    }
    std::sort(times.wall.begin(), times.wall.end());
    std::sort(times.cpu.begin(), times.cpu.end());
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    using blendkernel::Kernel;
    if (argc == 3 && std::strcmp(argv[1], "--kernel") == 0) {
        bool known = false;
        if (std::strcmp(argv[2], "plain") == 0) {
            blendkernel::SelectPipeline(blendkernel::Pipeline::Plain);
            known = true;
        }
        for (Kernel k : {Kernel::Bytes, Kernel::Avx2, Kernel::Avx512}) {
            if (std::strcmp(argv[2], blendkernel::KernelName(k)) == 0 && blendkernel::KernelAvailable(k)) {
                blendkernel::SelectKernel(k);
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "kernel '%s' unknown or not on this processor\n", argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--kernel plain|bytes|avx2|avx512]\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        StrokeSet set;
    } sets[] = {{"strokes200", MakeStrokeSet()}, {"fingers10", MakeTenFingerSet()}};
    std::printf("PenMove, microseconds per call (3 timed passes after 1 warm-up pass), kernel %s;\n"
                "wall = steady clock, cpu = the thread's CPU clock (not inflated by waits for a processor)\n",
                blendkernel::PlainPath() ? "plain (the reference pipeline)"
                                         : blendkernel::KernelName(blendkernel::SelectedKernel()));
    std::printf("%-11s %-11s %5s %7s | %7s %7s %7s %7s | %7s %7s %7s %7s\n", "set", "pen", "width", "moves",
                "wall p50", "p90", "p99", "max", "cpu p50", "p90", "p99", "max");
    for (const auto& s : sets) {
        for (int pen : kPenTypes) {
            for (int width : kBenchWidths) {
                const Times t = TimeMoves(pen, width, s.set, 3);
                std::printf("%-11s %-11s %5d %7zu | %8.2f %7.2f %7.2f %7.1f | %7.2f %7.2f %7.2f %7.1f\n", s.name,
                            PenName(pen), width, t.wall.size(), Percentile(t.wall, 0.5), Percentile(t.wall, 0.9),
                            Percentile(t.wall, 0.99), t.wall.back(), Percentile(t.cpu, 0.5), Percentile(t.cpu, 0.9),
                            Percentile(t.cpu, 0.99), t.cpu.back());
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
