// Replaying the 2,000-stroke drawing (the bench stroke sets, round pen width
// 9, one contact after another, on 1920 x 1080), drawn with a clock of 8 ms
// between samples and 400 ms between strokes:
//   - scrubbing: the first jump to the end (which draws the whole drawing and
//     keeps its keyframes), then jumps to random points, each timed;
//   - playing at 1x as drawn, 60 frames a second: the time each frame's
//     picture takes, against the 16.7 ms a frame has;
//   - exporting a minute of video at 30 fps, 1920 x 1080 (the speed chosen
//     so the video lasts a minute), WebM with the encoder on --threads
//     threads, the wall clock against the minute.
// Times: the thread's CPU time and the wall clock; median, 95th percentile,
// least and largest.
//   inkora-bench-replay [--strokes N] [--scrubs N] [--frames N] [--threads N] [--no-export]
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/StrokeSet.h"
#include "document/InkRecord.h"
#include "document/Replay.h"
#include "document/ReplayVideo.h"

using namespace inkbench;

namespace {

struct Options {
    int strokes = 2000;
    int scrubs = 200;
    int frames = 3600;   // a minute of playing at 60 frames a second
    int threads = 2;
    bool exportVideo = true;
};

void Print(const char* what, const std::vector<double>& cpu, const std::vector<double>& wall)
{
    const Spread c = SpreadOf(cpu), w = SpreadOf(wall);
    std::printf("%-44s %5zu  thread cpu ms: median %7.2f p95 %7.2f min %7.2f max %7.2f | wall ms: median %7.2f p95 "
                "%7.2f min %7.2f max %7.2f\n",
                what, cpu.size(), c.median, c.p95, c.min, c.max, w.median, w.p95, w.min, w.max);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (!std::strcmp(argv[i], "--strokes"))
            options.strokes = next();
        else if (!std::strcmp(argv[i], "--scrubs"))
            options.scrubs = next();
        else if (!std::strcmp(argv[i], "--frames"))
            options.frames = next();
        else if (!std::strcmp(argv[i], "--threads"))
            options.threads = next();
        else if (!std::strcmp(argv[i], "--no-export"))
            options.exportVideo = false;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas canvas;
    CInkRecord record(canvas);
    int64_t now = 0;
    record.m_clock = [&] { return now; };
    const StrokeSet set = MakeStrokeSet(kSeed, options.strokes);
    StartPenDrawing(record, &dc);
    for (const InkEvent& e : set.events) {
        switch (e.kind) {
        case InkEvent::Down: now += 400; record.PenDown(e.x, e.y, e.id); break;
        case InkEvent::Move: now += 8; record.PenMove(POINT{e.x, e.y}, e.id); break;
        case InkEvent::Up: now += 8; record.PenUp(e.x, e.y, e.id); break;
        }
    }
    std::printf("drawing: %d strokes, %zu operations, %zu time marks, drawn over %.1f s\n", set.strokes,
                record.Ops().size(), record.Times().Marks().size(), double(now) / 1000);

    // Scrubbing.
    {
        // What opening the replay bar costs the window's thread: the replay
        // made of the record, and its twin that draws the keyframes aside.
        double c = ThreadSeconds(), w = WallSeconds();
        CReplay replay(record);
        Print("the replay made of the record", {(ThreadSeconds() - c) * 1e3}, {(WallSeconds() - w) * 1e3});
        c = ThreadSeconds();
        w = WallSeconds();
        std::unique_ptr<CReplay> twin = replay.Twin();
        Print("its twin, to draw the keyframes aside", {(ThreadSeconds() - c) * 1e3}, {(WallSeconds() - w) * 1e3});
        twin.reset();
        std::vector<double> cpu, wall;
        c = ThreadSeconds();
        w = WallSeconds();
        replay.ShowAt(replay.Length());
        Print("first jump to the end (keyframes made)", {(ThreadSeconds() - c) * 1e3}, {(WallSeconds() - w) * 1e3});
        std::printf("keyframes: %zu, %.0f MB\n", replay.KeyframeCount(), double(replay.KeyframeBytes()) / (1 << 20));
        std::mt19937_64 rng(7);
        for (int i = 0; i < options.scrubs; ++i) {
            const size_t to = size_t(rng() % (replay.Length() + 1));
            c = ThreadSeconds();
            w = WallSeconds();
            replay.ShowAt(to);
            cpu.push_back((ThreadSeconds() - c) * 1e3);
            wall.push_back((WallSeconds() - w) * 1e3);
        }
        Print("scrub to a random point", cpu, wall);
    }
    // Playing at 1x, 60 frames a second, from the start.
    {
        CReplay replay(record);
        std::vector<double> cpu, wall;
        for (int k = 0; k < options.frames; ++k) {
            const double c = ThreadSeconds(), w = WallSeconds();
            replay.ShowAt(replay.PositionAtPlayTime(uint64_t(k * 1000.0 / 60)));
            cpu.push_back((ThreadSeconds() - c) * 1e3);
            wall.push_back((WallSeconds() - w) * 1e3);
        }
        std::printf("played %.1f s of %.1f s\n", options.frames / 60.0, double(replay.PlayLength()) / 1000);
        Print("a frame of playing at 1x (budget 16.7 ms)", cpu, wall);
    }
    // A minute of 1920 x 1080 video at 30 fps.
    if (options.exportVideo) {
        CReplay replay(record);
        VideoOptions video;
        video.fps = 30;
        video.threads = options.threads;
        video.speed = std::clamp(double(replay.PlayLength()) / 60000, VideoOptions::kMinSpeed, VideoOptions::kMaxSpeed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("minute.webm"));
        QString error;
        const double c = ProcessSeconds(), w = WallSeconds();
        if (!WriteReplayVideo(replay, path, video, {}, &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        const VideoPlan plan = PlanVideo(replay, VideoKind::WebM, video);
        std::printf("export: %zu frames %dx%d at speed %.2f, %lld bytes: wall %.1f s, process cpu %.1f s\n",
                    plan.frames, plan.width, plan.height, video.speed, QFileInfo(path).size(), WallSeconds() - w,
                    ProcessSeconds() - c);
    }
    return 0;
}
