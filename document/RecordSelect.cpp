// Selecting ink by a lasso: a unit is taken when at least half of the pixels
// it changed lie inside the polygon, counted on its own pixels as the stroke
// eraser's hit test draws them (RecordHitTest.cpp). Only units that cross
// the lasso's edge need their pixels drawn: a unit whose every square lies
// inside the lasso is taken, one whose every square lies outside is not.
#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <thread>

#include "document/InkRecord.h"
#include "document/RecordParts.h"
#include "document/Rects.h"
#include "engine/ClipTiles.h"

using namespace recordparts;

namespace {

constexpr int kSquare = CClipTiles::kSize;

// The polygon filled (even-odd, a pixel inside when its centre is) over a
// rectangle of the surface.
class CLassoMask {
public:
    CLassoMask(const std::vector<POINT>& polygon, const RECT& bounds) : m_bounds(bounds)
    {
        const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        m_inside.assign(size_t(width) * size_t(height), 0);
        std::vector<double> crossings;
        for (int y = bounds.top; y < bounds.bottom; ++y) {
            const double cy = y + 0.5;
            crossings.clear();
            for (size_t i = 0; i < polygon.size(); ++i) {
                const POINT a = polygon[i], b = polygon[(i + 1) % polygon.size()];
                if ((a.y <= cy) == (b.y <= cy))
                    continue;
                crossings.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
            }
            std::sort(crossings.begin(), crossings.end());
            uint8_t* row = &m_inside[size_t(y - bounds.top) * size_t(width)];
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                // Pixels whose centres x + 0.5 lie in [from, to).
                const int from = std::max(int(std::ceil(crossings[i] - 0.5)), bounds.left);
                const int to = std::min(int(std::ceil(crossings[i + 1] - 0.5)), bounds.right);
                for (int x = from; x < to; ++x)
                    row[x - bounds.left] = 1;
            }
        }
    }

    bool Inside(int x, int y) const
    {
        if (x < m_bounds.left || x >= m_bounds.right || y < m_bounds.top || y >= m_bounds.bottom)
            return false;
        return m_inside[size_t(y - m_bounds.top) * size_t(m_bounds.right - m_bounds.left) + size_t(x - m_bounds.left)];
    }

    // How a square lies: 0 all outside, 2 all inside, 1 across the edge
    // (pixels off the canvas do not count).
    int SquareState(uint32_t key, int canvasWidth, int canvasHeight)
    {
        const auto known = m_squares.find(key);
        if (known != m_squares.end())
            return known->second;
        const RECT square = OnCanvas(SquareRect(key), canvasWidth, canvasHeight);
        int state = 0;
        if (Meets(square, m_bounds)) {
            size_t inside = 0;
            for (int y = square.top; y < square.bottom; ++y) {
                for (int x = square.left; x < square.right; ++x)
                    inside += Inside(x, y);
            }
            const size_t all = size_t(square.right - square.left) * size_t(square.bottom - square.top);
            state = inside == 0 ? 0 : inside == all ? 2 : 1;
        }
        m_squares.emplace(key, state);
        return state;
    }

private:
    RECT m_bounds;
    std::vector<uint8_t> m_inside;
    std::map<uint32_t, int> m_squares;
};

// What one drawn square holds in the hit-test cache (as RecordHitTest.cpp counts it).
constexpr size_t kMaskSquareBytes = 96;
// Squares of masks to draw at least before a lasso draws them on more than
// one thread (each thread a scratch canvas of the surface's size).
constexpr size_t kParallelMaskSquares = 4096;
constexpr unsigned kMaxMaskThreads = 4;

} // namespace

void CInkRecord::DrawLassoMasks(std::vector<Crossing>& crossing)
{
    // The masks the cache lacks: each unit's drawn apart on a scratch canvas
    // of its thread's, units taken in turn by the threads; the cache is
    // filled afterwards on this thread.
    size_t squares = 0;
    for (const Crossing& cross : crossing)
        squares += cross.missing.size();
    const unsigned threads = squares < kParallelMaskSquares
                                 ? 1u
                                 : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxMaskThreads);
    std::atomic<size_t> next{0};
    const auto work = [&](CInkCanvas& scratch) {
        CClipTiles limit;
        for (size_t i = next++; i < crossing.size(); i = next++) {
            Crossing& cross = crossing[i];
            if (cross.missing.empty())
                continue;
            MaskOn(scratch, limit, m_units[cross.unit], cross.missing, cross.bits);
            cross.drawn = true;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back([&] {
                try {
                    CInkCanvas scratch;
                    scratch.Attach(nullptr, m_canvas.m_nWidth, m_canvas.m_nHeight);
                    if (scratch.HasSurface())
                        work(scratch);
                } catch (...) {
                    // Out of memory: what this thread did not draw, the counting draws.
                }
            });
        } catch (...) {
            break;   // no thread: fewer draw
        }
    }
    // This thread draws on the hit test's own scratch canvas.
    if (!m_pHitCanvas || m_pHitCanvas->m_nWidth != m_canvas.m_nWidth || m_pHitCanvas->m_nHeight != m_canvas.m_nHeight) {
        m_pHitCanvas = std::make_unique<CInkCanvas>();
        m_pHitCanvas->Attach(nullptr, m_canvas.m_nWidth, m_canvas.m_nHeight);
    }
    if (m_pHitCanvas->HasSurface())
        work(*m_pHitCanvas);
    for (std::thread& helper : helpers)
        helper.join();
}

