/*
 * Keeps a sparse list of timed operations and works out the times of the rest from it. Note
 * appends marks so that operations strictly increase and times never decrease; the binary search
 * in EndMs, the single forward pass in Expand and the unsigned subtractions in Between all rely on
 * that order. For the same count, EndMs gives the last value Expand would, without building the
 * vector.
 */
#include "document/RecordTimes.h"

#include <algorithm>

void CRecordTimes::Note(size_t op, uint32_t ms)
{
    if (op > UINT32_MAX)
        return;
    ms = std::min(ms, kMaxMs);
    if (m_marks.empty() && op == 0 && ms == 0)
        return;   // where every drawing begins: said by no mark
    if (!m_marks.empty()) {
        RecordTime& last = m_marks.back();
        if (op < last.op)
            return;
        // Retiming the newest mark is held to the one before it, so with marks at 1200 and 1300
        // the second may drop to 1250 but not to 1100.
        ms = std::max(ms, op == last.op && m_marks.size() > 1 ? m_marks[m_marks.size() - 2].ms : last.ms);
        if (op == last.op) {
            last.ms = ms;
            return;
        }
    }
    m_marks.push_back(RecordTime{uint32_t(op), ms});
}

void CRecordTimes::Truncate(size_t count)
{
    // Marks are in operation order, so those to drop are all at the back.
    while (!m_marks.empty() && m_marks.back().op >= count)
        m_marks.pop_back();
}

namespace {

// The time of operation i between two timed ones a and b: evenly spread,
// at most the even pace apart.
uint32_t Between(size_t i, const RecordTime& a, const RecordTime& b)
{
    // Never zero: callers pass a b that lies after operation i, and an a no later than i.
    const uint64_t span = b.op - a.op;
    // The product is taken in 64 bits, since a long gap times many operations overflows 32.
    const uint64_t spread = uint64_t(b.ms - a.ms) * (i - a.op) / span;
    // From 4 at 100 ms to 8 at 120 ms, operation 6 gets 110; were 8 at 500 ms, the cap would give
    // 120, not 300.
    return a.ms + uint32_t(std::min<uint64_t>(spread, uint64_t(i - a.op) * CRecordTimes::kEvenPaceMs));
}

uint32_t Paced(uint64_t ms) { return uint32_t(std::min<uint64_t>(ms, CRecordTimes::kMaxMs)); }

} // namespace

uint32_t CRecordTimes::EndMs(size_t count) const
{
    if (count == 0)
        return 0;
    const size_t i = count - 1;
    // Finds the first mark past i, so a mark on i itself becomes before and yields its own time
    // exactly.
    const auto after = std::upper_bound(m_marks.begin(), m_marks.end(), i,
                                        [](size_t op, const RecordTime& mark) { return op < mark.op; });
    if (after == m_marks.begin())
        return after == m_marks.end() ? Paced(uint64_t(i) * kEvenPaceMs)
                                      : Between(i, RecordTime{0, 0}, *after);
    const RecordTime& before = *(after - 1);
    if (after == m_marks.end())
        return Paced(before.ms + uint64_t(i - before.op) * kEvenPaceMs);
    return Between(i, before, *after);
}

std::vector<uint32_t> CRecordTimes::Expand(size_t count) const
{
    std::vector<uint32_t> at(count);
    size_t next = 0;   // the first timed operation after i
    RecordTime before{0, 0};
    bool timedBefore = false;
    for (size_t i = 0; i < count; ++i) {
        // Strictly less, so a mark on i stays at next for the exact match below.
        while (next < m_marks.size() && m_marks[next].op < i) {
            before = m_marks[next++];
            timedBefore = true;
        }
        if (next < m_marks.size() && m_marks[next].op == i)
            at[i] = m_marks[next].ms;
        else if (next < m_marks.size())
            at[i] = Between(i, before, m_marks[next]);   // before op 0 at 0: an even start
        else if (timedBefore)
            at[i] = Paced(before.ms + uint64_t(i - before.op) * kEvenPaceMs);
        else
            at[i] = Paced(uint64_t(i) * kEvenPaceMs);
    }
    return at;
}
