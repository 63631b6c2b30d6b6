/*
 * Draws the lasso, selection box, handles and preview over the ink, and renders selected ink to a
 * picture with transparency. The overlay's shapes are kept in surface pixels; Paint maps them to
 * the widget through the function it is given. Each setter returns the area to repaint, worked out
 * by Covered before and after the change. InkImage stands apart from that state: it draws the ink
 * over two backgrounds and finds the transparency from the difference.
 */
#include "shell/SelectionOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

#include <QPainter>
#include <QPainterPath>

#include "engine/InkCanvas.h"
#include "platform/SurfaceLimits.h"

namespace {

// Only a rectangle with both sides zero gives nothing; a level lasso of height 0 still gets its
// margin. The result is rounded outward: 10.2 to 20.7 with margin 2 becomes 8 to 23.
QRect Outward(const QRectF& rect, qreal margin)
{
    if (rect.isEmpty() && rect.width() <= 0 && rect.height() <= 0 && rect.isNull())
        return QRect();
    return rect.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

// The largest picture a preview or a copy makes of the ink (its pixels).
constexpr qint64 kMaxInkImagePixels = qint64(8192) * 8192;

} // namespace

QRect CSelectionOverlay::Covered() const
{
    // The handles, the pen's width and a pixel of smoothing, in surface pixels.
    const qreal margin = (kHandleSize + 3) * m_surfacePerWidget;
    QRect covered;
    if (!m_bounds.isEmpty())
        covered |= Outward(m_bounds, margin);
    if (!m_lasso.empty()) {
        qreal left = m_lasso[0].x(), right = left, top = m_lasso[0].y(), bottom = top;
        for (const QPointF& p : m_lasso) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        covered |= Outward(QRectF(QPointF(left, top), QPointF(right, bottom)), margin);
    }
    if (!m_preview.isNull())
        covered |= Outward(m_previewTarget, 2);
    return covered;
}

QRect CSelectionOverlay::SetLasso(const std::vector<QPointF>& points, bool closed)
{
    // Taken before the change: the old shape has to be wiped as well as the new one drawn, so the
    // setters return both areas together.
    const QRect before = Covered();
    m_lasso = points;
    m_bClosed = closed;
    return before | Covered();
}

QRect CSelectionOverlay::SetBounds(const QRectF& bounds)
{
    const QRect before = Covered();
    m_bounds = bounds;
    return before | Covered();
}

QRect CSelectionOverlay::SetPreview(const QImage& ink, const QRectF& target)
{
    const QRect before = Covered();
    // An empty target drops the picture, so the other methods need only test m_preview for null.
    m_preview = target.isEmpty() ? QImage() : ink;
    m_previewTarget = target;
    return before | Covered();
}

QRect CSelectionOverlay::Clear()
{
    // Nothing is covered afterwards, so the old area alone is enough.
    const QRect before = Covered();
    m_lasso.clear();
    m_bounds = QRectF();
    m_preview = QImage();
    m_previewTarget = QRectF();
    return before;
}

// Works in whatever units the box has: HandleNear passes surface pixels, Paint widget units. A
// value that is no handle gives the centre.
QPointF CSelectionOverlay::HandleAt(const QRectF& b, SelectionHandle handle)
{
    const qreal cx = (b.left() + b.right()) / 2, cy = (b.top() + b.bottom()) / 2;
    switch (handle) {
    case SelectionHandle::TopLeft: return b.topLeft();
    case SelectionHandle::Top: return QPointF(cx, b.top());
    case SelectionHandle::TopRight: return b.topRight();
    case SelectionHandle::Right: return QPointF(b.right(), cy);
    case SelectionHandle::BottomRight: return b.bottomRight();
    case SelectionHandle::Bottom: return QPointF(cx, b.bottom());
    case SelectionHandle::BottomLeft: return b.bottomLeft();
    case SelectionHandle::Left: return QPointF(b.left(), cy);
    default: return QPointF(cx, cy);
    }
}

SelectionHandle CSelectionOverlay::HandleNear(QPointF point, qreal reach) const
{
    if (m_bounds.isEmpty())
        return SelectionHandle::None;
    SelectionHandle nearest = SelectionHandle::None;
    qreal best = reach;
    // Handles are reached by casting 0 to 7, here and in Paint, so the eight must keep those
    // values in SelectionHandle.
    for (int h = 0; h < 8; ++h) {
        const QPointF at = HandleAt(m_bounds, SelectionHandle(h));
        // The larger of the two offsets counts, so the area that catches a point is a square: 3
        // across and 5 down is a distance of 5.
        const qreal distance = std::max(std::abs(at.x() - point.x()), std::abs(at.y() - point.y()));
        // A point exactly at reach still counts, and of handles equally near the later one wins.
        if (distance <= best) {
            best = distance;
            nearest = SelectionHandle(h);
        }
    }
    return nearest;
}

void CSelectionOverlay::Paint(QPainter& painter, const std::function<QPointF(QPointF)>& toWidget) const
{
    if (IsEmpty())
        return;
    painter.save();
    if (!m_preview.isNull()) {
        const QRectF target(toWidget(m_previewTarget.topLeft()), toWidget(m_previewTarget.bottomRight()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_preview);
    }
    // Dashes in black over white, so they show on any ink and background.
    const auto dashed = [&](const auto& draw) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1));
        draw();
        QPen dashes(Qt::black, 1, Qt::DashLine);
        dashes.setDashPattern({4, 4});
        painter.setPen(dashes);
        draw();
    };
    if (!m_lasso.empty()) {
        QPainterPath path(toWidget(m_lasso[0]));
        for (size_t i = 1; i < m_lasso.size(); ++i)
            path.lineTo(toWidget(m_lasso[i]));
        if (m_bClosed)
            path.closeSubpath();
        dashed([&] { painter.drawPath(path); });
    }
    if (!m_bounds.isEmpty()) {
        // The box is mapped first and the handles placed on the result, so they keep their size at
        // any zoom.
        const QRectF box(toWidget(m_bounds.topLeft()), toWidget(m_bounds.bottomRight()));
        dashed([&] { painter.drawRect(box); });
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        for (int h = 0; h < 8; ++h) {
            const QPointF at = HandleAt(box, SelectionHandle(h));
            painter.drawRect(QRectF(at.x() - kHandleSize / 2, at.y() - kHandleSize / 2, kHandleSize, kHandleSize));
        }
    }
    painter.restore();
}

