/*
 * Keeps the entries behind a board's picture so that they can be handed over as one snapshot. Add
 * appends each entry in stream order and packs older ones into text blocks as the list grows.
 * MaybeWrite asks the timer whether a snapshot is due, and All then unpacks the blocks ahead of
 * the unpacked tail, restoring stream order. Restart drops everything and must come before the
 * entries of a new picture.
 */
#include "board/BoardHistory.h"

#include "board/BoardLog.h"
#include "board/BoardSnapshot.h"

CBoardHistory::CBoardHistory(std::string boardName, const std::string& clientId, SnapshotPolicy policy)
    : m_boardName(std::move(boardName)), m_timer(policy, clientId)
{
}

void CBoardHistory::Restart(const std::string& snapshotId)
{
    m_applied.clear();
    m_packed.clear();
    m_nPackedEntries = 0;
    m_nPackedBytes = 0;
    m_bGivenUp = false;
    m_lastId.clear();
    // Zeroed first, so an id that does not parse cannot leave the former snapshot's coverage in
    // force.
    m_snapshotId = StreamId{};
    ParseStreamId(snapshotId, &m_snapshotId);
    m_timer.Covered();
}

void CBoardHistory::Add(StreamEntry stored, CSnapshotTimer::Clock::time_point now)
{
    // Entries the snapshot read at joining covers are no reason to write another.
    StreamId id;
    if (ParseStreamId(stored.id, &id) && m_snapshotId < id)
        m_timer.Activity(now, 1);
    // The id is copied before the move below empties the entry.
    m_lastId = stored.id;
    m_applied.push_back(std::move(stored));
    PackOldEntries();
}

void CBoardHistory::PackOldEntries()
{
    // With 4096 as the block size, the 8192nd entry triggers packing: the oldest 4096 go and 4096
    // stay readable through Newest.
    if (m_applied.size() < 2 * kAppliedUnpacked)
        return;
    const std::vector<StreamEntry> oldest(m_applied.begin(), m_applied.begin() + ptrdiff_t(kAppliedUnpacked));
    m_applied.erase(m_applied.begin(), m_applied.begin() + ptrdiff_t(kAppliedUnpacked));
    // Checked after the erase, so the unpacked list stays bounded even when no snapshot will be
    // written.
    if (m_bGivenUp)
        return;
    std::string packed = EncodeBoardSnapshot(oldest);
    if (m_nPackedBytes + packed.size() > kMaxSnapshotBytes) {
        // No snapshot could hold the picture any more: keep no log for one.
        BoardLog("board '" + m_boardName + "': the picture is past the largest snapshot; this member "
                 "writes no more snapshots");
        m_bGivenUp = true;
        m_packed.clear();
        m_nPackedBytes = 0;
        return;
    }
    m_nPackedBytes += packed.size();
    m_nPackedEntries += oldest.size();
    m_packed.push_back(std::move(packed));
}

std::vector<StreamEntry> CBoardHistory::All() const
{
    std::vector<StreamEntry> all;
    for (const std::string& packed : m_packed) {
        std::vector<StreamEntry> entries;
        std::string error;
        if (!DecodeBoardSnapshot(packed, &entries, &error))
            return {};   // our own packing: cannot happen short of memory faults
        all.insert(all.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    all.insert(all.end(), m_applied.begin(), m_applied.end());
    return all;
}

void CBoardHistory::Write(CBoardClient& client) const
{
    if (m_applied.empty() || m_bGivenUp)
        return;
    client.WriteSnapshot(All(), m_lastId);
}

bool CBoardHistory::MaybeWrite(CBoardClient& client, CSnapshotTimer::Clock::time_point now)
{
    if (!m_timer.Due(now) || client.Pending() > 0 || m_applied.empty() || m_bGivenUp)
        return false;
    Write(client);
    // The snapshot now covers everything up to the last entry, so only later ids count as
    // activity.
    ParseStreamId(m_lastId, &m_snapshotId);
    m_timer.Covered();
    return true;
}
