// Whole-program memory: the resident size of a process that runs the drawing
// view (offscreen) on a 1920 x 1080 canvas, as the window program does, after
// 10 fingers have drawn at once and after 10,000 touches (two fingers at a
// time, through the contact slots the touch handling uses). Resident size
// and its peak come from the kernel (/proc/self/status); the engine's own share
// is printed beside them (surface, tips and spline windows).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "bench/StrokeSet.h"
#include "shell/InkoraView.h"
#include "shell/TouchDispatch.h"

using namespace inkbench;

namespace {

// Gathers repaint requests into one region instead of acting on them, so main decides when to
// draw: its paint step hands the region to OnDraw and then empties it.
class BenchView : public CInkoraView {
public:
    QRegion requested;
    void TakeChanges() { SurfaceChanged(QRect()); }

protected:
    void RunTouchSetup() override { m_bTouch = FALSE; }
    void RequestRepaint(const QRegion& surfacePixels) override { requested += surfacePixels; }
};

// VmRSS and VmHWM in kB.
std::pair<long, long> Resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // A field that is not found stays -1, so a failed read shows up in the table instead of
    // passing for zero.
    long rss = -1, peak = -1;
    while (std::getline(status, line)) {
        // rfind with position 0 is a prefix test. Both labels are 6 characters long, so atol
        // starts after the colon, skips the blanks and stops before the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::atol(line.c_str() + 6);
    }
    return {rss, peak};
}

size_t EngineBytes(const CInkCanvas& canvas)
{
    // Widened before multiplying, so the product is formed in size_t.
    size_t bytes = size_t(canvas.m_nStride) * size_t(canvas.m_nHeight);
    // A tip counts as its object plus one byte per cell of its square: an m_nSize of 12 adds 144.
    // Container overhead is not counted.
    for (const auto& [id, tip] : canvas.m_tips)
        bytes += sizeof(CPenTip) + size_t(tip->m_nSize) * size_t(tip->m_nSize);
    bytes += canvas.m_windows.size() * sizeof(CSplineWindow);
    return bytes;
}

// Bytes of the drawing record itself: its operations and its units (with
// the squares each unit's stamps reached), as allocated.
size_t RecordBytes(const CInkRecord& record)
{
    size_t bytes = record.Ops().capacity() * sizeof(RecordOp) + record.Units().capacity() * sizeof(RecordUnit);
    for (const RecordUnit& unit : record.Units())
        bytes += (unit.tiles.capacity() + unit.removed.capacity()) * sizeof(uint32_t);
    return bytes;
}

void Report(const char* when, const BenchView& view)
{
    const auto [rss, peak] = Resident();
    const struct mallinfo2 heap = mallinfo2();
    const CInkRecord& record = view.m_drawing.Record();
    std::printf("%-46s %10ld %10ld %12zu %6zu %9zu %12zu %12zu %12zu %12zu\n", when, rss, peak,
                EngineBytes(view.m_canvas), view.m_canvas.m_tips.size(), record.Ops().size(), RecordBytes(record),
                record.HistoryBytes(), heap.uordblks + heap.hblkhd, heap.fordblks);
    std::fflush(stdout);
}

