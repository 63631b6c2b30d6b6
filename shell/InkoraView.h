// The drawing view: holds the ink canvas, shows its surface, turns mouse (and,
// through the touch layer, finger) input into strokes and two-click lines, and
// carries out the pen, tool, width, colour and erase commands.
//
//   CInkoraView view;                 // tool TOOL_NONE: input ignored
//   view.resize(800, 600); view.show();
//   view.OnInitialUpdate();           // canvas of the view's size, brush, cleared
//   view.OnCmdMsg(ID_PEN);            // or through a CCommandRouter
//   view.PointerDown(0, 10, 10, 0);
//   view.PointerMove(MK_LBUTTON, 40, 25, 0);
//   view.PointerUp(0, 40, 25, 0);     // each asks for a repaint of what changed
//
// Coordinates given to the pointer functions are surface pixels: at 100% one
// per physical screen pixel, so on a scaled screen a widget position p becomes
// p * devicePixelRatio, and the surface is shown at that ratio. Zoom and
// scrolling (shell/ViewTransform.h) sit between device pixels and surface
// pixels, for painting, the mouse and touch alike.
//
// The canvas covers the view: it takes the view's size once the frame has
// its final geometry (the first resize after showing), grows whenever the
// view grows beyond it, and never shrinks; a picture larger than the view
// makes it larger still, and the view scrolls to reach all of it.
//
// Painting does not convert the 24-bit surface on every paint: a 32-bit copy
// in the screen's pixel format is kept, refreshed only where strokes changed
// the surface since the last paint, and copied to the window as is. Repaint
// requests cover only the changed rectangles; everything that changed before
// a paint is in the region that paint covers, so the window shows exactly
// what a repaint of the whole area would.
#pragma once

#include <optional>

#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/RecordText.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"
#include "shell/Commands.h"
#include "shell/InkOverlay.h"
#include "shell/RepaintThrottle.h"
#include "shell/SelectionOverlay.h"
#include "shell/TouchDispatch.h"
#include "shell/TouchGestures.h"
#include "shell/ViewTransform.h"

class QPainter;
class QScrollBar;
class QTimer;

// Tools.
enum {
    TOOL_NONE = 0,       // input ignored (before the first initial update)
    TOOL_FREEHAND = 1,   // strokes through PenDown, PenMove, PenUp
    TOOL_LINE = 2,       // two-click straight lines through Dot and Line
    TOOL_ERASER = 3,     // area eraser: strokes that restore the background
    TOOL_STROKE_ERASER = 4,   // removes whole strokes it passes over
    TOOL_SELECT = 5,     // selects ink by a lasso, to move, scale, copy, ...
};

// Button and key state bits of a pointer event's flags.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// The contact id of the mouse; touch contacts use 1 and up.
constexpr DWORD kMouseContact = 0;

// Start-up settings of every initial update.
constexpr int kStartPenType = PENTYPE_BRUSH;
constexpr int kStartWidth = 9;
constexpr COLORREF kStartBkColor = 0xF0F0F0;
constexpr COLORREF kStartColor = 0x000000;

// Undo and its enabled state while the drawing is shared (a board takes back
// this machine's own last step, on every machine).
class CSharedUndo {
public:
    virtual ~CSharedUndo() = default;
    virtual bool CanUndo() const = 0;
    virtual bool Undo() = 0;
    // Edits of ink, on every machine (false: the board cannot carry it);
    // *added gets the units the edit appended here.
    virtual bool Edit(const InkEdit& edit, std::vector<uint32_t>* added) = 0;
    // Of these units, those an edit on the board may take; remembered as
    // the selection. After a re-render in stream order the same ink is
    // other units: SelectionNow gives them (false when nothing changed).
    virtual std::vector<uint32_t> Shareable(const std::vector<uint32_t>& units) = 0;
    virtual bool SelectionNow(std::vector<uint32_t>* units) = 0;
};

class CInkoraView : public QWidget, public CCmdTarget {
    Q_OBJECT

public:
    explicit CInkoraView(QWidget* parent = nullptr);
    ~CInkoraView() override;

    // Binds the canvas to a surface of the view's current size and resets the
    // tool and pen settings to those of start-up. Call it once the view has
    // its final size (after the frame is shown), and again to reset.
    virtual void OnInitialUpdate();

