// A touch platform whose every answer a test sets: the probe, which touch
// functions exist, the digitizer metrics, whether registration succeeds and
// whether reading a batch fails. It records registrations and closed handles.
// (Touch events themselves still come from Qt: send them with a test
// touchscreen, support/TouchScreen.h.)
// While it lives it is the current platform (TouchInput()).
#pragma once

#include <QWidget>

#include <set>
#include <string>
#include <vector>

#include "platform/TouchInput.h"

class CFakeTouchInput : public CTouchInput {
public:
    CFakeTouchInput() { SetTouchInput(this); }
    ~CFakeTouchInput() override { SetTouchInput(nullptr); }

    bool IsTouchInputAvailable() override { return m_bAvailable; }

    int GetSystemMetrics(int index) override
    {
        if (index == SM_DIGITIZER)
            return m_nDigitizer;
        if (index == SM_MAXIMUMTOUCHES)
            return m_nMaximumTouches;
        return 0;
    }

    // A registration that succeeds does what the real one does, so touch
    // events reach the window.
    BOOL RegisterTouchWindow(QWidget* window, UINT flags) override
    {
        m_registered.push_back(window);
        m_registerFlags.push_back(flags);
        if (!m_bRegisterSucceeds)
            return FALSE;
        if (window)
            window->setAttribute(Qt::WA_AcceptTouchEvents);
        return TRUE;
    }

    BOOL GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int size) override
    {
        if (m_bReadFails)
            return FALSE;
        return CTouchInput::GetTouchInputInfo(handle, count, records, size);
    }

    BOOL CloseTouchInputHandle(HTOUCHINPUT handle) override
    {
        m_closed.push_back(handle);
        return CTouchInput::CloseTouchInputHandle(handle);
    }

    // A machine on which every step of the touch set-up passes.
    bool m_bAvailable = true;
    std::set<std::string> m_missing;   // names of touch functions this platform lacks
    int m_nDigitizer = NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY;
    int m_nMaximumTouches = 10;
    bool m_bRegisterSucceeds = true;
    bool m_bReadFails = false;

    std::vector<QWidget*> m_registered;
    std::vector<UINT> m_registerFlags;
    std::vector<HTOUCHINPUT> m_closed;

protected:
    bool HasFunction(const char* name) override { return m_missing.count(name) == 0; }
};
