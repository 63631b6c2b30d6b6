// Surface, settings and per-contact tips and windows of the canvas.
#include "engine/InkCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/Banner.h"
#include "engine/BlendKernel.h"
#include "engine/Paper.h"
#include "engine/StampStep.h"
#include "platform/Picture.h"

namespace {

// Frees every contact's tip and window and empties both maps.
void DeleteContacts(std::map<uint32_t, CPenTip*>& tips, std::map<uint32_t, CSplineWindow*>& windows)
{
    for (auto& [id, tip] : tips)
        delete tip;
    for (auto& [id, window] : windows)
        delete window;
    tips.clear();
    windows.clear();
}

} // namespace

CInkCanvas::CInkCanvas()
    : m_nWidth(0),
      m_nHeight(0),
      m_nStride(0),
      m_pBits(nullptr),
      m_pTip(nullptr),
      m_pWindow(nullptr),
      m_nPenType(PENTYPE_PEN),
      m_nPenWidth(8),
      m_nUnitWidth(8),
      m_fPixelsPerUnit(1),
      m_pDC(nullptr),
      m_crBack(0),
      m_hBitmap(nullptr),
      m_pBackground(nullptr)
{
    SelectTip(0);
    SelectWindow(0);
    SetWidth(8);
}

CInkCanvas::~CInkCanvas()
{
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    delete m_pBackground;
    DeleteContacts(m_tips, m_windows);
}

void CInkCanvas::Attach(CDC* pDC, int width, int height)
{
    m_pDC = pDC;
    BYTE* bits = nullptr;
    HBITMAP surface = CreateDIBSection(width, height, &bits);
    HBITMAP previous = m_hBitmap;
    if (surface) {
        m_nWidth = width;
        m_nHeight = height;
        m_nStride = DibStride(width);
        if (pDC)
            pDC->SelectObject(surface);
    } else {
        // No surface: nothing may be drawn, and the context must not keep
        // pointing at memory released below.
        m_nWidth = m_nHeight = m_nStride = 0;
        if (pDC && previous)
            pDC->ForgetBitmap(previous);
    }
    m_hBitmap = surface;
    m_pBits = bits;
    if (previous)
        DeleteObject(previous);
    m_rcDrawn = RECT{0, 0, m_nWidth, m_nHeight};   // a new surface: all of it
}

void CInkCanvas::DrawInto(const CInkCanvas& owner)
{
    m_nUnitWidth = owner.m_nUnitWidth;
    m_fPixelsPerUnit = owner.m_fPixelsPerUnit;
    m_nWidth = owner.m_nWidth;
    m_nHeight = owner.m_nHeight;
    m_nStride = owner.m_nStride;
    m_pBits = owner.m_pBits;   // not its own: it has no bitmap to free
}

void CInkCanvas::StopDrawingInto()
{
    if (!m_hBitmap)
        m_pBits = nullptr;
}

void CInkCanvas::SetDrawnSize(int width, int height)
{
    // Written only when it changes: a second canvas drawing into the same
    // pixels reads the size as it starts.
    if (m_nWidth != width || m_nHeight != height) {
        m_nWidth = width;
        m_nHeight = height;
    }
}

RECT CInkCanvas::TakeDrawnRect()
{
    const RECT drawn = m_rcDrawn;
    m_rcDrawn = RECT{0, 0, 0, 0};
    return drawn.right > drawn.left && drawn.bottom > drawn.top ? drawn : RECT{0, 0, 0, 0};
}

int CInkCanvas::ContactReach(const CPenTip* tip) const
{
    if (!tip)
        tip = m_pTip;
    const int tipReach = tip ? tip->m_nReach : 0;
    return std::max(tipReach, std::max(m_nPenWidth, 1) / 2 + 4) + 3;
}

bool CInkCanvas::CanHoldSurface(int width, int height)
{
    return IsDibSizeAllowed(width, height);
}

