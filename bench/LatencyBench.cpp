// Event to ink on the screen, through the real drawing view on a real window
// system (run it on X11: bench/latency.sh starts an Xvfb of 1920 x 1080).
//
// An injector thread plays ten fingers as a touchscreen reports them: at every
// report time (120 or 240 Hz) one touch event per finger, queued to the GUI
// thread as the platform's event reader queues them. Each event's latency runs
// from its queueing to the end of the first repaint (paint and flush to the
// window system) whose requested region holds everything the event changed.
// The view's repaint throttle is active as in the program. Printed per run:
// events, median, 99th percentile and largest latency, events never shown,
// and the process's CPU time over the run. Then press to first ink: taps of
// one finger, each press timed to the paint that shows it. Then the time of whole-window
// repaints (paint and flush of 1920 x 1080), the cost of the way updates
// reach the window system when much changes at once.
//
// Window updates go to the window system as the program sends them
// (shell/WindowUpdates.h); INKORA_X11_SHARED_MEMORY=1 measures Qt's shared
// memory instead.
//
//   inkora-bench-latency [--rate HZ] [--seconds S] [--runs N] [--pen brush|pen] [--width W]
#include <QApplication>
#include <QEventPoint>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "shell/InkoraView.h"
#include "shell/WindowUpdates.h"

// The window system's way in for touch points (QtGui exports it for QtTest):
// delivers them to the window at once, as the event loop does with a queued
// platform event.
Q_GUI_EXPORT bool qt_handleTouchEventv2(QWindow* window, const QPointingDevice* device,
                                        const QList<QEventPoint>& points, Qt::KeyboardModifiers mods);

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What else the process went through in a run, to tell a slow machine from
// more work: kernel time, page faults, how often it was put off a core, and
// how long anything on the machine waited for a processor meanwhile.
struct KernelCounts {
    double systemSeconds = 0;
    long minorFaults = 0, majorFaults = 0, preempted = 0;
    long long cpuWaitMicros = -1;

    static KernelCounts Now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return KernelCounts{double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6, usage.ru_minflt,
                            usage.ru_majflt, usage.ru_nivcsw, inkbench::CpuWaitMicros()};
    }
    KernelCounts operator-(const KernelCounts& before) const
    {
        const bool waits = cpuWaitMicros >= 0 && before.cpuWaitMicros >= 0;
        return KernelCounts{systemSeconds - before.systemSeconds, minorFaults - before.minorFaults,
                            majorFaults - before.majorFaults, preempted - before.preempted,
                            waits ? cpuWaitMicros - before.cpuWaitMicros : -1};
    }
};

struct Options {
    int rate = 120;
    double seconds = 5;
    int runs = 3;
    int fingers = 10;
    bool brush = true;
    int width = 9;
    double strokeSeconds = 1;   // each finger lifts and goes down again this often
};

// One touch event: when it was queued, when the view handled it, and when a
// paint first showed it.
struct Sample {
    int64_t queued = 0;
    int64_t handled = -1;
    int64_t shown = -1;
};

// The view, reporting what it asks to repaint and when a repaint is done.
class LatencyView : public CInkoraView {
public:
    std::vector<Sample>* samples = nullptr;
    size_t processed = 0;      // events the view has handled
    size_t requestedUpTo = 0;  // events whose changes a repaint was asked for
    size_t paintingUpTo = 0;   // ... as the running paint began
    size_t shownUpTo = 0;      // events a finished paint showed
    bool painted = false;
    int updates = 0;
    int64_t updateStarted = 0;
    int64_t longestUpdate = 0;   // microseconds, an update request from start to end
    // Of the updates after the first event was handled, the longest paint of
    // ours, and the longest rest of an update (the copy to the window system).
    int64_t paintMicros = 0;
    int64_t longestPaint = 0, longestRest = 0;

