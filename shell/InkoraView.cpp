#include "shell/InkoraView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointingDevice>

#include "platform/SurfaceImage.h"
#include "shell/ColorDialog.h"
#include "shell/Cursors.h"
#include "shell/DlgSetWidth.h"
#include "shell/Strings.h"

// One row of the tool commands' settings.
struct CInkoraView::ToolSettings {
    int tool;
    int penType;
    COLORREF color;
    int width;
};

namespace {

UINT MouseFlags(const QMouseEvent& event)
{
    UINT flags = 0;
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (event.modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event.modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Mouse events that Qt made from touch or pen input carry this, like the
// signature such messages carry elsewhere; real mice (and touchpads) none.
constexpr DWORD kSynthesizedSignature = 0xFF515700;

DWORD ExtraInfoOf(const QMouseEvent& event)
{
    if (event.source() != Qt::MouseEventNotSynthesized)
        return kSynthesizedSignature;
    if (const QInputDevice* device = event.device()) {
        switch (device->type()) {
        case QInputDevice::DeviceType::TouchScreen:
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
        case QInputDevice::DeviceType::Puck:
            return kSynthesizedSignature;
        default:
            break;
        }
    }
    return 0;
}

} // namespace

CInkoraView::CInkoraView(QWidget* parent)
    : QWidget(parent),
      m_cxClient(0),
      m_cyClient(0),
      m_ptLineStart(),
      m_bLinePending(FALSE),
      m_nTool(TOOL_NONE),
      m_nPaintTime(0),
      m_bTouch(FALSE)
{
    // Every pixel of a paint is ours: the canvas or the window colour beside it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button still arrive, so the cursor follows the mode.
    setMouseTracking(true);
    // The notice a cleared canvas shows, in the program's language.
    m_canvas.SetBannerLines(NoticeLines());

    MapCommand(ID_PEN, [this] { OnPen(); });
    MapCommand(ID_LINE, [this] { OnLine(); });
    MapCommand(ID_SET_WIDTH, [this] { OnSetWidth(); });
    MapCommand(ID_BRUSH, [this] { OnBrush(); });
    MapCommand(ID_SET_COLOR, [this] { OnSetColor(); });
    MapCommand(ID_HIGHLIGHTER, [this] { OnHighlighter(); });
    MapCommand(ID_WATERPEN, [this] { OnWaterPen(); });
    MapCommand(ID_SET_BKCOLOR, [this] { OnSetBkColor(); });
    MapCommand(ID_ERASE_ALL, [this] { OnEraseAll(); });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_MOUSE_MODE, [this] { OnMouseMode(); });
    MapCommand(ID_VIEW_ZOOM_IN, [this] { OnZoomIn(); });
    MapCommand(ID_VIEW_ZOOM_OUT, [this] { OnZoomOut(); });
    MapCommand(ID_VIEW_ZOOM_FIT, [this] { OnZoomFit(); });
    MapCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); });
    MapCommand(ID_EDIT_REDO, [this] { OnEditRedo(); });
    MapCommand(ID_ERASER, [this] { OnEraser(); });
    MapCommand(ID_STROKE_ERASER, [this] { OnStrokeEraser(); });
    MapCommand(ID_WIDTH_DOWN, [this] { OnWidthStep(-1); });
    MapCommand(ID_WIDTH_UP, [this] { OnWidthStep(+1); });
    MapCommand(ID_VIEW_ZOOM_100, [this] { OnZoom100(); });
    MapCommand(ID_SELECT, [this] { OnSelectTool(); });
    MapCommand(ID_SELECT_ALL, [this] { OnSelectAll(); });
    MapCommand(ID_SELECTION_DELETE, [this] { OnDeleteSelection(); });
    MapCommand(ID_SELECTION_DUPLICATE, [this] { OnDuplicateSelection(); });
    MapCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    MapCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    MapCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    for (const int step : {1, 10}) {
        const UINT first = step == 1 ? ID_NUDGE_LEFT : ID_NUDGE_FAR_FIRST;
        MapCommand(first, [this, step] { OnNudge(-step, 0); });
        MapCommand(first + 1, [this, step] { OnNudge(step, 0); });
        MapCommand(first + 2, [this, step] { OnNudge(0, -step); });
        MapCommand(first + 3, [this, step] { OnNudge(0, step); });
    }
    MapPageCommands();

    CreateScrollBars();
    CreateTouchGestures();
    OnSetCursor();
}

CInkoraView::~CInkoraView() = default;

// ---------------------------------------------------------------- set-up

