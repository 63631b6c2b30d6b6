#include "shell/TouchGestures.h"

#include <chrono>
#include <cmath>

#include <QLineF>
#include <QSettings>
#include <QString>

namespace {

const char* const kModeSetting = "Touch/Mode";
const char* const kModeNames[] = {"all-fingers-draw", "two-fingers-navigate", "pen-draws"};

// Spreads below this (widget units) give no usable zoom ratio.
constexpr double kLeastSpread = 8;

} // namespace

TouchMode LoadTouchMode(const QSettings& settings)
{
    const QString name = settings.value(QString::fromLatin1(kModeSetting)).toString();
    for (int i = 0; i < 3; ++i) {
        if (name == QLatin1String(kModeNames[i]))
            return TouchMode(i);
    }
    return TouchMode::AllFingersDraw;
}

void SaveTouchMode(QSettings& settings, TouchMode mode)
{
    settings.setValue(QString::fromLatin1(kModeSetting), QString::fromLatin1(kModeNames[int(mode)]));
}

int64_t SteadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

CTouchGestures::CTouchGestures(CTouchTarget& target) : m_target(target), m_clock(SteadyMillis) {}

POINT CTouchGestures::ScreenToClient(const QPoint& screen)
{
    m_screen = screen;
    return m_target.ScreenToClient(screen);
}

void CTouchGestures::PointerDown(UINT flags, int x, int y, DWORD slot)
{
    CheckHeld();
    const POINT pt{x, y};
    Contact contact;
    contact.downAt = m_clock();
    contact.last = pt;
    contact.widget = m_target.ScreenToWidget(m_screen);
    if (m_contacts.count(slot)) {
        // Down twice without an up: the first one ends here.
        PointerUp(0, x, y, slot);
    }
    if (m_target.IsStylusNear()) {
        contact.role = Role::Ignored;   // a palm under the writing hand
        m_contacts[slot] = contact;
        return;
    }
    const bool gestureOn = IsNavigating();
    if (m_mode == TouchMode::AllFingersDraw) {
        contact.role = Role::Drawing;
    } else if (m_mode == TouchMode::PenDraws || gestureOn) {
        contact.role = gestureOn && GestureContacts().size() >= 2 ? Role::Ignored : Role::Gesture;
    } else {
        // Two fingers navigate: a second finger soon after a held first one
        // makes both a gesture; otherwise a finger is held until it is
        // clearly alone.
        Contact* heldFirst = nullptr;
        for (auto& [s, c] : m_contacts) {
            if (c.role == Role::Held && contact.downAt - c.downAt <= kGestureWindowMs)
                heldFirst = &c;
        }
        if (heldFirst) {
            for (auto& [s, c] : m_contacts) {
                if (&c == heldFirst) {
                    c.role = Role::Gesture;
                    c.held.clear();
                    m_target.ForgetHeld(s);
                }
            }
            contact.role = Role::Gesture;
        } else {
            contact.role = Role::Held;
            contact.held.push_back(pt);
        }
    }
    m_contacts[slot] = contact;
    switch (contact.role) {
    case Role::Drawing:
        m_target.PointerDown(flags, x, y, slot);
        break;
    case Role::Held:
        m_target.ShowHeld(slot, pt, pt);
        m_target.WakeAfter(kGestureWindowMs);
        break;
    case Role::Gesture:
        ResetGestureBase();
        break;
    case Role::Ignored:
        break;
    }
}

void CTouchGestures::PointerMove(UINT flags, int x, int y, DWORD slot)
{
    CheckHeld();
    const auto found = m_contacts.find(slot);
    if (found == m_contacts.end()) {
        // A move whose down was never seen draws as the view would have it.
        if (m_mode == TouchMode::AllFingersDraw && !m_target.IsStylusNear())
            m_target.PointerMove(flags, x, y, slot);
        return;
    }
    Contact& c = found->second;
    const POINT pt{x, y};
    c.last = pt;
    c.widget = m_target.ScreenToWidget(m_screen);
    if (c.role == Role::Drawing && m_target.IsStylusNear()) {
        StylusNear();
        return;
    }
    switch (c.role) {
    case Role::Drawing:
        m_target.PointerMove(flags, x, y, slot);
        break;
    case Role::Held:
        c.held.push_back(pt);
        m_target.ShowHeld(slot, c.held.front(), pt);
        break;
    case Role::Gesture:
        GestureMoved();
        break;
    case Role::Ignored:
        break;
    }
}

