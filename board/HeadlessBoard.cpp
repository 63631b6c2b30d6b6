/*
 * Builds a board's picture without a window by pumping client events into a recorded canvas. A
 * reset event replaces canvas, record and ink together and restarts the history; an entry goes
 * through the ink and, if it was really drawn, into the history, so picture and history cover the
 * same entries.
 */
#include "board/HeadlessBoard.h"

#include "board/BoardLog.h"

CHeadlessBoard::CHeadlessBoard(BoardAddress address, int width, int height, BoardClientOptions options)
    : m_client(std::move(address), std::move(options))
    , m_history(m_client.Address().name, m_client.ClientId())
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
    // The ink was made on the record, so it goes first; the old canvas goes last, when the new one
    // takes its place below.
    m_pRecord.reset();
    auto canvas = std::make_unique<CInkCanvas>();
    auto record = std::make_unique<CInkRecord>(*canvas);
    record->m_nHistoryBudget = kHeadlessHistoryBudget;
    StartBoardRecord(*record, &m_dc, m_nWidth, m_nHeight);
    m_pInk = std::make_unique<CBoardInk>(*record);
    m_pCanvas = std::move(canvas);
    m_pRecord = std::move(record);
}

void UseBoardBanner(CInkCanvas& canvas)
{
    canvas.SetBannerLines({std::string()});
}

void StartBoardRecord(CInkRecord& record, CDC* pDC, int width, int height)
{
    // Set before StartClear, since a clear draws the banner text.
    UseBoardBanner(record.Canvas());
    record.Attach(pDC, width, height);
    record.SetBkColor(kBoardBackground);
    record.StartClear();
}

size_t CHeadlessBoard::Pump()
{
    size_t drawn = 0;
    for (BoardEvent& event : m_client.TakeEvents()) {
        if (event.kind == BoardEvent::Kind::Reset) {
            NewCanvas();
            m_history.Restart(event.stored.id);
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
        // Apply also returns true for a repeat; only the counter tells that nothing was drawn and
        // that the history must not take the entry.
        if (m_pInk->Repeats() != repeats)
            continue;
        m_history.Add(std::move(event.stored), CSnapshotTimer::Clock::now());
        ++drawn;
    }
    return drawn;
}
