// The provisional ink of strokes in progress: the smoothed stroke trails the
// pointer by a sample or two, so while a contact is down the view draws a
// tail from the end of its committed ink to its latest point, in the pen's
// colour and width. Before any ink is committed (the brush lays none at the
// press) the tail is the tip's footprint at the press point, so a tap shows
// ink at once. The line tool's rubber band is drawn the same way. The tail lives only on the screen: the surface (and so
// every saved or printed picture) holds what the engine drew, nothing else.
//
//   CInkOverlay overlay;
//   QRect dirty = overlay.Update(canvas, id);   // after each event of id
//   overlay.Paint(painter, [](QPointF p) { return p / ratio; });
//   dirty |= overlay.Remove(id);                // at the contact's release
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <QPointF>
#include <QRect>

#include "platform/WinTypes.h"

class CInkCanvas;
class QPainter;

// One contact's tail, in surface pixels.
struct InkTail {
    QPointF from;       // end of the committed ink
    QPointF to;         // the contact's latest point
    qreal width = 1;    // pen width there, surface pixels
    COLORREF color = 0;
    qreal opacity = 1;  // how much of the background the pen leaves (translucent pens)
    bool slanted = false;   // a slanted nib: square ends
};

class CInkOverlay {
public:
    // Switched off, no tail is kept or drawn.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_bEnabled; }

    // Recomputes the tail of contact id from the canvas's state after one of
    // its events. Returns the surface pixels whose picture changed (where the
    // old tail was and where the new one is).
    QRect Update(const CInkCanvas& canvas, uint32_t id);
    // Ink of a contact that has reached no canvas yet (a finger held back
    // until it is known to draw): a tail from its press to its latest
    // point in the canvas's current pen, colour color.
    QRect ShowProvisional(const CInkCanvas& canvas, uint32_t id, QPointF from, QPointF to, COLORREF color);
    // The contact lifted: its tail goes. Returns the pixels to repaint.
    QRect Remove(uint32_t id);
    // Every tail goes (a new canvas, an erase).
    QRect Clear();

    bool IsEmpty() const { return m_tails.empty() && !m_bRubberBand; }
    const std::map<uint32_t, InkTail>& Tails() const { return m_tails; }

    // The line tool's rubber band, from its first point to the pointer, in
    // the pen's colour and width. Each returns the pixels to repaint.
    QRect SetRubberBand(const InkTail& line);
    QRect ClearRubberBand();
    bool HasRubberBand() const { return m_bRubberBand; }
    const InkTail& RubberBand() const { return m_rubberBand; }

    // Draws every tail; toWidget maps a surface point to the painter's.
    void Paint(QPainter& painter, const std::function<QPointF(QPointF)>& toWidget) const;

private:
    static QRect Bounds(const InkTail& tail);

    std::map<uint32_t, InkTail> m_tails;
    InkTail m_rubberBand;
    bool m_bRubberBand = false;
    bool m_bEnabled = true;
};
