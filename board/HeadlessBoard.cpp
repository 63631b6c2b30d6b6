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
    m_pDrawing.reset();
    auto drawing = std::make_unique<CDrawing>();
    drawing->Tuning().m_nHistoryBudget = kHeadlessHistoryBudget;
    StartBoardDrawing(*drawing, &m_dc, m_nWidth, m_nHeight);
    m_pInk = std::make_unique<CBoardInk>(*drawing);
    m_pDrawing = std::move(drawing);
}

void UseBoardBanner(CInkCanvas& canvas)
{
    canvas.SetBannerLines({std::string()});
}

void StartBoardDrawing(CDrawing& drawing, CDC* pDC, int width, int height)
{
    UseBoardBanner(drawing.Canvas());
    drawing.Attach(pDC, width, height, ChangeOrigin::Board);
    drawing.SetBkColor(kBoardBackground, ChangeOrigin::Board);
    drawing.StartClear(ChangeOrigin::Board);
}

size_t CHeadlessBoard::Pump()
{
    size_t drawn = 0;
    DrawnTimes times;
    times.taken = std::chrono::steady_clock::now();
    for (BoardEvent& event : m_client.TakeEvents()) {
        if (event.kind == BoardEvent::Kind::Reset) {
            NewCanvas();
            m_history.Restart(event.stored.id);
            ++m_nResets;
            continue;
        }
        std::string reason;
        const size_t repeats = m_pInk->Repeats();
        if (m_drawnHook)
            times.began = std::chrono::steady_clock::now();
        if (!m_pInk->Apply(event.stored.entry, &reason)) {
            ++m_nRefused;
            BoardLog("board '" + m_client.Address().name + "': entry " + event.stored.id + " refused: " + reason);
            continue;
        }
        if (m_pInk->Repeats() != repeats)
            continue;
        if (m_drawnHook) {
            times.ended = std::chrono::steady_clock::now();
            m_drawnHook(event, times);
        }
        m_history.Add(std::move(event.stored), CSnapshotTimer::Clock::now());
        ++drawn;
    }
    return drawn;
}
