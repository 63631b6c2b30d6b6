/*
 * Ties a board's drawing to Qt and to the view. Worker threads call Wake, which queues a Pump on
 * the UI thread, and a timer pumps every 100 ms besides. Start puts the session into the view as
 * its shared undo and the destructor takes it out, so the view must outlive the session.
 */
#include "shell/BoardSession.h"

#include <utility>

#include "shell/Strings.h"

namespace {

// How often the state and the order are looked at without being woken.
constexpr int kSettleCheckMs = 100;

} // namespace

CBoardSession::CBoardSession(CInkoraView& view, BoardAddress address, BoardClientOptions options)
    : m_view(view)
    , m_board(view.m_drawing, *this, std::move(address), std::move(options))
{
    m_timer.setInterval(kSettleCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &CBoardSession::Pump);
}

CBoardSession::~CBoardSession()
{
    // The client's threads end before anything they wake goes away.
    m_board.Stop();
    m_view.m_pSharedUndo = nullptr;
    m_view.m_canvas.SetBannerLines(NoticeLines());
}

void CBoardSession::Wake()
{
    // Worker thread: at most one wake-up waits in the UI thread's queue.
    if (m_pWakeQueued->exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before Pump runs, so a wake that arrives during the pump queues another one
        // instead of being lost.
        m_pWakeQueued->store(false);
        Pump();
    }, Qt::QueuedConnection);
}

void CBoardSession::Start()
{
    // Set before the board starts, so the first wake already has somewhere to go.
    m_board.Client().SetNotify([this] { Wake(); });
    m_board.Start();
    m_view.m_pSharedUndo = this;
    m_timer.start();
    Pump();
}

void CBoardSession::RestartDrawing(COLORREF background)
{
    m_view.RestartDrawing(background);
}

void CBoardSession::ShowChanges()
{
    m_view.ShowBoardChanges();
}

void CBoardSession::FlushSoon()
{
    QMetaObject::invokeMethod(this, [this] { m_board.Flush(); }, Qt::QueuedConnection);
}

void CBoardSession::StateChanged()
{
    if (m_onStateChanged)
        m_onStateChanged();
}

// Remembers the selection by board names, with the re-render count it was taken at, so
// SelectionNow can find the units again.
std::vector<uint32_t> CBoardSession::Shareable(const std::vector<uint32_t>& units)
{
    m_selectionNames = m_board.NamesOf(units);
    m_nSelectionResettles = m_board.Resettles();
    return m_board.UnitsNamed(m_selectionNames);
}

bool CBoardSession::SelectionNow(std::vector<uint32_t>* units)
{
    // Without a re-render since the last look, the caller's list stays untouched.
    if (m_board.Resettles() == m_nSelectionResettles)
        return false;
    m_nSelectionResettles = m_board.Resettles();
    *units = m_board.UnitsNamed(m_selectionNames);
    return true;
}
