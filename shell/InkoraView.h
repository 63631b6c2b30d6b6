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
// Coordinates given to the pointer functions are surface pixels: one per
// physical screen pixel, so on a scaled screen a widget position p becomes
// p * devicePixelRatio, and the surface is shown at that ratio.
//
// Painting does not convert the 24-bit surface on every paint: a 32-bit copy
// in the screen's pixel format is kept, refreshed only where strokes changed
// the surface since the last paint, and copied to the window as is. Repaint
// requests cover only the changed rectangles; everything that changed before
// a paint is in the region that paint covers, so the window shows exactly
// what a repaint of the whole area would.
#pragma once

#include <cstdint>
#include <functional>

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "document/InkRecord.h"
#include "document/RecordText.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"
#include "shell/Commands.h"
#include "shell/TouchDispatch.h"

class QPainter;

// Tools.
enum {
    TOOL_NONE = 0,       // input ignored (before the first initial update)
    TOOL_FREEHAND = 1,   // strokes through PenDown, PenMove, PenUp
    TOOL_LINE = 2,       // two-click straight lines through Dot and Line
    TOOL_ERASER = 3,     // area eraser: strokes that restore the background
    TOOL_STROKE_ERASER = 4,   // removes whole strokes it passes over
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
    void RestartDrawing();
    // Opens a drawing: the record replaces the canvas's (Open).
    void LoadDrawing(const ParsedRecord& parsed);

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

    // Tells the view that these surface pixels changed behind its back, so the
    // next paint shows them, and asks for that paint.
    void SurfaceChanged(const QRect& surfacePixels);

    // Milliseconds of a monotonic clock (wraps after 2^32). Tests replace the
    // source; an empty function restores the real clock.
    static DWORD GetTickCount();
    static void SetTickSource(std::function<DWORD()> source);

    // Mouse capture: taken by a press in mouse mode, given up by the release.
    bool HasCapture() const { return m_bCapture; }
    // Surface pixels per widget unit, fixed at the last initial update.
    qreal SurfaceScale() const { return m_dScale; }

    // The clock reading of the last repaint request made by a pointer move;
    // shared by every view of the process.
    static DWORD s_dwLastInvalidate;

    int m_cxClient;          // canvas width: the view's width at the last initial update
    int m_cyClient;          // canvas height
    CDC m_memDC;             // the context the canvas's surface is selected into
    POINT m_ptLineStart;     // first point of the line tool
    BOOL m_bLinePending;     // the line tool holds its first point
    CInkCanvas m_canvas;
    CInkRecord m_record{m_canvas};   // every operation that reached the canvas
    int m_nTool;
    int m_nPaintTime;        // duration of the last OnDraw, milliseconds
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
    void enterEvent(QEnterEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Stroke eraser drag (shell/InkoraViewEdit.cpp).
    void StrokeEraseDown(int x, int y);
    void StrokeEraseMove(int x, int y);
    void StrokeEraseUp();
    // Asks for a repaint of what an edit of the record changed.
    void ShowRecordChanges();
    POINT m_ptStrokeErase{0, 0};
    bool m_bStrokeErasing = false;

    struct ToolSettings;
    void ApplyTool(const ToolSettings& row);
    void ClearCanvas();

    // Bounding box of stroke centre lines, in surface pixels.
    struct Extent {
        double left = 0, top = 0, right = 0, bottom = 0;
        bool valid = false;
        void Include(double x, double y);
    };
    // Runs a freehand operation on the canvas and records what it may change.
    template <class Op>
    void StrokeOp(uint32_t id, int x, int y, Op op);
    // Adds what the contact's spans may run through: its window's samples
    // (a span stays inside their hull), last point and last span end.
    void AddStrokeExtent(uint32_t id, Extent& extent) const;
    // How far ink reaches from a stroke's centre line, in pixels.
    int InkMargin() const;
    void MarkChanged(const Extent& centreLine, int margin);
    void MarkChanged(const QRect& surfacePixels);
    // Brings the 32-bit screen copy up to date with the surface.
    void SyncScreen();
    void ResetScreen();
    POINT SurfacePoint(const QMouseEvent& event) const;
    // The surface pixel under a widget position (clamped far outside).
    POINT SurfacePoint(const QPointF& widgetPos) const;
    template <class Handler>
    void DispatchMouse(QMouseEvent* event, Handler handler);

    QImage m_screen;              // the surface in the screen's format
    QRegion m_rgnUnsynced;        // surface pixels changed, not yet in m_screen
    QRegion m_rgnUnrequested;     // surface pixels changed, no repaint asked yet
    bool m_bPaintPending = false; // a repaint was asked for and has not run
    qreal m_dScale = 1;
    bool m_bCapture = false;
    DWORD m_dwExtraInfo = 0;
    UINT m_nCursorShown = 0;
    CTouchContacts m_touchContacts;   // touch ids to contact slots
};
