// When a member writes the board's snapshot: at a quiet moment (nothing drawn
// or read for a while) once enough entries have piled up since the last one.
// Members wait a little longer each, by their client id, so that usually one
// writes and the others find the snapshot already there.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct SnapshotPolicy {
    std::chrono::milliseconds quiet{3000};
    std::chrono::milliseconds spread{2000};   // added per member, 0 .. spread
    size_t minEntries = 500;                  // entries since the last snapshot
};

class CSnapshotTimer {
public:
    using Clock = std::chrono::steady_clock;

    CSnapshotTimer(SnapshotPolicy policy, const std::string& clientId);

    // Something was drawn or read.
    void Activity(Clock::time_point now, size_t entries);
    // A snapshot was written or read: the count starts again.
    void Covered();
    bool Due(Clock::time_point now) const;

private:
    SnapshotPolicy m_policy;
    std::chrono::milliseconds m_delay;
    Clock::time_point m_lastActivity{};
    size_t m_nEntries = 0;
};
