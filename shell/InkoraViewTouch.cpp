// Touch input of the drawing view: the touch set-up of every initial update,
// touch events to pointer calls, and the mouse-mode command.
#include "shell/InkoraView.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <QString>
#include <QTouchEvent>

#include <algorithm>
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
        DispatchTouchRecords(*m_pGestures, records.data(), count, m_touchContacts);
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
            EndOpenTouchContacts(*m_pGestures, m_touchContacts);
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        // The window lost the touch (another window took it, the system
        // cancelled it): finish the strokes where the fingers were last seen.
        EndOpenTouchContacts(*m_pGestures, m_touchContacts);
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

// ---------------------------------------------------------------- fingers that navigate

namespace {

// How long after its last event a stylus still counts as near, for
// platforms that do not say when it leaves.
constexpr int64_t kStylusLingerMs = 500;

} // namespace

class CInkoraView::CViewTouchTarget : public CTouchTarget {
public:
    explicit CViewTouchTarget(CInkoraView& view) : m_view(view) {}

    POINT ScreenToClient(const QPoint& screen) const override { return m_view.ScreenToClient(screen); }
    QPointF ScreenToWidget(const QPoint& screen) const override
    {
        return m_view.mapFromGlobal(QPointF(screen) / m_view.m_dScale);
    }
    void PointerDown(UINT flags, int x, int y, DWORD id) override { m_view.PointerDown(flags, x, y, id); }
    void PointerMove(UINT flags, int x, int y, DWORD id) override { m_view.PointerMove(flags, x, y, id); }
    void PointerUp(UINT flags, int x, int y, DWORD id) override { m_view.PointerUp(flags, x, y, id); }
    void ShowHeld(DWORD id, POINT from, POINT to) override
    {
        m_view.MarkOverlayChanged(m_view.m_overlay.ShowProvisional(
            m_view.m_canvas, id, QPointF(from.x, from.y), QPointF(to.x, to.y), m_view.GetPenColor()));
        m_view.Invalidate();
    }
    void ForgetHeld(DWORD id) override
    {
        m_view.MarkOverlayChanged(m_view.m_overlay.Remove(id));
        m_view.Invalidate();
    }
    void BeginNavigation(QPointF centre) override
    {
        const CViewTransform& t = m_view.m_transform;
        m_zoom = t.Zoom();
        m_anchor = (centre * m_view.m_dScale + QPointF(t.Scroll())) / m_zoom;
    }
    void Navigate(QPointF centre, double factor) override
    {
        // The keyboard zoom's limits and mapping: ZoomAt, then the scroll
        // that brings the held canvas point under the centre.
        m_view.ZoomAt(m_zoom * factor, centre);
        const QPointF scroll = m_anchor * m_view.m_transform.Zoom() - centre * m_view.m_dScale;
        m_view.ScrollTo(scroll.toPoint());
    }
    bool IsStylusNear() const override { return m_view.IsStylusNear(); }
    void WakeAfter(int64_t ms) override
    {
        if (!m_view.m_pGestureTimer->isActive() || m_view.m_pGestureTimer->remainingTime() > ms)
            m_view.m_pGestureTimer->start(int(std::max<int64_t>(ms, 1)));
    }

private:
    CInkoraView& m_view;
    QPointF m_anchor;     // surface point held under the gesture's centre
    double m_zoom = 1;    // the zoom when the gesture started
};

void CInkoraView::CreateTouchGestures()
{
    m_pTouchTarget = std::make_unique<CViewTouchTarget>(*this);
    m_pGestures = std::make_unique<CTouchGestures>(*m_pTouchTarget);
    m_pGestures->SetMode(LoadTouchMode(QSettings()));
    MapCommand(ID_TOUCH_ALL_DRAW, [this] { SetTouchMode(TouchMode::AllFingersDraw); });
    MapCommand(ID_TOUCH_TWO_FINGER_NAV, [this] { SetTouchMode(TouchMode::TwoFingersNavigate); });
    MapCommand(ID_TOUCH_PEN_DRAWS, [this] { SetTouchMode(TouchMode::PenDraws); });
    m_pGestureTimer = new QTimer(this);
    m_pGestureTimer->setSingleShot(true);
    connect(m_pGestureTimer, &QTimer::timeout, this, [this] { m_pGestures->CheckHeld(); });
    // Proximity is told to the application, not to the window.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void CInkoraView::SetTouchMode(TouchMode mode)
{
    m_pGestures->SetMode(mode);
    QSettings settings;
    SaveTouchMode(settings, mode);
}

bool CInkoraView::IsStylusNear() const
{
    return m_bStylusInProximity || (m_stylusSeenAt >= 0 && SteadyMillis() - m_stylusSeenAt < kStylusLingerMs);
}

bool CInkoraView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::TabletEnterProximity) {
        m_bStylusInProximity = true;
        m_pGestures->StylusNear();
    } else if (event->type() == QEvent::TabletLeaveProximity) {
        m_bStylusInProximity = false;
        m_stylusSeenAt = SteadyMillis();
    }
    return QWidget::eventFilter(watched, event);
}
