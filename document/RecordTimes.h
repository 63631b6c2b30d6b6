// When a drawing's operations happened, in milliseconds since the drawing
// began: kept beside the record, never in its operations, so times change no
// pixel and cost the record a few bytes a stroke rather than a field in every
// operation.
//
// Only some operations carry a time of their own (a unit's first and last,
// the one after a hesitation, the attach): times are only ever added at the
// end, so a file written as the drawing goes on never has to go back. Those
// between two timed ones follow the earlier one evenly spaced, as input
// events arrive at a steady rate while a contact moves, but at most
// kEvenPaceMs apart: a longer wait falls just before the later one (a
// contact held still, a pen changed before the next stroke). Operations
// before the first timed one (an older drawing, which keeps no times) and
// after the last one follow at that even pace.
//
//   CRecordTimes times;
//   times.Note(0, 0);                          // the attach
//   times.Note(5, 1200); times.Note(9, 1300);  // a stroke's press and release
//   std::vector<uint32_t> at = times.Expand(12);   // at[7] == 1220, at[10] == 1310
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RecordTime {
    uint32_t op = 0;   // the operation's index in the record
    uint32_t ms = 0;   // since the drawing began
    friend bool operator==(const RecordTime&, const RecordTime&) = default;
};

class CRecordTimes {
public:
    // The pace of operations that have no time: about a contact's sample rate.
    static constexpr uint32_t kEvenPaceMs = 10;
    // The latest time a drawing may give: 31 days (a file asking more is refused).
    static constexpr uint32_t kMaxMs = 31u * 24 * 3600 * 1000;
    // An operation this long after the one before keeps its own time.
    static constexpr uint32_t kHesitationMs = 150;

    // Gives operation op its time. Times never go back (an earlier one is
    // raised to the latest so far) nor beyond kMaxMs; an operation before
    // the newest timed one is ignored, the newest one is given its time again.
    void Note(size_t op, uint32_t ms);
    // Forgets the times of operations from count on.
    void Truncate(size_t count);
    void Clear() { m_marks.clear(); }

    bool Empty() const { return m_marks.empty(); }
    const std::vector<RecordTime>& Marks() const { return m_marks; }
    // The time of operation count - 1 (the latest of a record of count
    // operations); 0 for none.
    uint32_t EndMs(size_t count) const;
    // Every operation's time, for a record of count operations.
    std::vector<uint32_t> Expand(size_t count) const;
    size_t Bytes() const { return m_marks.capacity() * sizeof(RecordTime); }

    friend bool operator==(const CRecordTimes&, const CRecordTimes&) = default;

private:
    std::vector<RecordTime> m_marks;   // in the order of operations
};
