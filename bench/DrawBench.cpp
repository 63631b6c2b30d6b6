// Time to draw the whole stroke set (and the 10-finger set) with our canvas,
// every pen type at widths 4, 9 and 20, against QPainter, Cairo and libmypaint
// drawing the same curve at the same widths. Ends with a side-by-side table:
// our time over the fastest of QPainter and Cairo (the pens) and over
// libmypaint (the brush's peer), from the same run.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>

#include "bench/Peers.h"
#include "bench/reference/InkCanvas.h"
#include "bench/StrokeSet.h"
#include "platform/GuiSession.h"

using namespace inkbench;

namespace {

struct NamedSet {
    const char* name;
    StrokeSet set;
    CurveRecord pens;    // the curve every pen but the brush draws
    CurveRecord brush;   // the same points with the brush's pressures
};

std::vector<NamedSet>& Sets()
{
    static std::vector<NamedSet> sets = [] {
        std::vector<NamedSet> made;
        made.push_back({"strokes200", MakeStrokeSet(), {}, {}});
        made.push_back({"fingers10", MakeTenFingerSet(), {}, {}});
        for (NamedSet& s : made) {
            s.pens = RecordCurves(s.set, PENTYPE_PEN);
            s.brush = RecordCurves(s.set, PENTYPE_BRUSH);
        }
        return made;
    }();
    return sets;
}

void SetCounters(benchmark::State& state, const StrokeSet& set)
{
    state.counters["samples"] = set.samples;
    state.counters["per_sample"] =
        benchmark::Counter(double(set.samples), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

// Times draw() over the set; before each round the surface is made white again,
// untimed.
template <class Whiten, class Draw>
void TimeRounds(benchmark::State& state, const StrokeSet& set, Whiten whiten, Draw draw)
{
    for (auto _ : state) {
        state.PauseTiming();
        whiten();
        state.ResumeTiming();
        draw();
        benchmark::ClobberMemory();
    }
    SetCounters(state, set);
}

template <class Canvas>
void EngineBench(benchmark::State& state, const NamedSet* s, int penType, int width)
{
    BasicBenchCanvas<Canvas> bench(penType, width);
    TimeRounds(state, s->set, [&] { bench.Whiten(); }, [&] { PlayEvents(bench.canvas, s->set); });
}

// The vector renderers draw the pens' curve; libmypaint the brush's (same
// points, the brush's pressures).
template <class Peer>
void PeerBench(benchmark::State& state, const NamedSet* s, int width)
{
    Peer peer;
    const CurveRecord& curve = std::is_same_v<Peer, MyPaintPeer> ? s->brush : s->pens;
    TimeRounds(state, s->set, [&] { peer.Whiten(); }, [&] { peer.Draw(curve, width); });
}

void Setup(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond);
}

std::string Key(const std::string& who, const char* set, int width)
{
    return who + "/w" + std::to_string(width) + "/" + set;
}

// Keeps each benchmark's mean CPU time (ms per set) for the closing table: on
// a machine shared with other work, time spent waiting for the processor is
// not the renderer's.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const double ms = run.cpu_accumulated_time * 1e3 / double(run.iterations);
            // With repetitions keep the fastest: the least disturbed.
            auto [it, added] = times.emplace(run.run_name.function_name, ms);
            if (!added && ms < it->second)
                it->second = ms;
        }
    }
    std::map<std::string, double> times;
};