void CInkoraView::OnInitialUpdate()
{
    RunTouchSetup();

    m_dScale = devicePixelRatioF();
    if (!(m_dScale > 0))
        m_dScale = 1;
    m_cxClient = int(std::ceil(width() * m_dScale));
    m_cyClient = int(std::ceil(height() * m_dScale));
    if (m_memDC.IsCreated())
        m_memDC.DeleteDC();
    m_memDC.CreateCompatibleDC(nullptr);
    // A new drawing: its record starts here.
    StartDrawing(kStartPenType, kStartWidth, kStartBkColor, kStartColor);
    m_nTool = TOOL_FREEHAND;

    // The frame may not have its final size yet (a window manager sizes a
    // maximised frame after showing it): the first resize settles it.
    if (!m_bInitialised)
        m_bAwaitingFinalSize = true;
    m_bInitialised = true;
    m_bCanvasInUse = false;
    m_heldSize = QSize();
    m_transform = CViewTransform();
    ResetScreen();
    m_overlay.Clear();
    m_throttle.Cancel();
    UpdateScrollState();
    ZoomChanged();
    OnSetCursor();
    // A new canvas: the whole view is painted again, the part beside it too.
    m_rgnUnrequested = QRegion();
    m_bPaintPending = true;
    update();
}

void CInkoraView::ResetScreen()
{
    m_rgnUnrequested = QRegion();
}

// ---------------------------------------------------------------- painting

void CInkoraView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    OnDraw(painter, event->region());
}

void CInkoraView::OnDraw(QPainter& painter, const QRegion& region)
{
    m_bPaintPending = false;
    const bool hasSurface = m_canvas.HasSurface();
    // Where the canvas shows, in widget units; beyond it, the darker grey.
    const QRectF shown = QRectF(m_transform.CanvasDeviceRect());
    const QRect canvasRect = hasSurface
        ? QRectF(shown.x() / m_dScale, shown.y() / m_dScale, shown.width() / m_dScale, shown.height() / m_dScale)
              .toAlignedRect()
        : QRect();
    for (const QRect& rect : region - canvasRect)
        painter.fillRect(rect, QColor::fromRgb(kBeyondCanvas));
    if (!hasSurface)
        return;

    m_throttle.PaintStarted();
    const QRect surfaceRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight);
    // Straight from the surface, converted as it is drawn: a copy of it in
    // the screen's format would be a surface and a third more memory, for a
    // whole-canvas repaint of about 1 ms instead of 3 (moves paint a little).
    const QImage source = SurfaceImage(m_canvas.m_hBitmap);
    // Sharp pixels from 100% up; smooth below, where each shown pixel stands
    // for several, with a margin so the smoothing sees the neighbours.
    const bool smooth = m_transform.Zoom() < 1;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    for (const QRect& rect : region & canvasRect) {
        const QRect device = QRectF(rect.x() * m_dScale, rect.y() * m_dScale, rect.width() * m_dScale,
                                    rect.height() * m_dScale)
                                 .toAlignedRect();
        QRect from = m_transform.SurfaceRectUnder(device);
        if (smooth)
            from = from.adjusted(-2, -2, 2, 2) & surfaceRect;
        if (from.isEmpty())
            continue;
        const QRectF to = m_transform.DeviceRectOf(from);
        painter.setClipRect(rect);
        painter.drawImage(QRectF(to.x() / m_dScale, to.y() / m_dScale, to.width() / m_dScale,
                                 to.height() / m_dScale),
                          source, from);
    }
    painter.setClipping(false);
    if (!m_overlay.IsEmpty()) {
        painter.save();
        painter.setClipRegion(region & canvasRect);
        m_overlay.Paint(painter, [this](QPointF p) { return SurfaceToWidget(p); });
        painter.restore();
    }
    if (!m_selection.IsEmpty()) {
        painter.save();
        painter.setClipRegion(region & canvasRect);
        m_selection.Paint(painter, [this](QPointF p) { return SurfaceToWidget(p); });
        painter.restore();
    }
    m_throttle.PaintFinished();
    m_nPaintTime = m_throttle.PaintMicros();
}

QPointF CInkoraView::SurfaceToWidget(QPointF surfacePoint) const
{
    // The same mapping the surface is painted with: zoom and scroll in device
    // pixels, then device pixels to widget units.
    const QPointF device(surfacePoint.x() * m_transform.Zoom() - m_transform.Scroll().x(),
                         surfacePoint.y() * m_transform.Zoom() - m_transform.Scroll().y());
    return device / m_dScale;
}