std::vector<uint32_t> CInkRecord::UnitsInside(const std::vector<POINT>& polygon)
{
    std::vector<uint32_t> taken;
    if (polygon.size() < 3 || !m_canvas.m_pBits)
        return taken;
    RECT bounds{polygon[0].x, polygon[0].y, polygon[0].x + 1, polygon[0].y + 1};
    for (const POINT& p : polygon)
        bounds = Union(bounds, RECT{p.x, p.y, p.x + 1, p.y + 1});
    const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight;
    bounds = OnCanvas(bounds, width, height);
    if (bounds.right <= bounds.left)
        return taken;
    CLassoMask lasso(polygon, bounds);

    // Units that cross the lasso's edge, counted once their masks are drawn.
    std::vector<Crossing> crossing;
    const size_t shownFrom = InkShownFrom();
    for (uint32_t u = 0; u < m_units.size(); ++u) {
        const RecordUnit& unit = m_units[u];
        if (!Editable(u, shownFrom) || !Meets(Drawn(unit), bounds))
            continue;
        if (unit.kind == UnitKind::Image) {
            // A picture covers its rectangle whole.
            const RECT on = OnCanvas(unit.area, width, height);
            size_t all = 0, inside = 0;
            for (int y = on.top; y < on.bottom; ++y) {
                for (int x = on.left; x < on.right; ++x) {
                    ++all;
                    inside += lasso.Inside(x, y);
                }
            }
            if (all > 0 && 2 * inside >= all)
                taken.push_back(u);
            continue;
        }
        // The squares its pixels may lie in.
        std::vector<uint32_t> keys;
        if (unit.tiled) {
            keys = unit.tiles;
        } else {
            const RECT area = OnCanvas(unit.area, width, height);
            for (int row = area.top / kSquare; area.bottom > area.top && row <= (area.bottom - 1) / kSquare; ++row) {
                for (int column = area.left / kSquare; column <= (area.right - 1) / kSquare; ++column)
                    keys.push_back(CClipTiles::Key(column, row));
            }
        }
        bool anyIn = false, allIn = true;
        for (uint32_t key : keys) {
            const int state = lasso.SquareState(key, width, height);
            anyIn = anyIn || state != 0;
            allIn = allIn && state == 2;
        }
        if (!anyIn)
            continue;
        if (allIn && unit.tiled && !keys.empty()) {
            taken.push_back(u);   // every square its stamps reached is inside
            continue;
        }
        Crossing cross{u, std::move(keys), {}, {}, false};
        const auto cached = m_coverage.find(u);
        for (uint32_t key : cross.keys) {
            if (cached == m_coverage.end() || !cached->second.squares.count(key))
                cross.missing.push_back(key);
        }
        crossing.push_back(std::move(cross));
    }
    DrawLassoMasks(crossing);

    // Each crossing unit's pixels counted, inside and in all.
    for (Crossing& cross : crossing) {
        const RecordUnit& unit = m_units[cross.unit];
        Coverage& coverage = CoverageOf(cross.unit);
        for (size_t i = 0; i < cross.missing.size() && cross.drawn; ++i) {
            if (coverage.squares.emplace(cross.missing[i], cross.bits[i]).second)
                m_nCoverageBytes += kMaskSquareBytes;
        }
        // Squares the cache let go of meanwhile (or never drawn) are drawn here.
        std::vector<uint32_t> absent;
        for (uint32_t key : cross.keys) {
            if (!coverage.squares.count(key))
                absent.push_back(key);
        }
        if (!absent.empty())
            DrawMaskSquares(unit, coverage, absent);
        size_t all = 0, inside = 0;
        for (uint32_t key : cross.keys) {
            const auto square = coverage.squares.find(key);
            if (square == coverage.squares.end())
                continue;
            const RECT r = SquareRect(key);
            const int state = lasso.SquareState(key, width, height);
            for (int row = 0; row < kSquare; ++row) {
                const uint16_t bits = square->second[size_t(row)];
                if (!bits)
                    continue;
                const int count = std::popcount(bits);
                all += size_t(count);
                if (state == 2) {
                    inside += size_t(count);
                } else if (state == 1) {
                    for (int column = 0; column < kSquare; ++column) {
                        if (bits >> column & 1)
                            inside += lasso.Inside(r.left + column, r.top + row);
                    }
                }
            }
        }
        if (all > 0 && 2 * inside >= all)
            taken.push_back(cross.unit);
    }
    std::sort(taken.begin(), taken.end());
    return taken;
}