bool CInkCanvas::Grow(int width, int height)
{
    if (!m_hBitmap || !m_pBits)
        return false;
    const int oldWidth = m_nWidth;
    const int oldHeight = m_nHeight;
    const int newWidth = width > oldWidth ? width : oldWidth;
    const int newHeight = height > oldHeight ? height : oldHeight;
    if (newWidth == oldWidth && newHeight == oldHeight)
        return true;
    if (!CanHoldSurface(newWidth, newHeight))
        return false;
    BYTE* bits = nullptr;
    if (!ResizeDIBSection(m_hBitmap, newWidth, newHeight, &bits))
        return false;
    m_pBits = bits;
    m_nWidth = newWidth;
    m_nHeight = newHeight;
    m_nStride = DibStride(newWidth);
    if (!m_pDC)
        return true;
    // The strip to the right of the old surface, then the band below it.
    const RECT added[2] = {{oldWidth, 0, newWidth, oldHeight}, {0, oldHeight, newWidth, newHeight}};
    for (const RECT& rect : added) {
        if (IsRectEmpty(rect))
            continue;
        m_pDC->FillSolidRect(rect, m_crBack);
        PaintPaper(m_pBits, m_nStride, m_nWidth, m_nHeight, rect, m_crBack, m_nPaperKind, m_nPaperSpacing);
        if (m_pBackground) {
            Gdiplus::Graphics graphics(m_pDC);
            graphics.SetClip(rect);
            graphics.DrawImage(m_pBackground, 0, 0);
        }
        NoteDrawn(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
    }
    GrowPaperLayer(oldWidth, oldHeight);
    return true;
}

void CInkCanvas::GrowPaperLayer(int oldWidth, int oldHeight)
{
    // Beyond the layer the eraser restores the plain background colour, which
    // is what a growth paints there, unless the paper has lines: then the
    // layer grows to carry them.
    if (m_restore.empty() || m_nPaperKind == PAPER_PLAIN || m_pBackground)
        return;
    const int layerWidth = m_nRestoreWidth, layerHeight = m_nRestoreHeight;
    if (layerWidth < oldWidth || layerHeight < oldHeight)
        return;   // the layer already ended before the old size: left as it was
    GrowRestoreLayer(m_nWidth, m_nHeight);
    const RECT added[2] = {{layerWidth, 0, m_nRestoreWidth, layerHeight}, {0, layerHeight, m_nRestoreWidth, m_nRestoreHeight}};
    for (const RECT& rect : added)
        PaintPaper(m_restore.Writable(), m_nRestoreStride, m_nRestoreWidth, m_nRestoreHeight, rect, m_crBack, m_nPaperKind,
                   m_nPaperSpacing);
}

void CInkCanvas::GrowRestoreLayer(int width, int height)
{
    width = std::max(std::min(width, m_nWidth), m_nRestoreWidth);
    height = std::max(std::min(height, m_nHeight), m_nRestoreHeight);
    if (width == m_nRestoreWidth && height == m_nRestoreHeight)
        return;
    const int stride = DibStride(width);
    std::vector<BYTE> layer(size_t(stride) * size_t(height));
    const BYTE fill[3] = {BYTE(m_crBack >> 16), BYTE(m_crBack >> 8), BYTE(m_crBack)};
    for (int y = 0; y < height; ++y) {
        BYTE* row = layer.data() + size_t(y) * size_t(stride);
        int x = 0;
        if (y < m_nRestoreHeight) {
            x = m_nRestoreWidth;
            std::memcpy(row, m_restore.data() + size_t(y) * size_t(m_nRestoreStride), 3 * size_t(x));
        }
        for (; x < width; ++x)
            std::memcpy(row + 3 * size_t(x), fill, 3);
    }
    m_restore = std::move(layer);
    m_nRestoreWidth = width;
    m_nRestoreHeight = height;
    m_nRestoreStride = stride;
}

void CInkCanvas::DrawPicture(const BYTE* pixels, int width, int height)
{
    if (!m_pBits || !pixels || width <= 0 || height <= 0)
        return;
    const int w = std::min(width, m_nWidth);
    const int h = std::min(height, m_nHeight);
    const size_t from = size_t(width) * 3;
    ForEachClipPart(0, 0, w - 1, h - 1, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        for (int64_t y = y0; y <= y1; ++y)
            std::memcpy(m_pBits + size_t(y) * size_t(m_nStride) + 3 * size_t(x0),
                        pixels + size_t(y) * from + 3 * size_t(x0), 3 * size_t(x1 - x0 + 1));
    });
    if (m_restore.empty())
        return;
    // The picture is background wherever it lies, even beyond the layer the
    // last Clear made (a canvas grown to hold it); the rest restores to the
    // background colour, as before.
    GrowRestoreLayer(w, h);
    BYTE* const layer = m_restore.Writable();
    for (int y = 0; y < h; ++y)
        std::memcpy(layer + size_t(y) * size_t(m_nRestoreStride), pixels + size_t(y) * from,
                    3 * size_t(w));
}

