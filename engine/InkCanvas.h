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

#include <algorithm>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ClipTiles.h"
#include "engine/NodeList.h"
#include "engine/PenTip.h"
#include "engine/RestoreLayer.h"
#include "engine/SplineWindow.h"
#include "platform/DeviceContext.h"
#include "platform/WinTypes.h"

class CCoverageCopy;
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
// The widest round tip the 101 x 101 mask holds, in surface pixels.
constexpr int kMaxTipWidth = 95;
// Scales of SetScaledWidth that a screen may have.
constexpr float kMinPixelsPerUnit = 0.25f;
constexpr float kMaxPixelsPerUnit = 8.0f;

class CInkCanvas {
public:
    CInkCanvas();
    ~CInkCanvas();
    CInkCanvas(const CInkCanvas&) = delete;
    CInkCanvas& operator=(const CInkCanvas&) = delete;

    // Surface and settings.
    void Attach(CDC* pDC, int width, int height);
    // While squares is set, every stamp adds the squares (CClipTiles keys)
    // its changed pixels lie in; returns the list it noted into before.
    std::vector<uint32_t>* NoteSquaresInto(std::vector<uint32_t>* squares)
    {
        std::vector<uint32_t>* before = m_pTouched;
        m_pTouched = squares;
        return before;
    }
    // This canvas draws into owner's pixels (its size, stride and memory; no
    // bitmap of its own), with settings, tips and windows of its own: a
    // second thread replaying some squares of a drawing while the owner
    // replays the others. StopDrawingInto lets go of them.
    void DrawInto(const CInkCanvas& owner);
    void StopDrawingInto();
    // Draws as on a surface of width x height (at most the one it has; its
    // memory and stride stay): a replay from a pixel copy taken before the
    // canvas grew ends its stamps and clears where that smaller canvas ended.
    void SetDrawnSize(int width, int height);
    // Every pixel the canvas changed since the last call: one rectangle in
    // surface coordinates (right and bottom exclusive), empty when nothing
    // was drawn. What a view repaints after an operation.
    RECT TakeDrawnRect();
    // How far from a contact's centre line its ink can reach with this tip
    // (the current one when null): the tip's own reach, a brush tip rebuilt
    // along the stroke at up to the pen width (half of it plus the rim's
    // 3.25 pixels), the curve bulging a little past its samples and line
    // walks rounding to the nearest pixel. Everything that predicts where a
    // stroke may draw asks this.
    int ContactReach(const CPenTip* tip = nullptr) const;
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
    // Draws a picture of width x height pixels (blue, green, red; rows of
    // 3 * width bytes) at the top-left at its own size, inside the drawing
    // limit, and makes it the top-left of the background layer the eraser
    // restores, however far the canvas grew since the last Clear.
    void DrawPicture(const BYTE* pixels, int width, int height);
    // Draws a picture as ink (engine/PictureInk.cpp): scaled into dest (right
    // and bottom exclusive), each pixel the nearest of the picture's, laid over
    // what is there by its coverage (alpha: one byte a pixel, null for opaque),
    // under the drawing limit. Not part of the background layer.
    void DrawPictureInk(const BYTE* pixels, const BYTE* alpha, int width, int height, const RECT& dest);
    void SetPenType(int type);
    // Width in surface pixels, limited to 20; undoes SetScaledWidth's scale.
    void SetWidth(int width);
    int GetWidth() const { return m_nPenWidth; }
    // Width in units of pixelsPerUnit surface pixels (a screen's logical
    // pixels when the surface counts physical ones): limited to 20 units and
    // to what a tip holds, so ink keeps its size on a denser screen. The
    // brush measures its speed and widens its entry taper in the same units.
    // At 1 pixel per unit it draws exactly as SetWidth.
    void SetScaledWidth(int width, float pixelsPerUnit);
    // The width as last chosen, in its units (SetWidth's are pixels).
    int GetScaledWidth() const { return m_nUnitWidth; }
    COLORREF SetColor(COLORREF color);
    void SetBkColor(COLORREF color) { m_crBack = color; }
    // The paper the background carries from the next Clear (and growth) on:
    // a kind of engine/Paper.h and its spacing in surface pixels.
    void SetPaper(int kind, int spacing)
    {
        m_nPaperKind = kind;
        m_nPaperSpacing = spacing;
    }
    // The page's own picture (a page of a PDF), width x height pixels (blue,
    // green, red; rows of 3 * width bytes), which the next Clear draws at the
    // top-left over the background colour and paper, with no notice; null
    // takes it away.
    void SetPagePicture(const BYTE* pixels, int width, int height);
    // The notice Clear draws, one UTF-8 text a line, coloured line by line
    // like the built-in one; empty gives back the built-in notice.
    void SetBannerLines(std::vector<std::string> lines) { m_bannerLines = std::move(lines); }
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
    bool SpanMeetsClip(const tagFPOINT3& start) const;
    void Subdivide(CNodeList::POSITION a, CNodeList::POSITION b, CNodeList& list);

