// The fixed input every benchmark draws, made from a seed so each run and each
// program sees the same events:
//   - MakeStrokeSet: 200 strokes of 30 to 120 samples each, one after another by
//     the mouse (contact 0) over a 1920 x 1080 canvas, some slow (1 to 4 pixels
//     between events), some fast (15 to 45), some in between, and strokes that
//     change pace on the way;
//   - MakeTenFingerSet: waves of 10 touch contacts drawing at once, their events
//     interleaved in a shuffled order every round;
//   - MakeOffSurfaceSet: strokes that wander far outside the surface.
// RecordCurves replays a set through spline windows and the canvas's own
// subdivision, giving the exact curve pieces the canvas draws, so the other
// renderers in the benchmarks draw the same curve.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <list>
#include <vector>

#include "engine/InkCanvas.h"

namespace inkbench {

constexpr int kCanvasWidth = 1920;
constexpr int kCanvasHeight = 1080;
constexpr uint64_t kSeed = 0x1A2B3C4D5E6F7788ull;
constexpr COLORREF kInkColor = RGB(20, 60, 160);
constexpr COLORREF kPaperColor = RGB(255, 255, 255);
constexpr int kBenchWidths[] = {4, 9, 20};
constexpr int kPenTypes[] = {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN};

inline const char* PenName(int penType)
{
    switch (penType) {
    case PENTYPE_PEN: return "pen";
    case PENTYPE_BRUSH: return "brush";
    case PENTYPE_HIGHLIGHTER: return "highlighter";
    case PENTYPE_WATERPEN: return "waterpen";
    default: return "unknown";
    }
}

struct InkEvent {
    enum Kind : uint8_t { Down, Move, Up };
    Kind kind;
    int x;
    int y;
    uint32_t id;
};

struct StrokeSet {
    std::vector<InkEvent> events;
    int strokes = 0;
    int samples = 0;   // positions given: one per down and one per move
};

// splitmix64: the same numbers on every compiler and library, unlike the
// standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi].
    int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t m_state;
};

// One pointer's path: a heading that turns smoothly, a pace (pixels between
// events) that now and then switches between slow, medium and fast, and walls
// that turn it back (unless `bounded` is false).
class PathWalker {
public:
    PathWalker(Random& rng, double x, double y, bool bounded, int width, int height)
        : m_rng(rng), m_x(x), m_y(y), m_bounded(bounded), m_width(width), m_height(height)
    {
        m_heading = rng.Uniform(0, 2 * M_PI);
        m_turn = rng.Uniform(-0.15, 0.15);
        PickPace();
    }
    POINT Position() const { return POINT{int(std::lround(m_x)), int(std::lround(m_y))}; }
    POINT Step()
    {
        if (m_rng.Uniform(0, 1) < 0.06)
            PickPace();
        m_turn = std::clamp(m_turn + m_rng.Uniform(-0.05, 0.05), -0.3, 0.3);
        m_heading += m_turn;
        const double step = m_pace * m_rng.Uniform(0.7, 1.3);
        m_x += step * std::cos(m_heading);
        m_y += step * std::sin(m_heading);
        if (m_bounded) {
            if (m_x < 4 || m_x > m_width - 5) {
                m_heading = M_PI - m_heading;
                m_x = std::clamp(m_x, 4.0, m_width - 5.0);
            }
            if (m_y < 4 || m_y > m_height - 5) {
                m_heading = -m_heading;
                m_y = std::clamp(m_y, 4.0, m_height - 5.0);
            }
        }
        return Position();
    }

private:
    void PickPace()
    {
        const double kind = m_rng.Uniform(0, 1);
        if (kind < 0.4)
            m_pace = m_rng.Uniform(1, 4);     // slow, careful writing
        else if (kind < 0.7)
            m_pace = m_rng.Uniform(5, 12);
        else
            m_pace = m_rng.Uniform(15, 45);   // fast flicks
    }

    Random& m_rng;
    double m_x, m_y;
    bool m_bounded;
    int m_width, m_height;
    double m_heading = 0, m_turn = 0, m_pace = 1;
};

