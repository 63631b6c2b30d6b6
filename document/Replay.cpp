#include "document/Replay.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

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

CReplay::CReplay(const CReplay& other, TwinOf)
    : m_options(other.m_options), m_ops(other.m_ops), m_pictures(other.m_pictures), m_notices(other.m_notices),
      m_events(other.m_events), m_vanishing(other.m_vanishing), m_vanishAt(other.m_vanishAt),
      m_hiddenFrom(other.m_hiddenFrom), m_times(other.m_times), m_playTimes(other.m_playTimes),
      m_steps(other.m_steps), m_pauses(other.m_pauses), m_units(other.m_units), m_nStart(other.m_nStart),
      m_nEvery(other.m_nEvery),
      m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight)
{
    m_dc.CreateCompatibleDC(nullptr);
}

CReplay::~CReplay() = default;

std::unique_ptr<CReplay> CReplay::Twin() const
{
    return std::unique_ptr<CReplay>(new CReplay(*this, TwinOf{}));
}

void CReplay::TakeKeyframes(CReplay& twin)
{
    for (auto& keyframe : twin.m_keyframes) {
        const bool known = std::any_of(m_keyframes.begin(), m_keyframes.end(), [&](const auto& mine) {
            return mine->epoch == keyframe->epoch && mine->position == keyframe->position;
        });
        if (known)
            continue;
        keyframe->used = ++m_nClock;
        MakeRoom(keyframe->Bytes());
        if (keyframe->Bytes() <= m_options.keyframeBytes)
            m_keyframes.push_back(std::move(keyframe));
    }
    twin.m_keyframes.clear();
}

