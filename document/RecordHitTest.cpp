// The stroke eraser's hit test: whether the pixels a unit drew, drawn again
// alone (white on black), meet a round probe. A unit's mask is drawn only in
// the squares of the surface that probes ask about: ink lies many strokes
// deep, so a probe meets a dozen strokes, and each of them whole costs far
// more to draw than the few squares under the probe.
#include <algorithm>
#include <cstring>

#include "document/InkRecord.h"
#include "document/RecordParts.h"
#include "document/Rects.h"
#include "engine/ClipTiles.h"

namespace {

// Squares drawn around the probe's own, for the probes a drag makes next.
constexpr int kMarginSquares = 1;
// What one drawn square holds in the cache: its bits and the map's node.
constexpr size_t kMaskSquareBytes = 96;

constexpr int64_t kSquare = CClipTiles::kSize;
constexpr uint16_t kWholeRow = 0xFFFF;

// Whether the unit's stamps reached the square of a key; a unit whose
// squares are not known may have reached any.
bool ReachedSquare(const RecordUnit& unit, uint32_t key)
{
    return !unit.tiled || std::binary_search(unit.tiles.begin(), unit.tiles.end(), key);
}

} // namespace

using namespace recordparts;

// Whether the unit's stamps reached a square of rect: most strokes whose
// area meets a probe pass nowhere near it, and this spares drawing their masks.
bool CInkRecord::ReachesSquaresOf(const RecordUnit& unit, const RECT& rect)
{
    if (!unit.tiled)
        return true;
    const int64_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    for (int64_t row = top >> CClipTiles::kShift; row <= (int64_t(rect.bottom) - 1) >> CClipTiles::kShift; ++row) {
        for (int64_t column = left >> CClipTiles::kShift; column <= (int64_t(rect.right) - 1) >> CClipTiles::kShift;
             ++column) {
            if (ReachedSquare(unit, CClipTiles::Key(column, row)))
                return true;
        }
    }
    return false;
}

bool CInkRecord::Covers(const RecordUnit& unit, int x, int y, int radius)
{
    // Ink off the surface cannot be touched, and squares exist only on it.
    RECT asked = OnCanvas(RECT{x - radius, y - radius, x + radius + 1, y + radius + 1}, m_canvas.m_nWidth,
                          m_canvas.m_nHeight);
    if (!Meets(asked, unit.area))
        return false;
    asked = RECT{std::max(asked.left, unit.area.left), std::max(asked.top, unit.area.top),
                 std::min(asked.right, unit.area.right), std::min(asked.bottom, unit.area.bottom)};

    Coverage& coverage = CoverageOf(uint32_t(&unit - m_units.data()));
    const int64_t lastColumn = (int64_t(m_canvas.m_nWidth) - 1) >> CClipTiles::kShift;
    const int64_t lastRow = (int64_t(m_canvas.m_nHeight) - 1) >> CClipTiles::kShift;
    const RECT& area = unit.area;
    std::vector<uint32_t> missing;
    for (int64_t row = std::max<int64_t>((asked.top >> CClipTiles::kShift) - kMarginSquares, 0);
         row <= std::min<int64_t>(((asked.bottom - 1) >> CClipTiles::kShift) + kMarginSquares, lastRow); ++row) {
        for (int64_t column = std::max<int64_t>((asked.left >> CClipTiles::kShift) - kMarginSquares, 0);
             column <= std::min<int64_t>(((asked.right - 1) >> CClipTiles::kShift) + kMarginSquares, lastColumn);
             ++column) {
            const uint32_t key = CClipTiles::Key(column, row);
            // A square no stamp of the unit reached holds none of its ink.
            const bool inked = Meets(SquareRect(key), area) && ReachedSquare(unit, key);
            if (inked && !coverage.squares.count(key))
                missing.push_back(key);
        }
    }
    if (!missing.empty())
        DrawMaskSquares(unit, coverage, missing);

    for (int py = asked.top; py < asked.bottom; ++py) {
        for (int px = asked.left; px < asked.right; ++px) {
            const int64_t dx = px - x, dy = py - y;
            if (dx * dx + dy * dy > int64_t(radius) * radius)
                continue;
            const auto square = coverage.squares.find(
                CClipTiles::Key(px >> CClipTiles::kShift, py >> CClipTiles::kShift));
            if (square != coverage.squares.end() && (square->second[py & (kSquare - 1)] >> (px & (kSquare - 1)) & 1))
                return true;
        }
    }
    return false;
}

// Draws the unit alone in the given squares (keys of squares on the surface)
// on a black canvas of the surface's size, where it lies on the surface, as
// the record's replays draw it: drawn moved onto a canvas of just those
// squares, a few of its edge pixels came out otherwise.
void CInkRecord::DrawMaskSquares(const RecordUnit& unit, Coverage& coverage, const std::vector<uint32_t>& keys)
{
    const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight;
    if (!m_pHitCanvas || m_pHitCanvas->m_nWidth != width || m_pHitCanvas->m_nHeight != height) {
        m_pHitCanvas = std::make_unique<CInkCanvas>();
        m_pHitCanvas->Attach(nullptr, width, height);
    }
    std::vector<MaskSquare> bits;
    MaskOn(*m_pHitCanvas, m_hitSquares, unit, keys, bits);
    for (size_t i = 0; i < keys.size(); ++i) {
        coverage.squares[keys[i]] = bits[i];
        m_nCoverageBytes += kMaskSquareBytes;
    }
}

