// Opening a record: its operations replayed into a fresh history. On two or
// more processors the lower half of the rows is drawn at the same time on a
// second canvas: every operation runs on both canvases (tips, windows and the
// background layer evolve the same on each), each drawing only its own rows,
// so every pixel receives its blends in the same order as in one replay and
// the joined surface is the same, byte for byte.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

#include "document/InkRecord.h"
#include "platform/SurfaceLimits.h"

namespace {

// Whether op i joins a unit Load makes hidden when hiddenOps says so: what
// the lower band must skip. Load checks its guess against the units it made.
bool UnitOp(const std::vector<RecordOp>& ops, size_t i)
{
    switch (ops[i].kind) {
    case OpKind::Down: case OpKind::Move: case OpKind::PressureMove: case OpKind::Up:
    case OpKind::EraseDown: case OpKind::EraseMove: case OpKind::EraseUp:
    case OpKind::Dot: case OpKind::Line: case OpKind::Clear:
        return true;
    case OpKind::BkColor:
        return i + 1 < ops.size() && ops[i + 1].kind == OpKind::Clear;
    default:
        return false;
    }
}

} // namespace

struct CInkRecord::LowerBand {
    int top = 0;
    std::vector<bool> hidden;                     // per operation, as drawn
    std::vector<std::pair<size_t, std::vector<BYTE>>> copies;   // rows at each pixel copy
    std::vector<BYTE> rows;                       // rows at the end
    size_t stride = 0;
    // The squares the lower rows' stamps reached: operation, square.
    std::vector<std::pair<uint32_t, uint32_t>> touched;
    bool failed = false;
    std::atomic<bool> stop{false};   // the load was stopped: leave off
};

bool CInkRecord::SplitLoad(const std::vector<RecordOp>& ops) const
{
    if (!m_bParallelLoad || std::thread::hardware_concurrency() < 2 || ops.empty())
        return false;
    const RecordOp& attach = ops.front();
    if (attach.kind != OpKind::Attach || attach.a[1] < 2 || !CInkCanvas::CanHoldSurface(attach.a[0], attach.a[1]))
        return false;
    // The second canvas is a surface and a background layer more: only
    // within what a replay may take besides the canvas and its history.
    if (2 * size_t(SurfaceStride(attach.a[0])) * size_t(attach.a[1]) > RecordLimits::kMaxReplayBytes)
        return false;
    // One size from start to end: the bands and the copies keep their shape.
    return std::none_of(ops.begin() + 1, ops.end(), [](const RecordOp& op) {
        return op.kind == OpKind::Attach || op.kind == OpKind::Grow;
    });
}

void CInkRecord::ReplayLowerBand(const std::vector<RecordOp>& ops, const std::vector<RecordPicture>& pictures,
                                 const RecordNotices& notices, size_t every, LowerBand& band)
{
    try {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CInkCanvas canvas;
        canvas.Reset();
        canvas.SetClip(RECT{0, band.top, ops.front().a[0], ops.front().a[1]});
        std::vector<RecordUnit> units(1);
        units[0].hidden = true;
        bool copied = false;
        size_t last = 0;
        std::vector<uint32_t> touched;
        canvas.NoteSquaresInto(&touched);
        CHeldClear held;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (band.stop.load(std::memory_order_relaxed)) {
                band.failed = true;
                return;
            }
            RecordOp op = ops[i];
            op.unit = band.hidden[i] ? 0 : kNoUnit;
            ExecuteHolding(canvas, &dc, op, units, pictures, notices, held);
            if (op.unit == kNoUnit && UnitOp(ops, i) && ops[i].kind != OpKind::Clear) {
                std::sort(touched.begin(), touched.end());
                touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
                for (uint32_t key : touched)
                    band.touched.emplace_back(uint32_t(i), key);
            }
            touched.clear();
            // Where MaybeCheckpoint takes its copies.
            const size_t at = i + 1;
            if (!canvas.m_pBits || (copied && at - last < every))
                continue;
            held.Draw(canvas);   // as the upper band does before its copy
            copied = true;
            last = at;
            band.stride = size_t(canvas.m_nStride);
            const BYTE* from = canvas.m_pBits + size_t(band.top) * band.stride;
            band.copies.emplace_back(at, std::vector<BYTE>(from, from + size_t(canvas.m_nHeight - band.top) * band.stride));
        }
        held.Draw(canvas);
        if (!canvas.m_pBits)
            throw std::exception();
        const BYTE* from = canvas.m_pBits + size_t(band.top) * band.stride;
        band.rows.assign(from, from + size_t(canvas.m_nHeight - band.top) * band.stride);
    } catch (...) {
        band.failed = true;
    }
}

