// Editing and opening a long drawing through its record (document/InkRecord):
// 2,000 strokes of the bench stroke sets (round pen, one contact after
// another) on a 1920 x 1080 canvas, at widths 9 and 20. For each width:
//   - undo, then redo, of the last stroke;
//   - exactly one stroke from the middle of the history removed as the
//     stroke eraser removes what it hit (its replay without the hit test), and
//     the undo that brings it back;
//   - the stroke eraser on a stroke from the middle of the history (a
//     different stroke each time), at the point of it that the fewest other
//     strokes ink and at its first point, and the undo that brings them back;
//   - opening the drawing: its ink-script text parsed and replayed (Load), as
//     the program opens a .ink file, and the same from a saved PNG (reading
//     the file, unpacking the record); the opened surface is compared with
//     the drawn one byte for byte;
//   - the bytes of the record beside the bytes of its history (pixel copies,
//     canvas states, hit-test masks).
// Times: the thread's CPU time (what a shared machine does not inflate) and
// the wall clock, median, 95th percentile, least and largest. --edit-squares
// sets the fewest squares an edit's replay splits over two threads at (a
// large number: never).
//   inkora-bench-record [--strokes N] [--reps N] [--opens N] [--width W] [--edit-squares N]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/StrokeSet.h"
#include "document/InkRecord.h"
#include "document/RecordText.h"
#include "platform/SurfaceImage.h"

using namespace inkbench;

namespace {

struct Options {
    int strokes = 2000;
    int reps = 40;
    int opens = 5;
    std::vector<int> widths{9, 20};
    long long editSquares = -1;   // the record's own
};

// A record drawing on its own canvas and memory context.
struct Drawing {
    CDC dc;
    CInkCanvas canvas;
    CInkRecord record{canvas};
    Drawing() { dc.CreateCompatibleDC(nullptr); }
    std::vector<BYTE> Bytes() const
    {
        if (!canvas.m_pBits)
            return {};
        return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
    }
};

void Draw(CInkRecord& record, CDC* dc, int width, const StrokeSet& set)
{
    record.Attach(dc, kCanvasWidth, kCanvasHeight);
    record.SetBkColor(kPaperColor);
    record.StartClear();
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(width);
    record.SetColor(kInkColor);
    for (const InkEvent& e : set.events) {
        switch (e.kind) {
        case InkEvent::Down: record.PenDown(e.x, e.y, e.id); break;
        case InkEvent::Move: record.PenMove(POINT{e.x, e.y}, e.id); break;
        case InkEvent::Up: record.PenUp(e.x, e.y, e.id); break;
        }
    }
    record.TakeChanged();
}

struct Timings {
    std::vector<double> cpu, process, wall;   // milliseconds
};

void Time(Timings& t, const std::function<void()>& work)
{
    const double wall = WallSeconds();
    const double process = ProcessSeconds();
    const double cpu = ThreadSeconds();
    work();
    t.cpu.push_back((ThreadSeconds() - cpu) * 1e3);
    t.process.push_back((ProcessSeconds() - process) * 1e3);
    t.wall.push_back((WallSeconds() - wall) * 1e3);
}

// The thread's CPU time, the whole process's (both threads while opening)
// and the wall clock.
void Print(int width, const char* what, const Timings& t)
{
    const Spread cpu = SpreadOf(t.cpu), process = SpreadOf(t.process), wall = SpreadOf(t.wall);
    std::printf("w%-3d %-40s %3zu  thread cpu ms: median %7.2f p95 %7.2f min %7.2f max %7.2f | process cpu median "
                "%7.2f | wall ms: median %7.2f p95 %7.2f min %7.2f max %7.2f\n",
                width, what, t.cpu.size(), cpu.median, cpu.p95, cpu.min, cpu.max, process.median, wall.median, wall.p95,
                wall.min, wall.max);
    std::fflush(stdout);
}

size_t RecordBytes(const CInkRecord& record)
{
    size_t bytes = record.Ops().capacity() * sizeof(RecordOp) + record.Units().capacity() * sizeof(RecordUnit);
    for (const RecordUnit& unit : record.Units())
        bytes += (unit.removed.capacity() + unit.tiles.capacity()) * sizeof(uint32_t);
    for (const RecordPicture& picture : record.Pictures())
        bytes += picture.encoded.capacity() + picture.pixels.capacity();
    return bytes;
}

// Undo and redo of the last stroke, reps times each, in turn.
void UndoAndRedoLast(CInkRecord& record, int width, int reps, const char* when)
{
    Timings undo, redo;
    for (int i = 0; i < reps; ++i) {
        Time(undo, [&] { record.Undo(); });
        record.TakeChanged();
        Time(redo, [&] { record.Redo(); });
        record.TakeChanged();
    }
    Print(width, (std::string("undo of the last stroke") + when).c_str(), undo);
    Print(width, (std::string("redo of the last stroke") + when).c_str(), redo);
}

constexpr int kProbeRadius = 2;

POINT FirstPoint(const CInkRecord& record, uint32_t unit)
{
    const RecordOp& down = record.Ops()[record.Units()[unit].firstOp];
    return POINT{down.a[0], down.a[1]};
}

// A point of the stroke where the probe hits that stroke alone, or failing
// that the fewest strokes.
POINT LonePoint(CInkRecord& record, uint32_t unit)
{
    POINT best = FirstPoint(record, unit);
    size_t fewest = SIZE_MAX;
    for (size_t i = record.Units()[unit].firstOp; i < record.Ops().size(); ++i) {
        const RecordOp& op = record.Ops()[i];
        if (op.unit != unit)
            continue;
        const std::vector<uint32_t> hits = record.StrokesAt(op.a[0], op.a[1], kProbeRadius);
        if (!hits.empty() && hits.size() < fewest && std::find(hits.begin(), hits.end(), unit) != hits.end()) {
            fewest = hits.size();
            best = POINT{op.a[0], op.a[1]};
        }
        if (fewest == 1 || op.kind == OpKind::Up)
            break;
    }
    return best;
}

// Opens a drawing's text into a fresh record, as the program opens a .ink file.
bool OpenScript(Drawing& into, const QByteArray& script)
{
    ParsedRecord parsed;
    QString error;
    if (!ParseRecordScript(script, QStringLiteral("bench.ink"), &parsed, &error)) {
        std::fprintf(stderr, "script does not parse: %s\n", qPrintable(error));
        return false;
    }
    into.record.Load(&into.dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures));
    return true;
}