QImage InkImage(const std::vector<EditInk>& ink, const QRect& source)
{
    // Multiplied as qint64, since a side of 50000 squared would overflow an int. A null image
    // tells the caller that nothing was made.
    if (source.isEmpty() || qint64(source.width()) * source.height() > kMaxInkImagePixels ||
        !CInkCanvas::CanHoldSurface(source.width(), source.height()))
        return QImage();
    // The ink drawn where it lies, moved so that source is the canvas.
    CInkCanvas over[2];
    for (int i = 0; i < 2; ++i) {
        // Canvas 0 is used as Attach leaves it, and the sums at the end take it as black; canvas 1
        // is filled with white below.
        over[i].Attach(nullptr, source.width(), source.height());
        if (!over[i].HasSurface())
            return QImage();
        if (i == 1)
            std::memset(over[i].m_pBits, 0xFF, size_t(over[i].m_nStride) * size_t(over[i].m_nHeight));
        over[i].SelectTip(kEditContact);   // colours reach only tips that exist
    }
    // The two are drawn at once, on this thread and another.
    const auto draw = [&ink, &source](CInkCanvas& canvas) {
        const std::vector<RecordUnit> units;
        const std::vector<RecordPicture> pictures;
        const RecordNotices notices;
        for (const EditInk& piece : ink) {
            // A piece whose first operation is an image is drawn as that picture alone. a[0] and
            // a[1] are its corner, a[2] and a[3] its size: {110, 60, 40, 30} with source at (100,
            // 50) gives the rectangle 10, 10, 50, 40.
            if (!piece.ops.empty() && piece.ops.front().kind == OpKind::Image) {
                const RecordOp& op = piece.ops.front();
                if (piece.picture) {
                    const RecordPicture& p = *piece.picture;
                    canvas.DrawPictureInk(p.pixels.data(), p.alpha.empty() ? nullptr : p.alpha.data(), p.width, p.height,
                                          RECT{op.a[0] - source.left(), op.a[1] - source.top(),
                                               op.a[0] - source.left() + op.a[2], op.a[1] - source.top() + op.a[3]});
                }
                continue;
            }
            canvas.SetPenType(piece.penType);
            // The scale is in thousandths, so 1500 draws at 1.5 times unitWidth; 0 or less means
            // the plain width.
            if (piece.widthScale > 0)
                canvas.SetScaledWidth(piece.unitWidth, float(piece.widthScale) / 1000);
            else
                canvas.SetWidth(piece.unitWidth);
            canvas.SetColor(piece.color);
            // Copied on purpose: the operation is moved and renumbered, while ink itself is being
            // read by both threads.
            for (RecordOp op : piece.ops) {
                op.id = kEditContact;
                op.unit = kNoUnit;
                op.a[0] -= source.left();
                op.a[1] -= source.top();
                // Only a line has a second point in a[2] and a[3]; for other kinds the two stay as
                // they are.
                if (op.kind == OpKind::Line) {
                    op.a[2] -= source.left();
                    op.a[3] -= source.top();
                }
                CInkRecord::Execute(canvas, nullptr, op, units, pictures, notices);
            }
        }
    };
    // Each call writes to its own canvas and only reads what they share. The policy forces a real
    // thread; the default could put the work off until get().
    std::future<void> overWhite = std::async(std::launch::async, [&] { draw(over[1]); });
    draw(over[0]);
    // Both canvases have to be complete before the pixels are compared.
    overWhite.get();
    // Over black the ink leaves a * colour, over white a * colour + (1 - a)
    // * 255: the difference is what it lets through, and what it left over
    // black is already the colour times its cover (premultiplied).
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    for (int y = 0; y < source.height(); ++y) {
        const BYTE* black = over[0].m_pBits + size_t(y) * size_t(over[0].m_nStride);
        const BYTE* white = over[1].m_pBits + size_t(y) * size_t(over[1].m_nStride);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < source.width(); ++x, black += 3, white += 3) {
            // The channel with the greatest difference decides. Red 200 at half cover leaves 100
            // over black and 227 over white: 127 comes through, so alpha is 128 and the stored red
            // 100.
            int through = 0;
            for (int c = 0; c < 3; ++c)
                through = std::max(through, int(white[c]) - int(black[c]));
            const int alpha = std::clamp(255 - through, 0, 255);
            // A premultiplied channel may not exceed its alpha, which rounding could cause, so it
            // is capped.
            const auto channel = [&](int c) { return std::min<int>(black[c], alpha); };
            // The surface stores three bytes a pixel with blue first, so index 2 is red.
            out[x] = qRgba(channel(2), channel(1), channel(0), alpha);
        }
    }
    return image;
}