    // Paints the part of the canvas inside region (widget coordinates) with
    // painter, and the rest of the region in the window colour. The paint
    // handler and anything else that wants the view's picture (a benchmark,
    // a grab) go through here; it measures m_nPaintTime.
    void OnDraw(QPainter& painter, const QRegion& region);
    // Draws the whole canvas into target, as large as fits with its aspect
    // ratio kept, at target's top-left corner (printing, previews).
    void RenderTo(QPainter& painter, const QRect& target) const;

    // The single entry for pointer input: x, y in surface pixels, contact 0
    // for the mouse. PointerMove acts only with MK_LBUTTON in flags.
    void PointerDown(UINT flags, int x, int y, DWORD id);
    void PointerMove(UINT flags, int x, int y, DWORD id);
    void PointerUp(UINT flags, int x, int y, DWORD id);

    // Commands (mapped to their ids in the constructor).
    void OnPen();
    void OnBrush();
    void OnHighlighter();
    void OnWaterPen();
    void OnLine();
    void OnSetWidth();
    void OnSetColor();
    void OnSetBkColor();
    void OnEraseAll();
    void OnFileNew();
    // Editing (shell/InkoraViewEdit.cpp).
    void OnEditUndo();
    void OnEditRedo();
    void OnEraser();
    void OnStrokeEraser();
    bool IsCommandEnabled(UINT id) const override;
    // A new drawing of the canvas's size with the current pen settings: the
    // record and its history start again (File > New).
    void RestartDrawing(std::optional<COLORREF> background = std::nullopt);
    // A new drawing on the view's canvas size with these settings.
    void StartDrawing(int penType, int width, COLORREF background, COLORREF color);
    // Opens a drawing: the record replaces the canvas's (Open).
    void LoadDrawing(const ParsedRecord& parsed);
    // Opens a drawing replayed beside this one (CDrawing::TakeOver): it takes
    // the place of the view's, which opened holds afterwards.
    void TakeDrawing(CDrawing& opened);

    // Pages (shell/InkoraViewPages.cpp): turning, inserting, deleting and
    // moving the shown page, each through m_pages, with the pen kept as it
    // was; the shown page starts at its top-left.
    bool ShowPage(size_t index);
    void OnPageInsert();
    void OnPageDelete();
    void OnPageMove(int by);
    // Page from goes to index to (the page strip's drag): shown, then moved.
    void MovePage(size_t from, size_t to);
    // Whether a contact is drawing (pages do not turn under it).
    bool IsDrawing() const;
    // Plain, ruled, squared or dotted paper (engine/Paper.h) for the shown
    // page: it starts afresh on it, a step Undo takes back.
    void OnPaper(int kind);
    int PaperKind() const { return m_canvas.m_nPaperKind; }
    // A file of several pages was opened: the shown drawing is page current.
    void AdoptPages(std::vector<QByteArray> pages, size_t current, std::shared_ptr<const CPdfSource> pdf = nullptr);
    // "第 3 / 12 页" for the status bar.
    QString PageText() const;
    // Told whenever the pages or the shown one changed.
    std::function<void()> m_onPagesChanged;

    // Shows the cursor of the current mode: invisible in touch mode, the brush
    // otherwise. Runs whenever the pointer enters or moves over the view.
    BOOL OnSetCursor();

    // Touch (shell/InkoraViewTouch.cpp). OnTouch hands a batch of touch
    // records (count in the low word of wParam, the batch's handle in lParam)
    // to the pointer functions, closes the batch and returns 1; 0 when the
    // touch functions were never bound. OnMouseMode (ID_MOUSE_MODE) leaves
    // touch mode. ScreenToClient turns a screen point in device pixels into
    // surface pixels.
    LRESULT OnTouch(WPARAM wParam, LPARAM lParam);
    void OnMouseMode();
    POINT ScreenToClient(const QPoint& screen) const;
    // What fingers do (remembered in the settings): all draw, two navigate,
    // or only the stylus draws; see shell/TouchGestures.h.
    void SetTouchMode(TouchMode mode);
    TouchMode GetTouchMode() const { return m_pGestures->Mode(); }
    CTouchGestures& Gestures() { return *m_pGestures; }
    // A stylus is near the screen (in proximity, or seen a moment ago):
    // fingers then leave nothing.
    bool IsStylusNear() const;

    // Asks for a repaint of what the board's entries drew and of what edits of
    // the record changed (another machine's ink, its undo).
    void ShowBoardChanges();
    // Set while the drawing is shared: Undo goes there, Redo is off.
    CSharedUndo* m_pSharedUndo = nullptr;

