// Where the canvas shows in the view: a zoom factor and a scroll position,
// and the mapping between surface pixels and the view's device pixels that
// painting, mouse and touch input all share.
//
//   CViewTransform t;
//   t.SetCanvasSize(QSize(3000, 2000));
//   t.SetViewportSize(QSize(800, 600));
//   t.ZoomAt(2.0, QPointF(400, 300));      // the pixel under (400, 300) stays there
//   POINT p = t.SurfacePixelAt(QPointF(10, 10));
//   QRectF shown = t.DeviceRectOf(QRect(p.x, p.y, 1, 1));   // contains (10, 10)
//
// Surface pixel s covers the device span [s * zoom - scroll, (s + 1) * zoom -
// scroll). A device pixel shows the surface pixel under its centre, and a
// pointer anywhere in a device pixel means that same surface pixel, so ink
// lands exactly where the pointer is seen. The scroll position is a whole
// number of device pixels, from 0 to how far the zoomed canvas reaches past
// the viewport; a canvas smaller than the viewport sits at its top-left.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/WinTypes.h"

class CViewTransform {
public:
    static constexpr double kMinZoom = 1.0 / 8;
    static constexpr double kMaxZoom = 8;

    void SetCanvasSize(const QSize& surfacePixels);
    void SetViewportSize(const QSize& devicePixels);
    const QSize& CanvasSize() const { return m_canvas; }
    const QSize& ViewportSize() const { return m_viewport; }

    double Zoom() const { return m_zoom; }
    // Largest zoom for this canvas: 8, or less where the zoomed canvas would
    // not fit comfortably in int coordinates (gigantic surfaces).
    double MaxZoom() const;
    // Sets the zoom (limited to 1/8 .. MaxZoom) keeping the surface point under
    // the device position anchor where it is.
    void ZoomAt(double zoom, const QPointF& anchor);
    // The next step of the zoom ladder above or below the current zoom.
    double NextZoomIn() const;
    double NextZoomOut() const;
    // The zoom that shows the whole canvas in the viewport (at most 1 unless
    // the canvas is smaller than the viewport, then 1), scrolled to the origin.
    void ZoomToFit();

    const QPoint& Scroll() const { return m_scroll; }
    // Scroll position limited to 0 .. MaxScroll.
    void SetScroll(const QPoint& scroll);
    void ScrollBy(const QPoint& delta) { SetScroll(m_scroll + delta); }
    QPoint MaxScroll() const;
    // The zoomed canvas's size in device pixels (rounded up).
    QSize ContentSize() const;

    // The surface pixel a pointer at this device position means (and that
    // the device pixel under it shows); far-off positions are clamped.
    POINT SurfacePixelAt(const QPointF& device) const;
    // Where surface pixels show, in device pixels (not clipped).
    QRectF DeviceRectOf(const QRectF& surfacePixels) const;
    // Surface pixels shown in a rectangle of device pixels, whole pixels
    // outward, limited to the canvas (empty when none).
    QRect SurfaceRectUnder(const QRect& devicePixels) const;
    // Device pixels the canvas covers, limited to the viewport.
    QRect CanvasDeviceRect() const;

private:
    QSize m_canvas;
    QSize m_viewport;
    double m_zoom = 1;
    QPoint m_scroll;
};
