#include "board/HeadlessBoard.h"

namespace {

// Neither kind sends input through the drawing, nor writes snapshots by
// itself; a member writes one when asked to, and keeps the entries for it,
// a watcher never does.
BoardMemberRole RoleOf(HeadlessRole role)
{
    return BoardMemberRole{false, false, role == HeadlessRole::Member};
}

BoardClientOptions ClientOptionsOf(BoardClientOptions options, HeadlessRole role)
{
    if (role == HeadlessRole::Watcher)
        options.readOnly = true;
    return options;
}

} // namespace

CHeadlessBoard::CHeadlessBoard(BoardAddress address, int width, int height, BoardClientOptions options,
                               HeadlessRole role)
    : m_nWidth(width)
    , m_nHeight(height)
    , m_board(m_drawing, *this, std::move(address), ClientOptionsOf(std::move(options), role), RoleOf(role))
{
    m_dc.CreateCompatibleDC(nullptr);
    m_drawing.Tuning().m_nHistoryBudget = kHeadlessHistoryBudget;
    StartBoardDrawing(m_drawing, &m_dc, m_nWidth, m_nHeight);
    // Nothing here waits for input: every event read is drawn in one Pump
    // (an hour stands for no limit, and compares with any clock's ticks).
    m_board.SetPumpSlice(std::chrono::hours(1));
}

CHeadlessBoard::~CHeadlessBoard()
{
    m_board.Stop();
}

void CHeadlessBoard::RestartDrawing(COLORREF background)
{
    // Attach starts the canvas over, tips and windows included: what later
    // strokes draw owes nothing to the picture before.
    StartBoardDrawing(m_drawing, &m_dc, m_nWidth, m_nHeight, background);
}

void CHeadlessBoard::StateChanged()
{
    if (m_stateHook)
        m_stateHook();
}

void UseBoardBanner(CInkCanvas& canvas)
{
    canvas.SetBannerLines({std::string()});
}

void StartBoardDrawing(CDrawing& drawing, CDC* pDC, int width, int height, COLORREF background)
{
    UseBoardBanner(drawing.Canvas());
    drawing.Attach(pDC, width, height, ChangeOrigin::Board);
    drawing.SetBkColor(background, ChangeOrigin::Board);
    drawing.StartClear(ChangeOrigin::Board);
}