void CReplay::MakeRoom(size_t adding)
{
    while (!m_keyframes.empty() && KeyframeBytes() + adding > m_options.keyframeBytes) {
        const auto oldest = std::min_element(m_keyframes.begin(), m_keyframes.end(),
                                             [](const auto& a, const auto& b) { return a->used < b->used; });
        m_keyframes.erase(oldest);
    }
}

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
    // Steps in effect that hide units drawn before them: the stroke
    // eraser's, and edits of ink (which hide the units they take, then draw
    // them again transformed).
    const auto hides = [](UnitKind kind) { return kind == UnitKind::StrokeErase || kind == UnitKind::Edit; };
    std::vector<bool> erased(units.size(), false);
    std::vector<bool> endsEdit(count, false);            // the last operation of an edit in effect
    for (size_t u = 0; u < units.size(); ++u) {
        const RecordUnit& unit = units[u];
        m_units[u].kind = unit.kind;
        if (!hides(unit.kind) || !done[u])
            continue;
        if (unit.kind == UnitKind::Edit && unit.editEnd > unit.editBegin && unit.editEnd <= count)
            endsEdit[unit.editEnd - 1] = true;
        for (uint32_t r : unit.removed) {
            if (r < units.size())
                erased[r] = true;
        }
    }
    // Undone: hidden, and not by a step in effect.
    std::vector<bool> undone(units.size(), false);
    for (size_t u = 0; u < units.size(); ++u)
        undone[u] = !hides(units[u].kind) && units[u].hidden && !erased[u];
    m_hiddenFrom.assign(units.size(), SIZE_MAX);
    if (!m_options.showUndone) {
        for (size_t u = 0; u < units.size(); ++u) {
            if (undone[u])
                m_hiddenFrom[u] = 0;
        }
    }

    // Where units vanish: before operation at, in the order they did.
    struct Vanishing {
        size_t at = 0;
        bool placed = true;   // false: an undo of unknown moment, right after its unit
        uint32_t ms = RecordMoment::kNone;
        uint8_t kind = 0;     // the stroke eraser, an undo, an edit: after as many operations
        uint32_t order = 0;
        std::vector<uint32_t> units;
        bool isStep = true;   // not an edit's first part
        auto Key() const { return std::tuple(at, placed, ms, kind, order); }
    };
    std::vector<Vanishing> vanishings;
    for (size_t u = 0; u < units.size(); ++u) {
        const RecordUnit& unit = units[u];
        if (!hides(unit.kind) || !done[u] || unit.removed.empty())
            continue;
        Vanishing v;
        v.order = uint32_t(u);
        v.units = unit.removed;
        if (unit.kind == UnitKind::Edit) {
            v.at = unit.editBegin;
            v.kind = 2;
            v.isStep = unit.editEnd <= unit.editBegin;
        } else {
            // Where the drag happened; a step read from a file that does
            // not say so stands at its end.
            v.at = unit.moment.Known() ? unit.moment.op : unit.firstOp;
            v.ms = unit.moment.ms;
        }
        v.at = std::min<size_t>(v.at, count);
        vanishings.push_back(std::move(v));
    }
    if (m_options.showUndone) {
        // Each undo where it happened (all an undo took at once); without
        // a moment, right after the unit's last operation.
        std::map<uint32_t, size_t> byUndo;   // moment's order -> its vanishing
        for (size_t u = 0; u < units.size(); ++u) {
            if (!undone[u] || lastOp[u] == SIZE_MAX)
                continue;
            const RecordMoment& moment = units[u].moment;
            const size_t after = lastOp[u] + 1;
            if (!moment.Known()) {
                Vanishing v;
                v.at = after;
                v.placed = false;
                v.kind = 1;
                v.order = uint32_t(u);
                v.units = {uint32_t(u)};
                vanishings.push_back(std::move(v));
                continue;
            }
            const auto [it, added] = byUndo.try_emplace(moment.order, vanishings.size());
            if (added) {
                Vanishing v;
                v.at = moment.op;
                v.ms = moment.ms;
                v.kind = 1;
                v.order = moment.order;
                vanishings.push_back(std::move(v));
            }
            Vanishing& v = vanishings[it->second];
            v.at = std::min(std::max(v.at, after), count);
            v.units.push_back(uint32_t(u));
        }
    }
    std::stable_sort(vanishings.begin(), vanishings.end(),
                     [](const Vanishing& a, const Vanishing& b) { return a.Key() < b.Key(); });

    std::vector<bool> vanishIsStep;   // per group: a step of its own (not an edit's first part)
    std::vector<uint32_t> vanishMs;   // per group: when it happened, if known
    std::vector<size_t> vanishOp;     // per group: the operation it came before
    const auto vanish = [&](const Vanishing& v) {
        std::vector<uint32_t> group = v.units;
        std::erase_if(group, [&](uint32_t u) { return u >= units.size(); });
        if (group.empty())
            return;
        vanishIsStep.push_back(v.isStep);
        vanishMs.push_back(v.ms);
        vanishOp.push_back(v.at);
        const size_t at = m_events.size();
        for (uint32_t u : group)
            m_hiddenFrom[u] = std::min(m_hiddenFrom[u], at + 1);
        m_events.push_back(Event{EventKind::Vanish, uint32_t(m_vanishing.size())});
        m_vanishing.push_back(std::move(group));
        m_vanishAt.push_back(at);
    };
    std::vector<size_t> opEvent(count);
    size_t e = 0;
    m_events.reserve(count + vanishings.size());
    for (size_t i = 0; i <= count; ++i) {
        for (; e < vanishings.size() && vanishings[e].at == i; ++e)
            vanish(vanishings[e]);
        if (i == count)
            break;
        opEvent[i] = m_events.size();
        m_events.push_back(Event{EventKind::Op, uint32_t(i)});
    }

    // Times, the play clock, steps and pause points.
    const std::vector<uint32_t> opTimes = record.Times().Expand(count);
    m_times.resize(m_events.size());
    m_playTimes.assign(m_events.size() + 1, 0);
    // The page before the first step (the attach, its settings, the clear
    // it starts with, a picture it began on) is there at once. A reopened
    // drawing's first clear is a unit of its own, but the same page.
    size_t prelude = 0;
    while (prelude < count && (m_ops[prelude].unit == kNoUnit || m_ops[prelude].kind == OpKind::Clear))
        ++prelude;
    while (m_nStart < m_events.size() && m_events[m_nStart].kind == EventKind::Op
           && m_events[m_nStart].index < prelude)
        ++m_nStart;
    bool begun = false;   // an event to watch has come
    for (size_t k = 0; k < m_events.size(); ++k) {
        const Event& ev = m_events[k];
        const uint32_t before = k == 0 ? 0 : m_times[k - 1];
        // A vanish of known time waits for it as an operation does. Times
        // never go back, and a vanish keeps within the operations around
        // it (a time a file gives out of order is put there).
        uint32_t own = ev.kind == EventKind::Op ? opTimes[ev.index] : vanishMs[ev.index];
        if (ev.kind == EventKind::Vanish && own != RecordMoment::kNone && vanishOp[ev.index] < count)
            own = std::min(own, opTimes[vanishOp[ev.index]]);
        m_times[k] = own == RecordMoment::kNone ? before : std::max(own, before);
        uint64_t takes = 0;
        if (ev.kind == EventKind::Vanish) {
            takes = m_options.asDrawn ? std::min(m_times[k] - before, kLongestWaitMs) : kVanishMs;
        } else {
            const RecordOp& op = m_ops[ev.index];
            const bool leftOut = op.unit < units.size() && m_hiddenFrom[op.unit] == 0;
            if (leftOut || ev.index < prelude)
                takes = 0;   // nothing to watch, or the page it all begins on
            else if (m_options.asDrawn && !begun)
                takes = 0;   // playing begins with the first stroke, not the wait before it
            else if (m_options.asDrawn)
                takes = std::min(m_times[k] - before, kLongestWaitMs);
            else
                takes = Draws(op.kind) ? CRecordTimes::kEvenPaceMs : 0;
            begun = begun || !(leftOut || ev.index < prelude);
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
        if (m_pStop && m_pStop->load(std::memory_order_relaxed))
            return;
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
    MakeRoom(adding);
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