void CInkoraView::RenderTo(QPainter& painter, const QRect& target) const
{
    const QImage surface = SurfaceImage(m_canvas.m_hBitmap);
    if (surface.isNull() || target.isEmpty())
        return;
    QSizeF size = QSizeF(surface.size()).scaled(QSizeF(target.size()), Qt::KeepAspectRatio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(target.topLeft()), size), surface);
    painter.restore();
}

void CInkoraView::SurfaceChanged(const QRect& surfacePixels)
{
    MarkChanged(surfacePixels);
    Invalidate();
}

void CInkoraView::MarkChanged(const QRect& surfacePixels)
{
    const QRect rect = surfacePixels & QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight);
    if (rect.isEmpty())
        return;
    // A repaint already asked for shows whatever changes before it runs, as a
    // repaint of the whole view would; later changes wait for the next request.
    if (m_bPaintPending)
        RequestRepaint(rect);
    else
        m_rgnUnrequested += rect;
}

void CInkoraView::MarkOverlayChanged(const QRect& surfacePixels)
{
    const QRect rect = surfacePixels & QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight);
    if (rect.isEmpty())
        return;
    // Only the picture changes, not the surface: nothing to convert.
    if (m_bPaintPending)
        RequestRepaint(rect);
    else
        m_rgnUnrequested += rect;
}

void CInkoraView::UpdateOverlay(uint32_t id, bool down)
{
    MarkOverlayChanged(down ? m_overlay.Update(m_canvas, id) : m_overlay.Remove(id));
}

void CInkoraView::Invalidate()
{
    if (m_rgnUnrequested.isEmpty())
        return;   // nothing new to show
    RequestRepaint(m_rgnUnrequested);
    m_rgnUnrequested = QRegion();
    m_bPaintPending = true;
}

void CInkoraView::RequestRepaint(const QRegion& surfacePixels)
{
    // Only what shows of the changed pixels: through zoom and scroll, within
    // the viewport (smoothing below 100% reaches one shown pixel further).
    const QRect viewport(QPoint(0, 0), m_transform.ViewportSize());
    const int reach = m_transform.Zoom() < 1 ? 1 : 0;
    QRegion widgetRegion;
    for (const QRect& rect : surfacePixels) {
        const QRectF device = m_transform.DeviceRectOf(rect).adjusted(-reach, -reach, reach, reach) &
                              QRectF(viewport);
        if (device.isEmpty())
            continue;
        widgetRegion += QRectF(device.x() / m_dScale, device.y() / m_dScale, device.width() / m_dScale,
                               device.height() / m_dScale)
                            .toAlignedRect();
    }
    if (!widgetRegion.isEmpty())
        update(widgetRegion);
}

// ---------------------------------------------------------------- what strokes touch

void CInkoraView::ShowDrawn()
{
    // The engine says which pixels it changed: exactly those are shown again.
    const RECT drawn = m_canvas.TakeDrawnRect();
    if (drawn.right > drawn.left && drawn.bottom > drawn.top)
        MarkChanged(QRect(QPoint(drawn.left, drawn.top), QPoint(drawn.right - 1, drawn.bottom - 1)));
}

template <class Op>
void CInkoraView::StrokeOp(Op op)
{
    op();
    ShowDrawn();
}

// ---------------------------------------------------------------- pointer input

void CInkoraView::PointerDown(UINT flags, int x, int y, DWORD id)
{
    if (m_nTool == TOOL_NONE)
        return;
    m_bCanvasInUse = true;
    // The capture belongs to the mouse: fingers drawing in mouse mode must not
    // take it from each other, or a second finger's release would be dropped.
    if (!m_bTouch && id == kMouseContact)
        SetCapture();
    if (m_nTool == TOOL_LINE) {
        if (m_bLinePending) {
            m_drawing.Line(m_ptLineStart.x, m_ptLineStart.y, x, y, id);
            m_bLinePending = FALSE;
            m_bLineDragging = false;
        } else {
            m_drawing.Dot(x, y, id);
            m_ptLineStart = POINT{x, y};
            m_bLinePending = TRUE;
            m_bLineDragging = true;   // a release away from here ends the line
        }
        ShowDrawn();
        UpdateRubberBand(x, y);
    } else if (m_nTool == TOOL_FREEHAND) {
        StrokeOp([&] { m_drawing.PenDown(x, y, id); });
        UpdateOverlay(id, true);
    } else if (m_nTool == TOOL_ERASER) {
        StrokeOp([&] { m_drawing.EraseDown(x, y, id); });
    } else if (m_nTool == TOOL_STROKE_ERASER) {
        StrokeEraseDown(x, y);
    } else if (m_nTool == TOOL_SELECT && id == kMouseContact) {
        SelectDown(flags, x, y);
    }
    Invalidate();
    if (m_onHistoryChanged)
        m_onHistoryChanged();   // a dot or a line is a step of its own
}