    void EventHandled()
    {
        if (samples && processed < samples->size())
            (*samples)[processed].handled = NowMicros();
        ++processed;
        if (!HasUnrequestedChanges())
            requestedUpTo = processed;
    }

protected:
    void Invalidate() override
    {
        CInkoraView::Invalidate();
        if (!HasUnrequestedChanges())
            requestedUpTo = processed;
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (!painted)
            paintingUpTo = requestedUpTo;
        painted = true;
        const int64_t began = NowMicros();
        CInkoraView::paintEvent(event);
        paintMicros += NowMicros() - began;
    }
    bool event(QEvent* event) override
    {
        const bool update = event->type() == QEvent::UpdateRequest;
        if (update) {
            updateStarted = NowMicros();
            paintMicros = 0;
        }
        const bool result = CInkoraView::event(event);
        if (update) {
            ++updates;
            const int64_t took = NowMicros() - updateStarted;
            longestUpdate = std::max(longestUpdate, took);
            if (processed > 0) {
                longestPaint = std::max(longestPaint, paintMicros);
                longestRest = std::max(longestRest, took - paintMicros);
            }
            FinishPaint();
        }
        return result;
    }

public:
    void FinishPaint()
    {
        if (!painted)
            return;
        painted = false;
        const int64_t now = NowMicros();
        for (; shownUpTo < paintingUpTo && shownUpTo < samples->size(); ++shownUpTo)
            (*samples)[shownUpTo].shown = now;
    }
};

// Queues one touch point to the GUI thread, as the platform's event reader
// does, noting when in sample; the view counts it handled once delivered.
void QueueTouch(LatencyView& view, QWindow* window, QPointingDevice* device, QPointF at, QEventPoint::State state,
                int id, Sample& sample, std::atomic<size_t>& queued)
{
    sample.queued = NowMicros();
    QMetaObject::invokeMethod(
        &view,
        [&view, window, device, at, state, id] {
            QList<QEventPoint> points{QEventPoint(id, state, at, at)};
            qt_handleTouchEventv2(window, device, points, Qt::NoModifier);
            view.EventHandled();
        },
        Qt::QueuedConnection);
    queued.fetch_add(1);
}

// The GUI thread runs its event loop until the injector has queued every
// event and the view has handled them all.
void RunUntilHandled(LatencyView& view, const std::atomic<size_t>& queued, size_t total, std::thread& injector)
{
    while (queued.load() < total || view.processed < total)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    injector.join();
    QTest::qWait(100);
}

// Where finger f is at time t (seconds): circles of their own across the screen.
QPointF FingerAt(int f, double t, QSize screen)
{
    const int columns = 5;
    const double cellW = screen.width() / double(columns);
    const double cellH = screen.height() / 2.0;
    const QPointF centre((f % columns + 0.5) * cellW, (f / columns + 0.5) * cellH);
    const double radius = std::min(cellW, cellH) * 0.35;
    const double turn = 2 * M_PI * (0.45 + 0.03 * f) * t;   // about 300 px/s
    return centre + QPointF(radius * std::cos(turn + f), radius * std::sin(turn + f));
}

double Percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = std::clamp<size_t>(size_t(std::ceil(q * double(values.size()))), 1, values.size());
    return values[rank - 1];
}

struct RunResult {
    size_t events = 0;
    size_t unshown = 0;
    double median = 0, p90 = 0, p99 = 0, max = 0;   // milliseconds
    double within4 = 0;   // share of shown events within 4 ms, percent
    double cpuPercent = 0;
    double lateP99 = 0;   // injector: queueing behind schedule, ms
    int paints = 0;
    KernelCounts kernel;
    double systemPercent = 0;
    double cpuWaitPercent = -1;   // of the run's wall time
    // Events shown after more than 4 ms: where their time went (ms), and the
    // longest update of the run.
    size_t slow = 0;
    double slowBeforeHandled = 0, slowBeforeHandledMax = 0, slowAfterHandled = 0, slowAfterHandledMax = 0;
    double longestUpdate = 0;
    double longestPaint = 0, longestRest = 0;   // once events came
};

