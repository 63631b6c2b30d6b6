// Touch input of the drawing view: the touch set-up of every initial update,
// touch events to pointer calls, and the mouse-mode command.
#include "shell/InkoraView.h"

#include <QCoreApplication>
#include <QString>
#include <QTouchEvent>

#include <vector>

#include "platform/TouchInput.h"
#include "shell/MessageBox.h"
#include "shell/TouchDispatch.h"

void CInkoraView::RunTouchSetup()
{
    CTouchInput& touch = TouchInput();
    if (!touch.IsTouchInputAvailable())
        return;

    // Looked up in this order; the first one missing ends the set-up, and
    // those found before it stay bound.
    g_pfnGetTouchInputInfo = touch.BindGetTouchInputInfo();
    if (!g_pfnGetTouchInputInfo)
        return;
    g_pfnCloseTouchInputHandle = touch.BindCloseTouchInputHandle();
    if (!g_pfnCloseTouchInputHandle)
        return;
    g_pfnRegisterTouchWindow = touch.BindRegisterTouchWindow();
    if (!g_pfnRegisterTouchWindow)
        return;

    // A digitizer that is ready or takes several inputs, with room for two
    // fingers at least: one finger is a mouse by another name.
    const BYTE digitizer = BYTE(touch.GetSystemMetrics(SM_DIGITIZER));
    if (!(digitizer & (NID_MULTI_INPUT | NID_READY)))
        return;
    const BYTE maximumTouches = BYTE(touch.GetSystemMetrics(SM_MAXIMUMTOUCHES));
    if (maximumTouches < 2)
        return;

    // Touch mode holds whatever the registration gives: the user leaves it
    // with the mouse-mode command.
    m_bTouch = TRUE;
    if (!g_pfnRegisterTouchWindow(this, 0)) {
        ShowMessageBox(this, QStringLiteral("Cannot register application window for touch input"),
                       QStringLiteral("Error"));
    }
}

LRESULT CInkoraView::OnTouch(WPARAM wParam, LPARAM lParam)
{
    if (!g_pfnGetTouchInputInfo || !g_pfnCloseTouchInputHandle)
        return 0;
    const UINT count = UINT(wParam & 0xFFFF);
    const HTOUCHINPUT handle = HTOUCHINPUT(lParam);
    std::vector<TOUCHINPUT> records(count);
    if (g_pfnGetTouchInputInfo(handle, count, records.data(), int(sizeof(TOUCHINPUT))))
        DispatchTouchRecords(*this, records.data(), count, m_touchContacts);
    g_pfnCloseTouchInputHandle(handle);
    return 1;
}

POINT CInkoraView::ScreenToClient(const QPoint& screen) const
{
    // Screen points count device pixels, as the surface does.
    return SurfacePoint(mapFromGlobal(QPointF(screen) / m_dScale));
}

bool CInkoraView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touchEvent = static_cast<QTouchEvent*>(event);
        CTouchInput& touch = TouchInput();
        UINT count = 0;
        const HTOUCHINPUT handle = touch.OpenTouchInput(*touchEvent, m_dScale, &count);
        // Not handled: the batch is dropped, as default handling would.
        if (!OnTouch(WPARAM(count), LPARAM(handle)))
            touch.CloseTouchInputHandle(handle);
        // The sequence is over: a contact still open lost its release.
        if (event->type() == QEvent::TouchEnd)
            EndOpenTouchContacts(*this, m_touchContacts);
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        // The window lost the touch (another window took it, the system
        // cancelled it): finish the strokes where the fingers were last seen.
        EndOpenTouchContacts(*this, m_touchContacts);
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void CInkoraView::OnMouseMode()
{
    m_bTouch = FALSE;
    OnSetCursor();
    ShowMessageBox(this, QCoreApplication::translate("View", "切换鼠标模式成功"),
                   QCoreApplication::translate("View", "砚川软件"));
}
