#include "shell/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Zoom steps of Ctrl+= and Ctrl+- and of each wheel notch.
constexpr double kZoomLadder[] = {1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1,
                                  1.5,     2,       3,       4,       6,       8};
// The zoomed canvas stays below this many device pixels a side, so that
// positions, scroll bars and paint rectangles keep clear of int overflow.
constexpr double kMaxContentSide = double(1 << 30);
// Pointer positions beyond this are clamped before any arithmetic.
constexpr double kMaxPosition = double(1 << 30);

double ClampPosition(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kMaxPosition, kMaxPosition);
}

} // namespace

void CViewTransform::SetCanvasSize(const QSize& surfacePixels)
{
    m_canvas = surfacePixels.expandedTo(QSize(0, 0));
    m_zoom = std::clamp(m_zoom, kMinZoom, MaxZoom());
    SetScroll(m_scroll);
}

void CViewTransform::SetViewportSize(const QSize& devicePixels)
{
    m_viewport = devicePixels.expandedTo(QSize(0, 0));
    SetScroll(m_scroll);
}

double CViewTransform::MaxZoom() const
{
    const int side = std::max(m_canvas.width(), m_canvas.height());
    if (side <= 0)
        return kMaxZoom;
    return std::clamp(kMaxContentSide / side, kMinZoom, kMaxZoom);
}

void CViewTransform::ZoomAt(double zoom, const QPointF& anchor)
{
    if (!std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, kMinZoom, MaxZoom());
    const double ax = ClampPosition(anchor.x());
    const double ay = ClampPosition(anchor.y());
    // The surface point under the anchor, before and after.
    const double sx = (ax + m_scroll.x()) / m_zoom;
    const double sy = (ay + m_scroll.y()) / m_zoom;
    m_zoom = zoom;
    const double scrollX = std::clamp(std::round(sx * zoom - ax), -kMaxContentSide, kMaxContentSide);
    const double scrollY = std::clamp(std::round(sy * zoom - ay), -kMaxContentSide, kMaxContentSide);
    SetScroll(QPoint(int(scrollX), int(scrollY)));
}

double CViewTransform::NextZoomIn() const
{
    for (double step : kZoomLadder) {
        if (step > m_zoom * (1 + 1e-9))
            return std::min(step, MaxZoom());
    }
    return MaxZoom();
}

double CViewTransform::NextZoomOut() const
{
    for (auto it = std::rbegin(kZoomLadder); it != std::rend(kZoomLadder); ++it) {
        if (*it < m_zoom * (1 - 1e-9))
            return *it;
    }
    return kMinZoom;
}

void CViewTransform::ZoomToFit()
{
    double zoom = 1;
    if (!m_canvas.isEmpty() && !m_viewport.isEmpty()) {
        zoom = std::min({1.0, double(m_viewport.width()) / m_canvas.width(),
                         double(m_viewport.height()) / m_canvas.height()});
    }
    m_zoom = std::clamp(zoom, kMinZoom, MaxZoom());
    m_scroll = QPoint();
}

QSize CViewTransform::ContentSize() const
{
    return QSize(int(std::ceil(m_canvas.width() * m_zoom)), int(std::ceil(m_canvas.height() * m_zoom)));
}

QPoint CViewTransform::MaxScroll() const
{
    const QSize content = ContentSize();
    return QPoint(std::max(0, content.width() - m_viewport.width()),
                  std::max(0, content.height() - m_viewport.height()));
}

void CViewTransform::SetScroll(const QPoint& scroll)
{
    const QPoint most = MaxScroll();
    m_scroll = QPoint(std::clamp(scroll.x(), 0, most.x()), std::clamp(scroll.y(), 0, most.y()));
}

POINT CViewTransform::SurfacePixelAt(const QPointF& device) const
{
    auto toSurface = [this](double position, int scroll) {
        const double centre = std::floor(ClampPosition(position)) + 0.5;
        return int(ClampPosition(std::floor((centre + scroll) / m_zoom)));
    };
    return POINT{toSurface(device.x(), m_scroll.x()), toSurface(device.y(), m_scroll.y())};
}

QRectF CViewTransform::DeviceRectOf(const QRectF& surfacePixels) const
{
    return QRectF(surfacePixels.x() * m_zoom - m_scroll.x(), surfacePixels.y() * m_zoom - m_scroll.y(),
                  surfacePixels.width() * m_zoom, surfacePixels.height() * m_zoom);
}

QRect CViewTransform::SurfaceRectUnder(const QRect& devicePixels) const
{
    if (devicePixels.isEmpty() || m_canvas.isEmpty())
        return QRect();
    const double left = std::floor((devicePixels.left() + m_scroll.x()) / m_zoom);
    const double top = std::floor((devicePixels.top() + m_scroll.y()) / m_zoom);
    const double right = std::ceil((devicePixels.left() + devicePixels.width() + m_scroll.x()) / m_zoom);
    const double bottom = std::ceil((devicePixels.top() + devicePixels.height() + m_scroll.y()) / m_zoom);
    const int x0 = int(std::clamp(left, 0.0, double(m_canvas.width())));
    const int y0 = int(std::clamp(top, 0.0, double(m_canvas.height())));
    const int x1 = int(std::clamp(right, 0.0, double(m_canvas.width())));
    const int y1 = int(std::clamp(bottom, 0.0, double(m_canvas.height())));
    if (x1 <= x0 || y1 <= y0)
        return QRect();
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRect CViewTransform::CanvasDeviceRect() const
{
    const QSize content = ContentSize();
    return QRect(-m_scroll.x(), -m_scroll.y(), content.width(), content.height())
        .intersected(QRect(QPoint(0, 0), m_viewport));
}