inline void AddStroke(StrokeSet& set, uint32_t id, PathWalker& walker, int samples)
{
    const POINT start = walker.Position();
    set.events.push_back({InkEvent::Down, start.x, start.y, id});
    POINT last = start;
    for (int i = 1; i < samples; ++i) {
        last = walker.Step();
        set.events.push_back({InkEvent::Move, last.x, last.y, id});
    }
    set.events.push_back({InkEvent::Up, last.x, last.y, id});
    set.strokes += 1;
    set.samples += samples;
}

// `strokes` strokes by the mouse, one after another.
inline StrokeSet MakeStrokeSet(uint64_t seed = kSeed, int strokes = 200, int width = kCanvasWidth,
                               int height = kCanvasHeight)
{
    Random rng(seed);
    StrokeSet set;
    for (int s = 0; s < strokes; ++s) {
        PathWalker walker(rng, rng.Uniform(40, width - 40), rng.Uniform(40, height - 40), true, width, height);
        AddStroke(set, 0, walker, rng.Int(30, 120));
    }
    return set;
}

// `waves` times, 10 fingers (ids 1..10) go down, move together with their
// events interleaved in a new random order every round, and lift one by one as
// their 30 to 120 samples run out.
inline StrokeSet MakeTenFingerSet(uint64_t seed = kSeed + 1, int waves = 5, int width = kCanvasWidth,
                                  int height = kCanvasHeight)
{
    constexpr int kFingers = 10;
    Random rng(seed);
    StrokeSet set;
    for (int wave = 0; wave < waves; ++wave) {
        std::vector<PathWalker> walkers;
        std::vector<int> left(kFingers);
        for (int f = 0; f < kFingers; ++f) {
            // Fingers of two hands: five columns, two rows.
            const double cx = width * (0.1 + 0.2 * (f % 5)) + rng.Uniform(-60, 60);
            const double cy = height * (f < 5 ? 0.3 : 0.7) + rng.Uniform(-60, 60);
            walkers.emplace_back(rng, cx, cy, true, width, height);
            left[f] = rng.Int(30, 120);
        }
        std::vector<int> order(kFingers);
        for (int f = 0; f < kFingers; ++f)
            order[f] = f;
        bool first = true;
        for (bool any = true; any;) {
            any = false;
            for (int i = kFingers - 1; i > 0; --i)
                std::swap(order[i], order[rng.Int(0, i)]);
            for (int f : order) {
                if (left[f] <= 0)
                    continue;
                any = true;
                const uint32_t id = uint32_t(f + 1);
                const POINT p = first ? walkers[f].Position() : walkers[f].Step();
                set.events.push_back({first ? InkEvent::Down : InkEvent::Move, p.x, p.y, id});
                set.samples += 1;
                if (--left[f] == 0) {
                    set.events.push_back({InkEvent::Up, p.x, p.y, id});
                    set.strokes += 1;
                }
            }
            first = false;
        }
    }
    return set;
}

// Strokes that start inside, near or far outside the surface and run off it
// unbounded: the clipping and far-off paths of the line walk.
inline StrokeSet MakeOffSurfaceSet(uint64_t seed = kSeed + 2, int strokes = 40, int width = kCanvasWidth,
                                   int height = kCanvasHeight)
{
    Random rng(seed);
    StrokeSet set;
    const double reach[] = {0, 30, 400, 5000, 3.0e6};
    for (int s = 0; s < strokes; ++s) {
        const double r = reach[s % 5];
        const double x = rng.Uniform(-r, width + r);
        const double y = rng.Uniform(0, 1) < 0.5 ? rng.Uniform(-r - 60, 0) : rng.Uniform(height, height + r + 60);
        PathWalker walker(rng, x, y, false, width, height);
        AddStroke(set, uint32_t(s % 3), walker, rng.Int(5, 40));
    }
    // A few jumps of millions of pixels across the surface.
    set.events.push_back({InkEvent::Down, -2000000, 500, 7});
    set.events.push_back({InkEvent::Move, 2000000, 540, 7});
    set.events.push_back({InkEvent::Move, 900, -3000000, 7});
    set.events.push_back({InkEvent::Move, 950, 3000000, 7});
    set.events.push_back({InkEvent::Up, 950, 3000000, 7});
    set.strokes += 1;
    set.samples += 4;
    return set;
}

