// A window joining a shared board whose stream holds 2,000 strokes: how long
// until the window shows the whole picture, and the longest time the window
// did not answer meanwhile (the longest gap between the ticks of a 1 ms
// timer). Each round joins twice: drawing what was read in slices, as the
// program does, and drawing everything read in one go, as before.
//
//   inkora-bench-window-join [--rounds N] [--width W] [--height H]
//
// Starts its own redis-server on a free port of 127.0.0.1. Runs on any Qt
// platform; offscreen (QT_QPA_PLATFORM=offscreen) needs no display.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/JoinBoard.h"
#include "shell/BoardSession.h"
#include "shell/InkoraView.h"
#include "tests/board/RedisServer.h"

namespace {

const char* const kBoard = "join";

struct Join {
    double fullMs = 0;      // joined to the whole picture shown, at rest
    double longestGapMs = 0;
};

Join JoinOnce(int port, int width, int height, bool sliced)
{
    CInkoraView view;
    view.resize(width, height);
    view.show();
    QCoreApplication::processEvents();
    view.OnInitialUpdate();
    auto session = std::make_unique<CBoardSession>(view, boardtest::LoopbackBoard(port, kBoard));
    if (!sliced)
        session->SetPumpSlice(std::chrono::hours(1));
    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    tick.start();
    session->Start();
    while (!(session->History().Count() >= size_t(inkbench::kJoinStrokes) && session->IsQuiet()) && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Join join{double(clock.nsecsElapsed()) / 1e6, double(std::max(longestGap, clock.nsecsElapsed() - lastTick)) / 1e6};
    tick.stop();
    if (session->History().Count() < size_t(inkbench::kJoinStrokes))
        join.fullMs = -1;   // never complete
    session.reset();        // before the view it draws on
    view.hide();
    return join;
}

void Report(const char* how, const std::vector<Join>& joins)
{
    std::vector<double> full, gaps;
    for (const Join& j : joins) {
        full.push_back(j.fullMs);
        gaps.push_back(j.longestGapMs);
    }
    const inkbench::Spread f = inkbench::SpreadOf(full), g = inkbench::SpreadOf(gaps);
    std::printf("%-28s full picture median %6.0f ms (min %.0f, max %.0f); longest gap median %6.1f ms (min %.1f, "
                "max %.1f)\n",
                how, f.median, f.min, f.max, g.median, g.min, g.max);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int rounds = 5, width = 1920, height = 1080;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--width"))
            width = std::clamp(std::atoi(argv[i + 1]), 200, 4096);
        else if (!std::strcmp(argv[i], "--height"))
            height = std::clamp(std::atoi(argv[i + 1]), 200, 4096);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!boardtest::RedisServerPath()) {
        std::fprintf(stderr, "redis-server was not found when this was built\n");
        return 2;
    }
    boardtest::RedisServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot start redis-server\n");
        return 2;
    }
    if (!inkbench::WriteJoinBoard(boardtest::LoopbackBoard(server.Port(), kBoard))) {
        std::fprintf(stderr, "the board's strokes were not all stored\n");
        return 1;
    }
    std::printf("platform %s, window %d x %d, board of %d strokes of %d samples, %d rounds\n",
                qPrintable(QGuiApplication::platformName()), width, height, inkbench::kJoinStrokes,
                inkbench::kJoinSamples, rounds);
    std::vector<Join> sliced, whole;
    for (int r = 0; r < rounds; ++r) {
        sliced.push_back(JoinOnce(server.Port(), width, height, true));
        whole.push_back(JoinOnce(server.Port(), width, height, false));
    }
    Report("drawn in slices:", sliced);
    Report("drawn in one go (before):", whole);
    return 0;
}
