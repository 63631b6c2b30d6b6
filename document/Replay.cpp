#include "document/Replay.h"

#include <algorithm>
#include <cstring>

#include "engine/CanvasState.h"
#include "platform/SurfaceLimits.h"

struct CReplay::Keyframe {
    size_t position = 0;   // the picture after this many events
    size_t epoch = 0;      // drawn with the units hidden in this epoch
    std::vector<BYTE> pixels;
    CCanvasState state;
    int width = 0, height = 0, stride = 0;
    uint64_t used = 0;
    size_t Bytes() const { return pixels.capacity() + state.Bytes(); }
};

namespace {

// Takes play time on an even pace: what draws or clears (settings do not).
bool Draws(OpKind kind)
{
    return FormOf(kind).stroke || kind == OpKind::Clear || kind == OpKind::Picture;
}

bool ChangesLayer(OpKind kind)
{
    return kind == OpKind::Clear || kind == OpKind::Picture || kind == OpKind::Attach || kind == OpKind::Grow;
}

} // namespace

CReplay::CReplay(const CInkRecord& record, ReplayOptions options) : m_options(options)
{
    m_dc.CreateCompatibleDC(nullptr);
    Build(record);
}

CReplay::~CReplay() = default;

void CReplay::Build(const CInkRecord& record)
{
    m_ops = record.Ops();
    m_pictures = record.Pictures();
    m_notices = record.Notices();
    const std::vector<RecordUnit>& units = record.Units();
    const size_t count = m_ops.size();

    m_units.resize(units.size());
    std::vector<bool> done(units.size(), false);
    for (uint32_t u : record.DoneSteps()) {
        if (u < units.size())
            done[u] = true;
    }
    std::vector<size_t> lastOp(units.size(), SIZE_MAX);
    for (size_t i = 0; i < count; ++i) {
        if (m_ops[i].unit < units.size())
            lastOp[m_ops[i].unit] = i;
    }
    // Steps in effect that hide units drawn before them, where they
    // happened: the stroke eraser's, and edits of ink (which hide the units
    // they take, then draw them again transformed).
    const auto hides = [](UnitKind kind) { return kind == UnitKind::StrokeErase || kind == UnitKind::Edit; };
    std::vector<std::pair<size_t, uint32_t>> erasing;   // first operation after it, unit
    std::vector<bool> erased(units.size(), false);
    std::vector<bool> endsEdit(count, false);            // the last operation of an edit in effect
    for (size_t u = 0; u < units.size(); ++u) {
        const RecordUnit& unit = units[u];
        m_units[u].kind = unit.kind;
        if (!hides(unit.kind) || !done[u])
            continue;
        const bool edit = unit.kind == UnitKind::Edit;
        if (edit && unit.editEnd > unit.editBegin && unit.editEnd <= count)
            endsEdit[unit.editEnd - 1] = true;
        if (unit.removed.empty())
            continue;
        erasing.emplace_back(std::min<size_t>(edit ? unit.editBegin : unit.firstOp, count), uint32_t(u));
        for (uint32_t r : unit.removed) {
            if (r < units.size())
                erased[r] = true;
        }
    }
    // Undone: hidden, and not by a step in effect.
    std::vector<bool> undone(units.size(), false);
    for (size_t u = 0; u < units.size(); ++u)
        undone[u] = !hides(units[u].kind) && units[u].hidden && !erased[u];
    std::stable_sort(erasing.begin(), erasing.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    m_hiddenFrom.assign(units.size(), SIZE_MAX);
    if (!m_options.showUndone) {
        for (size_t u = 0; u < units.size(); ++u) {
            if (undone[u])
                m_hiddenFrom[u] = 0;
        }
    }
    std::vector<bool> vanishIsStep;   // per group: a step of its own (not an edit's first part)
    const auto vanish = [&](std::vector<uint32_t> group, bool isStep) {
        std::erase_if(group, [&](uint32_t u) { return u >= units.size(); });
        if (group.empty())
            return;
        vanishIsStep.push_back(isStep);
        const size_t at = m_events.size();
        for (uint32_t u : group)
            m_hiddenFrom[u] = std::min(m_hiddenFrom[u], at + 1);
        m_events.push_back(Event{EventKind::Vanish, uint32_t(m_vanishing.size())});
        m_vanishing.push_back(std::move(group));
        m_vanishAt.push_back(at);
    };
    std::vector<size_t> opEvent(count);
    size_t e = 0;
    m_events.reserve(count + erasing.size());
    for (size_t i = 0; i <= count; ++i) {
        for (; e < erasing.size() && erasing[e].first == i; ++e) {
            const RecordUnit& unit = units[erasing[e].second];
            vanish(unit.removed, unit.kind != UnitKind::Edit || unit.editEnd <= unit.editBegin);
        }
        if (i == count)
            break;
        opEvent[i] = m_events.size();
        m_events.push_back(Event{EventKind::Op, uint32_t(i)});
        const uint32_t u = m_ops[i].unit;
        if (m_options.showUndone && u < units.size() && undone[u] && lastOp[u] == i)
            vanish({u}, true);
    }

    // Times, the play clock, steps and pause points.
    const std::vector<uint32_t> opTimes = record.Times().Expand(count);
    m_times.resize(m_events.size());
    m_playTimes.assign(m_events.size() + 1, 0);
    // The page before the first step (the attach, its settings, the clear
    // it starts with, a picture it began on) is there at once.
    size_t prelude = 0;
    while (prelude < count && m_ops[prelude].unit == kNoUnit)
        ++prelude;
    for (size_t k = 0; k < m_events.size(); ++k) {
        const Event& ev = m_events[k];
        const uint32_t before = k == 0 ? 0 : m_times[k - 1];
        m_times[k] = ev.kind == EventKind::Op ? std::max(opTimes[ev.index], before) : before;
        uint64_t takes = 0;
        if (ev.kind == EventKind::Vanish) {
            takes = m_options.asDrawn ? 0 : kVanishMs;
        } else {
            const RecordOp& op = m_ops[ev.index];
            const bool leftOut = op.unit < units.size() && m_hiddenFrom[op.unit] == 0;
            if (leftOut || ev.index < prelude)
                takes = 0;   // nothing to watch, or the page it all begins on
            else if (m_options.asDrawn)
                takes = std::min(m_times[k] - before, kLongestWaitMs);
            else
                takes = Draws(op.kind) ? CRecordTimes::kEvenPaceMs : 0;
        }
        m_playTimes[k + 1] = m_playTimes[k] + takes;

        bool step = ev.kind == EventKind::Vanish && vanishIsStep[ev.index];
        if (ev.kind == EventKind::Op) {
            const uint32_t u = m_ops[ev.index].unit;
            // A step of the history (not the clear a reopened drawing starts with) still shown.
            step = (u < units.size() && lastOp[u] == ev.index && units[u].finished && (done[u] || undone[u])
                    && m_hiddenFrom[u] > k + 1)
                   || endsEdit[ev.index];
        }
        if (step)
            m_steps.push_back(k + 1);
    }
    if (m_steps.empty() || m_steps.back() != m_events.size())
        m_steps.push_back(m_events.size());
    for (uint32_t at : record.Pauses()) {
        if (at == 0 || at > count)
            continue;
        const size_t position = opEvent[at - 1] + 1;
        if (m_pauses.empty() || m_pauses.back() < position)
            m_pauses.push_back(position);
    }

    // Keyframes: as many as the budget holds of the largest surface, spread
    // over the operations.
    size_t surface = 0;
    for (const RecordOp& op : m_ops) {
        if (op.kind == OpKind::Attach) {
            m_nWidth = std::max(op.a[0], 0);
            m_nHeight = std::max(op.a[1], 0);
        } else if (op.kind == OpKind::Grow) {
            m_nWidth = std::max(m_nWidth, op.a[0]);
            m_nHeight = std::max(m_nHeight, op.a[1]);
        }
        if ((op.kind == OpKind::Attach || op.kind == OpKind::Grow) && op.a[0] > 0 && op.a[1] > 0)
            surface = std::max(surface, size_t(SurfaceStride(op.a[0])) * size_t(op.a[1]));
    }
    const size_t frames = std::clamp<size_t>(m_options.keyframeBytes / std::max<size_t>(2 * surface, 1), 1, 512);
    m_nEvery = m_options.keyframeEvery ? m_options.keyframeEvery : std::max<size_t>(256, count / frames + 1);
}

size_t CReplay::EpochAt(size_t position) const
{
    return size_t(std::lower_bound(m_vanishAt.begin(), m_vanishAt.end(), position) - m_vanishAt.begin());
}

void CReplay::SetEpoch(size_t epoch)
{
    const size_t inside = epoch == 0 ? 0 : m_vanishAt[epoch - 1] + 1;
    for (size_t u = 0; u < m_units.size(); ++u)
        m_units[u].hidden = m_hiddenFrom[u] <= inside;
    m_nEpoch = epoch;
    m_nSinceKept = 0;
}

void CReplay::Restart(size_t epoch)
{
    SetEpoch(epoch);
    m_canvas.Reset();
    m_canvas.Attach(&m_dc, 0, 0);
    m_nShown = 0;
    m_bLayerStale = true;
}

void CReplay::Restore(const Keyframe& keyframe)
{
    SetEpoch(keyframe.epoch);
    if (!m_canvas.m_pBits || m_canvas.m_nWidth != keyframe.width || m_canvas.m_nHeight != keyframe.height)
        m_canvas.Attach(&m_dc, keyframe.width, keyframe.height);
    if (m_canvas.m_pBits && m_canvas.m_nStride == keyframe.stride)
        std::memcpy(m_canvas.m_pBits, keyframe.pixels.data(), keyframe.pixels.size());
    keyframe.state.Give(m_canvas);
    m_canvas.ClearClip();
    m_layer = keyframe.state.RestoreLayer();
    m_bLayerStale = false;
    m_nShown = keyframe.position;
}

void CReplay::ShowAt(size_t position)
{
    position = std::min(position, m_events.size());
    const size_t epoch = EpochAt(position);
    const bool goOn = m_nEpoch == epoch && m_nShown <= position;
    Keyframe* best = nullptr;
    for (const auto& keyframe : m_keyframes) {
        if (keyframe->epoch == epoch && keyframe->position <= position && (!best || keyframe->position > best->position))
            best = keyframe.get();
    }
    // A keyframe well ahead of what is drawn is quicker than the operations between.
    if (best && (!goOn || best->position > m_nShown + 64)) {
        best->used = ++m_nClock;
        Restore(*best);
    } else if (!goOn) {
        Restart(epoch);
    }
    Advance(position);
}

void CReplay::Advance(size_t position)
{
    while (m_nShown < position) {
        const Event& ev = m_events[m_nShown++];
        if (ev.kind != EventKind::Op)
            continue;   // drawn already: the units it hides are hidden throughout this epoch
        const RecordOp& op = m_ops[ev.index];
        CInkRecord::Execute(m_canvas, &m_dc, op, m_units, m_pictures, m_notices);
        if (ChangesLayer(op.kind))
            m_bLayerStale = true;
        if (++m_nSinceKept >= m_nEvery)
            MaybeKeep();
    }
}

void CReplay::MaybeKeep()
{
    m_nSinceKept = 0;
    if (!m_canvas.m_pBits)
        return;
    for (const auto& keyframe : m_keyframes) {
        if (keyframe->epoch == m_nEpoch && keyframe->position == m_nShown)
            return;
    }
    if (m_bLayerStale) {
        m_layer = m_canvas.m_restore.Share();
        m_bLayerStale = false;
    }
    auto keyframe = std::make_unique<Keyframe>();
    keyframe->position = m_nShown;
    keyframe->epoch = m_nEpoch;
    keyframe->width = m_canvas.m_nWidth;
    keyframe->height = m_canvas.m_nHeight;
    keyframe->stride = m_canvas.m_nStride;
    keyframe->pixels.assign(m_canvas.m_pBits, m_canvas.m_pBits + size_t(m_canvas.m_nStride) * size_t(m_canvas.m_nHeight));
    if (!keyframe->state.Take(m_canvas, m_layer))
        return;
    keyframe->used = ++m_nClock;
    // Within the budget: the keyframes used longest ago go first.
    const size_t adding = keyframe->Bytes();
    while (!m_keyframes.empty() && KeyframeBytes() + adding > m_options.keyframeBytes) {
        const auto oldest = std::min_element(m_keyframes.begin(), m_keyframes.end(),
                                             [](const auto& a, const auto& b) { return a->used < b->used; });
        m_keyframes.erase(oldest);
    }
    if (adding <= m_options.keyframeBytes)
        m_keyframes.push_back(std::move(keyframe));
}

size_t CReplay::KeyframeBytes() const
{
    size_t bytes = 0;
    for (const auto& keyframe : m_keyframes)
        bytes += keyframe->Bytes();
    return bytes;
}

size_t CReplay::NextStep(size_t position) const
{
    const auto next = std::upper_bound(m_steps.begin(), m_steps.end(), position);
    return next == m_steps.end() ? m_events.size() : *next;
}

size_t CReplay::PreviousStep(size_t position) const
{
    const auto at = std::lower_bound(m_steps.begin(), m_steps.end(), position);
    return at == m_steps.begin() ? 0 : *(at - 1);
}

size_t CReplay::NextPause(size_t position) const
{
    const auto next = std::upper_bound(m_pauses.begin(), m_pauses.end(), position);
    return next == m_pauses.end() ? m_events.size() : *next;
}

uint32_t CReplay::TimeAt(size_t position) const
{
    position = std::min(position, m_events.size());
    return position == 0 ? 0 : m_times[position - 1];
}

uint64_t CReplay::PlayTimeAt(size_t position) const
{
    return m_playTimes[std::min(position, m_events.size())];
}

size_t CReplay::PositionAtPlayTime(uint64_t ms) const
{
    const auto after = std::upper_bound(m_playTimes.begin(), m_playTimes.end(), ms);
    return size_t(after - m_playTimes.begin()) - 1;
}