void CInkCanvas::Clear()
{
    if (!m_pDC || !m_pBits)
        return;
    const size_t bytes = size_t(m_nStride) * size_t(m_nHeight);
    // Under a limit the whole surface is painted (the platform draws the
    // banner and the picture) and everything outside the limit put back:
    // the pixels wait in the layer's memory meanwhile, not in a copy of
    // their own (a surface's worth more for every clear an edit replays).
    if (m_bClip)
        m_restore.assign(m_pBits, m_pBits + bytes);
    PaintBackground();
    if (m_bClip) {
        std::swap_ranges(m_pBits, m_pBits + bytes, m_restore.Writable());
    } else {
        NoteDrawn(0, 0, m_nWidth - 1, m_nHeight - 1);   // under a limit, the parts put back below
        m_restore.assign(m_pBits, m_pBits + bytes);
    }
    m_nRestoreWidth = m_nWidth;
    m_nRestoreHeight = m_nHeight;
    m_nRestoreStride = m_nStride;
    if (!m_bClip)
        return;
    // Everything is back as it was: the new background inside the limit.
    const size_t stride = size_t(m_nStride);
    ForEachClipPart(0, 0, m_nWidth - 1, m_nHeight - 1, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        for (int64_t y = y0; y <= y1; ++y) {
            const size_t at = size_t(y) * stride + 3 * size_t(x0);
            std::memcpy(m_pBits + at, m_restore.data() + at, 3 * size_t(x1 - x0 + 1));
        }
    });
}

void CInkCanvas::PaintBackground()
{
    if (m_pBackground) {
        Gdiplus::Graphics graphics(m_pDC);
        if (int(m_pBackground->GetWidth()) == m_nWidth && int(m_pBackground->GetHeight()) == m_nHeight)
            graphics.DrawImage(m_pBackground, 0, 0);
        else
            graphics.DrawImage(m_pBackground, 0, 0, m_nWidth, m_nHeight);
        return;
    }
    m_pDC->FillSolidRect(RECT{0, 0, m_nWidth, m_nHeight}, m_crBack);
    PaintPaper(m_pBits, m_nStride, m_nWidth, m_nHeight, RECT{0, 0, m_nWidth, m_nHeight}, m_crBack, m_nPaperKind,
               m_nPaperSpacing);
    if (m_pagePicture) {
        // The page's picture is its notice-free background.
        const int w = std::min(m_nPagePictureWidth, m_nWidth), h = std::min(m_nPagePictureHeight, m_nHeight);
        for (int y = 0; y < h; ++y)
            std::memcpy(m_pBits + size_t(y) * size_t(m_nStride), m_pagePicture->data() + size_t(y) * size_t(m_nPagePictureWidth) * 3,
                        3 * size_t(w));
        return;
    }
    DrawBanner();
}

void CInkCanvas::DrawBanner()
{
    m_pDC->SetBkMode(TRANSPARENT);
    const int lineCount = m_bannerLines.empty() ? kBannerLineCount : int(m_bannerLines.size());
    for (int line = 0; line < lineCount; ++line) {
        if (line == 0)
            m_pDC->SetTextColor(kBannerNoticeColor);
        else if (line == kBannerFirstRedLine)
            m_pDC->SetTextColor(kBannerRemarkColor);
        const char* text = m_bannerLines.empty() ? kBannerLines[line] : m_bannerLines[size_t(line)].c_str();
        m_pDC->TextOut(0, kBannerLineSpacing * line, text);
    }
}

void CInkCanvas::SetPagePicture(const BYTE* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0) {
        m_pagePicture.reset();
        m_nPagePictureWidth = m_nPagePictureHeight = 0;
        return;
    }
    m_pagePicture = std::make_shared<const std::vector<BYTE>>(pixels, pixels + size_t(width) * size_t(height) * 3);
    m_nPagePictureWidth = width;
    m_nPagePictureHeight = height;
}

void CInkCanvas::SetPenType(int type)
{
    m_nPenType = type;
    ApplyWidth(m_nPenWidth);
}

void CInkCanvas::SetWidth(int width)
{
    if (width > kMaxPenWidth)
        width = kMaxPenWidth;
    m_fPixelsPerUnit = 1;
    m_nUnitWidth = width;
    ApplyWidth(width);
}

void CInkCanvas::SetScaledWidth(int width, float pixelsPerUnit)
{
    // A scale no screen has (or not a number) counts as none.
    if (!(pixelsPerUnit >= kMinPixelsPerUnit && pixelsPerUnit <= kMaxPixelsPerUnit))
        pixelsPerUnit = 1;
    if (width > kMaxPenWidth)
        width = kMaxPenWidth;
    m_fPixelsPerUnit = pixelsPerUnit;
    m_nUnitWidth = width;
    int pixels = pixelsPerUnit == 1 ? width : int(std::lround(double(width) * pixelsPerUnit));
    if (pixels > kMaxTipWidth)
        pixels = kMaxTipWidth;
    ApplyWidth(pixels);
}

