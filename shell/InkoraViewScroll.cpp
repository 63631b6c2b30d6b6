// The drawing view's canvas size, scrolling and zoom: the canvas follows the
// view's size (growing, never shrinking once drawn on), scroll bars, the
// wheel and the middle button move over it, and Ctrl+wheel and the zoom
// commands scale it.
#include "shell/InkoraView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/SurfaceImage.h"

namespace {

// A wheel notch in eighths of a degree, as wheel events count them.
constexpr int kWheelNotch = 120;
// Device pixels one scroll-bar arrow step (and one wheel line) moves.
constexpr int kScrollLine = 20;

} // namespace

void CInkoraView::CreateScrollBars()
{
    m_pHScroll = new QScrollBar(Qt::Horizontal, this);
    m_pVScroll = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_pHScroll, m_pVScroll}) {
        bar->hide();
        bar->setSingleStep(kScrollLine);
        bar->setCursor(Qt::ArrowCursor);
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (m_bUpdatingScrollBars)
                return;
            const QPoint previous = m_transform.Scroll();
            m_transform.SetScroll(QPoint(m_pHScroll->value(), m_pVScroll->value()));
            ScrollContents(previous);
        });
    }
}

QSize CInkoraView::DeviceSize() const
{
    return QSize(int(std::ceil(width() * m_dScale)), int(std::ceil(height() * m_dScale)));
}

void CInkoraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitCanvasToView();
}

void CInkoraView::FitCanvasToView()
{
    if (m_bInitialised && m_canvas.HasSurface()) {
        const QSize device = DeviceSize();
        if (m_bAwaitingFinalSize && isVisible()) {
            m_bAwaitingFinalSize = false;
            // Nothing drawn yet: the canvas takes the final size exactly, so
            // no row of it lies hidden under the window's edge.
            if (!m_bCanvasInUse) {
                const QSize target = device.expandedTo(m_heldSize);
                ResizeFreshCanvas(target.width(), target.height());
            }
        }
        GrowCanvas(device.width(), device.height());
    }
    UpdateScrollState();
}

bool CInkoraView::GrowCanvas(int width, int height)
{
    const int oldWidth = m_canvas.m_nWidth;
    const int oldHeight = m_canvas.m_nHeight;
    if (width <= oldWidth && height <= oldHeight)
        return true;
    // Through the record, so undo and saving see the canvas at every size.
    if (!m_drawing.Grow(width, height))
        return false;
    const int newWidth = m_canvas.m_nWidth;
    const int newHeight = m_canvas.m_nHeight;
    m_cxClient = newWidth;
    m_cyClient = newHeight;
    const int keptWidth = oldWidth, keptHeight = oldHeight;
    MarkChanged(QRect(keptWidth, 0, newWidth - keptWidth, keptHeight));
    MarkChanged(QRect(0, keptHeight, newWidth, newHeight - keptHeight));
    UpdateScrollState();
    Invalidate();
    return true;
}

void CInkoraView::ResizeFreshCanvas(int width, int height)
{
    if (!m_canvas.HasSurface() || width <= 0 || height <= 0)
        return;
    if (width == m_canvas.m_nWidth && height == m_canvas.m_nHeight)
        return;
    if ((width >= m_canvas.m_nWidth && height >= m_canvas.m_nHeight) || m_pSharedUndo) {
        // A shared drawing is never started over here: it only grows.
        GrowCanvas(width, height);
        return;
    }
    // Smaller in one direction: nothing has been drawn since the canvas was
    // made, so a new drawing of this size shows the same.
    m_cxClient = width;
    m_cyClient = height;
    RestartDrawing();
    ResetScreen();
    UpdateScrollState();
    update();
}

bool CInkoraView::HoldCanvasSize(const QSize& surfacePixels)
{
    if (!m_canvas.HasSurface() || !CInkCanvas::CanHoldSurface(surfacePixels.width(), surfacePixels.height()))
        return false;
    // The canvas now holds an opened picture: the first sizing only grows it.
    m_bCanvasInUse = true;
    if (!GrowCanvas(surfacePixels.width(), surfacePixels.height()))
        return false;
    m_heldSize = m_heldSize.expandedTo(surfacePixels);
    return true;
}

