// Time to draw the whole stroke set (and the 10-finger set) with our canvas,
// every pen type at widths 4, 9 and 20, once on the plain (reference)
// pipeline and once with each vector blend kernel the processor has (AVX2,
// AVX-512), against QPainter, Cairo, AGG and
// libmypaint drawing the same curve at the same widths.
//
// Every case is drawn --reps times (5 by default), the cases interleaved: each
// repetition runs all of them, in a new shuffled order, so a slow spell of a
// shared machine spreads over every renderer instead of landing on one.
// Times are the drawing thread's CPU time (time spent waiting for a processor
// does not count), given as median (min, max); wall time is shown beside it.
// Each row also gives the pixels the renderer changed. The table ends with the
// ratios the targets are stated in, from the same run.
//
// --instructions adds figures the machine's load cannot move: before the timed
// runs the program starts itself once more under callgrind (valgrind), which
// draws every case once and counts the instructions of the drawing alone
// (collection is switched on around each drawing and the counts dumped after
// it); the ratio table then shows the instruction ratios beside the time
// ratios. Valgrind runs no AVX-512 code, so our counts are for the AVX2
// kernel; the pen and the brush are counted, with every peer.
//
//   inkora-bench-draw [--reps N] [--filter TEXT] [--instructions]   (TEXT: part of a case name)
#include <omp.h>
#include <unistd.h>
#include <sys/wait.h>
#include <valgrind/callgrind.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Peers.h"
#include "bench/StrokeSet.h"
#include "engine/BlendKernel.h"
#include "platform/GuiSession.h"

using namespace inkbench;
using blendkernel::Kernel;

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

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Under callgrind (--count-child): count only what the drawing itself runs.
bool g_counting = false;

// Pixels of a blue-green-red or 32-bit buffer that are no longer white.
long ChangedPixels(const uint8_t* bits, int stride, int bytesPerPixel)
{
    long changed = 0;
    if (g_counting)
        return 0;   // not needed there, and slow under valgrind
    for (int y = 0; y < kCanvasHeight; ++y) {
        const uint8_t* row = bits + size_t(y) * size_t(stride);
        for (int x = 0; x < kCanvasWidth; ++x) {
            const uint8_t* p = row + bytesPerPixel * x;
            changed += (p[0] & p[1] & p[2]) != 255;
        }
    }
    return changed;
}

// One timed drawing: a fresh renderer is made and whitened (untimed), then
// draws the set; returns CPU and wall seconds and the pixels it changed.
struct Sample {
    double cpu, wall;
    long pixels;
};

struct Case {
    std::string set, renderer, kernel;   // kernel: ours only
    int penType = 0;                     // ours only
    int width = 0;
    std::function<Sample()> run;
    std::vector<Sample> samples;
};