    // Tells the view that these surface pixels changed behind its back, so the
    // next paint shows them, and asks for that paint.
    void SurfaceChanged(const QRect& surfacePixels);

    // The pen width as the user chooses it: logical pixels, so ink keeps its
    // size on a screen of any pixel ratio (limited to 20 as the canvas's own).
    void SetPenWidth(int width, ChangeOrigin origin = ChangeOrigin::Local);
    int GetPenWidth() const { return m_canvas.GetScaledWidth(); }

    // Tools at hand (shell/InkoraViewTools.cpp). The pen colour: that of
    // the tip with the greatest contact id, as the colour dialog reads it;
    // SetPenColor gives it to every tip, as the dialog's OK does.
    COLORREF GetPenColor() const;
    void SetPenColor(COLORREF color);
    // [ and ]: the width one step thinner or thicker, within 1-20.
    void OnWidthStep(int direction);
    // 100 %, about the viewport's centre.
    void OnZoom100();
    // A drawing just made or opened is shown from its top-left at 100 %, or
    // whole when it is larger than the view.
    void ShowNewDrawing();
    // The current tool as the status bar names it: "画笔", "直线", ...
    QString ToolName() const;
    // The line tool's rubber band from its first point to (x, y), or none
    // while no line is pending; what it covers is marked for repainting.
    void UpdateRubberBand(int x, int y);

    // The selection tool (shell/InkoraViewSelect.cpp): a drag draws a lasso
    // (with Shift a rectangle) that selects the ink at least half of whose
    // pixels lie inside; a drag inside the selection moves it, a corner
    // handle scales it about the opposite corner (an edge handle about the
    // opposite edge), a press outside drops it. Each change is one step.
    void OnSelectTool();
    void OnSelectAll();
    void OnDeleteSelection();
    void OnDuplicateSelection();
    void OnNudge(int dx, int dy);
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void DropSelection();
    // Selects these units (those that are ink shown on the canvas).
    void SelectUnits(const std::vector<uint32_t>& units);
    bool HasSelection() const { return !m_selected.empty(); }
    const std::vector<uint32_t>& Selection() const { return m_selected; }
    const CSelectionOverlay& SelectionOverlay() const { return m_selection; }
    // Recolours the selected ink; false when nothing is selected.
    bool RecolorSelection(COLORREF color);

    // Where a surface point is shown in the widget. Everything drawn over the
    // surface (the overlay) goes through here.
    QPointF SurfaceToWidget(QPointF surfacePoint) const;

    // Repaint throttle of pointer moves (its clock is a monotonic one in
    // microseconds; tests inject theirs through CRepaintThrottle).
    CRepaintThrottle& Throttle() { return m_throttle; }
    // Provisional ink of strokes in progress, drawn over the surface.
    CInkOverlay& Overlay() { return m_overlay; }
    // Surface changes that no repaint has been asked for yet.
    bool HasUnrequestedChanges() const { return !m_rgnUnrequested.isEmpty(); }

    // Canvas size and zoom (shell/InkoraViewScroll.cpp).
    // Makes the canvas at least this large (for a picture about to be put on
    // it), keeping its pixels; it stays that large. False when the surface
    // cannot be that large.
    bool HoldCanvasSize(const QSize& surfacePixels);
    // Zoom commands: one step in or out about the viewport's centre, and the
    // whole canvas in view.
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomFit();
    // Sets the zoom keeping the surface point under a widget position still.
    void ZoomAt(double zoom, const QPointF& widgetPos);
    // Scrolls so that this device pixel of the zoomed canvas is at the
    // viewport's top-left (limited to the canvas).
    void ScrollTo(const QPoint& devicePixels);
    const CViewTransform& Transform() const { return m_transform; }
    // The zoom as the status bar shows it: "100%".
    QString ZoomText() const;
    // Told whenever the zoom changes.
    std::function<void()> m_onZoomChanged;
    // Told after a press or release that may have ended a step of the
    // history, so Undo and Redo are enabled before the next key arrives.
    std::function<void()> m_onHistoryChanged;
    // Beyond the canvas the view shows this grey, darker than any window
    // colour, so the canvas's edge is plain to see.
    static constexpr QRgb kBeyondCanvas = 0xFF7A7A7A;


    // Mouse capture: taken by a press in mouse mode, given up by the release.
    bool HasCapture() const { return m_bCapture; }
    // Surface pixels per widget unit, fixed at the last initial update.
    qreal SurfaceScale() const { return m_dScale; }

