// Opening a long drawing in the window, as File > Open does
// (CInkoraApp::OpenDocumentFile): the record benchmark's 2,000 strokes
// (bench/StrokeSet.h, round pen) saved as .ink, opened again and again in an
// offscreen window. For each open: the wall time until it is open, and the
// longest the window's thread went without turning its event loop meanwhile
// (the largest gap between two ticks of a 5 ms timer), which is what the
// window's not answering costs the user.
//
//   inkora-bench-window-open [--strokes N] [--opens N] [--width W]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StrokeSet.h"
#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"

using namespace inkbench;

namespace {

// The strokes as the script a saved drawing holds.
QByteArray Script(const StrokeSet& set, int width)
{
    QByteArray script;
    script += "attach " + QByteArray::number(kCanvasWidth) + ' ' + QByteArray::number(kCanvasHeight) + '\n';
    script += "bkcolor " + QByteArray::number(uint32_t(kPaperColor)) + "\nclear\n";
    script += "pentype " + QByteArray::number(PENTYPE_PEN) + "\nwidth " + QByteArray::number(width) + '\n';
    script += "color " + QByteArray::number(uint32_t(kInkColor)) + '\n';
    static const char* const kWords[] = {"down ", "move ", "up "};
    for (const InkEvent& e : set.events) {
        script += kWords[e.kind == InkEvent::Down ? 0 : e.kind == InkEvent::Move ? 1 : 2];
        script += QByteArray::number(e.x) + ' ' + QByteArray::number(e.y) + ' ' + QByteArray::number(e.id) + '\n';
    }
    return script;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int strokes = 2000, opens = 7, width = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--strokes"))
            strokes = std::max(value, 1);
        else if (!std::strcmp(argv[i], "--opens"))
            opens = std::max(value, 1);
        else if (!std::strcmp(argv[i], "--width"))
            width = std::clamp(value, 1, 20);
    }
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The program's settings (recent files) go to a folder of the run's own.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    g_pfnMessageBox = [](QWidget*, const QString& text, BoxButtons) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return BoxAnswer::No;
    };

    const StrokeSet set = MakeStrokeSet(kSeed, strokes);
    const QString path = home.filePath(QStringLiteral("long.ink"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Script(set, width)) < 0)
        return 1;
    file.close();

    CInkoraApp app;
    if (!app.InitInstance(QStringList{QStringLiteral("inkora")}))
        return 1;
    std::vector<double> wall, gap;
    for (int i = 0; i < opens; ++i) {
        QElapsedTimer clock, sinceTick;
        double longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        tick.start(5);
        clock.start();
        sinceTick.start();
        const bool opened = app.OpenDocumentFile(path);
        const double took = clock.nsecsElapsed() / 1e6;
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        tick.stop();
        if (!opened) {
            std::fprintf(stderr, "the drawing did not open\n");
            return 1;
        }
        wall.push_back(took);
        gap.push_back(longest);
        QApplication::processEvents();
    }
    const auto [minWall, maxWall] = std::minmax_element(wall.begin(), wall.end());
    const auto [minGap, maxGap] = std::minmax_element(gap.begin(), gap.end());
    std::printf("%d strokes (%zu events), width %d, %d opens through the window\n", set.strokes, set.events.size(),
                width, opens);
    std::printf("open (read + parse + replay + show)   wall ms: median %8.2f min %8.2f max %8.2f\n", Median(wall),
                *minWall, *maxWall);
    std::printf("longest the window did not answer     wall ms: median %8.2f min %8.2f max %8.2f\n", Median(gap),
                *minGap, *maxGap);
    return 0;
}
