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
    // Whether a surface of this size can be had: what Attach and Grow accept.
    static bool CanHoldSurface(int width, int height);
    // Enlarges the surface to at least width x height, never shrinking it.
    // Every pixel keeps its place (top-left anchored); the new area is filled
    // as Clear fills it (the background picture where it reaches at its own
    // size, the background colour elsewhere; no banner). Tips and windows are
    // untouched, so strokes in progress carry on. False, with the surface
    // unchanged, when there is no surface or the size cannot be had.
    bool Grow(int width, int height);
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

    // The pixel walk shared by both line rasterizers (engine/LineWalk.h); the
    // walk object gives the three stamp strengths of each step.
    template <class Walk>
    void WalkLine(float x1, float y1, float x2, float y2, Walk& walk);
    void DrawBanner();
};