template <class Draw>
Sample Timed(Draw draw)
{
    if (g_counting) {
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        draw();
        CALLGRIND_TOGGLE_COLLECT;
        return {0, 0, 0};
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadSeconds();
    draw();
    const double cpu = ThreadSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return {cpu, wall, 0};
}

std::vector<Case> MakeCases()
{
    std::vector<Case> cases;
    // The plain pipeline (the reference), then the fast one with each vector
    // kernel the processor has.
    struct Path {
        blendkernel::Pipeline pipeline;
        Kernel kernel;
        const char* name;
    };
    std::vector<Path> paths = {{blendkernel::Pipeline::Plain, Kernel::Bytes, "plain"}};
    for (Kernel k : {Kernel::Avx2, Kernel::Avx512})
        if (blendkernel::KernelAvailable(k))
            paths.push_back({blendkernel::Pipeline::Fast, k, blendkernel::KernelName(k)});
    for (const NamedSet& s : Sets()) {
        const NamedSet* set = &s;
        for (int width : kBenchWidths) {
            for (int pen : kPenTypes) {
                for (const Path& path : paths) {
                    Case c{set->name, PenName(pen), path.name, pen, width, {}, {}};
                    c.run = [set, pen, width, path] {
                        const Kernel previous = blendkernel::SelectKernel(path.kernel);
                        const blendkernel::Pipeline previousPipeline = blendkernel::SelectPipeline(path.pipeline);
                        auto bench = std::make_unique<BenchCanvas>(pen, width);
                        Sample sample = Timed([&] { PlayEvents(bench->canvas, set->set); });
                        blendkernel::SelectPipeline(previousPipeline);
                        blendkernel::SelectKernel(previous);
                        sample.pixels = ChangedPixels(bench->canvas.m_pBits, bench->canvas.m_nStride, 3);
                        return sample;
                    };
                    cases.push_back(std::move(c));
                }
            }
            cases.push_back({set->name, "qpainter", "", 0, width, [set, width] {
                                 auto peer = std::make_unique<QPainterPeer>();
                                 Sample sample = Timed([&] { peer->Draw(set->pens, width); });
                                 sample.pixels = ChangedPixels(peer->Image().constBits(),
                                                               int(peer->Image().bytesPerLine()), 4);
                                 return sample;
                             }, {}});
            cases.push_back({set->name, "cairo", "", 0, width, [set, width] {
                                 auto peer = std::make_unique<CairoPeer>();
                                 Sample sample = Timed([&] { peer->Draw(set->pens, width); });
                                 sample.pixels = ChangedPixels(peer->Pixels(), peer->Stride(), 4);
                                 return sample;
                             }, {}});
            cases.push_back({set->name, "agg", "", 0, width, [set, width] {
                                 auto peer = std::make_unique<AggPeer>();
                                 Sample sample = Timed([&] { peer->Draw(set->pens, width); });
                                 sample.pixels = ChangedPixels(peer->Pixels(), AggPeer::kStride, 3);
                                 return sample;
                             }, {}});
            cases.push_back({set->name, "libmypaint", "", 0, width, [set, width] {
                                 auto peer = std::make_unique<MyPaintPeer>();
                                 Sample sample = Timed([&] { peer->Draw(set->brush, width); });
                                 const QImage picture = peer->Picture();
                                 sample.pixels = ChangedPixels(picture.constBits(), int(picture.bytesPerLine()), 4);
                                 return sample;
                             }, {}});
        }
    }
    return cases;
}

struct Spread {
    double median = -1, min = -1, max = -1, wall = -1;
    long pixels = 0;
};

Spread Summarise(const Case& c)
{
    Spread out;
    if (c.samples.empty())
        return out;
    std::vector<double> cpu, wall;
    for (const Sample& s : c.samples) {
        cpu.push_back(s.cpu * 1e3);
        wall.push_back(s.wall * 1e3);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    auto median = [](const std::vector<double>& v) {
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    out.median = median(cpu);
    out.min = cpu.front();
    out.max = cpu.back();
    out.wall = median(wall);
    out.pixels = c.samples.back().pixels;
    return out;
}

std::string Name(const Case& c)
{
    std::string name = c.set + "/w" + std::to_string(c.width) + "/" + c.renderer;
    if (!c.kernel.empty())
        name += "/" + c.kernel;
    return name;
}

// Instructions of each case by name, counted by a run of this program under
// callgrind (--count-child); empty when valgrind is missing or the run failed.
std::map<std::string, double> CountInstructions(const char* self, const std::string& filter)
{
    std::map<std::string, double> counts;
    char dir[] = "/tmp/inkora-count-XXXXXX";
    if (!mkdtemp(dir))
        return counts;
    const std::string out = std::string(dir) + "/callgrind.out";
    const std::string outArg = "--callgrind-out-file=" + out;
    const std::string logArg = std::string("--log-file=") + dir + "/valgrind.log";
    std::fprintf(stderr, "counting instructions under callgrind (a few minutes)...\n");
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<const char*> args = {"valgrind", "--tool=callgrind", "--collect-atstart=no", outArg.c_str(),
                                         logArg.c_str(), self, "--count-child"};
        if (!filter.empty()) {
            args.push_back("--filter");
            args.push_back(filter.c_str());
        }
        args.push_back(nullptr);
        execvp("valgrind", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "the counting run failed (is valgrind installed?); see %s/valgrind.log\n", dir);
    // One file per dump, callgrind.out.1, .2, ...: the case's name in the
    // trigger line, its instructions in the summary.
    for (int n = 1;; ++n) {
        const std::string name = out + "." + std::to_string(n);
        std::ifstream file(name);
        if (!file)
            break;
        std::string line, which;
        double total = -1;
        const std::string trigger = "desc: Trigger: Client Request: ";
        while (std::getline(file, line)) {
            if (line.rfind(trigger, 0) == 0)
                which = line.substr(trigger.size());
            else if (line.rfind("summary: ", 0) == 0 || (total < 0 && line.rfind("totals: ", 0) == 0))
                total = std::atof(line.c_str() + line.find(' ') + 1);
        }
        if (!which.empty() && total >= 0)
            counts[which] = total;
        std::remove(name.c_str());
    }
    std::remove(out.c_str());
    std::remove((std::string(dir) + "/valgrind.log").c_str());
    rmdir(dir);
    return counts;
}

void PrintTable(const std::vector<Case>& cases, const std::vector<Case*>& kept,
                const std::map<std::string, double>& instructions)
{
    std::map<std::string, Spread> by;
    for (const Case* c : kept)
        by[Name(*c)] = Summarise(*c);
    std::printf("\nms of thread CPU time per set: median (min, max) over %zu interleaved repetitions; wall median;\n"
                "pixels changed (no longer white)\n",
                kept.empty() ? size_t(0) : kept.front()->samples.size());
    std::printf("%-11s %5s %-11s %-7s %26s %9s %9s\n", "set", "width", "renderer", "kernel", "cpu ms", "wall ms",
                "pixels");
    for (const Case* c : kept) {
        const Spread s = by[Name(*c)];
        char cpu[64];
        std::snprintf(cpu, sizeof cpu, "%.2f (%.2f, %.2f)", s.median, s.min, s.max);
        std::printf("%-11s %5d %-11s %-7s %26s %9.2f %9ld\n", c->set.c_str(), c->width, c->renderer.c_str(),
                    c->kernel.c_str(), cpu, s.wall, s.pixels);
    }

    // The targets: pens at most half the faster of QPainter and Cairo and at
    // most 0.8 of AGG with each vector kernel; the brush at most a third of
    // libmypaint (medians of the same run).
    if (!instructions.empty()) {
        std::printf("\ninstructions of one drawing (callgrind; millions)\n");
        std::printf("%-11s %5s %-11s %-7s %12s\n", "set", "width", "renderer", "kernel", "M instr");
        for (const Case* c : kept) {
            auto it = instructions.find(Name(*c));
            if (it != instructions.end())
                std::printf("%-11s %5d %-11s %-7s %12.1f\n", c->set.c_str(), c->width, c->renderer.c_str(),
                            c->kernel.c_str(), it->second / 1e6);
        }
    }

    // The targets: pens at most half the faster of QPainter and Cairo and at
    // most 0.8 of AGG with each vector kernel; the brush at most a third of
    // libmypaint (medians of the same run). Beside each time ratio, in
    // brackets, the ratio of instructions where they were counted.
    std::printf("\nratios of medians (targets: pen <= 0.50 of min(QPainter, Cairo) and <= 0.80 of AGG; "
                "brush <= 0.33 of libmypaint)%s\n",
                instructions.empty() ? "" : "; (i N): the ratio of instructions");
    std::printf("%-11s %5s %-11s %-7s %22s %22s %22s\n", "set", "width", "pen", "kernel", "vs qp/cairo", "vs agg",
                "vs mypaint");
    auto lesser = [](double a, double b) { return a < 0 ? b : (b < 0 ? a : std::min(a, b)); };
    for (const Case& c : cases) {
        if (c.kernel.empty() || by.find(Name(c)) == by.end())
            continue;
        const std::string base = c.set + "/w" + std::to_string(c.width) + "/";
        auto median = [&](const char* who) {
            auto it = by.find(base + who);
            return it == by.end() ? -1.0 : it->second.median;
        };
        auto count = [&](const std::string& name) {
            auto it = instructions.find(name);
            return it == instructions.end() ? -1.0 : it->second;
        };
        const double ours = by[Name(c)].median;
        const double oursCount = count(Name(c));
        auto ratio = [&](const std::vector<const char*>& peers, double target) {
            double peer = -1, peerCount = -1;
            for (const char* who : peers) {
                peer = lesser(peer, median(who));
                peerCount = lesser(peerCount, count(base + who));
            }
            std::string text = "-";
            char buffer[48];
            if (peer > 0) {
                std::snprintf(buffer, sizeof buffer, "%.2f%s", ours / peer,
                              target < 1e9 ? (ours / peer <= target ? " ok" : " MISS") : "");
                text = buffer;
            }
            if (oursCount > 0 && peerCount > 0) {
                std::snprintf(buffer, sizeof buffer, " (i %.2f)", oursCount / peerCount);
                text += buffer;
            }
            return text;
        };
        const bool pen = c.penType == PENTYPE_PEN, brush = c.penType == PENTYPE_BRUSH;
        std::printf("%-11s %5d %-11s %-7s %22s %22s %22s\n", c.set.c_str(), c.width, c.renderer.c_str(),
                    c.kernel.c_str(), ratio({"qpainter", "cairo"}, pen ? 0.5 : 1e9).c_str(),
                    ratio({"agg"}, pen ? 0.8 : 1e9).c_str(),
                    brush ? ratio({"libmypaint"}, 0.33).c_str() : "-");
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
    AggPeer agg;
    agg.Draw(s.pens, 9);
    QImage(agg.Pixels(), kCanvasWidth, kCanvasHeight, AggPeer::kStride, QImage::Format_BGR888)
        .save(QString::fromStdString(base + "agg.png"));
    MyPaintPeer mp;
    mp.Draw(s.brush, 9);
    mp.Picture().save(QString::fromStdString(base + "mypaint.png"));
    std::printf("pictures written to %s\n", dir);
}

} // namespace

int main(int argc, char** argv)
{
    int reps = 5;
    std::string filter;
    bool countInstructions = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::clamp(std::atoi(argv[++i]), 1, 100);
        } else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) {
            filter = argv[++i];
        } else if (std::strcmp(argv[i], "--instructions") == 0) {
            countInstructions = true;
        } else if (std::strcmp(argv[i], "--count-child") == 0) {
            g_counting = true;
        } else {
            std::fprintf(stderr, "usage: %s [--reps N] [--filter TEXT] [--instructions]\n", argv[0]);
            return 2;
        }
    }
    EnsureGuiApplication();
    // libmypaint spreads its tiles over OpenMP threads; every renderer here gets one core.
    omp_set_num_threads(1);
    if (g_counting) {
        // Under callgrind: every case the targets name once (our pen and
        // brush with the vector kernel, and the peers), its count dumped
        // under its name.
        for (Case& c : MakeCases()) {
            if (!filter.empty() && Name(c).find(filter) == std::string::npos)
                continue;
            if (!c.kernel.empty() && (c.kernel == "plain" || (c.penType != PENTYPE_PEN && c.penType != PENTYPE_BRUSH)))
                continue;
            c.run();
            const std::string name = Name(c);   // the macro keeps only the pointer
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
        return 0;
    }
    std::map<std::string, double> instructions;
    if (countInstructions)
    {
        // The binary itself: valgrind would read /proc/self/exe as its own.
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        instructions = CountInstructions(n > 0 ? self : argv[0], filter);
    }
    if (const char* dir = std::getenv("INKORA_BENCH_DUMP"))
        DumpPictures(dir);
    std::printf("blend kernel by default: %s; rows for every kernel this processor has\n",
                blendkernel::KernelName(blendkernel::SelectedKernel()));

    std::vector<Case> cases = MakeCases();
    std::vector<Case*> kept;
    for (Case& c : cases)
        if (filter.empty() || Name(c).find(filter) != std::string::npos)
            kept.push_back(&c);
    Random order(kSeed);
    for (int rep = 0; rep < reps; ++rep) {
        std::vector<Case*> round = kept;
        for (size_t i = round.size(); i > 1; --i)
            std::swap(round[i - 1], round[size_t(order.Int(0, int(i) - 1))]);
        for (Case* c : round)
            c->samples.push_back(c->run());
        std::fprintf(stderr, "repetition %d of %d done\n", rep + 1, reps);
    }
    PrintTable(cases, kept, instructions);
    return 0;
}
