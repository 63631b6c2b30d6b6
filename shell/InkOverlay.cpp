#include "shell/InkOverlay.h"

#include <cmath>

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include "engine/InkCanvas.h"

namespace {

// How strongly the translucent pens cover what lies under a stroke of theirs,
// as their stamps add up along a line.
constexpr qreal kHighlighterOpacity = 0.35;
constexpr qreal kWaterPenOpacity = 0.85;
// Tails shorter than this (surface pixels) show nothing a user could see.
constexpr qreal kShortestTail = 0.5;

qreal BrushWidthAt(const CPenTip& tip, int pressure)
{
    // The brush's width follows its pressure factor 2a - a^2 (a = z / 511)
    // times the width its entry taper has reached.
    const qreal a = qreal(pressure) / 511;
    return qreal(tip.m_nGrowth) * (2 * a - a * a);
}

} // namespace

void CInkOverlay::SetEnabled(bool enabled)
{
    m_bEnabled = enabled;
    if (!enabled)
        m_tails.clear();
}

QRect CInkOverlay::Bounds(const InkTail& tail)
{
    // A round end reaches half the width past the points; a square end of a
    // slanted nib reaches its corner, half the width times the square root
    // of two on a diagonal stroke.
    const qreal margin = (tail.slanted ? tail.width * 0.7072 : tail.width / 2) + 2;
    const QRectF box = QRectF(tail.from, tail.to).normalized().adjusted(-margin, -margin, margin, margin);
    // Far-off points must not overflow the integer rectangle.
    const qreal limit = 1 << 29;
    const QRectF clamped = box & QRectF(-limit, -limit, 2 * limit, 2 * limit);
    return clamped.toAlignedRect();
}

QRect CInkOverlay::Update(const CInkCanvas& canvas, uint32_t id)
{
    QRect dirty = Remove(id);
    if (!m_bEnabled)
        return dirty;
    const auto window = canvas.m_windows.find(id);
    const auto tip = canvas.m_tips.find(id);
    if (window == canvas.m_windows.end() || tip == canvas.m_tips.end())
        return dirty;
    const CSplineWindow& w = *window->second;
    if (w.m_nCount == 0)
        return dirty;   // no stroke in progress

    InkTail tail;
    // The committed ink ends where the last span ended; before the first
    // span, at the first sample (the down point).
    tail.from = w.m_bEndValid ? QPointF(w.m_endPoint.x, w.m_endPoint.y)
                              : QPointF(w.m_pSamples[0].x, w.m_pSamples[0].y);
    tail.to = QPointF(w.m_ptLast.x, w.m_ptLast.y);
    if (!std::isfinite(tail.from.x()) || !std::isfinite(tail.from.y()))
        return dirty;
    // A stroke that has drawn nothing yet shows its footprint at the press
    // point, however short its tail: the brush lays no ink at the press, the
    // other pens stamp their tip there themselves.
    const bool footprint = !w.m_bEndValid && canvas.m_nPenType == PENTYPE_BRUSH;
    if (QLineF(tail.from, tail.to).length() < kShortestTail && !footprint)
        return dirty;
    tail.color = tip->second->GetColor();
    switch (canvas.m_nPenType) {
    case PENTYPE_BRUSH:
        // Before its first span the brush has no pressure yet: the footprint
        // has the pen's width.
        tail.width = footprint ? qreal(canvas.m_nPenWidth) : BrushWidthAt(*tip->second, w.m_nLastZ);
        break;
    case PENTYPE_HIGHLIGHTER:
        tail.width = canvas.m_nPenWidth;
        tail.opacity = kHighlighterOpacity;
        tail.slanted = true;
        break;
    case PENTYPE_WATERPEN:
        tail.width = canvas.m_nPenWidth;
        tail.opacity = kWaterPenOpacity;
        tail.slanted = true;
        break;
    default:
        tail.width = canvas.m_nPenWidth;
        break;
    }
    if (!(tail.width >= 1))
        tail.width = 1;
    m_tails[id] = tail;
    return dirty | Bounds(tail);
}

QRect CInkOverlay::ShowProvisional(const CInkCanvas& canvas, uint32_t id, QPointF from, QPointF to, COLORREF color)
{
    QRect dirty = Remove(id);
    if (!m_bEnabled || !std::isfinite(from.x()) || !std::isfinite(to.x()))
        return dirty;
    InkTail tail;
    tail.from = from;
    tail.to = to;
    tail.color = color;
    tail.width = canvas.m_nPenWidth >= 1 ? canvas.m_nPenWidth : 1;
    if (canvas.m_nPenType == PENTYPE_HIGHLIGHTER || canvas.m_nPenType == PENTYPE_WATERPEN) {
        tail.opacity = canvas.m_nPenType == PENTYPE_HIGHLIGHTER ? kHighlighterOpacity : kWaterPenOpacity;
        tail.slanted = true;
    }
    m_tails[id] = tail;
    return dirty | Bounds(tail);
}

QRect CInkOverlay::SetRubberBand(const InkTail& line)
{
    QRect dirty = ClearRubberBand();
    if (!m_bEnabled || !std::isfinite(line.from.x()) || !std::isfinite(line.to.x()))
        return dirty;
    m_rubberBand = line;
    if (!(m_rubberBand.width >= 1))
        m_rubberBand.width = 1;
    m_bRubberBand = true;
    return dirty | Bounds(m_rubberBand);
}

QRect CInkOverlay::ClearRubberBand()
{
    if (!m_bRubberBand)
        return QRect();
    m_bRubberBand = false;
    return Bounds(m_rubberBand);
}

QRect CInkOverlay::Remove(uint32_t id)
{
    const auto found = m_tails.find(id);
    if (found == m_tails.end())
        return QRect();
    const QRect bounds = Bounds(found->second);
    m_tails.erase(found);
    return bounds;
}

QRect CInkOverlay::Clear()
{
    QRect dirty = ClearRubberBand();
    for (const auto& [id, tail] : m_tails)
        dirty |= Bounds(tail);
    m_tails.clear();
    return dirty;
}

void CInkOverlay::Paint(QPainter& painter, const std::function<QPointF(QPointF)>& toWidget) const
{
    if (IsEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    auto paintOne = [&](const InkTail& tail) {
        const QPointF from = toWidget(tail.from);
        const QPointF to = toWidget(tail.to);
        // The width scales as a length through the same mapping.
        const qreal width = QLineF(toWidget(tail.from), toWidget(tail.from + QPointF(tail.width, 0))).length();
        QColor color(int(tail.color & 0xFF), int((tail.color >> 8) & 0xFF), int((tail.color >> 16) & 0xFF));
        color.setAlphaF(float(tail.opacity));
        if (QLineF(from, to).length() < kShortestTail) {
            // A footprint: the round tip, or the nib's square.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            const QRectF box(from.x() - width / 2, from.y() - width / 2, width, width);
            if (tail.slanted)
                painter.drawRect(box);
            else
                painter.drawEllipse(box);
            return;
        }
        QPen pen(color, width, Qt::SolidLine, tail.slanted ? Qt::SquareCap : Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(from, to);
    };
    for (const auto& [id, tail] : m_tails)
        paintOne(tail);
    if (m_bRubberBand)
        paintOne(m_rubberBand);
    painter.restore();
}