void CInkCanvas::ApplyWidth(int width)
{
    m_nPenWidth = width;
    for (auto& [id, tip] : m_tips)
        ApplyPen(tip);
    m_unsettledTips.clear();
}

void CInkCanvas::ApplyPen(CPenTip* tip)
{
    m_pTip = tip;
    switch (m_nPenType) {
    case PENTYPE_PEN:
        tip->BuildRound(float(m_nPenWidth), blendkernel::PlainPath());
        break;
    case PENTYPE_BRUSH:
        tip->BuildRound(float(m_nPenWidth), blendkernel::PlainPath());
        tip->m_nGrowth = 0;
        break;
    case PENTYPE_HIGHLIGHTER:
        tip->BuildNib(m_nPenWidth, kHighlighterLevel);
        break;
    case PENTYPE_WATERPEN:
        tip->BuildNib(m_nPenWidth, kWaterPenLevel);
        break;
    default:
        break;   // unknown pen type: every tip keeps its mask
    }
}

void CInkCanvas::SettleNewTip(CPenTip* tip)
{
    if (blendkernel::PlainPath()) {
        ApplyWidth(m_nPenWidth);   // every tip, as the comparison wants
        return;
    }
    // Applying the settings twice gives what applying them once gave, so only
    // tips that were current since (and could have been changed) need them.
    if (m_pTip)
        m_unsettledTips.insert(m_pTip);
    for (CPenTip* unsettled : m_unsettledTips)
        ApplyPen(unsettled);
    m_unsettledTips.clear();
    ApplyPen(tip);
}

void CInkCanvas::MakeCurrent(CPenTip* tip)
{
    if (m_pTip && m_pTip != tip)
        m_unsettledTips.insert(m_pTip);
    m_pTip = tip;
}

COLORREF CInkCanvas::SetColor(COLORREF color)
{
    COLORREF previous = 0;
    for (auto& [id, tip] : m_tips) {
        MakeCurrent(tip);
        previous = tip->SetColor(color);
    }
    return previous;
}

bool CInkCanvas::LoadBackground(const wchar_t* path)
{
    if (!path || !IsFileReadable(path))
        return false;
    auto* picture = new Gdiplus::Bitmap(path, false);
    // A file that does not decode as a picture is refused, so the picture
    // that was there stays.
    if (picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0 || picture->GetHeight() == 0) {
        delete picture;
        return false;
    }
    delete m_pBackground;
    m_pBackground = picture;
    return true;
}

bool CInkCanvas::CaptureBackground(RECT rect, CWnd* pWnd)
{
    if (IsRectEmpty(rect))
        return false;
    Gdiplus::Bitmap* picture = CaptureScreenArea(rect, pWnd);
    if (!picture)
        return false;   // no screen to copy from
    delete m_pBackground;
    m_pBackground = picture;
    return true;
}

void CInkCanvas::SelectTip(uint32_t id)
{
    auto found = m_tips.find(id);
    if (found == m_tips.end()) {
        // A new contact draws in the pen colour already chosen; only the first
        // tip of a canvas starts black.
        const COLORREF color = m_pTip ? m_pTip->GetColor() : 0;
        auto* tip = new CPenTip(100);
        tip->SetColor(color);
        found = m_tips.emplace(id, tip).first;
        SettleNewTip(tip);
    }
    MakeCurrent(found->second);
}

void CInkCanvas::SelectWindow(uint32_t id)
{
    auto found = m_windows.find(id);
    if (found == m_windows.end())
        found = m_windows.emplace(id, new CSplineWindow(3)).first;
    m_pWindow = found->second;
}

void CInkCanvas::SetClip(const RECT& rect)
{
    m_rcClip = rect;
    m_bClip = true;
    m_pClipTiles = nullptr;
}

void CInkCanvas::SetClipTiles(const CClipTiles& tiles)
{
    m_rcClip = tiles.Bounds();
    m_bClip = true;
    m_pClipTiles = &tiles;
}