// What the pixel copies would hold if each kept only the squares of 16 x 16
// pixels that the units begun since the copy before it drew into: the copies'
// interval of operations, the squares those units noted (a unit counts in
// the interval it began in).
size_t ChangedSquareBytes(const CInkRecord& record, size_t every)
{
    std::map<size_t, std::set<uint32_t>> byInterval;
    for (const RecordUnit& unit : record.Units())
        byInterval[unit.firstOp / every].insert(unit.tiles.begin(), unit.tiles.end());
    size_t squares = 0;
    for (const auto& [interval, keys] : byInterval)
        squares += keys.size();
    return squares * CClipTiles::kSize * CClipTiles::kSize * 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // [brush] [--touches N] [--every M] [--copy-every K] [--history-budget MiB]:
    // N touches in all (10,000), a line every M of them beyond the first
    // 10,000 (a long session: where the resident size levels off); the
    // record's interval of pixel copies and its history budget.
    int pen = PENTYPE_PEN;
    long touches = 10000, every = 10000;
    size_t copyEvery = 0;   // the record's own interval of pixel copies
    size_t budgetMiB = 0;   // and its history budget
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "brush") == 0)
            pen = PENTYPE_BRUSH;
        else if (std::strcmp(argv[i], "--touches") == 0 && i + 1 < argc)
            touches = std::max(10000L, std::atol(argv[++i]));
        else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc)
            every = std::max(1000L, std::atol(argv[++i]));
        else if (std::strcmp(argv[i], "--copy-every") == 0 && i + 1 < argc)
            copyEvery = size_t(std::max(1L, std::atol(argv[++i])));
        else if (std::strcmp(argv[i], "--history-budget") == 0 && i + 1 < argc)
            budgetMiB = size_t(std::max(1L, std::atol(argv[++i])));
    }
    std::printf("resident size of this process (kB) running the drawing view on a 1920x1080 canvas, %s width 9\n",
                PenName(pen));
    std::printf("%-46s %10s %10s %12s %6s %9s %12s %12s %12s %12s\n", "when", "rss kB", "peak kB", "engine bytes",
                "tips", "ops", "record bytes", "history", "heap in use", "heap free");
    BenchView view;
    QImage window(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        view.TakeChanges();
        QPainter painter(&window);
        view.OnDraw(painter, view.requested);
        view.requested = QRegion();
    };
    view.resize(kCanvasWidth, kCanvasHeight);
    view.OnInitialUpdate();
    if (copyEvery > 0)
        view.m_drawing.Tuning().m_nCheckpointEvery = copyEvery;
    if (budgetMiB > 0)
        view.m_drawing.Tuning().m_nHistoryBudget = budgetMiB << 20;
    view.m_canvas.SetPenType(pen);
    view.m_canvas.SetWidth(9);
    paint();
    Report("view shown, nothing drawn", view);

    CTouchContacts contacts;
    const StrokeSet fingers = MakeTenFingerSet(kSeed + 1, 1);
    for (const InkEvent& e : fingers.events) {
        const POINT pt{e.x, e.y};
        switch (e.kind) {
        case InkEvent::Down: view.PointerDown(MK_LBUTTON, e.x, e.y, contacts.Down(e.id, pt)); break;
        case InkEvent::Move: view.PointerMove(MK_LBUTTON, e.x, e.y, contacts.Move(e.id, pt)); break;
        case InkEvent::Up: view.PointerUp(0, e.x, e.y, contacts.Up(e.id)); break;
        }
        paint();
    }
    Report("after 10 fingers drawing at once", view);

    for (DWORD touch = 1000; touch < DWORD(1000 + touches); touch += 2) {
        const long done = long(touch) - 1000;
        if (done > 10000 && done % every == 0) {
            char when[64];
            std::snprintf(when, sizeof when, "after %ld touches", done);
            Report(when, view);
        }
        if (done == 10000)
            Report("after 10,000 more touches (two at a time)", view);
        const int x = int(touch * 37 % 1800) + 60, y = int(touch * 101 % 960) + 60;
        view.PointerDown(MK_LBUTTON, x, y, contacts.Down(touch, POINT{x, y}));
        view.PointerDown(MK_LBUTTON, x, y + 40, contacts.Down(touch + 1, POINT{x, y + 40}));
        view.PointerMove(MK_LBUTTON, x + 7, y + 2, contacts.Move(touch, POINT{x + 7, y + 2}));
        view.PointerMove(MK_LBUTTON, x + 7, y + 42, contacts.Move(touch + 1, POINT{x + 7, y + 42}));
        view.PointerUp(0, x + 7, y + 2, contacts.Up(touch));
        view.PointerUp(0, x + 7, y + 42, contacts.Up(touch + 1));
        paint();
    }
    if (touches == 10000) {
        Report("after 10,000 more touches (two at a time)", view);
    } else {
        char when[64];
        std::snprintf(when, sizeof when, "after %ld touches", touches);
        Report(when, view);
    }
    std::printf("pixel copies (one each %zu operations) holding only the squares drawn since the copy before: "
                "%zu bytes in all\n",
                view.m_drawing.Record().m_nCheckpointEvery,
                ChangedSquareBytes(view.m_drawing.Record(), view.m_drawing.Record().m_nCheckpointEvery));
    return 0;
}