bool CInkRecord::JoinLowerBand(const LowerBand& band)
{
    if (band.failed || !m_canvas.m_pBits || band.stride != size_t(m_canvas.m_nStride) || band.hidden.size() != m_ops.size())
        return false;
    for (size_t i = 0; i < m_ops.size(); ++i) {
        const RecordOp& op = m_ops[i];
        const bool hidden = op.unit != kNoUnit && m_units[op.unit].hidden;
        if (hidden != band.hidden[i])
            return false;   // units other than guessed (an odd file): the lower rows are wrong
    }
    const size_t offset = size_t(band.top) * band.stride;
    const size_t total = size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight);
    if (band.rows.size() != total - offset)
        return false;
    std::vector<const std::vector<BYTE>*> lowerRows;
    for (const Checkpoint& c : m_checkpoints) {
        const auto found = std::find_if(band.copies.begin(), band.copies.end(),
                                        [&](const auto& copy) { return copy.first == c.op; });
        if (found == band.copies.end() || found->second.size() != total - offset || c.height != m_canvas.m_nHeight ||
            size_t(c.stride) != band.stride)
            return false;
        lowerRows.push_back(&found->second);
    }
    // Each copy's lower rows are the lower band's: the copy as it stands
    // (its upper rows right) with them, compared again, in order, with what
    // it is compared with.
    const int firstBand = band.top / kSquareSide;
    // (Rows above the first band the lower band reaches are not touched.)
    const std::unique_ptr<BYTE[]> rows(new BYTE[total]);
    for (size_t c = 0; c < m_checkpoints.size(); ++c) {
        Checkpoint& copy = m_checkpoints[c];
        CopyRectAsCopyHasIt(rows.get(), band.stride, c, 0, firstBand * kSquareSide, copy.width - 1, copy.height - 1);
        std::memcpy(rows.get() + offset, lowerRows[c]->data(), lowerRows[c]->size());
        for (int b = firstBand; b < copy.pixels.Bands(); ++b)
            TakeBand(c, b, rows.get(), band.stride);
    }
    std::memcpy(m_canvas.m_pBits + offset, band.rows.data(), band.rows.size());
    // Each unit's squares: those of the upper rows, noted as it was drawn,
    // and those of the lower ones.
    for (const auto& [i, key] : band.touched) {
        const uint32_t u = m_ops[i].unit;
        if (u != kNoUnit && m_units[u].tiled)
            m_units[u].tiles.push_back(key);
    }
    for (RecordUnit& unit : m_units) {
        std::sort(unit.tiles.begin(), unit.tiles.end());
        unit.tiles.erase(std::unique(unit.tiles.begin(), unit.tiles.end()), unit.tiles.end());
        unit.tiles.shrink_to_fit();
    }
    return true;
}

void CInkRecord::Load(CDC* pDC, std::vector<RecordOp> ops, std::vector<bool> hiddenOps,
                      std::vector<RecordPicture> pictures, RecordNotices notices, const RecordHistory& history)
{
    Forget();
    m_bLoadStopped = false;
    m_pDC = pDC;
    if (!ops.empty() && ops.front().kind == OpKind::Attach)
        m_canvas.Attach(pDC, 0, 0);   // the surface goes before the record's attach makes another
    m_canvas.Reset();
    m_pictures = std::move(pictures);
    if (!notices.empty())
        m_notices = std::move(notices);
    hiddenOps.resize(ops.size(), false);
    // Pixel copies spread over the drawing from the start, rather than many
    // taken and thinned out again; a quarter of the budget, since fresh memory
    // is what opening spends most on besides drawing (new strokes add more).
    const size_t every = m_nCheckpointEvery;
    if (!ops.empty() && ops.front().kind == OpKind::Attach && ops.front().a[0] > 0 && ops.front().a[1] > 0) {
        const size_t surface = size_t(SurfaceStride(ops.front().a[0])) * size_t(ops.front().a[1]);
        const size_t copies = std::max<size_t>(m_nHistoryBudget / 4 / std::max<size_t>(surface, 1), 2);
        m_nCheckpointEvery = std::max(every, ops.size() / copies + 1);
    }

    m_bMakeCopiesAhead = false;
    m_bHoldClears = true;
    LowerBand band;
    std::thread lower;
    const bool split = SplitLoad(ops);
    if (split) {
        band.top = ops.front().a[1] / 2;
        band.hidden.resize(ops.size());
        for (size_t i = 0; i < ops.size(); ++i) {
            const bool pair = ops[i].kind == OpKind::Clear && i > 0 && UnitOp(ops, i - 1)
                              && ops[i - 1].kind == OpKind::BkColor;
            band.hidden[i] = UnitOp(ops, i) && (pair ? hiddenOps[i - 1] : hiddenOps[i]);
        }
        m_canvas.SetClip(RECT{0, 0, ops.front().a[0], band.top});
        m_bBandLoad = true;
        lower = std::thread(ReplayLowerBand, std::cref(ops), std::cref(m_pictures), std::cref(m_notices),
                            m_nCheckpointEvery, std::ref(band));
    }

    bool startCleared = false;
    size_t nextReport = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (m_loadProgress && i >= nextReport) {
            nextReport = i + kLoadProgressEvery;
            if (!m_loadProgress(i, ops.size())) {
                m_bLoadStopped = true;
                break;
            }
        }
        const bool hidden = hiddenOps[i];
        const RecordOp& op = ops[i];
        // The clear that starts the drawing (the first, before any step) is
        // part of it, as StartClear made it, with the background colour set
        // before it: undo stops at the document's start rather than taking
        // its background away.
        // (A file that keeps its history names its steps itself.)
        const bool beforeAnyStep = !history.known && !startCleared && m_units.empty();
        if (beforeAnyStep && op.kind == OpKind::Clear && !hidden) {
            Append(OpKind::Clear, {}, op.id, kNoUnit);
            startCleared = true;
            continue;
        }
        if (beforeAnyStep && op.kind == OpKind::BkColor && !hidden) {
            Append(OpKind::BkColor, {op.a[0]}, 0, kNoUnit);
            continue;
        }
        // A colour change with the repaint right after it is one step.
        if (op.kind == OpKind::BkColor && i + 1 < ops.size() && ops[i + 1].kind == OpKind::Clear) {
            const uint32_t unit = NewUnit(UnitKind::BkColor, 0, hidden);
            Append(OpKind::BkColor, {op.a[0]}, 0, unit);
            Append(OpKind::Clear, {}, ops[i + 1].id, unit);
            FinishUnit(unit);
            ++i;
            continue;
        }
        if (op.kind == OpKind::Picture) {
            Append(OpKind::Picture, {}, op.id, kNoUnit);
            continue;
        }
        Feed(op, hidden);
    }

    m_held.Draw(m_canvas);
    m_bHoldClears = false;
    if (split) {
        if (m_bLoadStopped)
            band.stop = true;
        lower.join();
        m_canvas.ClearClip();
        m_bBandLoad = false;
        if (!m_bLoadStopped && !JoinLowerBand(band)) {
            for (RecordUnit& unit : m_units) {
                unit.tiled = false;   // the lower rows' squares are not known
                unit.tiles = std::vector<uint32_t>();
            }
            // Drawn again in one piece, with its copies.
            ReplayAllTakingCopies();
        }
    }
    m_nCheckpointEvery = every;
    m_bMakeCopiesAhead = true;
    if (m_bLoadStopped) {
        // Half a drawing is none: nothing is kept of it.
        Forget();
        m_canvas.Reset();
        m_canvas.Attach(pDC, 0, 0);
        m_changed = RECT{0, 0, 0, 0};
        return;
    }
    if (m_loadProgress)
        m_loadProgress(ops.size(), ops.size());
    m_changed = RECT{0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight};
    LoadTiming(history);
    RestoreHistory(history);
}

