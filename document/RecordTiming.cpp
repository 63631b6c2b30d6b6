// The record's timing: when operations happened, and the pause points a
// replay stops at. Neither reaches the canvas.
#include "document/InkRecord.h"

#include <algorithm>
#include <chrono>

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
