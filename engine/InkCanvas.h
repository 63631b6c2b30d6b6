// The ink engine: a 24-bit pixel surface, the pen settings every contact
// shares, and one pen tip and one spline window per contact id.
//
//   CDC dc;
//   dc.CreateCompatibleDC(nullptr);
//   CInkCanvas canvas;
//   canvas.Attach(&dc, 800, 600);
//   canvas.SetPenType(PENTYPE_BRUSH);
//   canvas.SetWidth(9);
//   canvas.SetBkColor(0xF0F0F0);
//   canvas.Clear();
//   canvas.PenDown(10, 10, 0);
//   canvas.PenMove(POINT{40, 25}, 0);
//   canvas.PenUp(40, 25, 0);
//   // canvas.m_pBits now holds the stroke (blue, green, red; top-down rows).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/NodeList.h"
#include "engine/PenTip.h"
#include "engine/SplineWindow.h"
#include "platform/DeviceContext.h"
#include "platform/WinTypes.h"

class CWnd;
namespace Gdiplus { class Bitmap; }

enum {
    PENTYPE_PEN = 2,
    PENTYPE_BRUSH = 3,
    PENTYPE_HIGHLIGHTER = 4,
    PENTYPE_WATERPEN = 5,
};

// Nib coverage of the two slanted pens.
constexpr BYTE kHighlighterLevel = 12;
constexpr BYTE kWaterPenLevel = 60;
constexpr int kMaxPenWidth = 20;

class CInkCanvas {
public:
    CInkCanvas();
    ~CInkCanvas();
    CInkCanvas(const CInkCanvas&) = delete;
    CInkCanvas& operator=(const CInkCanvas&) = delete;

    // Surface and settings.
    void Attach(CDC* pDC, int width, int height);
    void Clear();
    void SetPenType(int type);
    void SetWidth(int width);
    int GetWidth() const { return m_nPenWidth; }
    COLORREF SetColor(COLORREF color);
    void SetBkColor(COLORREF color) { m_crBack = color; }
    bool LoadBackground(const wchar_t* path);
    bool CaptureBackground(RECT rect, CWnd* pWnd);
    void SelectTip(uint32_t id);
    void SelectWindow(uint32_t id);

    // Stamping and anti-aliased lines.
    void Stamp(int x, int y, BYTE strength);
    void DrawLine(float x1, float y1, float x2, float y2);
    void DrawBrushLine(float x1, float y1, float f1, float x2, float y2, float f2);
    void Dot(int x, int y, uint32_t contact);
    void Line(int x1, int y1, int x2, int y2, uint32_t contact);

    // Curve spans.
    void RenderSegment();
    void Subdivide(CNodeList::POSITION a, CNodeList::POSITION b, CNodeList& list);

    // Stroke input.
    void PenDown(int x, int y, uint32_t id);
    void PenMove(POINT pt, uint32_t id);
    void PenUp(int x, int y, uint32_t id);

    // Area eraser: a stroke like the pen's whose stamps blend the surface
    // back towards the background layer instead of towards the ink colour.
    void EraseDown(int x, int y, uint32_t id);
    void EraseMove(POINT pt, uint32_t id);
    void EraseUp(int x, int y, uint32_t id);

    // Drawing limit: while set, stamps and Clear change only the pixels inside
    // rect (right and bottom exclusive); every other effect of an operation
    // (tips, windows, the background layer) happens as without it. An empty
    // rectangle runs operations for their effects alone. Replaying only the
    // part of a drawing an edit touched relies on this.
    void SetClip(const RECT& rect);
    void ClearClip() { m_bClip = false; }

    // Back to the settings, tips and windows of a new canvas (no background
    // picture, no background layer, no limit); the surface and the device
    // context stay.
    void Reset();

    // Whether a surface exists to draw on.
    bool HasSurface() const { return m_pBits != nullptr; }

    int m_nWidth;
    int m_nHeight;
    int m_nStride;
    BYTE* m_pBits;
    CPenTip* m_pTip;
    CSplineWindow* m_pWindow;
    std::map<uint32_t, CPenTip*> m_tips;
    std::map<uint32_t, CSplineWindow*> m_windows;
    int m_nPenType;
    int m_nPenWidth;
    CDC* m_pDC;
    COLORREF m_crBack;
    HBITMAP m_hBitmap;
    Gdiplus::Bitmap* m_pBackground;

    // The background layer: what the latest Clear painted (same layout as the
    // surface at that time), which the area eraser restores. Pixels outside it
    // restore to m_crBack.
    std::vector<BYTE> m_restore;
    int m_nRestoreWidth = 0;
    int m_nRestoreHeight = 0;
    int m_nRestoreStride = 0;
    bool m_bRestoring = false;   // stamps erase (inside EraseDown/Move/Up)
    bool m_bClip = false;
    RECT m_rcClip = {0, 0, 0, 0};

    // The stamp rectangle [x0, x1] x [y0, y1] cut to the limit, if any;
    // false when nothing of it is left.
    bool ClipSpan(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) const;
    void EraseStamp(int x, int y, BYTE strength);

    // The pixel walk shared by both line rasterizers (engine/LineWalk.h); the
    // walk object gives the three stamp strengths of each step.
    template <class Walk>
    void WalkLine(float x1, float y1, float x2, float y2, Walk& walk);
    void DrawBanner();
    void PaintBackground();
};
