#include "board/HeadlessBoard.h"

#include "board/BoardLog.h"
#include "board/BoardSnapshot.h"

CHeadlessBoard::CHeadlessBoard(BoardAddress address, int width, int height, BoardClientOptions options)
    : m_client(std::move(address), std::move(options))
    , m_snapshotTimer(SnapshotPolicy{}, m_client.ClientId())
    , m_nWidth(width)
    , m_nHeight(height)
{
    m_dc.CreateCompatibleDC(nullptr);
    NewCanvas();
}

void CHeadlessBoard::NewCanvas()
{
    // Tips and windows live as long as their canvas, and they take part in
    // what later strokes draw: a rebuild starts from a new canvas.
    m_pInk.reset();
    m_pRecord.reset();
    auto canvas = std::make_unique<CInkCanvas>();
    auto record = std::make_unique<CInkRecord>(*canvas);
    record->m_nHistoryBudget = kHeadlessHistoryBudget;
    StartBoardRecord(*record, &m_dc, m_nWidth, m_nHeight);
    m_pInk = std::make_unique<CBoardInk>(*record);
    m_pCanvas = std::move(canvas);
    m_pRecord = std::move(record);
    m_applied.clear();
    m_packed.clear();
    m_nPackedEntries = 0;
    m_nPackedBytes = 0;
    m_bGivenUp = false;
    m_lastAppliedId.clear();
}

void UseBoardBanner(CInkCanvas& canvas)
{
    canvas.SetBannerLines({std::string()});
}

void StartBoardRecord(CInkRecord& record, CDC* pDC, int width, int height)
{
    UseBoardBanner(record.Canvas());
    record.Attach(pDC, width, height);
    record.SetBkColor(kBoardBackground);
    record.StartClear();
}

void CHeadlessBoard::PackOldEntries()
{
    if (m_applied.size() < 2 * kAppliedUnpacked)
        return;
    const std::vector<StreamEntry> oldest(m_applied.begin(), m_applied.begin() + ptrdiff_t(kAppliedUnpacked));
    m_applied.erase(m_applied.begin(), m_applied.begin() + ptrdiff_t(kAppliedUnpacked));
    if (m_bGivenUp)
        return;
    std::string packed = EncodeBoardSnapshot(oldest);
    if (m_nPackedBytes + packed.size() > kMaxSnapshotBytes) {
        // No snapshot could hold the picture any more: keep no log for one.
        BoardLog("board '" + m_client.Address().name + "': the picture is past the largest snapshot; this member "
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

std::vector<StreamEntry> CHeadlessBoard::AllApplied() const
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

size_t CHeadlessBoard::Pump()
{
    size_t drawn = 0;
    for (BoardEvent& event : m_client.TakeEvents()) {
        if (event.kind == BoardEvent::Kind::Reset) {
            NewCanvas();
            m_snapshotId = StreamId{};
            ParseStreamId(event.stored.id, &m_snapshotId);
            m_snapshotTimer.Covered();
            ++m_nResets;
            continue;
        }
        std::string reason;
        const size_t repeats = m_pInk->Repeats();
        if (!m_pInk->Apply(event.stored.entry, &reason)) {
            ++m_nRefused;
            BoardLog("board '" + m_client.Address().name + "': entry " + event.stored.id + " refused: " + reason);
            continue;
        }
        if (m_pInk->Repeats() != repeats)
            continue;
        StreamId id;
        if (ParseStreamId(event.stored.id, &id) && m_snapshotId < id)
            m_snapshotTimer.Activity(CSnapshotTimer::Clock::now(), 1);
        m_lastAppliedId = event.stored.id;
        m_applied.push_back(std::move(event.stored));
        PackOldEntries();
        ++drawn;
    }
    return drawn;
}

bool CHeadlessBoard::MaybeWriteSnapshot(CSnapshotTimer::Clock::time_point now)
{
    if (!m_snapshotTimer.Due(now) || m_client.Pending() > 0 || m_applied.empty() || m_bGivenUp)
        return false;
    WriteSnapshot();
    ParseStreamId(m_lastAppliedId, &m_snapshotId);
    m_snapshotTimer.Covered();
    return true;
}

void CHeadlessBoard::WriteSnapshot()
{
    if (m_applied.empty() || m_bGivenUp)
        return;
    m_client.WriteSnapshot(AllApplied(), m_lastAppliedId);
}
