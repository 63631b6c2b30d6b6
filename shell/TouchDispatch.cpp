/*
 * Gives each finger a small slot number and frees it when the finger lifts. Down and Move share
 * Track, which reserves a slot when an id is first seen; Up and TakeOpen release slots. m_contacts
 * and m_slots must change together.
 */
#include "shell/TouchDispatch.h"

#include <algorithm>

PFN_GETTOUCHINPUTINFO g_pfnGetTouchInputInfo;
PFN_CLOSETOUCHINPUTHANDLE g_pfnCloseTouchInputHandle;
PFN_REGISTERTOUCHWINDOW g_pfnRegisterTouchWindow;

DWORD CTouchContacts::LowestFreeSlot() const
{
    // With slots 1, 2 and 4 in use the scan stops at 4 and returns 3.
    DWORD slot = 1;
    for (DWORD used : m_slots) {   // ascending
        if (used != slot)
            break;
        ++slot;
    }
    return slot;
}

DWORD CTouchContacts::Track(DWORD touchId, POINT pt)
{
    const auto found = m_contacts.find(touchId);
    if (found != m_contacts.end()) {
        found->second.last = pt;
        return found->second.slot;
    }
    const DWORD slot = LowestFreeSlot();
    m_slots.insert(slot);
    m_contacts.emplace(touchId, Contact{slot, pt});
    return slot;
}

DWORD CTouchContacts::Down(DWORD touchId, POINT pt)
{
    return Track(touchId, pt);
}

DWORD CTouchContacts::Move(DWORD touchId, POINT pt)
{
    return Track(touchId, pt);
}

DWORD CTouchContacts::Up(DWORD touchId)
{
    const auto found = m_contacts.find(touchId);
    if (found == m_contacts.end())
        return LowestFreeSlot();   // never seen down: a slot that draws nothing now
    // Copied first, because erasing the contact invalidates found.
    const DWORD slot = found->second.slot;
    m_slots.erase(slot);
    m_contacts.erase(found);
    return slot;
}

std::vector<std::pair<DWORD, POINT>> CTouchContacts::TakeOpen()
{
    std::vector<std::pair<DWORD, POINT>> open;
    open.reserve(m_contacts.size());
    for (const auto& [id, contact] : m_contacts)
        open.emplace_back(contact.slot, contact.last);
    // The map runs by touch id, and a later finger may hold a lower, reused slot.
    std::sort(open.begin(), open.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    m_contacts.clear();
    m_slots.clear();
    return open;
}
