// The window handle the engine's screen capture accepts: a wrapper around the
// widget whose client area is copied.
#pragma once

#include "platform/WinTypes.h"

class QWidget;

class CWnd {
public:
    explicit CWnd(QWidget* widget = nullptr) : m_pWidget(widget) {}
    virtual ~CWnd() = default;

    QWidget* GetSafeWidget() const { return m_pWidget; }
    void GetClientRect(RECT* rect) const;
    void ClientToScreen(RECT* rect) const;

protected:
    QWidget* m_pWidget;
};