void CInkoraView::UpdateScrollState()
{
    if (m_bUpdatingScrollBars || !m_pHScroll)
        return;
    m_bUpdatingScrollBars = true;
    const QSize oldViewport = m_transform.ViewportSize();
    const bool oldH = !m_pHScroll->isHidden();
    const bool oldV = !m_pVScroll->isHidden();

    m_transform.SetCanvasSize(m_canvas.HasSurface() ? QSize(m_canvas.m_nWidth, m_canvas.m_nHeight) : QSize());
    // Which bars are needed: each one taken narrows the room for the other.
    const int barHeight = m_pHScroll->sizeHint().height();
    const int barWidth = m_pVScroll->sizeHint().width();
    const QSize content = m_transform.ContentSize();
    auto fits = [this](int contentPixels, int widgetUnits) {
        return contentPixels <= int(std::ceil(std::max(widgetUnits, 0) * m_dScale));
    };
    bool needH = !fits(content.width(), width());
    bool needV = !fits(content.height(), height() - (needH ? barHeight : 0));
    if (needV && !needH)
        needH = !fits(content.width(), width() - barWidth);
    const QSize viewport(std::max(0, width() - (needV ? barWidth : 0)),
                         std::max(0, height() - (needH ? barHeight : 0)));
    m_transform.SetViewportSize(
        QSize(int(std::ceil(viewport.width() * m_dScale)), int(std::ceil(viewport.height() * m_dScale))));

    const QPoint most = m_transform.MaxScroll();
    m_pHScroll->setGeometry(0, height() - barHeight, viewport.width(), barHeight);
    m_pVScroll->setGeometry(width() - barWidth, 0, barWidth, viewport.height());
    m_pHScroll->setRange(0, most.x());
    m_pVScroll->setRange(0, most.y());
    m_pHScroll->setPageStep(std::max(1, m_transform.ViewportSize().width()));
    m_pVScroll->setPageStep(std::max(1, m_transform.ViewportSize().height()));
    m_pHScroll->setValue(m_transform.Scroll().x());
    m_pVScroll->setValue(m_transform.Scroll().y());
    m_pHScroll->setVisible(needH);
    m_pVScroll->setVisible(needV);
    m_bUpdatingScrollBars = false;

    // The bars came or went: what shows where has moved.
    if (needH != oldH || needV != oldV || m_transform.ViewportSize() != oldViewport)
        update();
}

void CInkoraView::ScrollContents(const QPoint& previousScroll)
{
    const QPoint delta = m_transform.Scroll() - previousScroll;
    if (delta.isNull())
        return;
    const QRect viewport(QPoint(0, 0), m_transform.ViewportSize() / m_dScale);
    // Whole widget units move what is already on screen and repaint only the
    // strip uncovered; anything else (a scaled screen, a paint still owed)
    // repaints the viewport.
    if (m_dScale == 1 && !m_bPaintPending)
        scroll(-delta.x(), -delta.y(), viewport);
    else
        update(viewport);
}

void CInkoraView::ScrollTo(const QPoint& devicePixels)
{
    const QPoint previous = m_transform.Scroll();
    m_transform.SetScroll(devicePixels);
    m_bUpdatingScrollBars = true;
    m_pHScroll->setValue(m_transform.Scroll().x());
    m_pVScroll->setValue(m_transform.Scroll().y());
    m_bUpdatingScrollBars = false;
    ScrollContents(previous);
}

void CInkoraView::ZoomAt(double zoom, const QPointF& widgetPos)
{
    const double before = m_transform.Zoom();
    const QPoint scrollBefore = m_transform.Scroll();
    m_transform.ZoomAt(zoom, widgetPos * m_dScale);
    if (m_transform.Zoom() == before && m_transform.Scroll() == scrollBefore)
        return;
    UpdateScrollState();
    update();
    ZoomChanged();
}

void CInkoraView::OnZoomIn()
{
    const QSizeF viewport = QSizeF(m_transform.ViewportSize()) / m_dScale;
    ZoomAt(m_transform.NextZoomIn(), QPointF(viewport.width() / 2, viewport.height() / 2));
}

void CInkoraView::OnZoomOut()
{
    const QSizeF viewport = QSizeF(m_transform.ViewportSize()) / m_dScale;
    ZoomAt(m_transform.NextZoomOut(), QPointF(viewport.width() / 2, viewport.height() / 2));
}

void CInkoraView::OnZoomFit()
{
    // Fitted to the whole view: at that zoom no scroll bar takes room.
    m_transform.SetViewportSize(DeviceSize());
    m_transform.ZoomToFit();
    UpdateScrollState();
    update();
    ZoomChanged();
}

QString CInkoraView::ZoomText() const
{
    return QStringLiteral("%1%").arg(qRound(m_transform.Zoom() * 100));
}

void CInkoraView::ZoomChanged()
{
    if (m_onZoomChanged)
        m_onZoomChanged();
}

void CInkoraView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One step of the zoom ladder per notch, about the pointer.
        const int notches = angle.y() / kWheelNotch;
        double zoom = m_transform.Zoom();
        CViewTransform probe = m_transform;
        for (int i = 0; i < std::abs(notches); ++i) {
            zoom = notches > 0 ? probe.NextZoomIn() : probe.NextZoomOut();
            probe.ZoomAt(zoom, QPointF());
        }
        if (notches != 0)
            ZoomAt(zoom, event->position());
        event->accept();
        return;
    }
    QPoint delta = angle;
    // Shift turns a plain wheel sideways.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const int lines = std::max(1, QApplication::wheelScrollLines());
    const QPoint step(int(-qint64(delta.x()) * lines * kScrollLine / kWheelNotch),
                      int(-qint64(delta.y()) * lines * kScrollLine / kWheelNotch));
    ScrollTo(m_transform.Scroll() + step);
    event->accept();
}

bool CInkoraView::PanEvent(QMouseEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (event->button() != Qt::MiddleButton)
            return false;
        m_bPanning = true;
        m_panLast = event->position();
        event->accept();
        return true;
    case QEvent::MouseMove: {
        if (!m_bPanning || !(event->buttons() & Qt::MiddleButton)) {
            m_bPanning = false;
            return false;
        }
        // The canvas follows the hand.
        const QPointF moved = (event->position() - m_panLast) * m_dScale;
        m_panLast = event->position();
        ScrollTo(m_transform.Scroll() - moved.toPoint());
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::MiddleButton)
            return false;
        m_bPanning = false;
        event->accept();
        return true;
    default:
        return false;
    }
}