    int m_cxClient;          // canvas width: the view's width at the last initial update
    int m_cyClient;          // canvas height
    CDC m_memDC;             // the context the canvas's surface is selected into
    POINT m_ptLineStart;     // first point of the line tool
    BOOL m_bLinePending;     // the line tool holds its first point
    // The drawing: the canvas and its record, the one way the picture changes.
    CDrawing m_drawing;
    CInkCanvas& m_canvas = m_drawing.Canvas();   // read freely; changed only through m_drawing
    // The document's pages; the one shown is m_drawing (shell/InkoraViewPages.cpp).
    CPages m_pages{m_drawing};
    int m_nTool;
    int64_t m_nPaintTime;    // duration of the last OnDraw, microseconds
    BOOL m_bTouch;           // touch mode

protected:
    // The touch binding of the initial update, run before the canvas is set
    // up; it decides m_bTouch.
    virtual void RunTouchSetup();
    // Touch events go to OnTouch; everything else to QWidget.
    bool event(QEvent* event) override;

    // Asks for a repaint of everything that changed since the last request.
    virtual void Invalidate();
    // Schedules a repaint of a region given in surface pixels.
    virtual void RequestRepaint(const QRegion& surfacePixels);

    // Mouse messages: the touch-mode filter, then the pointer functions.
    void OnLButtonDown(UINT flags, POINT point);
    void OnLButtonUp(UINT flags, POINT point);
    void OnMouseMove(UINT flags, POINT point);
    // Non-zero while the mouse event being handled was made from touch or pen
    // input rather than by a mouse.
    DWORD GetMessageExtraInfo() const { return m_dwExtraInfo; }

