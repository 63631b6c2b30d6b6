#include "board/HeadlessBoard.h"

#include "board/BoardLog.h"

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
    auto canvas = std::make_unique<CInkCanvas>();
    canvas->Attach(&m_dc, m_nWidth, m_nHeight);
    canvas->SetBkColor(kBoardBackground);
    canvas->Clear();
    m_pInk = std::make_unique<CBoardInk>(*canvas);
    m_pCanvas = std::move(canvas);
    m_applied.clear();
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
        m_applied.push_back(std::move(event.stored));
        ++drawn;
    }
    return drawn;
}

bool CHeadlessBoard::MaybeWriteSnapshot(CSnapshotTimer::Clock::time_point now)
{
    if (!m_snapshotTimer.Due(now) || m_client.Pending() > 0 || m_applied.empty())
        return false;
    WriteSnapshot();
    ParseStreamId(m_applied.back().id, &m_snapshotId);
    m_snapshotTimer.Covered();
    return true;
}

void CHeadlessBoard::WriteSnapshot()
{
    if (m_applied.empty())
        return;
    m_client.WriteSnapshot(m_applied, m_applied.back().id);
}