void CInkRecord::MaskOn(CInkCanvas& scratch, CClipTiles& squares, const RecordUnit& unit,
                        const std::vector<uint32_t>& keys, std::vector<MaskSquare>& bits) const
{
    const int width = m_canvas.m_nWidth, height = m_canvas.m_nHeight;
    bits.assign(keys.size(), MaskSquare{});
    if (!scratch.HasSurface()) {
        // No memory for it: the unit's squares decide.
        for (MaskSquare& square : bits)
            square.fill(kWholeRow);
        return;
    }
    squares.Reset(width, height);
    for (uint32_t key : keys)
        squares.MarkKey(key);
    // Under a limit of squares the pen skips the parts of its curve that pass
    // far from them: a long stroke costs little beyond the squares it crosses.
    scratch.Reset();
    scratch.SetClipTiles(squares);
    scratch.SetPenType(unit.penType);
    scratch.SetWidth(unit.width);
    scratch.SetColor(0xFFFFFF);
    const uint32_t index = uint32_t(&unit - m_units.data());
    const std::vector<RecordUnit> none;
    const std::vector<RecordPicture> nopictures;
    for (size_t i = unit.firstOp; i < m_ops.size(); ++i) {
        RecordOp op = m_ops[i];
        if (op.unit != index)
            continue;
        op.unit = kNoUnit;
        Execute(scratch, nullptr, op, none, nopictures, m_notices);
        if (op.kind == OpKind::Up || op.kind == OpKind::Dot || op.kind == OpKind::Line)
            break;
    }
    scratch.ClearClip();

    // Each square's bits, and the square black again for the next unit.
    for (size_t k = 0; k < keys.size(); ++k) {
        const uint32_t key = keys[k];
        const int x0 = SquareRect(key).left, y0 = SquareRect(key).top;
        const int columns = std::min<int>(int(kSquare), width - x0), rows = std::min<int>(int(kSquare), height - y0);
        MaskSquare& square = bits[k];
        for (int r = 0; r < rows; ++r) {
            BYTE* const start = scratch.m_pBits + size_t(y0 + r) * size_t(scratch.m_nStride) + 3 * size_t(x0);
            const BYTE* pixel = start;
            for (int c = 0; c < columns; ++c, pixel += 3) {
                if (pixel[0] | pixel[1] | pixel[2])
                    square[size_t(r)] = uint16_t(square[size_t(r)] | (1u << c));
            }
            std::memset(start, 0, 3 * size_t(columns));
        }
    }
}

// The unit's cache entry, made when missing. Over the budget, the masks
// probes used longest ago go first (a drag keeps probing the same strokes, a
// search of many probes along one stroke the strokes around it).
CInkRecord::Coverage& CInkRecord::CoverageOf(uint32_t unit)
{
    while (m_nCoverageBytes > m_nCoverageBudget && !m_coverage.empty()) {
        auto oldest = m_coverage.begin();
        for (auto entry = m_coverage.begin(); entry != m_coverage.end(); ++entry) {
            if (entry->second.used < oldest->second.used)
                oldest = entry;
        }
        DropCoverage(oldest->first);
    }
    Coverage& coverage = m_coverage[unit];
    coverage.used = ++m_nCoverageClock;
    return coverage;
}

void CInkRecord::DropCoverage(uint32_t unit)
{
    const auto found = m_coverage.find(unit);
    if (found == m_coverage.end())
        return;
    m_nCoverageBytes -= found->second.squares.size() * kMaskSquareBytes;
    m_coverage.erase(found);
}

void CInkRecord::ForgetHitMasks()
{
    m_coverage.clear();
    m_nCoverageBytes = 0;
    m_pHitCanvas.reset();
}

void CInkRecord::BeginStrokeErase()
{
    if (m_strokeErase == kNoUnit)
        m_strokeErase = NewUnit(UnitKind::StrokeErase, 0);
}

bool CInkRecord::StrokeEraseAt(int x, int y, int radius)
{
    if (m_strokeErase == kNoUnit)
        return false;
    if (m_pListener)
        m_pListener->OnStrokeErase(x, y, radius);
    const std::vector<uint32_t> hits = StrokesAt(x, y, radius);
    if (hits.empty())
        return false;
    // Every stroke under the probe goes in one replay: ink is often many
    // strokes deep, and each replay runs to the end of the drawing.
    std::vector<uint32_t>& removed = m_units[m_strokeErase].removed;
    removed.insert(removed.end(), hits.begin(), hits.end());
    SetHidden(hits, true);
    return true;
}

std::vector<uint32_t> CInkRecord::StrokesAt(int x, int y, int radius)
{
    const RECT probe{x - radius, y - radius, x + radius + 1, y + radius + 1};
    std::vector<uint32_t> hits;
    for (uint32_t u = 0; u < m_units.size(); ++u) {
        const RecordUnit& unit = m_units[u];
        const bool ink = unit.kind == UnitKind::Stroke || unit.kind == UnitKind::Dot || unit.kind == UnitKind::Line;
        if (ink && !unit.hidden && unit.finished && Meets(unit.area, probe) && ReachesSquaresOf(unit, probe) &&
            Covers(unit, x, y, radius))
            hits.push_back(u);
    }
    return hits;
}

void CInkRecord::EndStrokeErase()
{
    if (m_strokeErase == kNoUnit)
        return;
    const uint32_t unit = m_strokeErase;
    m_strokeErase = kNoUnit;
    m_pHitCanvas.reset();   // a surface's worth of memory, needed only while probing
    if (m_units[unit].removed.empty()) {
        if (unit + 1 == m_units.size())
            m_units.pop_back();   // erased nothing: no step
        return;
    }
    m_units[unit].moment = MomentNow();
    FinishUnit(unit);
}