void CInkCanvas::NoteTouched(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    constexpr int kShift = CClipTiles::kShift;
    const int64_t left = x0 >> kShift, top = y0 >> kShift, right = x1 >> kShift, bottom = y1 >> kShift;
    std::vector<uint32_t>& touched = *m_pTouched;
    // The steps of a line mostly reach the squares the step before reached:
    // when those are the last ones noted, there is nothing to add.
    const size_t count = size_t(right - left + 1) * size_t(bottom - top + 1);
    if (touched.size() >= count) {
        size_t at = touched.size() - count;
        bool same = true;
        for (int64_t row = top; row <= bottom && same; ++row) {
            for (int64_t column = left; column <= right && same; ++column)
                same = touched[at++] == CClipTiles::Key(column, row);
        }
        if (same)
            return;
    }
    for (int64_t row = top; row <= bottom; ++row) {
        for (int64_t column = left; column <= right; ++column)
            touched.push_back(CClipTiles::Key(column, row));
    }
}

bool CInkCanvas::ClipSpan(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) const
{
    if (m_bClip) {
        x0 = std::max<int64_t>(x0, m_rcClip.left);
        y0 = std::max<int64_t>(y0, m_rcClip.top);
        x1 = std::min<int64_t>(x1, int64_t(m_rcClip.right) - 1);
        y1 = std::min<int64_t>(y1, int64_t(m_rcClip.bottom) - 1);
    }
    return x0 <= x1 && y0 <= y1;
}

void CInkCanvas::ForgetTipSettlement()
{
    m_unsettledTips.clear();
    for (auto& [id, tip] : m_tips)
        m_unsettledTips.insert(tip);
}

void CInkCanvas::Reset()
{
    m_unsettledTips.clear();
    DeleteContacts(m_tips, m_windows);
    m_pTip = nullptr;
    m_pWindow = nullptr;
    delete m_pBackground;
    m_pBackground = nullptr;
    m_nPenType = PENTYPE_PEN;
    m_nPenWidth = 8;
    m_crBack = 0;
    m_nPaperKind = PAPER_PLAIN;
    m_nPaperSpacing = 0;
    m_pagePicture.reset();
    m_nPagePictureWidth = m_nPagePictureHeight = 0;
    m_restore.clear();
    m_nRestoreWidth = m_nRestoreHeight = m_nRestoreStride = 0;
    m_bRestoring = false;
    ClearClip();
    SelectTip(0);
    SelectWindow(0);
    SetWidth(8);
}

void CInkCanvas::SwapDrawing(CInkCanvas& other)
{
    if (&other == this)
        return;
    std::swap(m_nWidth, other.m_nWidth);
    std::swap(m_nHeight, other.m_nHeight);
    std::swap(m_nStride, other.m_nStride);
    std::swap(m_pBits, other.m_pBits);
    std::swap(m_hBitmap, other.m_hBitmap);
    std::swap(m_pTip, other.m_pTip);
    std::swap(m_pWindow, other.m_pWindow);
    std::swap(m_tips, other.m_tips);
    std::swap(m_windows, other.m_windows);
    std::swap(m_unsettledTips, other.m_unsettledTips);
    std::swap(m_nPenType, other.m_nPenType);
    std::swap(m_nPenWidth, other.m_nPenWidth);
    std::swap(m_nUnitWidth, other.m_nUnitWidth);
    std::swap(m_fPixelsPerUnit, other.m_fPixelsPerUnit);
    std::swap(m_crBack, other.m_crBack);
    std::swap(m_nPaperKind, other.m_nPaperKind);
    std::swap(m_nPaperSpacing, other.m_nPaperSpacing);
    std::swap(m_pagePicture, other.m_pagePicture);
    std::swap(m_nPagePictureWidth, other.m_nPagePictureWidth);
    std::swap(m_nPagePictureHeight, other.m_nPagePictureHeight);
    std::swap(m_pBackground, other.m_pBackground);
    std::swap(m_restore, other.m_restore);
    std::swap(m_nRestoreWidth, other.m_nRestoreWidth);
    std::swap(m_nRestoreHeight, other.m_nRestoreHeight);
    std::swap(m_nRestoreStride, other.m_nRestoreStride);
    std::swap(m_bRestoring, other.m_bRestoring);
    std::swap(m_bClip, other.m_bClip);
    std::swap(m_rcClip, other.m_rcClip);
    std::swap(m_pClipTiles, other.m_pClipTiles);
    std::swap(m_rcDrawn, other.m_rcDrawn);
    // Each context shows the surface its canvas now holds, and none keeps
    // one that went to the other canvas (this canvas's last, should they
    // share one).
    for (CInkCanvas* canvas : {&other, this}) {
        CDC* dc = canvas->m_pDC;
        if (!dc)
            continue;
        if (canvas->m_hBitmap)
            dc->SelectObject(canvas->m_hBitmap);
        else if (CInkCanvas* away = canvas == this ? &other : this; away->m_hBitmap)
            dc->ForgetBitmap(away->m_hBitmap);
    }
}
