// Cost of single pen moves: every PenMove of the stroke set and of the 10-finger
// set timed one by one with the steady clock, for each pen at widths 4, 9 and
// 20, and the distribution printed (median, 90th and 99th percentile, largest).
// Each set is drawn once to warm up, then three times measured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/StrokeSet.h"

using namespace inkbench;

namespace {

// Nearest-rank percentile of sorted values, q in (0, 1].
double Percentile(const std::vector<double>& sorted, double q)
{
    size_t rank = size_t(q * double(sorted.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

std::vector<double> TimeMoves(int penType, int width, const StrokeSet& set, int passes)
{
    using Clock = std::chrono::steady_clock;
    BenchCanvas bench(penType, width);
    PlayEvents(bench.canvas, set);
    std::vector<double> micros;
    micros.reserve(set.events.size() * size_t(passes));
    for (int pass = 0; pass < passes; ++pass) {
        bench.Whiten();
        for (const InkEvent& e : set.events) {
            switch (e.kind) {
            case InkEvent::Down: bench.canvas.PenDown(e.x, e.y, e.id); break;
            case InkEvent::Up: bench.canvas.PenUp(e.x, e.y, e.id); break;
            case InkEvent::Move: {
                const auto start = Clock::now();
                bench.canvas.PenMove(POINT{e.x, e.y}, e.id);
                const auto end = Clock::now();
                micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
                break;
            }
            }
        }
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

} // namespace

int main()
{
    const struct {
        const char* name;
        StrokeSet set;
    } sets[] = {{"strokes200", MakeStrokeSet()}, {"fingers10", MakeTenFingerSet()}};
    std::printf("PenMove, microseconds per call (3 timed passes after 1 warm-up pass)\n");
    std::printf("%-11s %-11s %5s %8s %8s %8s %8s %8s\n", "set", "pen", "width", "moves", "median", "p90", "p99",
                "max");
    for (const auto& s : sets) {
        for (int pen : kPenTypes) {
            for (int width : kBenchWidths) {
                const std::vector<double> t = TimeMoves(pen, width, s.set, 3);
                std::printf("%-11s %-11s %5d %8zu %8.2f %8.2f %8.2f %8.1f\n", s.name, PenName(pen), width, t.size(),
                            Percentile(t, 0.5), Percentile(t, 0.9), Percentile(t, 0.99), t.back());
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