int RunWidth(const Options& options, int width, const StrokeSet& set, const QString& folder)
{
    Drawing drawing;
    CInkRecord& record = drawing.record;
    if (options.editSquares >= 0)
        record.m_nParallelEditSquares = size_t(options.editSquares);
    Timings build;
    Time(build, [&] { Draw(record, &drawing.dc, width, set); });
    Print(width, "drawing the strokes (once)", build);

    UndoAndRedoLast(record, width, options.reps, "");

    // Exactly one stroke from the middle of the history taken away through
    // the path an erasure takes once its hit test has found the strokes
    // (HideUnits hides them as one step and replays their squares), and the
    // undo that shows it again.
    const size_t middle = record.Units().size() / 2;
    {
        Timings hide, show;
        for (int i = 0; i < options.reps; ++i) {
            const uint32_t target = uint32_t(middle - size_t(options.reps / 2) + size_t(i));
            Time(hide, [&] { record.HideUnits({target}); });
            record.TakeChanged();
            Time(show, [&] { record.Undo(); });
            record.TakeChanged();
        }
        Print(width, "one middle stroke removed (no hit test)", hide);
        Print(width, "undo of that removal", show);
    }

    // The stroke eraser on strokes around the middle of the history, one per
    // repetition, its hit test starting cold. Ink lies many strokes deep
    // here, so the probe is put (untimed) on the point of the stroke that the
    // fewest other strokes ink; the second case probes the stroke's first
    // point, taking all strokes there.
    for (bool alone : {true, false}) {
        Timings erase, unerase, hitTest, touch;
        size_t removed = 0;
        for (int i = 0; i < options.reps; ++i) {
            const uint32_t target = uint32_t(middle - size_t(options.reps / 2) + size_t(i));
            const POINT at = alone ? LonePoint(record, target) : FirstPoint(record, target);
            const size_t before = record.Units().size();
            if (alone) {
                // The hit test on its own, cold: with the replay of one
                // stroke above, what a touch taking one stroke costs at most.
                record.ForgetHitMasks();
                Time(hitTest, [&] { (void)record.StrokesAt(at.x, at.y, kProbeRadius); });
                // A touch that meets this stroke alone: the same cold hit test,
                // then the stroke's removal, timed as one.
                record.ForgetHitMasks();
                Time(touch, [&] {
                    (void)record.StrokesAt(at.x, at.y, kProbeRadius);
                    record.HideUnits({target});
                });
                record.TakeChanged();
                record.Undo();
                record.TakeChanged();
            }
            record.ForgetHitMasks();   // the search above made them: each erasure's hit test starts cold
            Time(erase, [&] {
                record.BeginStrokeErase();
                record.StrokeEraseAt(at.x, at.y, kProbeRadius);
                record.EndStrokeErase();
            });
            if (record.Units().size() > before)
                removed += record.Units().back().removed.size();
            record.TakeChanged();
            Time(unerase, [&] { record.Undo(); });
            record.TakeChanged();
        }
        if (alone) {
            Print(width, "its hit test alone (cold)", hitTest);
            Print(width, "cold hit test + removal of that stroke", touch);
        }
        Print(width, alone ? "stroke eraser, where fewest strokes lie" : "stroke eraser, all at its first point", erase);
        Print(width, "undo of that erasure", unerase);
        std::printf("w%-3d strokes removed per erasure: %.2f\n", width, double(removed) / options.reps);
    }

    const std::vector<BYTE> drawn = drawing.Bytes();
    const QByteArray script = RecordToScript(record);
    const QString png = folder + QStringLiteral("/bench-w%1.png").arg(width);
    QString reason;
    QImage picture = SurfaceImage(drawing.canvas.m_hBitmap);
    if (!WriteDrawingPng(png, picture, script, &reason)) {
        std::fprintf(stderr, "cannot save %s: %s\n", qPrintable(png), qPrintable(reason));
        return 1;
    }
    Timings openScript, openWhole, openPng, replay;
    bool same = true;
    for (int i = 0; i < options.opens; ++i) {
        auto opened = std::make_unique<Drawing>();
        bool ok = true;
        Time(openScript, [&] { ok = OpenScript(*opened, script); });
        same = same && ok && opened->Bytes() == drawn;

        opened = std::make_unique<Drawing>();
        opened->record.m_bParallelLoad = false;
        Time(openWhole, [&] { ok = OpenScript(*opened, script); });
        same = same && ok && opened->Bytes() == drawn;

        opened = std::make_unique<Drawing>();
        Time(openPng, [&] {
            QByteArray packed, text;
            ok = ReadRecordFromPng(png, &packed) && UnpackRecord(packed, &text) && OpenScript(*opened, text);
        });
        same = same && ok && opened->Bytes() == drawn;

        Drawing fresh;
        Time(replay, [&] {
            CInkRecord::ReplayAll(fresh.canvas, &fresh.dc, record.Ops(), record.Units(), record.Pictures());
        });
        same = same && fresh.Bytes() == drawn;
    }
    Print(width, "open .ink text (parse + Load)", openScript);
    Print(width, "open .ink text, one thread", openWhole);
    Print(width, "open PNG (read + unpack + parse + Load)", openPng);
    Print(width, "replay alone (ReplayAll)", replay);
    std::printf("w%-3d opened surfaces equal the drawn one: %s\n", width, same ? "yes" : "NO");

    const size_t history = record.HistoryBytes();
    std::printf("w%-3d memory: record %zu bytes (%zu operations, %zu units; text %lld bytes), history %zu bytes "
                "(%.1f MB), surface %zu bytes\n",
                width, RecordBytes(record), record.Ops().size(), record.Units().size(), (long long)script.size(),
                history, double(history) / (1 << 20), size_t(drawing.canvas.m_nStride) * size_t(drawing.canvas.m_nHeight));
    std::fflush(stdout);

    // The window grew after the drawing was made: undo and redo still
    // replay only a stroke's squares, from copies of the smaller canvas.
    Timings grow;
    Time(grow, [&] { record.Grow(kCanvasWidth + 64, kCanvasHeight + 64); });
    record.TakeChanged();
    Print(width, "canvas grown by 64 px", grow);
    UndoAndRedoLast(record, width, options.reps, ", after growing");
    return same ? 0 : 1;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--strokes")
            options.strokes = std::max(value, 2);
        else if (name == "--reps")
            options.reps = std::clamp(value, 1, options.strokes / 2);
        else if (name == "--opens")
            options.opens = std::max(value, 1);
        else if (name == "--width")
            options.widths = {std::clamp(value, 1, kMaxPenWidth)};
        else if (name == "--edit-squares")
            options.editSquares = std::max(std::atoll(argv[i + 1]), 0LL);
    }
    options.reps = std::min(options.reps, options.strokes / 2);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);   // the banner's text needs fonts, not a screen
    QGuiApplication app(argc, argv);
    const Options options = ParseOptions(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const StrokeSet set = MakeStrokeSet(kSeed, options.strokes);
    std::printf("%d strokes (%zu events) on %d x %d, round pen, %d repetitions of each edit, %d opens, edits on two "
                "threads from %s squares\n",
                set.strokes, set.events.size(), kCanvasWidth, kCanvasHeight, options.reps, options.opens,
                options.editSquares < 0 ? "the record's default" : std::to_string(options.editSquares).c_str());
    int status = 0;
    for (int width : options.widths)
        status |= RunWidth(options, width, set, folder.path());
    return status;
}
