// The entries a member's picture is made of, in stream order, kept for the
// board's next snapshot, and when to write it. Every member that draws the
// board (with a window or without) keeps one, so any of them can bound the
// stream once the board is quiet.
//
//   CBoardHistory history(client.Address().name, client.ClientId());
//   history.Restart(resetEvent.stored.id);     // a Reset: the picture starts again
//   history.Add(std::move(stored));            // an entry drawn (repeats and refusals left out)
//   history.Activity(now);                     // this machine drew
//   history.MaybeWrite(client, now);           // at a quiet moment
//
// A long lesson makes many entries, so all but the newest are kept packed (as
// a snapshot's text is), and past the largest snapshot a board may have the
// oldest are given up: the member then writes no more snapshots (another one
// will).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "board/BoardClient.h"
#include "board/SnapshotPolicy.h"

// Entries kept unpacked; older ones are packed this many at a time.
constexpr size_t kAppliedUnpacked = 4096;

class CBoardHistory {
public:
    CBoardHistory(std::string boardName, const std::string& clientId, SnapshotPolicy policy = {});

    void SetPolicy(SnapshotPolicy policy, const std::string& clientId) { m_timer = CSnapshotTimer(policy, clientId); }

    // The picture starts again from the snapshot covering snapshotId ("" for none).
    void Restart(const std::string& snapshotId);
    // One more entry of the picture, in stream order.
    void Add(StreamEntry stored, CSnapshotTimer::Clock::time_point now);
    // This machine drew: the board is not quiet.
    void Activity(CSnapshotTimer::Clock::time_point now) { m_timer.Activity(now, 0); }

    // Hands everything drawn so far to the client as the board's snapshot.
    void Write(CBoardClient& client) const;
    // Writes the snapshot when the policy says it is time and nothing of the
    // client's waits to be stored; true if it did.
    bool MaybeWrite(CBoardClient& client, CSnapshotTimer::Clock::time_point now);

    // The newest entries (all of them, up to kAppliedUnpacked at least).
    const std::vector<StreamEntry>& Newest() const { return m_applied; }
    // Every entry the picture is made of, packed ones included.
    size_t Count() const { return m_nPackedEntries + m_applied.size(); }
    size_t PackedBytes() const { return m_nPackedBytes; }
    bool GivenUp() const { return m_bGivenUp; }
    const std::string& LastId() const { return m_lastId; }

private:
    // Packs the oldest entries once enough are unpacked.
    void PackOldEntries();
    std::vector<StreamEntry> All() const;

    std::string m_boardName;
    CSnapshotTimer m_timer;
    StreamId m_snapshotId;                // what the latest snapshot read covers
    std::vector<StreamEntry> m_applied;   // what the picture is made of (the newest)
    std::vector<std::string> m_packed;    // and before those, oldest first
    size_t m_nPackedEntries = 0;
    size_t m_nPackedBytes = 0;
    bool m_bGivenUp = false;
    std::string m_lastId;
};