// `contacts` successive contacts (ids 1, 2, ...), each a short stroke of 2 to
// 10 samples; up to four draw at once, so strokes are in progress whenever a
// new contact arrives.
inline StrokeSet MakeManyContactSet(int contacts, uint64_t seed = kSeed + 3, int width = kCanvasWidth,
                                    int height = kCanvasHeight)
{
    Random rng(seed);
    StrokeSet set;
    struct Contact {
        uint32_t id;
        PathWalker walker;
        int left;
    };
    std::list<Contact> drawing;   // a walker holds a reference: not assignable
    uint32_t next = 1;
    while (next <= uint32_t(contacts) || !drawing.empty()) {
        const bool more = next <= uint32_t(contacts);
        if (more && (drawing.empty() || (drawing.size() < 4 && rng.Int(0, 2) == 0))) {
            PathWalker walker(rng, rng.Uniform(0, width), rng.Uniform(0, height), true, width, height);
            const POINT at = walker.Position();
            set.events.push_back({InkEvent::Down, int(at.x), int(at.y), next});
            drawing.push_back({next++, walker, rng.Int(1, 9)});
            set.strokes += 1;
            set.samples += 1;
            continue;
        }
        auto chosen = std::next(drawing.begin(), rng.Int(0, int(drawing.size()) - 1));
        Contact& c = *chosen;
        if (c.left == 0) {
            const POINT at = c.walker.Position();
            set.events.push_back({InkEvent::Up, int(at.x), int(at.y), c.id});
            drawing.erase(chosen);
        } else {
            const POINT at = c.walker.Step();
            set.events.push_back({InkEvent::Move, int(at.x), int(at.y), c.id});
            --c.left;
            set.samples += 1;
        }
    }
    return set;
}

// Feeds every event of the set to the canvas.
template <class Canvas>
void PlayEvents(Canvas& canvas, const StrokeSet& set)
{
    for (const InkEvent& e : set.events) {
        switch (e.kind) {
        case InkEvent::Down: canvas.PenDown(e.x, e.y, e.id); break;
        case InkEvent::Move: canvas.PenMove(POINT{e.x, e.y}, e.id); break;
        case InkEvent::Up: canvas.PenUp(e.x, e.y, e.id); break;
        }
    }
}

// A new drawing of the benchmark size on pDC, white, started with its
// clear, and the pen at width 9 in the ink colour: where the record benches
// draw their sets.
template <class Record>
void StartPenDrawing(Record& record, CDC* pDC)
{
    record.Attach(pDC, kCanvasWidth, kCanvasHeight);
    record.SetBkColor(kPaperColor);
    record.StartClear();
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(9);
    record.SetColor(kInkColor);
}

// What the canvas draws for a set, in order: the dot at each pen-down, each
// position-changing move (where the brush widens its tip), each curve span as
// the nodes it draws straight lines between, and each pen-up.
struct CurveOp {
    enum Kind : uint8_t { Down, Move, Span, Up };
    Kind kind;
    uint32_t id;
    int x = 0, y = 0;           // Down
    int first = 0, count = 0;   // Span: nodes[first .. first + count)
};

struct CurveRecord {
    std::vector<CurveOp> ops;
    std::vector<tagFPOINT_NODE> nodes;
};

// Brush pressure from the distance of one move, as the canvas computes it.
inline int BrushPressure(POINT from, POINT to)
{
    const double dx = double(int64_t(to.x) - from.x);
    const double dy = double(int64_t(to.y) - from.y);
    const float distance = std::sqrt(float(dx * dx + dy * dy));
    const double pressure = 2555 / (double(distance) * double(1.2f));
    if (pressure >= 511)
        return 511;
    const int p = int(pressure);
    return p < 150 ? 150 : p;
}