// Shows the view frameless over the whole screen, with a fresh canvas and
// the run's pen; false when the window system shows no window.
bool ShowOverScreen(CInkoraView& view, const Options& options)
{
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    QTest::qWait(200);   // the window manager, if any, settles its size
    view.OnInitialUpdate();
    if (options.brush)
        view.OnBrush();
    else
        view.OnPen();
    view.SetPenWidth(options.width);
    QTest::qWait(100);
    return true;
}

RunResult Run(const Options& options, QPointingDevice* device)
{
    LatencyView view;
    if (!ShowOverScreen(view, options)) {
        std::fprintf(stderr, "no window\n");
        std::exit(1);
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWindow* window = view.windowHandle();

    const int reports = int(options.seconds * options.rate);
    const int reportsPerStroke = std::max(2, int(options.strokeSeconds * options.rate));
    std::vector<Sample> samples(size_t(reports) * size_t(options.fingers));
    std::vector<int64_t> scheduled(samples.size());
    view.samples = &samples;
    std::atomic<size_t> queued{0};

    const double cpu0 = CpuSeconds();
    const KernelCounts kernel0 = KernelCounts::Now();
    const int64_t start = NowMicros() + 20000;
    std::thread injector([&] {
        for (int r = 0; r < reports; ++r) {
            const int64_t due = start + int64_t(std::llround(r * 1e6 / options.rate));
            std::this_thread::sleep_until(Clock::time_point(std::chrono::microseconds(due)));
            const bool down = r % reportsPerStroke == 0;
            const bool up = r % reportsPerStroke == reportsPerStroke - 1 || r == reports - 1;
            for (int f = 0; f < options.fingers; ++f) {
                const size_t k = size_t(r) * size_t(options.fingers) + size_t(f);
                const QPointF at = FingerAt(f, double(r) / options.rate, screen.size());
                const QEventPoint::State state = down ? QEventPoint::State::Pressed
                                                 : up ? QEventPoint::State::Released
                                                      : QEventPoint::State::Updated;
                scheduled[k] = due;
                QueueTouch(view, window, device, at, state, f + 1, samples[k], queued);
            }
        }
    });
    // Every event had its chance to be shown.
    RunUntilHandled(view, queued, samples.size(), injector);
    // A throttle still holding its ask back (after a paint that took long)
    // shows the last events late, not never: wait for it, up to 2 s.
    const bool heldAtEnd = view.Throttle().IsHolding();
    const int holdOffAtEnd = view.Throttle().HoldOffMilliseconds();
    for (int waited = 0; waited < 2000 && (view.Throttle().IsHolding() || view.HasUnrequestedChanges()); waited += 10)
        QTest::qWait(10);
    view.FinishPaint();
    const int64_t end = NowMicros();
    const double cpu = CpuSeconds() - cpu0;
    const KernelCounts kernel = KernelCounts::Now() - kernel0;

    RunResult result;
    result.events = samples.size();
    result.paints = view.updates;
    std::vector<double> latency, late, beforeHandled, afterHandled;
    for (size_t k = 0; k < samples.size(); ++k) {
        const Sample& s = samples[k];
        if (s.shown >= 0 && s.handled >= 0 && s.shown - s.queued > 4000) {
            beforeHandled.push_back(double(s.handled - s.queued) / 1000);
            afterHandled.push_back(double(s.shown - s.handled) / 1000);
        }
        late.push_back(double(samples[k].queued - scheduled[k]) / 1000);
        if (samples[k].shown < 0) {
            if (result.unshown++ == 0) {
                // Where the first one was, to find what kept it from being shown.
                std::fprintf(stderr, "unshown: event %zu of %zu (report %zu, finger %zu), %zu events handled, "
                             "%zu asked for, %zu shown; after the events the throttle %s (%d ms), changes %s asked "
                             "for, last paint %.1f ms\n",
                             k, samples.size(), k / size_t(options.fingers), k % size_t(options.fingers),
                             view.processed, view.requestedUpTo, view.shownUpTo,
                             heldAtEnd ? "held its ask back" : "held nothing", holdOffAtEnd,
                             view.HasUnrequestedChanges() ? "still not" : "all", double(view.Throttle().PaintMicros()) / 1000);
            }
        } else
            latency.push_back(double(samples[k].shown - samples[k].queued) / 1000);
    }
    result.median = Percentile(latency, 0.5);
    result.p90 = Percentile(latency, 0.9);
    result.p99 = Percentile(latency, 0.99);
    result.within4 = latency.empty() ? 0
        : 100.0 * double(std::count_if(latency.begin(), latency.end(), [](double ms) { return ms <= 4; })) /
              double(latency.size());
    result.max = latency.empty() ? 0 : *std::max_element(latency.begin(), latency.end());
    result.lateP99 = Percentile(late, 0.99);
    result.slow = beforeHandled.size();
    result.slowBeforeHandled = Percentile(beforeHandled, 0.5);
    result.slowBeforeHandledMax = Percentile(beforeHandled, 1.0);
    result.slowAfterHandled = Percentile(afterHandled, 0.5);
    result.slowAfterHandledMax = Percentile(afterHandled, 1.0);
    result.longestUpdate = double(view.longestUpdate) / 1000;
    result.longestPaint = double(view.longestPaint) / 1000;
    result.longestRest = double(view.longestRest) / 1000;
    result.cpuPercent = 100 * cpu / (double(end - start) / 1e6);
    result.kernel = kernel;
    result.systemPercent = 100 * kernel.systemSeconds / (double(end - start) / 1e6);
    if (kernel.cpuWaitMicros >= 0)
        result.cpuWaitPercent = 100 * double(kernel.cpuWaitMicros) / double(end - start);
    view.hide();
    return result;
}

// Press to first ink: taps of one finger, one every 1/30 s at a new place,
// each press timed from its queueing to the end of the first paint showing
// what it changed (the tip's footprint, or the pen's own stamp). Latencies of
// the presses in ms; the releases between them are not counted.
std::vector<double> PressLatencies(const Options& options, QPointingDevice* device, int taps)
{
    LatencyView view;
    if (!ShowOverScreen(view, options))
        return {};
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWindow* window = view.windowHandle();
    std::vector<Sample> samples(size_t(taps) * 2);   // press, release
    view.samples = &samples;
    std::atomic<size_t> queued{0};
    const int64_t start = NowMicros() + 20000;
    std::thread injector([&] {
        for (int t = 0; t < taps; ++t) {
            const QPointF at(40 + (t * 97) % (screen.width() - 80), 40 + (t * 61) % (screen.height() - 80));
            for (int half = 0; half < 2; ++half) {
                const int64_t due = start + int64_t(t) * 33333 + half * 8000;
                std::this_thread::sleep_until(Clock::time_point(std::chrono::microseconds(due)));
                const QEventPoint::State state = half == 0 ? QEventPoint::State::Pressed : QEventPoint::State::Released;
                QueueTouch(view, window, device, at, state, 1, samples[size_t(t) * 2 + size_t(half)], queued);
            }
        }
    });
    RunUntilHandled(view, queued, samples.size(), injector);
    view.FinishPaint();
    std::vector<double> latency;
    for (size_t k = 0; k < samples.size(); k += 2) {
        if (samples[k].shown >= 0)
            latency.push_back(double(samples[k].shown - samples[k].queued) / 1000);
    }
    view.hide();
    return latency;
}

// Whole-window repaints of a fresh canvas, each one painted and flushed at once.
std::vector<double> FullRepaints(const Options& options, int count)
{
    CInkoraView view;
    if (!ShowOverScreen(view, options))
        return {};
    std::vector<double> took;
    for (int k = 0; k < count; ++k) {
        const int64_t began = NowMicros();
        view.repaint();
        took.push_back(double(NowMicros() - began) / 1000);
    }
    view.hide();
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    PreferCopiedWindowUpdates();
    // Qt shares memory with the X server unless its variable is set.
    const bool copiedUpdates = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    QApplication app(argc, argv);
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--rate")
            options.rate = std::max(1, std::atoi(value));
        else if (name == "--seconds")
            options.seconds = std::max(0.1, std::atof(value));
        else if (name == "--runs")
            options.runs = std::max(1, std::atoi(value));
        else if (name == "--pen")
            options.brush = std::strcmp(value, "pen") != 0;
        else if (name == "--width")
            options.width = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            return 2;
        }
    }
    // A touchscreen the program sees, as on a touch machine.
    QPointingDevice* device = QTest::createTouchDevice();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::printf("platform %s, screen %dx%d, %d fingers at %d Hz, %s width %d, %.1f s per run, window updates %s\n",
                qPrintable(QGuiApplication::platformName()), screen.width(), screen.height(), options.fingers,
                options.rate, options.brush ? "brush" : "pen", options.width, options.seconds,
                copiedUpdates ? "copied through the connection" : "in shared memory");
    std::printf("latency in ms from the event's queueing to the end of the paint showing it; late-p99: how\n"
                "late the injector queued (a busy machine); cpu%%: the process's CPU time over the run;\n"
                "sys%%: its kernel part; faults: page faults, minor and major (read back from disk); preempt: times\n"
                "a thread was put off a core; wait%%: share of the run in which some task of the machine\n"
                "waited for a processor (-1: not known)\n");
    std::printf("%4s %7s %7s %8s %8s %8s %8s %7s %8s %7s %9s %6s %7s %5s %8s %6s\n", "run", "events", "paints",
                "median", "p90", "p99", "max", "<=4ms%", "unshown", "cpu%", "late-p99", "sys%", "faults", "major",
                "preempt", "wait%");
    for (int run = 0; run < options.runs; ++run) {
        const RunResult r = Run(options, device);
        std::printf("%4d %7zu %7d %8.3f %8.3f %8.3f %8.3f %7.1f %8zu %7.1f %9.3f %6.1f %7ld %5ld %8ld %6.1f\n", run + 1,
                    r.events, r.paints, r.median, r.p90, r.p99, r.max, r.within4, r.unshown, r.cpuPercent, r.lateP99,
                    r.systemPercent, r.kernel.minorFaults, r.kernel.majorFaults, r.kernel.preempted,
                    r.cpuWaitPercent);
        if (r.slow > 0) {
            // Where the slow events waited: for the event loop to reach them, or
            // for a paint after they were handled.
            std::printf("     over 4 ms: %zu events; queued to handled median %.2f ms (max %.2f), handled to "
                        "shown median %.2f ms (max %.2f); longest update %.2f ms; once events came, longest "
                        "paint of ours %.2f ms, longest rest of an update %.2f ms\n",
                        r.slow, r.slowBeforeHandled, r.slowBeforeHandledMax, r.slowAfterHandled,
                        r.slowAfterHandledMax, r.longestUpdate, r.longestPaint, r.longestRest);
        }
        std::fflush(stdout);
    }
    for (int run = 0; run < options.runs; ++run) {
        const int taps = std::max(30, int(options.seconds * 30));
        const std::vector<double> press = PressLatencies(options, device, taps);
        std::printf("press to first ink, run %d: %zu of %d taps shown, median %.3f ms, p90 %.3f, p99 %.3f, max %.3f\n",
                    run + 1, press.size(), taps, Percentile(press, 0.5), Percentile(press, 0.9),
                    Percentile(press, 0.99), Percentile(press, 1.0));
        std::fflush(stdout);
    }
    const std::vector<double> full = FullRepaints(options, 30);
    if (!full.empty())
        std::printf("whole-window repaint (paint and flush), %zu times: median %.2f ms, min %.2f, max %.2f\n",
                    full.size(), Percentile(full, 0.5), Percentile(full, 0.0), Percentile(full, 1.0));
    return 0;
}