void CInkoraView::PointerUp(UINT, int x, int y, DWORD id)
{
    if (m_nTool == TOOL_NONE)
        return;
    if (!m_bTouch && id == kMouseContact) {
        // A release whose press we did not see (or whose capture was lost)
        // is not ours.
        if (!HasCapture())
            return;
        ReleaseCapture();
    }
    if (m_nTool == TOOL_FREEHAND)
        StrokeOp([&] { m_drawing.PenUp(x, y, id); });
    else if (m_nTool == TOOL_LINE)
        LineRelease(x, y, id);
    else if (m_nTool == TOOL_ERASER)
        StrokeOp([&] { m_drawing.EraseUp(x, y, id); });
    else if (m_nTool == TOOL_STROKE_ERASER)
        StrokeEraseUp();
    else if (m_nTool == TOOL_SELECT && id == kMouseContact)
        SelectUp(x, y);
    UpdateOverlay(id, false);
    Invalidate();
    if (m_onHistoryChanged)
        m_onHistoryChanged();
}

void CInkoraView::PointerMove(UINT flags, int x, int y, DWORD id)
{
    if (!(flags & MK_LBUTTON))
        return;
    if (m_nTool == TOOL_NONE)
        return;
    if (m_nTool == TOOL_FREEHAND) {
        if (m_fPenPressure >= 0)
            StrokeOp([&] { m_drawing.PenMoveWithPressure(POINT{x, y}, m_fPenPressure, id); });
        else
            StrokeOp([&] { m_drawing.PenMove(POINT{x, y}, id); });
        UpdateOverlay(id, true);
    } else if (m_nTool == TOOL_ERASER) {
        StrokeOp([&] { m_drawing.EraseMove(POINT{x, y}, id); });
    } else if (m_nTool == TOOL_STROKE_ERASER) {
        StrokeEraseMove(x, y);
    } else if (m_nTool == TOOL_SELECT && id == kMouseContact) {
        SelectMove(x, y);
    } else if (m_nTool == TOOL_LINE) {
        UpdateRubberBand(x, y);
    }

    // While paints take time, moves ask for repaints no faster than paints
    // finish; a move held back is shown when the hold-off ends.
    m_throttle.SetPaintMicros(m_nPaintTime);
    m_throttle.Move();
}

// ---------------------------------------------------------------- mouse messages

POINT CInkoraView::SurfacePoint(const QMouseEvent& event) const
{
    return SurfacePoint(event.position());
}

POINT CInkoraView::SurfacePoint(const QPointF& widgetPos) const
{
    return m_transform.SurfacePixelAt(widgetPos * m_dScale);
}

template <class Handler>
void CInkoraView::DispatchMouse(QMouseEvent* event, Handler handler)
{
    OnSetCursor();
    m_dwExtraInfo = ExtraInfoOf(*event);
    handler(MouseFlags(*event), SurfacePoint(*event));
    m_dwExtraInfo = 0;
    // The view is the end of the line for its mouse input: the frame behind it
    // has nothing to do with presses on the canvas.
    event->accept();
}

void CInkoraView::mousePressEvent(QMouseEvent* event)
{
    if (PanEvent(event))
        return;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    DispatchMouse(event, [this](UINT flags, POINT pt) { OnLButtonDown(flags, pt); });
}

void CInkoraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (PanEvent(event))
        return;
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    DispatchMouse(event, [this](UINT flags, POINT pt) { OnLButtonUp(flags, pt); });
}

void CInkoraView::mouseMoveEvent(QMouseEvent* event)
{
    PanEvent(event);
    DispatchMouse(event, [this](UINT flags, POINT pt) { OnMouseMove(flags, pt); });
}

void CInkoraView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click has already come as a press; the
    // default handling would deliver it a second time.
    event->accept();
}

void CInkoraView::OnLButtonDown(UINT flags, POINT point)
{
    if (!m_bTouch || GetMessageExtraInfo() == 0)
        PointerDown(flags, point.x, point.y, 0);
}