// Brush pressure 0..511 to the stroke factor 0..1 the brush lines carry.
inline float PressureFactor(float z)
{
    const float a = z / 511;
    return 2 * a - a * a;
}

// Replays the set's pushes through per-contact spline windows of a canvas that
// has no surface, and subdivides each span with that canvas's own Subdivide.
inline CurveRecord RecordCurves(const StrokeSet& set, int penType)
{
    CurveRecord record;
    CInkCanvas recorder;
    const bool brush = penType == PENTYPE_BRUSH;
    auto span = [&](uint32_t id) {
        CSplineWindow& window = *recorder.m_pWindow;
        CNodeList list;
        tagFPOINT3 start;
        if (!window.m_bEndValid) {
            window.Evaluate(0, &start);
            window.m_bEndValid = true;
        } else {
            start = window.m_endPoint;
        }
        tagFPOINT3 end;
        window.Evaluate(1, &end);
        window.m_endPoint = end;
        const auto head = list.AddHead(tagFPOINT_NODE{start, 0});
        const auto tail = list.AddTail(tagFPOINT_NODE{end, 1});
        recorder.Subdivide(head, tail, list);
        CurveOp op{CurveOp::Span, id};
        op.first = int(record.nodes.size());
        for (auto pos = list.GetHeadPosition(); pos != CNodeList::kNone; pos = list.GetNext(pos))
            record.nodes.push_back(list.GetAt(pos));
        op.count = int(record.nodes.size()) - op.first;
        record.ops.push_back(op);
    };
    for (const InkEvent& e : set.events) {
        recorder.SelectWindow(e.id);
        CSplineWindow& window = *recorder.m_pWindow;
        switch (e.kind) {
        case InkEvent::Down: {
            CurveOp op{CurveOp::Down, e.id};
            op.x = e.x;
            op.y = e.y;
            record.ops.push_back(op);
            window.m_ptLast = POINT{e.x, e.y};
            for (int i = 0; i < 3; ++i)
                window.Push(e.x, e.y, 0);
            break;
        }
        case InkEvent::Move: {
            const POINT pt{e.x, e.y};
            if (pt.x == window.m_ptLast.x && pt.y == window.m_ptLast.y)
                break;
            record.ops.push_back(CurveOp{CurveOp::Move, e.id});
            const int pressure = brush ? BrushPressure(window.m_ptLast, pt) : 0;
            if (window.Push(pt.x, pt.y, pressure))
                span(e.id);
            if (brush)
                window.m_nLastZ = pressure;
            window.m_ptLast = pt;
            break;
        }
        case InkEvent::Up: {
            const int pressure = brush ? window.m_nLastZ : 0;
            for (int i = 0; i < 2; ++i) {
                if (window.Push(window.m_ptLast.x, window.m_ptLast.y, pressure))
                    span(e.id);
            }
            window.Reset();
            record.ops.push_back(CurveOp{CurveOp::Up, e.id});
            break;
        }
        }
    }
    return record;
}

// A canvas of the benchmark size on its own memory context, white, with the
// given pen.
template <class Canvas>
struct BasicBenchCanvas {
    CDC dc;
    Canvas canvas;
    BasicBenchCanvas(int penType, int width, int w = kCanvasWidth, int h = kCanvasHeight)
    {
        dc.CreateCompatibleDC(nullptr);
        canvas.Attach(&dc, w, h);
        canvas.SetPenType(penType);
        canvas.SetWidth(width);
        canvas.SetColor(kInkColor);
        Whiten();
    }
    // Paper white without the banner: no fonts needed, and the same bytes in
    // every program.
    void Whiten()
    {
        if (canvas.m_pBits)
            std::fill_n(canvas.m_pBits, size_t(canvas.m_nStride) * size_t(canvas.m_nHeight), BYTE(0xFF));
    }
    size_t SurfaceBytes() const { return size_t(canvas.m_nStride) * size_t(canvas.m_nHeight); }
};
using BenchCanvas = BasicBenchCanvas<CInkCanvas>;

} // namespace inkbench
