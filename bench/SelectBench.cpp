// The selection tool on a long drawing, in the window's view (offscreen): the
// 2,000 strokes of the bench stroke sets (round pen, width 9) on a 1920 x 1080
// canvas, and a selection of about 200 of them taken by a lasso. Each round:
//   - the lasso: the release that selects (the hit test of every stroke it
//     crosses), and the paint of what it showed;
//   - a drag of the selection in 20 pointer moves, each with the paint of
//     what it changed (the first press draws the picture of the selected ink
//     shown while dragging: timed on its own);
//   - the release that commits the move (the edit: the strokes appended at
//     their new place, the old ones hidden and their area replayed) with its
//     paint;
//   - the undo of that move with its paint.
// Times: the wall clock and the thread's CPU time in milliseconds, median,
// 95th percentile, least and largest.
//   inkora-bench-select [--rounds N] [--strokes N] [--selected N]
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/StrokeSet.h"
#include "shell/InkoraView.h"

using namespace inkbench;

namespace {

// The view, with what it asks to repaint kept for the bench to paint.
class BenchView : public CInkoraView {
public:
    QRegion requested;
    void Paint(QImage& target)
    {
        QPainter painter(&target);
        OnDraw(painter, requested);
        requested = QRegion();
    }

protected:
    void RequestRepaint(const QRegion& surfacePixels) override
    {
        // At 100 % with no scroll, surface pixels are widget pixels.
        requested += surfacePixels;
    }
    void RunTouchSetup() override {}
};

struct Timings {
    std::vector<double> cpu, wall;
};

void Time(Timings& t, const std::function<void()>& work)
{
    const double wall = WallSeconds(), cpu = ThreadSeconds();
    work();
    t.cpu.push_back((ThreadSeconds() - cpu) * 1e3);
    t.wall.push_back((WallSeconds() - wall) * 1e3);
}

void Print(const char* what, const Timings& t)
{
    const Spread wall = SpreadOf(t.wall), cpu = SpreadOf(t.cpu);
    std::printf("%-34s %4zu  wall ms: median %7.2f p95 %7.2f min %7.2f max %7.2f | thread cpu ms: median %7.2f p95 %7.2f\n",
                what, t.wall.size(), wall.median, wall.p95, wall.min, wall.max, cpu.median, cpu.p95);
}

std::vector<POINT> Band(int right)
{
    return {{0, 0}, {right, 0}, {right, kCanvasHeight}, {0, kCanvasHeight}};
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 30, strokes = 2000, wanted = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--strokes"))
            strokes = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--selected"))
            wanted = std::atoi(argv[i + 1]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchView view;
    view.resize(kCanvasWidth, kCanvasHeight);
    view.show();
    view.OnInitialUpdate();
    CDrawing& drawing = view.m_drawing;
    drawing.SetPenType(PENTYPE_PEN);
    drawing.SetWidth(9);
    drawing.SetColor(kInkColor);
    const StrokeSet set = MakeStrokeSet(kSeed, strokes);
    for (const InkEvent& e : set.events) {
        switch (e.kind) {
        case InkEvent::Down: drawing.PenDown(e.x, e.y, e.id); break;
        case InkEvent::Move: drawing.PenMove(POINT{e.x, e.y}, e.id); break;
        case InkEvent::Up: drawing.PenUp(e.x, e.y, e.id); break;
        }
    }
    drawing.TakeChanged();
    QImage target(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    view.requested = QRect(0, 0, kCanvasWidth, kCanvasHeight);
    view.Paint(target);

    // A band from the left edge that takes about the strokes wanted.
    int low = 1, high = kCanvasWidth;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (int(drawing.UnitsInside(Band(mid)).size()) < wanted)
            low = mid + 1;
        else
            high = mid;
    }
    const int band = low;
    const size_t taken = drawing.UnitsInside(Band(band)).size();
    std::printf("%d strokes on %d x %d, width 9; the lasso (a band %d px wide) takes %zu of them\n", strokes,
                kCanvasWidth, kCanvasHeight, band, taken);

    view.OnCmdMsg(ID_SELECT);
    Timings lasso, press, move, release, undo;
    for (int r = 0; r < rounds; ++r) {
        drawing.Tuning().ForgetHitMasks();   // each lasso finds its strokes' pixels afresh
        // The lasso: its moves draw only the dashes; its release selects.
        view.PointerDown(MK_LBUTTON, 0, 0, 0);
        view.PointerMove(MK_LBUTTON, band, 0, 0);
        view.PointerMove(MK_LBUTTON, band, kCanvasHeight - 1, 0);
        view.PointerMove(MK_LBUTTON, 0, kCanvasHeight - 1, 0);
        view.Paint(target);
        Time(lasso, [&] {
            view.PointerUp(0, 0, 1, 0);
            view.Paint(target);
        });
        if (view.Selection().size() != taken) {
            std::fprintf(stderr, "round %d: the lasso took %zu strokes, not %zu\n", r, view.Selection().size(), taken);
            return 1;
        }
        const QRectF box = view.SelectionOverlay().Bounds();
        const int x0 = int(box.center().x()), y0 = int(box.center().y());
        Time(press, [&] {
            view.PointerDown(MK_LBUTTON, x0, y0, 0);
            view.Paint(target);
        });
        int x = x0, y = y0;
        for (int m = 0; m < 20; ++m) {
            x += 7;
            y += 3;
            Time(move, [&] {
                view.PointerMove(MK_LBUTTON, x, y, 0);
                view.Paint(target);
            });
        }
        Time(release, [&] {
            view.PointerUp(0, x, y, 0);
            view.Paint(target);
        });
        if (view.Selection().size() != taken) {
            std::fprintf(stderr, "round %d: the move left %zu strokes selected\n", r, view.Selection().size());
            return 1;
        }
        Time(undo, [&] {
            view.OnCmdMsg(ID_EDIT_UNDO);
            view.Paint(target);
        });
    }
    Print("lasso of the selection (release)", lasso);
    Print("press on it (its picture drawn)", press);
    Print("drag: one pointer move, shown", move);
    Print("release: the move committed", release);
    Print("undo of the move", undo);
    return 0;
}