void CInkRecord::SwapDrawing(CInkRecord& other)
{
    if (&other == this)
        return;
    // A copy being made reads one canvas and writes one of its record's
    // copies: both end before they change hands.
    m_pixelCopy.Finish();
    m_editBefore = {};
    other.m_editBefore = {};
    other.m_pixelCopy.Finish();
    m_canvas.SwapDrawing(other.m_canvas);
    std::swap(m_ops, other.m_ops);
    std::swap(m_units, other.m_units);
    std::swap(m_pictures, other.m_pictures);
    std::swap(m_notices, other.m_notices);
    std::swap(m_done, other.m_done);
    std::swap(m_redo, other.m_redo);
    std::swap(m_open, other.m_open);
    std::swap(m_coverage, other.m_coverage);
    std::swap(m_nCoverageBytes, other.m_nCoverageBytes);
    std::swap(m_nCoverageClock, other.m_nCoverageClock);
    std::swap(m_pHitCanvas, other.m_pHitCanvas);
    std::swap(m_hitSquares, other.m_hitSquares);
    std::swap(m_checkpoints, other.m_checkpoints);
    std::swap(m_growths, other.m_growths);
    std::swap(m_bMakeCopiesAhead, other.m_bMakeCopiesAhead);
    std::swap(m_bBandLoad, other.m_bBandLoad);
    std::swap(m_layer, other.m_layer);
    std::swap(m_bLayerStale, other.m_bLayerStale);
    std::swap(m_strokeErase, other.m_strokeErase);
    std::swap(m_region, other.m_region);
    std::swap(m_changed, other.m_changed);
    std::swap(m_bLoadStopped, other.m_bLoadStopped);
    std::swap(m_times, other.m_times);
    std::swap(m_pauses, other.m_pauses);
    std::swap(m_clockStart, other.m_clockStart);
    std::swap(m_lastMs, other.m_lastMs);
    std::swap(m_nMoments, other.m_nMoments);
}

void CInkRecord::CopyTuning(const CInkRecord& other)
{
    m_bParallelLoad = other.m_bParallelLoad;
    m_bParallelEdit = other.m_bParallelEdit;
    m_nParallelEditSquares = other.m_nParallelEditSquares;
    m_nCheckpointEvery = other.m_nCheckpointEvery;
    m_nHistoryBudget = other.m_nHistoryBudget;
    m_nCoverageBudget = other.m_nCoverageBudget;
    m_bCopyOnWorker = other.m_bCopyOnWorker;
    m_clock = other.m_clock;
}