void CInkoraView::OnLButtonUp(UINT flags, POINT point)
{
    if (!m_bTouch || GetMessageExtraInfo() == 0)
        PointerUp(flags, point.x, point.y, 0);
}

void CInkoraView::OnMouseMove(UINT flags, POINT point)
{
    if (!m_bTouch || GetMessageExtraInfo() == 0) {
        // Between the line's two clicks the band follows the hovering mouse.
        if (!(flags & MK_LBUTTON) && m_nTool == TOOL_LINE && m_bLinePending) {
            UpdateRubberBand(point.x, point.y);
            Invalidate();
        }
        PointerMove(flags, point.x, point.y, 0);
    }
}

void CInkoraView::enterEvent(QEnterEvent* event)
{
    OnSetCursor();
    QWidget::enterEvent(event);
}

void CInkoraView::hideEvent(QHideEvent* event)
{
    // A hidden window gets no release: the capture is gone.
    ReleaseCapture();
    QWidget::hideEvent(event);
}

BOOL CInkoraView::OnSetCursor()
{
    const UINT id = m_bTouch ? IDC_CURSOR_TOUCH : IDC_CURSOR_MOUSE;
    if (id != m_nCursorShown) {
        setCursor(LoadCursor(id));
        m_nCursorShown = id;
    }
    return FALSE;
}

// ---------------------------------------------------------------- commands

void CInkoraView::ApplyTool(const ToolSettings& row)
{
    DropSelection();
    m_nTool = row.tool;
    m_bLinePending = FALSE;
    m_bLineDragging = false;
    MarkOverlayChanged(m_overlay.ClearRubberBand());
    m_drawing.SetPenType(row.penType);
    m_drawing.SetColor(row.color);
    SetPenWidth(row.width);
}

void CInkoraView::SetPenWidth(int width, ChangeOrigin origin)
{
    // At ratio 1 exactly the canvas's own width setting.
    if (m_dScale == 1)
        m_drawing.SetWidth(width, origin);
    else
        m_drawing.SetScaledWidth(width, float(m_dScale), origin);
}

void CInkoraView::OnPen() { ApplyTool({TOOL_FREEHAND, PENTYPE_PEN, 0xFFFF00, 4}); }
void CInkoraView::OnBrush() { ApplyTool({TOOL_FREEHAND, PENTYPE_BRUSH, 0x000000, 9}); }
void CInkoraView::OnHighlighter() { ApplyTool({TOOL_FREEHAND, PENTYPE_HIGHLIGHTER, 0x00FF00, 12}); }
void CInkoraView::OnWaterPen() { ApplyTool({TOOL_FREEHAND, PENTYPE_WATERPEN, 0xFF0000, 15}); }
void CInkoraView::OnLine() { ApplyTool({TOOL_LINE, PENTYPE_PEN, 0xFF0000, 4}); }

void CInkoraView::OnSetWidth()
{
    CDlgSetWidth dlg(this);
    dlg.m_nLineWidth = GetPenWidth();
    if (dlg.DoModal() == IDOK)
        SetPenWidth(dlg.m_nLineWidth);
}

void CInkoraView::OnSetColor()
{
    // Every tip is black while the dialog is open; Cancel gives every tip the
    // colour the dialog opened with.
    const COLORREF previous = m_canvas.SetColor(0);
    CColorDialog dlg(previous, 0, this);
    const bool chosen = dlg.DoModal() == IDOK;
    // Only the outcome reaches the record: the black while the dialog is
    // open is no setting of the drawing.
    m_canvas.SetColor(previous);
    // With ink selected, the colour is the ink's, not the pen's.
    if (chosen && !RecolorSelection(dlg.GetColor()))
        m_drawing.SetColor(dlg.GetColor());
}

void CInkoraView::OnSetBkColor()
{
    // The dialog opens on the background as it is.
    CColorDialog dlg(m_canvas.m_crBack, 0, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_drawing.ChangeBkColor(dlg.GetColor());
    MarkChanged(QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight));
    Invalidate();
}

void CInkoraView::ClearCanvas()
{
    m_drawing.Clear();
    MarkOverlayChanged(m_overlay.Clear());
    MarkChanged(QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight));
}

void CInkoraView::OnEraseAll()
{
    ClearCanvas();
    Invalidate();
}

void CInkoraView::OnFileNew()
{
    // A new drawing starts at the view's size again, whatever an opened
    // picture made the canvas.
    m_heldSize = QSize();
    ResizeFreshCanvas(DeviceSize().width(), DeviceSize().height());
    RestartDrawing();
    ShowNewDrawing();
}