void CTouchGestures::PointerUp(UINT flags, int x, int y, DWORD slot)
{
    CheckHeld();
    const auto found = m_contacts.find(slot);
    if (found == m_contacts.end()) {
        if (m_mode == TouchMode::AllFingersDraw)
            m_target.PointerUp(flags, x, y, slot);
        return;
    }
    Contact c = found->second;
    m_contacts.erase(found);
    switch (c.role) {
    case Role::Held:
        // Alone to the end: a tap or a short stroke, drawn as it came.
        Flush(slot, c);
        m_target.PointerUp(flags, x, y, slot);
        break;
    case Role::Drawing:
        m_target.PointerUp(flags, x, y, slot);
        break;
    case Role::Gesture:
        ResetGestureBase();
        break;
    case Role::Ignored:
        break;
    }
}

void CTouchGestures::Flush(DWORD slot, Contact& contact)
{
    contact.role = Role::Drawing;
    m_target.ForgetHeld(slot);
    const std::vector<POINT> held = std::move(contact.held);
    contact.held.clear();
    if (held.empty())
        return;
    m_target.PointerDown(0, held.front().x, held.front().y, slot);
    for (size_t i = 1; i < held.size(); ++i)
        m_target.PointerMove(1, held[i].x, held[i].y, slot);
}

void CTouchGestures::CheckHeld()
{
    const int64_t now = m_clock();
    for (auto& [slot, c] : m_contacts) {
        if (c.role != Role::Held)
            continue;
        if (now - c.downAt >= kGestureWindowMs)
            Flush(slot, c);
        else
            m_target.WakeAfter(kGestureWindowMs - (now - c.downAt));
    }
}

void CTouchGestures::StylusNear()
{
    for (auto& [slot, c] : m_contacts) {
        if (c.role == Role::Drawing)
            m_target.PointerUp(0, c.last.x, c.last.y, slot);
        else if (c.role == Role::Held)
            m_target.ForgetHeld(slot);
        c.role = Role::Ignored;
        c.held.clear();
    }
}

std::map<DWORD, CTouchGestures::Role> CTouchGestures::Roles() const
{
    std::map<DWORD, Role> roles;
    for (const auto& [slot, c] : m_contacts)
        roles[slot] = c.role;
    return roles;
}

bool CTouchGestures::IsNavigating() const
{
    for (const auto& [slot, c] : m_contacts) {
        if (c.role == Role::Gesture)
            return true;
    }
    return false;
}

std::vector<const CTouchGestures::Contact*> CTouchGestures::GestureContacts() const
{
    // The first two fingers of the gesture by slot: a third changes nothing.
    std::vector<const Contact*> fingers;
    for (const auto& [slot, c] : m_contacts) {
        if (c.role == Role::Gesture && fingers.size() < 2)
            fingers.push_back(&c);
    }
    return fingers;
}

void CTouchGestures::ResetGestureBase()
{
    const std::vector<const Contact*> fingers = GestureContacts();
    if (fingers.empty())
        return;
    if (fingers.size() == 1) {
        m_baseSpread = 0;
        m_target.BeginNavigation(fingers[0]->widget);
        return;
    }
    m_baseSpread = QLineF(fingers[0]->widget, fingers[1]->widget).length();
    m_target.BeginNavigation((fingers[0]->widget + fingers[1]->widget) / 2);
}

void CTouchGestures::GestureMoved()
{
    const std::vector<const Contact*> fingers = GestureContacts();
    if (fingers.empty())
        return;
    if (fingers.size() == 1) {
        m_target.Navigate(fingers[0]->widget, 1);
        return;
    }
    // The canvas point first under the fingers' centre stays under it, at
    // the zoom the spread has grown or shrunk by since.
    const double spread = QLineF(fingers[0]->widget, fingers[1]->widget).length();
    const double factor = m_baseSpread >= kLeastSpread && spread >= kLeastSpread ? spread / m_baseSpread : 1;
    m_target.Navigate((fingers[0]->widget + fingers[1]->widget) / 2, factor);
}
