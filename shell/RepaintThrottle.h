// Keeps pointer moves from asking for repaints faster than paints finish,
// without ever leaving a move's ink unshown.
//
//   CRepaintThrottle throttle([&] { view.AskForRepaint(); });
//   throttle.PaintStarted(); ...paint...; throttle.PaintFinished();
//   throttle.Move();   // asks now, or once the last paint's duration has
//                      // passed since the last ask (one single-shot timer)
//
// Times are microseconds of a monotonic clock; tests put a source of their
// own in its place.
#pragma once

#include <cstdint>
#include <functional>

#include <QTimer>

class CRepaintThrottle {
public:
    explicit CRepaintThrottle(std::function<void()> askForRepaint);

    static int64_t Now();
    // An empty function restores the real clock.
    static void SetClockSource(std::function<int64_t()> source);

    void PaintStarted();
    void PaintFinished();
    // Duration of the last paint; 0 until one was measured above 0.
    int64_t PaintMicros() const { return m_nPaintMicros; }
    void SetPaintMicros(int64_t micros) { m_nPaintMicros = micros; }
    // Clock reading of the last repaint request made for moves.
    int64_t LastAsk() const { return m_nLastAsk; }
    void SetLastAsk(int64_t at) { m_nLastAsk = at; }

    // A move changed what is shown: asks for a repaint now and returns true,
    // or, while less than the last paint's duration has passed since the last
    // ask, returns false and leaves the ask to the timer at the hold-off's end.
    bool Move();
    // Whether a held-back ask is waiting for the timer.
    bool IsHolding() const { return m_timer.isActive(); }
    // Milliseconds the waiting timer was set to.
    int HoldOffMilliseconds() const { return m_timer.interval(); }
    // Makes a held-back ask now (the timer's own action).
    void Flush();
    // Forgets a held-back ask: whatever it waited for was shown otherwise.
    void Cancel() { m_timer.stop(); }

private:
    void Ask();

    std::function<void()> m_askForRepaint;
    QTimer m_timer;
    int64_t m_nPaintMicros = 0;
    int64_t m_nPaintStart = 0;
    int64_t m_nLastAsk = 0;
};
