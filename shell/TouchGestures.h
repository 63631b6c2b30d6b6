// Fingers that navigate: between the touch records and the view's pointer
// functions, this decides for each finger whether it draws, pans and zooms
// the canvas, or is a palm to leave alone.
//
//   Touch modes (TouchMode):
//   - AllFingersDraw: every finger draws, each its own stroke.
//   - TwoFingersNavigate: one finger draws; when a second finger lands
//     within kGestureWindowMs of the first, both pan and pinch about their
//     centre, and the first finger's beginning stroke leaves nothing.
//   - PenDraws: fingers never draw: one pans, two pan and pinch.
//   In every mode, while a stylus is near the screen, touches are ignored
//   (a resting palm leaves nothing), and a finger already drawing when the
//   stylus comes near is lifted where it was.
//
// A first finger in TwoFingersNavigate is held back until it is clearly
// alone (the window passed, or it lifted); meanwhile the target shows its
// ink provisionally, so nothing waits to be seen. Held samples then reach
// the view exactly as they came, so the picture is what it would have been.
// A gesture never reaches the pointer functions, so never the record.
//
//   CTouchGestures gestures(target);        // target: the view's side
//   DispatchTouchRecords(gestures, records, count, contacts);
//   gestures.CheckHeld();                   // the view's timer, after the window
#pragma once

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/WinTypes.h"

class QSettings;

enum class TouchMode { AllFingersDraw = 0, TwoFingersNavigate = 1, PenDraws = 2 };

// The mode the settings name ("Touch/Mode"); AllFingersDraw for anything
// missing or unknown.
TouchMode LoadTouchMode(const QSettings& settings);
void SaveTouchMode(QSettings& settings, TouchMode mode);

// Milliseconds of the steady clock: the gestures' clock and the stylus's.
int64_t SteadyMillis();

// How long after the first finger a second one makes a gesture.
constexpr int64_t kGestureWindowMs = 150;

// What the gestures need of the view.
class CTouchTarget {
public:
    virtual ~CTouchTarget() = default;
    // A screen point (device pixels) as surface pixels, and in the view's
    // widget coordinates.
    virtual POINT ScreenToClient(const QPoint& screen) const = 0;
    virtual QPointF ScreenToWidget(const QPoint& screen) const = 0;
    virtual void PointerDown(UINT flags, int x, int y, DWORD id) = 0;
    virtual void PointerMove(UINT flags, int x, int y, DWORD id) = 0;
    virtual void PointerUp(UINT flags, int x, int y, DWORD id) = 0;
    // Ink of a held finger, shown until it draws or goes (from == to: its
    // footprint); Forget takes it away.
    virtual void ShowHeld(DWORD id, POINT from, POINT to) = 0;
    virtual void ForgetHeld(DWORD id) = 0;
    // A gesture starts (or its fingers change): the canvas point under the
    // widget point centre is held, at the zoom of now. Navigate then puts
    // that point under centre at that zoom times factor.
    virtual void BeginNavigation(QPointF centre) = 0;
    virtual void Navigate(QPointF centre, double factor) = 0;
    virtual bool IsStylusNear() const = 0;
    // Asks for CheckHeld after about this many milliseconds.
    virtual void WakeAfter(int64_t ms) = 0;
};

class CTouchGestures {
public:
    explicit CTouchGestures(CTouchTarget& target);

    void SetMode(TouchMode mode) { m_mode = mode; }
    TouchMode Mode() const { return m_mode; }
    // Milliseconds of a monotonic clock; tests give theirs.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    // The view's side of DispatchTouchRecords: a record's screen point, then
    // its event with the contact's slot.
    POINT ScreenToClient(const QPoint& screen);
    void PointerDown(UINT flags, int x, int y, DWORD slot);
    void PointerMove(UINT flags, int x, int y, DWORD slot);
    void PointerUp(UINT flags, int x, int y, DWORD slot);

    // A held finger whose window has passed starts drawing.
    void CheckHeld();
    // The stylus came near: fingers drawing are lifted where they are.
    void StylusNear();

    // How each finger is taken, for tests and the view's cursor.
    enum class Role { Held, Drawing, Gesture, Ignored };
    std::map<DWORD, Role> Roles() const;
    bool IsNavigating() const;

private:
    struct Contact {
        Role role = Role::Held;
        int64_t downAt = 0;
        std::vector<POINT> held;   // down point, then moves, while held
        POINT last{0, 0};          // surface pixels
        QPointF widget;            // widget coordinates
    };
    void Flush(DWORD slot, Contact& contact);
    void StartGesture();
    void GestureMoved();
    void ResetGestureBase();
    std::vector<const Contact*> GestureContacts() const;

    CTouchTarget& m_target;
    TouchMode m_mode = TouchMode::AllFingersDraw;
    std::function<int64_t()> m_clock;
    std::map<DWORD, Contact> m_contacts;   // by slot, while down
    QPoint m_screen;                       // screen point of the record being handled
    // The fingers' spread when the gesture (re)started.
    double m_baseSpread = 0;
};
