// The paint path of the drawing view (offscreen), through its public OnDraw:
//   - show/...: a 1920 x 1080 canvas whose whole surface changed, painted
//     into a 1920 x 1080 image as a window's backing store would be;
//   - move10/...: one PenMove of a 10-finger stroke set (10 contacts drawing
//     at once, events interleaved) from the pointer call to the end of the
//     paint of what it changed; per-move median and 99th percentile are given
//     as counters, from a steady clock around each move and paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/StrokeSet.h"
#include "shell/InkoraView.h"

using namespace inkbench;

namespace {

// Collects the repaints the view asks for instead of scheduling them, so the
// benchmark paints them at once.
class BenchView : public CInkoraView {
public:
    QRegion requested;

    void TakeChanges()
    {
        SurfaceChanged(QRect());   // asks for whatever changed and is not yet asked for
    }

protected:
    void RunTouchSetup() override { m_bTouch = FALSE; }
    void RequestRepaint(const QRegion& surfacePixels) override { requested += surfacePixels; }
};

struct Setup {
    BenchView view;
    QImage window{kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied};

    Setup(int penType, int width)
    {
        view.resize(kCanvasWidth, kCanvasHeight);
        view.OnInitialUpdate();
        view.m_canvas.SetPenType(penType);
        view.m_canvas.SetWidth(width);
        view.m_canvas.SetColor(kInkColor);
        Paint();
    }
    void Paint()
    {
        QPainter painter(&window);
        view.OnDraw(painter, view.requested);
        view.requested = QRegion();
    }
};

void ShowWholeCanvas(benchmark::State& state)
{
    Setup setup(PENTYPE_PEN, 9);
    const QRect all(0, 0, kCanvasWidth, kCanvasHeight);
    for (auto _ : state) {
        setup.view.SurfaceChanged(all);
        setup.Paint();
    }
    state.counters["pixels"] = double(kCanvasWidth) * kCanvasHeight;
}

double Percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = std::clamp<size_t>(size_t(q * double(values.size()) + 0.999999), 1, values.size());
    return values[rank - 1];
}

void MoveToPaint(benchmark::State& state, int penType, int width)
{
    using Clock = std::chrono::steady_clock;
    const StrokeSet fingers = MakeTenFingerSet();
    Setup setup(penType, width);
    BenchView& view = setup.view;
    std::vector<double> micros;
    size_t next = 0;
    for (auto _ : state) {
        // Feed events until one move has been timed: downs and ups untimed.
        for (;;) {
            if (next == fingers.events.size()) {
                state.PauseTiming();
                view.m_canvas.Clear();
                view.SurfaceChanged(QRect(0, 0, kCanvasWidth, kCanvasHeight));
                setup.Paint();
                next = 0;
                state.ResumeTiming();
            }
            const InkEvent& e = fingers.events[next++];
            if (e.kind != InkEvent::Move) {
                state.PauseTiming();
                if (e.kind == InkEvent::Down)
                    view.PointerDown(MK_LBUTTON, e.x, e.y, e.id);
                else
                    view.PointerUp(0, e.x, e.y, e.id);
                view.TakeChanges();
                setup.Paint();
                state.ResumeTiming();
                continue;
            }
            const auto start = Clock::now();
            view.PointerMove(MK_LBUTTON, e.x, e.y, e.id);
            view.TakeChanges();
            setup.Paint();
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            break;
        }
    }
    state.counters["p50_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("show/whole_canvas_1920x1080", ShowWholeCanvas)->Unit(benchmark::kMicrosecond);
    for (int pen : {PENTYPE_PEN, PENTYPE_BRUSH})
        for (int width : kBenchWidths)
            benchmark::RegisterBenchmark(
                (std::string("move10/") + PenName(pen) + "/w" + std::to_string(width)).c_str(),
                [pen, width](benchmark::State& state) { MoveToPaint(state, pen, width); })
                ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
