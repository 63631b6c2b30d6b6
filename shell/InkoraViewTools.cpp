// Tools at hand in the drawing view: the pen colour and width as one click
// or one key sets them, 100 %, and the tool's name for the status bar.
#include <cstdlib>

#include <QCoreApplication>

#include "shell/InkoraView.h"
#include "shell/PenChoices.h"

COLORREF CInkoraView::GetPenColor() const
{
    return m_canvas.m_tips.empty() ? m_canvas.m_pTip ? m_canvas.m_pTip->GetColor() : 0
                                   : m_canvas.m_tips.rbegin()->second->GetColor();
}

void CInkoraView::SetPenColor(COLORREF color)
{
    if (RecolorSelection(color))
        return;   // a swatch while ink is selected recolours the ink
    m_drawing.SetColor(color);
}

void CInkoraView::OnWidthStep(int direction)
{
    SetPenWidth(StepWidth(GetPenWidth(), direction));
}

void CInkoraView::OnZoom100()
{
    const QSizeF viewport = QSizeF(m_transform.ViewportSize()) / m_dScale;
    ZoomAt(1.0, QPointF(viewport.width() / 2, viewport.height() / 2));
}

void CInkoraView::ShowNewDrawing()
{
    // At 100 %, or the whole canvas where it is larger than the view; never
    // the zoom or the place of the drawing before.
    const QSize view = DeviceSize();
    m_transform.SetViewportSize(view);
    if (m_canvas.m_nWidth > view.width() || m_canvas.m_nHeight > view.height()) {
        OnZoomFit();
    } else {
        m_transform.ZoomAt(1, QPointF());
        m_transform.SetScroll(QPoint());
        UpdateScrollState();
        ZoomChanged();
    }
    // The whole view again: nothing of the last canvas stays beside the new one.
    update();
}

QString CInkoraView::ToolName() const
{
    // The tools' names as their menu items give them.
    const char* name = QT_TRANSLATE_NOOP("Menu", "画笔");
    switch (m_nTool) {
    case TOOL_LINE:
        name = QT_TRANSLATE_NOOP("Menu", "直线");
        break;
    case TOOL_ERASER:
        name = QT_TRANSLATE_NOOP("Menu", "橡皮擦");
        break;
    case TOOL_STROKE_ERASER:
        name = QT_TRANSLATE_NOOP("Menu", "笔画橡皮擦");
        break;
    case TOOL_SELECT:
        name = QT_TRANSLATE_NOOP("Menu", "选择");
        break;
    default:
        switch (m_canvas.m_nPenType) {
        case PENTYPE_BRUSH:
            name = QT_TRANSLATE_NOOP("Menu", "毛笔");
            break;
        case PENTYPE_HIGHLIGHTER:
            name = QT_TRANSLATE_NOOP("Menu", "荧光笔");
            break;
        case PENTYPE_WATERPEN:
            name = QT_TRANSLATE_NOOP("Menu", "水笔");
            break;
        default:
            break;
        }
    }
    return QCoreApplication::translate("Menu", name);
}

// ---------------------------------------------------------------- the line tool

namespace {

// How far (surface pixels) a release must be from the press for a drag to
// make the line; closer, the press was a click and the line waits.
constexpr int kLineDragMinimum = 4;

} // namespace

void CInkoraView::UpdateRubberBand(int x, int y)
{
    if (m_nTool != TOOL_LINE || !m_bLinePending) {
        MarkOverlayChanged(m_overlay.ClearRubberBand());
        return;
    }
    InkTail band;
    band.from = QPointF(m_ptLineStart.x, m_ptLineStart.y);
    band.to = QPointF(x, y);
    band.width = m_canvas.m_nPenWidth;
    band.color = GetPenColor();
    MarkOverlayChanged(m_overlay.SetRubberBand(band));
}

void CInkoraView::LineRelease(int x, int y, DWORD id)
{
    const bool dragged = m_bLineDragging && m_bLinePending &&
                         (std::abs(x - m_ptLineStart.x) >= kLineDragMinimum ||
                          std::abs(y - m_ptLineStart.y) >= kLineDragMinimum);
    m_bLineDragging = false;
    if (!dragged)
        return;
    m_drawing.Line(m_ptLineStart.x, m_ptLineStart.y, x, y, id);
    m_bLinePending = FALSE;
    ShowDrawn();
    MarkOverlayChanged(m_overlay.ClearRubberBand());
}
