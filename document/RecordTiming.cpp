// The record's timing: when operations happened, the moments of steps that
// have no operations of their own (a stroke-eraser drag, an undo), and the
// pause points a replay stops at. None of them reaches the canvas.
#include "document/InkRecord.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace {

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EndsUnit(OpKind kind)
{
    return kind == OpKind::Up || kind == OpKind::EraseUp || kind == OpKind::Dot || kind == OpKind::Line
           || kind == OpKind::Clear;
}

} // namespace

uint32_t CInkRecord::NowMs() const
{
    const int64_t since = (m_clock ? m_clock() : SteadyMs()) - m_clockStart;
    return uint32_t(std::clamp<int64_t>(since, 0, CRecordTimes::kMaxMs));
}

void CInkRecord::StartClock(uint32_t atMs)
{
    m_clockStart = (m_clock ? m_clock() : SteadyMs()) - atMs;
    m_lastMs = atMs;
}

void CInkRecord::NoteTime(const RecordOp& op)
{
    const size_t at = m_ops.size() - 1;
    const uint32_t now = std::max(NowMs(), m_lastMs);
    const bool begins = op.unit != kNoUnit && op.unit < m_units.size() && m_units[op.unit].firstOp == at;
    const bool ends = op.unit != kNoUnit && EndsUnit(op.kind);
    const bool waited = at > 0 && now - m_lastMs > CRecordTimes::kHesitationMs;
    if (at == 0 || begins || ends || waited)
        m_times.Note(at, now);
    m_lastMs = now;
}

bool CInkRecord::AddPause()
{
    const uint32_t at = uint32_t(m_ops.size());
    if (!m_pauses.empty() && m_pauses.back() >= at)
        return false;
    m_pauses.push_back(at);
    return true;
}

void CInkRecord::LoadTiming(const RecordHistory& history)
{
    m_times = history.times;
    m_times.Truncate(m_ops.size());
    m_pauses.clear();
    for (uint32_t at : history.pauses) {
        if (at <= m_ops.size() && (m_pauses.empty() || at > m_pauses.back()))
            m_pauses.push_back(at);
    }
    // Operations added now follow the last one at once: the time the file
    // lay closed is no part of the drawing.
    StartClock(m_times.EndMs(m_ops.size()));
}

RecordMoment CInkRecord::MomentNow()
{
    RecordMoment moment;
    moment.op = uint32_t(std::min<size_t>(m_ops.size(), RecordMoment::kNone - 1));
    moment.ms = std::max(NowMs(), m_lastMs);
    moment.order = m_nMoments++;
    return moment;
}

namespace {

// Units an undo takes away with step (those a redo brings back): an edit's
// appended ink, or the step's own unit; a stroke-eraser step hides none.
template <class Units, class Each>
void UnitsUndoneWith(Units& units, uint32_t step, Each&& each)
{
    if (step >= units.size())
        return;
    if (units[step].kind == UnitKind::Edit) {
        for (uint32_t u : units[step].added) {
            if (u < units.size())
                each(units[u]);
        }
    } else if (units[step].kind != UnitKind::StrokeErase) {
        each(units[step]);
    }
}

bool TakenByUndo(const RecordUnit& unit)
{
    return unit.hidden && unit.moment.Known() && unit.kind != UnitKind::StrokeErase && unit.kind != UnitKind::Edit;
}

} // namespace

void CInkRecord::NoteUndoMoment(uint32_t step)
{
    const RecordMoment now = MomentNow();
    UnitsUndoneWith(m_units, step, [&](RecordUnit& unit) { unit.moment = now; });
}

void CInkRecord::ForgetUndoMoment(uint32_t step)
{
    UnitsUndoneWith(m_units, step, [](RecordUnit& unit) { unit.moment = RecordMoment(); });
}

void CInkRecord::AddMoments(RecordHistory& history) const
{
    // One line per undo, in the order they happened; order itself is the
    // record's own (the lines' order says it in a file).
    std::vector<uint32_t> taken;
    for (uint32_t u = 0; u < m_units.size(); ++u) {
        const RecordUnit& unit = m_units[u];
        if (TakenByUndo(unit) && unit.firstOp < m_ops.size() && m_ops[unit.firstOp].unit == u)
            taken.push_back(u);
    }
    const auto key = [&](uint32_t u) {
        const RecordMoment& m = m_units[u].moment;
        return std::tuple(m.op, m.ms, m.order, u);
    };
    std::sort(taken.begin(), taken.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    for (size_t i = 0; i < taken.size(); ++i) {
        const RecordMoment& moment = m_units[taken[i]].moment;
        if (i == 0 || m_units[taken[i - 1]].moment.order != moment.order) {
            history.undid.emplace_back();
            history.undid.back().moment = moment;
        }
        history.undid.back().ops.push_back(uint32_t(m_units[taken[i]].firstOp));
    }
    for (RecordUndid& undid : history.undid)
        undid.moment = MomentForFile(undid.moment, undid.ops);
}

RecordMoment CInkRecord::MomentForFile(RecordMoment moment, const std::vector<uint32_t>& named) const
{
    if (!moment.Known())
        return moment;
    moment.op = uint32_t(std::min<size_t>(moment.op, m_ops.size()));
    for (uint32_t op : named)
        moment.op = std::max(moment.op, op + 1);
    moment.order = 0;
    return moment;
}

void CInkRecord::RestoreMoments(const RecordHistory& history)
{
    // A step cannot take a unit away before the unit was drawn whole: a
    // moment a file puts earlier is moved to just after the unit's last
    // operation (and none lies beyond the operations).
    std::vector<uint32_t> lastOp(m_units.size(), 0);
    for (size_t i = 0; i < m_ops.size(); ++i) {
        if (m_ops[i].unit < m_units.size())
            lastOp[m_ops[i].unit] = uint32_t(i);
    }
    const auto place = [&](RecordMoment moment, const std::vector<uint32_t>& units) {
        if (!moment.Known())
            return RecordMoment();
        moment.op = uint32_t(std::min<size_t>(moment.op, m_ops.size()));
        for (uint32_t u : units)
            moment.op = std::max(moment.op, std::min(lastOp[u] + 1, uint32_t(m_ops.size())));
        moment.order = m_nMoments++;
        return moment;
    };
    for (RecordUnit& unit : m_units) {
        if (unit.kind == UnitKind::StrokeErase)
            unit.moment = place(unit.moment, unit.removed);
    }
    for (const RecordUndid& undid : history.undid) {
        std::vector<uint32_t> units;
        for (uint32_t op : undid.ops) {
            const uint32_t u = op < m_ops.size() ? m_ops[op].unit : kNoUnit;
            if (u < m_units.size() && m_units[u].hidden && m_units[u].kind != UnitKind::StrokeErase
                && m_units[u].kind != UnitKind::Edit && std::find(units.begin(), units.end(), u) == units.end())
                units.push_back(u);
        }
        const RecordMoment moment = place(undid.moment, units);
        for (uint32_t u : units)
            m_units[u].moment = moment;
    }
}