void PrintTable(const std::map<std::string, double>& times)
{
    auto find = [&](const std::string& key) {
        auto it = times.find(key);
        return it == times.end() ? -1.0 : it->second;
    };
    std::printf("\nms per set; ours also in us per sample; before = the engine before its speed work;\n"
                "ratio = ours / fastest peer of the same run (pens: QPainter or Cairo; brush: libmypaint)\n");
    std::printf("%-11s %5s %-11s %9s %17s %9s %9s %9s %10s  %s\n", "set", "width", "pen", "before", "ours", "qpainter",
                "cairo", "libmypaint", "speed-up", "ratio");
    for (const NamedSet& s : Sets()) {
        for (int width : kBenchWidths) {
            const double qp = find(Key("qpainter", s.name, width));
            const double ca = find(Key("cairo", s.name, width));
            const double mp = find(Key("mypaint", s.name, width));
            for (int pen : kPenTypes) {
                const double ours = find(Key(std::string("engine/") + PenName(pen), s.name, width));
                const double before = find(Key(std::string("before/") + PenName(pen), s.name, width));
                if (ours < 0)
                    continue;
                const bool brush = pen == PENTYPE_BRUSH;
                const double fastest = brush ? mp : (qp < 0 ? ca : (ca < 0 ? qp : std::min(qp, ca)));
                const char* peer = brush ? "libmypaint" : (fastest == qp ? "qpainter" : "cairo");
                char oursText[40];
                std::snprintf(oursText, sizeof oursText, "%.2f (%.2f)", ours, ours * 1e3 / s.set.samples);
                // A renderer left out by the filter shows as "-".
                auto ms = [](double value) {
                    char text[24] = "-";
                    if (value >= 0)
                        std::snprintf(text, sizeof text, "%.2f", value);
                    return std::string(text);
                };
                const std::string speedUp = before > 0 ? ms(before / ours) + "x" : "-";
                std::printf("%-11s %5d %-11s %9s %17s %9s %9s %9s %10s", s.name, width, PenName(pen),
                            ms(before).c_str(), oursText, ms(qp).c_str(), ms(ca).c_str(), ms(mp).c_str(),
                            speedUp.c_str());
                if (fastest > 0)
                    std::printf("  %.2f vs %s\n", ours / fastest, peer);
                else
                    std::printf("  -\n");
            }
        }
    }
}

// INKORA_BENCH_DUMP=DIR: one picture per renderer of the stroke set at width 9,
// to see that every renderer draws the same curve.
void DumpPictures(const char* dir)
{
    const NamedSet& s = Sets().front();
    const std::string base = std::string(dir) + "/";
    for (int pen : kPenTypes) {
        BenchCanvas bench(pen, 9);
        PlayEvents(bench.canvas, s.set);
        QImage(bench.canvas.m_pBits, kCanvasWidth, kCanvasHeight, bench.canvas.m_nStride, QImage::Format_BGR888)
            .save(QString::fromStdString(base + "engine-" + PenName(pen) + ".png"));
    }
    QPainterPeer qp;
    qp.Draw(s.pens, 9);
    qp.Image().save(QString::fromStdString(base + "qpainter.png"));
    CairoPeer ca;
    ca.Draw(s.pens, 9);
    ca.Save(base + "cairo.png");
    MyPaintPeer mp;
    mp.Draw(s.brush, 9);
    mp.Picture().save(QString::fromStdString(base + "mypaint.png"));
    std::printf("pictures written to %s\n", dir);
}

} // namespace

int main(int argc, char** argv)
{
    EnsureGuiApplication();
    // libmypaint spreads its tiles over OpenMP threads; every renderer here gets one core.
    omp_set_num_threads(1);
    if (const char* dir = std::getenv("INKORA_BENCH_DUMP"))
        DumpPictures(dir);
    for (const NamedSet& s : Sets()) {
        for (int width : kBenchWidths) {
            for (int pen : kPenTypes) {
                Setup(benchmark::RegisterBenchmark(Key(std::string("engine/") + PenName(pen), s.name, width).c_str(),
                                                   EngineBench<CInkCanvas>, &s, pen, width));
                Setup(benchmark::RegisterBenchmark(Key(std::string("before/") + PenName(pen), s.name, width).c_str(),
                                                   EngineBench<inkref::CInkCanvas>, &s, pen, width));
            }
            Setup(benchmark::RegisterBenchmark(Key("qpainter", s.name, width).c_str(), PeerBench<QPainterPeer>, &s,
                                               width));
            Setup(benchmark::RegisterBenchmark(Key("cairo", s.name, width).c_str(), PeerBench<CairoPeer>, &s, width));
            Setup(benchmark::RegisterBenchmark(Key("mypaint", s.name, width).c_str(), PeerBench<MyPaintPeer>, &s,
                                               width));
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTable(reporter.times);
    return 0;
}
