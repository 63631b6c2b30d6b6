// What the view's touch handling needs besides the platform: the touch
// functions bound at set-up, the contact slots, and the walk that turns a
// batch of touch records into calls of the view's pointer functions.
//
//   CTouchContacts contacts;                       // one per view
//   DispatchTouchRecords(view, records, count, contacts);
//   ...
//   EndOpenTouchContacts(view, contacts);          // the touch sequence was cancelled
#pragma once

#include <QPoint>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/TouchInput.h"

// Bound by the view's touch set-up, in this order; a function the platform
// lacks stays empty and the set-up stops there. Never cleared by the program.
extern PFN_GETTOUCHINPUTINFO g_pfnGetTouchInputInfo;
extern PFN_CLOSETOUCHINPUTHANDLE g_pfnCloseTouchInputHandle;
extern PFN_REGISTERTOUCHWINDOW g_pfnRegisterTouchWindow;

// Contact slots. The touch system numbers contacts with ever-growing ids,
// and the canvas keeps a pen tip and a spline window for every contact id it
// is given, for good. So each finger draws as the lowest slot free while it
// is down (1, 2, 3, ...; 0 is the mouse's), and the canvas holds no more tips
// than fingers were ever down at once.
class CTouchContacts {
public:
    // A contact goes down: its slot (kept if it is already down).
    DWORD Down(DWORD touchId, POINT pt);
    // A contact moves: its slot; one whose going down was never seen here
    // gets a slot now.
    DWORD Move(DWORD touchId, POINT pt);
    // A contact lifts: the slot it drew with, free again afterwards.
    DWORD Up(DWORD touchId);

    // The contacts still down as (slot, last point), by slot; none afterwards.
    std::vector<std::pair<DWORD, POINT>> TakeOpen();
    size_t OpenCount() const { return m_contacts.size(); }

private:
    struct Contact {
        DWORD slot;
        POINT last;
    };
    DWORD Track(DWORD touchId, POINT pt);
    DWORD LowestFreeSlot() const;

    std::map<DWORD, Contact> m_contacts;   // by the touch system's id
    std::set<DWORD> m_slots;               // slots in use
};

// The pixel of a record's screen position: hundredths divided by 100,
// truncated toward zero.
inline QPoint TouchScreenPoint(const TOUCHINPUT& record)
{
    return QPoint(record.x / 100, record.y / 100);
}

// Hands count records to view's PointerDown, PointerMove and PointerUp, index
// 0 first, each at its screen point converted by view.ScreenToClient, with
// the contact's slot. Of a record's event bits, down goes before move and move
// before up; a record with none of the three is passed over. Touch moves carry
// flags 1 (the left button held), so that the view acts on them.
template <class View>
void DispatchTouchRecords(View& view, const TOUCHINPUT* records, UINT count, CTouchContacts& contacts)
{
    for (UINT i = 0; i < count; ++i) {
        const TOUCHINPUT& record = records[i];
        const DWORD flags = record.dwFlags;
        if (!(flags & (TOUCHEVENTF_DOWN | TOUCHEVENTF_MOVE | TOUCHEVENTF_UP)))
            continue;
        const POINT pt = view.ScreenToClient(TouchScreenPoint(record));
        if (flags & TOUCHEVENTF_DOWN)
            view.PointerDown(0, pt.x, pt.y, contacts.Down(record.dwID, pt));
        else if (flags & TOUCHEVENTF_MOVE)
            view.PointerMove(1, pt.x, pt.y, contacts.Move(record.dwID, pt));
        else
            view.PointerUp(0, pt.x, pt.y, contacts.Up(record.dwID));
    }
}

// Lifts every contact still down at the last point it was seen at, so that no
// stroke is left open when the touch sequence ends without its releases.
template <class View>
void EndOpenTouchContacts(View& view, CTouchContacts& contacts)
{
    for (const auto& [slot, pt] : contacts.TakeOpen())
        view.PointerUp(0, pt.x, pt.y, slot);
}