    // Stroke input.
    void PenDown(int x, int y, uint32_t id);
    void PenMove(POINT pt, uint32_t id);
    // A move of a pen that reports its own pressure (0 = none, 1 = full):
    // the brush takes its pressure from it instead of from the speed, with
    // the same limits; every other pen draws as PenMove.
    void PenMoveWithPressure(POINT pt, float pressure, uint32_t id);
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
    // A limit of marked squares (their bounding rectangle for everything that
    // only knows rectangles); tiles must outlive the limit.
    void SetClipTiles(const CClipTiles& tiles);
    void ClearClip()
    {
        m_bClip = false;
        m_pClipTiles = nullptr;
    }

    // Back to the settings, tips and windows of a new canvas (no background
    // picture, no background layer, no limit); the surface and the device
    // context stay.
    void Reset();
    // Tips were replaced or rebuilt from outside (a saved state given back):
    // the next new contact sets every tip up again, as a fresh canvas would.
    void ForgetTipSettlement();

    // Whether a surface exists to draw on.
    bool HasSurface() const { return m_pBits != nullptr; }

    // Trades everything drawn and set with other: the surface, the pen
    // settings, every tip and window, the background picture and layer and
    // the drawing limit. A drawing made on a canvas of its own (opened on
    // another thread) so takes this one's place in one step, and this one's
    // goes with other. Each canvas keeps its device context, which then
    // selects the surface the canvas holds, and its notice. Both must be
    // between operations (no squares being noted).
    void SwapDrawing(CInkCanvas& other);

    int m_nWidth;
    int m_nHeight;
    int m_nStride;
    BYTE* m_pBits;
    CPenTip* m_pTip;
    CSplineWindow* m_pWindow;
    std::map<uint32_t, CPenTip*> m_tips;
    std::map<uint32_t, CSplineWindow*> m_windows;
    int m_nPenType;
    int m_nPenWidth;               // surface pixels
    int m_nUnitWidth;              // the width as chosen, in its units
    float m_fPixelsPerUnit;        // surface pixels per unit of the chosen width
    CDC* m_pDC;
    COLORREF m_crBack;
    HBITMAP m_hBitmap;
    Gdiplus::Bitmap* m_pBackground;
    std::vector<std::string> m_bannerLines;   // empty: kBannerLines
    int m_nPaperKind = 0;          // PAPER_PLAIN: the background colour alone
    int m_nPaperSpacing = 0;
    std::shared_ptr<const std::vector<BYTE>> m_pagePicture;   // SetPagePicture's, or null
    int m_nPagePictureWidth = 0, m_nPagePictureHeight = 0;

