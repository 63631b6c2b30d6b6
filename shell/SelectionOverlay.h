// What the selection tool shows over the surface, never in it: the lasso
// (or rectangle) being dragged, the dashed rectangle around the selected ink
// with its eight handles, and, while the selection is dragged or scaled, a
// picture of the selected ink where it would land (the record changes only
// at the release).
//
//   CSelectionOverlay overlay;
//   QRect dirty = overlay.SetBounds(QRectF(40, 40, 120, 80));
//   dirty |= overlay.SetPreview(InkImage(ink, source), source, target);
//   overlay.Paint(painter, toWidget);
#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include "document/InkRecord.h"

class QPainter;

// The handles, clockwise from the top-left corner; even ones are corners.
enum class SelectionHandle { None = -1, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

class CSelectionOverlay {
public:
    // The free-hand lasso or the rectangle being dragged (surface pixels);
    // empty removes it. Each returns the surface pixels to repaint.
    QRect SetLasso(const std::vector<QPointF>& points, bool closed);
    // The rectangle around the selection (surface pixels); empty: none.
    QRect SetBounds(const QRectF& bounds);
    const QRectF& Bounds() const { return m_bounds; }
    // The selected ink's picture, drawn over target instead of where it
    // lies (target empty: no picture).
    QRect SetPreview(const QImage& ink, const QRectF& target);
    QRect Clear();
    bool IsEmpty() const { return m_lasso.empty() && m_bounds.isEmpty() && m_preview.isNull(); }

    // The centre of each handle, and the handle within reach of a point
    // (surface pixels; reach in surface pixels too).
    static QPointF HandleAt(const QRectF& bounds, SelectionHandle handle);
    SelectionHandle HandleNear(QPointF point, qreal reach) const;

    // Handles are drawn this many widget pixels across.
    static constexpr qreal kHandleSize = 7;
    // Surface pixels a widget pixel stands for (the zoom), so that what is
    // repainted covers the handles and the dashes whole.
    void SetSurfacePerWidget(qreal ratio) { m_surfacePerWidget = ratio > 0 ? ratio : 1; }

    void Paint(QPainter& painter, const std::function<QPointF(QPointF)>& toWidget) const;

private:
    QRect Covered() const;

    std::vector<QPointF> m_lasso;
    bool m_bClosed = false;
    QRectF m_bounds;
    QImage m_preview;
    QRectF m_previewTarget;
    qreal m_surfacePerWidget = 1;
};

// The ink alone, as the engine draws it, on a transparent picture of the
// surface pixels in source: each pixel's colour and how much of what lies
// under the ink it covers, found from the ink drawn over black and over
// white. Null when source is empty or too large for a picture.
QImage InkImage(const std::vector<EditInk>& ink, const QRect& source);
