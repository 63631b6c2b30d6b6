/*
 * Counts entries since the last snapshot and reports one due once enough have gathered and this
 * client's delay has passed without activity.
 */
#include "board/SnapshotPolicy.h"

CSnapshotTimer::CSnapshotTimer(SnapshotPolicy policy, const std::string& clientId) : m_policy(policy)
{
    // FNV-1a: the same delay for the same id on every run.
    uint32_t hash = 2166136261u;
    for (char c : clientId)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    const auto spread = m_policy.spread.count();
    // The modulus is spread + 1 so that both ends occur: the defaults give 3000 to 5000 ms.
    m_delay = m_policy.quiet + std::chrono::milliseconds(spread > 0 ? int64_t(hash % uint32_t(spread + 1)) : 0);
}

void CSnapshotTimer::Activity(Clock::time_point now, size_t entries)
{
    m_lastActivity = now;
    m_nEntries += entries;
}

void CSnapshotTimer::Covered()
{
    m_nEntries = 0;
}

bool CSnapshotTimer::Due(Clock::time_point now) const
{
    return m_nEntries >= m_policy.minEntries && m_nEntries > 0 && now - m_lastActivity >= m_delay;
}