    // The background layer: what the latest Clear painted (same layout as the
    // surface at that time), grown with the surface and with pictures drawn
    // since, which the area eraser restores. Pixels outside it restore to
    // m_crBack.
    CRestoreLayer m_restore;
    int m_nRestoreWidth = 0;
    int m_nRestoreHeight = 0;
    int m_nRestoreStride = 0;
    bool m_bRestoring = false;   // stamps erase (inside EraseDown/Move/Up)
    bool m_bClip = false;
    RECT m_rcClip = {0, 0, 0, 0};
    const CClipTiles* m_pClipTiles = nullptr;   // under the limit, only these squares
    // While set, every stamp adds the squares (CClipTiles keys) its changed
    // pixels lie in, the same square more than once at times.
    std::vector<uint32_t>* m_pTouched = nullptr;

    // The stamp rectangle [x0, x1] x [y0, y1] cut to the limit, if any;
    // false when nothing of it is left.
    bool ClipSpan(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) const;
    // Calls part(x0, y0, x1, y1) for what of a span on the surface the limit
    // leaves (all of it without one; the pieces in marked squares under a
    // limit of squares), after noting the span's squares when asked to.
    template <class Part>
    void ForEachClipPart(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Part&& part)
    {
        if (!ClipSpan(x0, y0, x1, y1))
            return;
        NoteDrawn(x0, y0, x1, y1);
        if (m_pTouched)
            NoteTouched(x0, y0, x1, y1);
        if (m_bClip && m_pClipTiles)
            m_pClipTiles->ForEachPart(x0, y0, x1, y1, part);
        else
            part(x0, y0, x1, y1);
    }
    void NoteTouched(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    // Adds pixels [x0, x1] x [y0, y1] (on the surface) to what was drawn.
    void NoteDrawn(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        if (m_rcDrawn.right <= m_rcDrawn.left) {
            m_rcDrawn = RECT{int(x0), int(y0), int(x1) + 1, int(y1) + 1};
            return;
        }
        m_rcDrawn.left = std::min(m_rcDrawn.left, int(x0));
        m_rcDrawn.top = std::min(m_rcDrawn.top, int(y0));
        m_rcDrawn.right = std::max(m_rcDrawn.right, int(x1) + 1);
        m_rcDrawn.bottom = std::max(m_rcDrawn.bottom, int(y1) + 1);
    }
    RECT m_rcDrawn = {0, 0, 0, 0};
    void EraseStamp(int x, int y, BYTE strength);

    // The pixel walk shared by both line rasterizers (engine/LineWalk.h); the
    // walk object gives the three stamp strengths of each step.
    template <class Walk>
    void WalkLine(float x1, float y1, float x2, float y2, Walk& walk);
    void DrawBanner();
    // Stores a width in surface pixels and rebuilds every tip for it.
    void ApplyWidth(int width);
    // The common part of both moves; pressure below 0 means "from the speed".
    void MoveTo(POINT pt, int penPressure, uint32_t id);
    void PaintBackground();

private:
    // Enlarges the background layer to at least width x height (within the
    // surface): the old layer where it was, the background colour elsewhere,
    // which is what the eraser restored there before.
    void GrowRestoreLayer(int width, int height);
    // After a growth from oldWidth x oldHeight: the layer carries the paper's
    // lines over the added area (engine/Paper.h).
    void GrowPaperLayer(int oldWidth, int oldHeight);
    // Builds the tip the pen type and width give (the brush also restarts its
    // entry taper) and makes it the current tip.
    void ApplyPen(CPenTip* tip);
    // A new contact's tip gets the pen settings, and so do the tips that may
    // have changed since they last got them; the others would come out the
    // same, so a contact costs the same however many came before.
    void SettleNewTip(CPenTip* tip);
    void MakeCurrent(CPenTip* tip);

    // Tips that were current since the pen settings were last applied to them
    // (the current tip counts as one too).
    std::unordered_set<CPenTip*> m_unsettledTips;
    // While a span is drawn, the coverage copy its lines share: the tip does
    // not change between them except through the brush's walk, which keeps
    // the copy in step, so a line need not copy the tip's mask again.
    CCoverageCopy* m_pSpanCopy = nullptr;
    // The copy the spans share, kept between them (made at the first span).
    std::unique_ptr<CCoverageCopy> m_pKeptCopy;
};
