// What autosave costs the window's thread: after each finished stroke of a
// long drawing (2,000 strokes of the bench stroke set, round pen, one
// contact after another, on a 1920 x 1080 canvas), the look at the record
// that finds what is new and hands a copy of it to the recovery writer
// (CRecordWatch::Take and CRecoveryWriter::Submit, all that the window's
// timer does). Also the same look after an undo (which makes the writer
// rewrite the file), the first looks at the whole drawing (handed over in
// parts of at most CRecordWatch::kMaxOpsPerTake operations), and, on the
// writer's own thread, the wall time until each change is on disk.
// Times: the thread's CPU time and the wall clock, median, 95th percentile,
// least and largest.
//   inkora-bench-autosave [--strokes N] [--reps N] [--folder DIR]
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/StrokeSet.h"
#include "document/InkRecord.h"
#include "document/RecoveryFile.h"

using namespace inkbench;

namespace {

struct Options {
    int strokes = 2000;
    int reps = 200;
    QString folder;   // default: a temporary folder
};

struct Timings {
    std::vector<double> cpu, wall;   // milliseconds
};

void Time(Timings& t, const std::function<void()>& work)
{
    const double wall = WallSeconds();
    const double cpu = ThreadSeconds();
    work();
    t.cpu.push_back((ThreadSeconds() - cpu) * 1e3);
    t.wall.push_back((WallSeconds() - wall) * 1e3);
}

void Print(const char* what, const Timings& t)
{
    const Spread cpu = SpreadOf(t.cpu), wall = SpreadOf(t.wall);
    std::printf("%-46s %4zu  thread cpu ms: median %7.3f p95 %7.3f min %7.3f max %7.3f | wall ms: median %7.3f p95 "
                "%7.3f min %7.3f max %7.3f\n",
                what, t.cpu.size(), cpu.median, cpu.p95, cpu.min, cpu.max, wall.median, wall.p95, wall.min, wall.max);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);   // the banner's text needs fonts, not a screen
    QGuiApplication app(argc, argv);
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--strokes")
            options.strokes = std::atoi(argv[i + 1]);
        else if (flag == "--reps")
            options.reps = std::atoi(argv[i + 1]);
        else if (flag == "--folder")
            options.folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary;
    const QString folder = options.folder.isEmpty() ? temporary.filePath(QStringLiteral("inkora")) : options.folder;

    // The drawing, then one stroke of its own for each repetition.
    const StrokeSet set = MakeStrokeSet(kSeed, options.strokes);
    std::vector<StrokeSet> more;
    for (int r = 0; r < options.reps; ++r)
        more.push_back(MakeStrokeSet(kSeed + 1000 + uint64_t(r), 1));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas canvas;
    CInkRecord record(canvas);
    StartPenDrawing(record, &dc);
    PlayEvents(record, set);
    record.TakeChanged();

    CRecoveryWriter writer(folder);
    CRecordWatch watch;
    const QString path = QStringLiteral("/home/someone/drawing.ink");
    bool partial = false;
    const auto look = [&] {
        RecoveryChange change;
        partial = watch.Take(record, {path}, &change) && change.partial;
        writer.Submit(std::move(change));
    };
    Timings first, stroke, undo, disk, diskRewrite;
    do
        Time(first, look);
    while (partial);
    Time(disk, [&] { writer.Flush(); });
    std::printf("drawing: %d strokes, %zu operations, %zu units; file %s\n", options.strokes, record.Ops().size(),
                record.Units().size(), writer.Path().toLocal8Bit().constData());
    Print("first looks (the whole drawing, in parts)", first);
    Print("  its writing, to disk (writer thread, wall)", disk);
    disk = Timings();
    for (int r = 0; r < options.reps; ++r) {
        PlayEvents(record, more[size_t(r)]);
        record.TakeChanged();
        Time(stroke, look);
        Time(disk, [&] { writer.Flush(); });
        if (r % 4 == 3) {
            record.Undo();
            record.TakeChanged();
            Time(undo, look);
            Time(diskRewrite, [&] { writer.Flush(); });
            record.Redo();
            record.TakeChanged();
            look();
            writer.Flush();
        }
    }
    Print("look after a finished stroke", stroke);
    Print("  appending it, to disk (writer thread, wall)", disk);
    Print("look after an undo", undo);
    Print("  rewriting the file (writer thread, wall)", diskRewrite);
    if (!writer.LastError().isEmpty()) {
        std::fprintf(stderr, "writer: %s\n", writer.LastError().toLocal8Bit().constData());
        return 1;
    }
    writer.Discard();
    writer.Flush();
    return 0;
}