    void SetCapture() { m_bCapture = true; }
    void ReleaseCapture() { m_bCapture = false; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A stylus (shell/InkoraViewTablet.cpp): draws as the mouse does, with the
    // pen's own pressure where it reports one.
    void tabletEvent(QTabletEvent* event) override;
    // A stylus coming near or going away (Qt tells the application).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Scrolling and canvas size (shell/InkoraViewScroll.cpp).
    void CreateScrollBars();
    // The canvas after a change of the view's size: the final size at the
    // first resize after showing, otherwise grown to cover the view.
    void FitCanvasToView();
    // Grows the canvas to width x height and shows the new area.
    bool GrowCanvas(int width, int height);
    // Makes the canvas exactly width x height, keeping what fits (only while
    // nothing has been drawn since the initial update).
    void ResizeFreshCanvas(int width, int height);
    // The view's size in device pixels.
    QSize DeviceSize() const;
    // Brings the transform, the scroll bars and their visibility up to date
    // with the canvas and the view; repaints everything when the layout moved.
    void UpdateScrollState();
    void ScrollContents(const QPoint& previousScroll);
    void ZoomChanged();
    bool PanEvent(QMouseEvent* event);
    // Stroke eraser drag (shell/InkoraViewEdit.cpp).
    void StrokeEraseDown(int x, int y);
    void StrokeEraseMove(int x, int y);
    void StrokeEraseUp();
    // Asks for a repaint of what an edit of the record changed.
    void ShowRecordChanges();
    // A release of the press that placed the line's first point: away from
    // it, the line ends there (press, drag, release); on it, the line waits
    // for a second click.
    void LineRelease(int x, int y, DWORD id);
    bool m_bLineDragging = false;
    // Puts an opened drawing in place through replace, and shows it.
    template <class Replace>
    void ReplaceDrawing(Replace&& replace);
    POINT m_ptStrokeErase{0, 0};
    bool m_bStrokeErasing = false;
    // The selection tool's drag (shell/InkoraViewSelect.cpp).
    void SelectDown(UINT flags, int x, int y);
    void SelectMove(int x, int y);
    void SelectUp(int x, int y);
    // The transform a drag to (x, y) makes of the selection.
    InkTransform DragTransform(int x, int y) const;
    // Applies an edit that leaves these units selected, and shows it.
    void EditSelection(const std::function<std::vector<uint32_t>()>& edit);
    // An edit through the board when the drawing is shared, else through
    // the drawing; the units it appended (*done: whether it changed anything).
    std::vector<uint32_t> RunInkEdit(const InkEdit& edit, bool* done = nullptr);
    // The selection after a board drew: the same ink after a re-render in
    // stream order, less what another member's edit took.
    void RefreshSharedSelection();
    void ShowSelection();
    bool CanEditInk() const;
    bool IsSelectCommandEnabled(UINT id) const;
    // The selected ink with the pictures of its images brought along.
    std::vector<EditInk> SelectedInk() const;
    // Pastes a picture from another program as an image unit.
    void PastePicture(const QImage& image);
    enum class SelectDrag { None, Lasso, Rectangle, Move, Scale };
    SelectDrag m_selectDrag = SelectDrag::None;
    std::vector<QPointF> m_lasso;
    POINT m_dragFrom{0, 0};
    QRectF m_dragBounds;   // the selection's rectangle when the drag began
    SelectionHandle m_scaleHandle = SelectionHandle::None;
    std::vector<uint32_t> m_selected;
    QImage m_selectedImage;   // the selected ink alone, shown while it is dragged
    QRect m_selectedImageRect;
    CSelectionOverlay m_selection;
    // Pages: a page change carried out with the pen kept and the new page shown.
    bool PageCommandEnabled(UINT id) const;
    void MapPageCommands();
    template <class Change>
    bool ChangePages(Change&& change);
    // The pen as the user chose it, and put back on another drawing in view
    // (a page turned to, or an opened drawing that names no pen of its own).
    struct ChosenPen {
        int type = 0, width = 0;
        float pixelsPerUnit = 0;
        COLORREF color = 0;
    };
    ChosenPen GetChosenPen() const;
    void KeepPen(const ChosenPen& pen);

    struct ToolSettings;
    void ApplyTool(const ToolSettings& row);
    void ClearCanvas();
    // Brings the overlay of contact id up to date (or removes it) and marks
    // what it covered and covers for repainting.
    void UpdateOverlay(uint32_t id, bool down);
    void MarkOverlayChanged(const QRect& surfacePixels);

    // Runs a freehand operation on the drawing and shows what it drew.
    template <class Op>
    void StrokeOp(Op op);
    // Marks for repainting the pixels the engine drew since the last call.
    void ShowDrawn();
    void MarkChanged(const QRect& surfacePixels);
    // Forgets the changes no repaint was asked for yet (a new canvas).
    void ResetScreen();
    POINT SurfacePoint(const QMouseEvent& event) const;
    // The surface pixel under a widget position (clamped far outside).
    POINT SurfacePoint(const QPointF& widgetPos) const;
    template <class Handler>
    void DispatchMouse(QMouseEvent* event, Handler handler);

    QRegion m_rgnUnrequested;     // surface pixels changed, no repaint asked yet
    bool m_bPaintPending = false; // a repaint was asked for and has not run
    qreal m_dScale = 1;
    CViewTransform m_transform;
    QScrollBar* m_pHScroll = nullptr;
    QScrollBar* m_pVScroll = nullptr;
    bool m_bUpdatingScrollBars = false;
    bool m_bInitialised = false;       // an initial update has run
    bool m_bAwaitingFinalSize = false; // the first resize after showing is still to come
    bool m_bCanvasInUse = false;       // drawn on, or a document opened into it, since the initial update:
                                       // the first resize may grow the canvas, never start it over
    QSize m_heldSize;                  // the canvas keeps at least this size (an opened picture)
    bool m_bPanning = false;           // dragging with the middle button
    QPointF m_panLast;
    bool m_bCapture = false;
    DWORD m_dwExtraInfo = 0;
    UINT m_nCursorShown = 0;
    CTouchContacts m_touchContacts;   // touch ids to contact slots
    // Fingers between the touch records and the pointer functions.
    void CreateTouchGestures();
    class CViewTouchTarget;
    friend class CViewTouchTarget;
    std::unique_ptr<CTouchTarget> m_pTouchTarget;
    std::unique_ptr<CTouchGestures> m_pGestures;
    QTimer* m_pGestureTimer = nullptr;
    bool m_bStylusInProximity = false;
    int64_t m_stylusSeenAt = -1;       // milliseconds, steady clock
    // The stylus's eraser end: the tool and pen type to go back to.
    void BeginEraserEnd();
    void EndEraserEnd();
    bool m_bEraserEnd = false;
    int m_nToolBeforeEraser = TOOL_NONE;
    int m_nPenTypeBeforeEraser = PENTYPE_PEN;
    CRepaintThrottle m_throttle{[this] { Invalidate(); }};
    CInkOverlay m_overlay;
    // Pressure of the stylus move being handled (0 to 1); below 0 none.
    float m_fPenPressure = -1;
};
