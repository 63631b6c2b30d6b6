/*
 * Spaces repaint requests by the measured length of the last paint. PaintStarted() and
 * PaintFinished() bracket each paint to measure it, and Move() compares it with the time since the
 * last ask. Moves within that time share one timer, which Flush() can bring forward.
 */
#include "shell/RepaintThrottle.h"

#include <chrono>

namespace {

std::function<int64_t()>& ClockSource()
{
    static std::function<int64_t()> source;
    return source;
}

} // namespace

CRepaintThrottle::CRepaintThrottle(std::function<void()> askForRepaint)
    : m_askForRepaint(std::move(askForRepaint))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Ask(); });
}

int64_t CRepaintThrottle::Now()
{
    if (const std::function<int64_t()>& source = ClockSource())
        return source();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void CRepaintThrottle::SetClockSource(std::function<int64_t()> source)
{
    ClockSource() = std::move(source);
}

void CRepaintThrottle::PaintStarted()
{
    m_nPaintStart = Now();
}

void CRepaintThrottle::PaintFinished()
{
    const int64_t elapsed = Now() - m_nPaintStart;
    m_nPaintMicros = elapsed > 0 ? elapsed : 0;
}

bool CRepaintThrottle::Move()
{
    const int64_t now = Now();
    const int64_t elapsed = now - m_nLastAsk;
    // A clock reading behind the last ask (never, with a monotonic clock)
    // asks rather than going quiet.
    if (m_nPaintMicros > 0 && elapsed >= 0 && elapsed < m_nPaintMicros) {
        if (!m_timer.isActive()) {
            const int64_t remaining = m_nPaintMicros - elapsed;
            // Rounded up so the timer does not end early: a 16000 µs paint with 4500 µs elapsed
            // leaves 11500, giving 12 ms.
            m_timer.start(int((remaining + 999) / 1000));
        }
        return false;
    }
    Ask();
    return true;
}

void CRepaintThrottle::Flush()
{
    if (m_timer.isActive())
        Ask();
}

void CRepaintThrottle::Ask()
{
    m_timer.stop();
    m_askForRepaint();
    // Read after the callback, so a paint done inside it does not use up the hold-off.
    m_nLastAsk = Now();
}
