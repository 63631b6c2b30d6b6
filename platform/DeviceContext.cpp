/*
 * Allocates, resizes and frees zero-filled 24-bit pixel memory, and lets Qt fill rectangles and
 * draw text in that same memory. A handle is a heap DibSection that owns its bits, while a context
 * merely stores the pointer, so ForgetBitmap or DeleteDC has to run before DeleteObject frees a
 * surface that is still selected. The drawing methods wrap the selected surface in a QImage anew
 * on each call, so they pick up the size and memory that a resize left in the handle.
 */
#include "platform/DeviceContext.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/GuiSession.h"
#include "platform/SurfaceImage.h"
#include "platform/SurfaceLimits.h"

static_assert(kMaxDibBytes == kMaxSurfaceBytes, "one surface limit: platform/SurfaceLimits.h");

int DibStride(int width)
{
    // The upper bound keeps 3 * width inside an int: 3 * 2^28 is 805306368.
    if (width <= 0 || width > (1 << 28))
        return -1;
    // Setting the two low bits and adding one rounds up to a multiple of 4: width 5 gives 14 | 3 =
    // 15, then 16, and width 4 gives 11, then 12.
    return ((3 * width - 1) | 3) + 1;
}

bool IsDibSizeAllowed(int width, int height)
{
    // One rule for every surface: the sides and bytes the drawing layer
    // handles in bounded time.
    return SurfaceSizeAllowed(width, height);
}

HBITMAP CreateDIBSection(int width, int height, BYTE** ppBits)
{
    if (ppBits)
        *ppBits = nullptr;
    if (!IsDibSizeAllowed(width, height))
        return nullptr;
    const int stride = DibStride(width);
    const long long bytes = static_cast<long long>(stride) * height;
    BYTE* bits = new (std::nothrow) BYTE[static_cast<size_t>(bytes)];
    if (!bits)
        return nullptr;
    std::memset(bits, 0, static_cast<size_t>(bytes));
    auto* dib = new (std::nothrow) DibSection{width, height, stride, bits};
    if (!dib) {
        delete[] bits;
        return nullptr;
    }
    if (ppBits)
        *ppBits = bits;
    return dib;
}

BOOL ResizeDIBSection(HBITMAP bitmap, int width, int height, BYTE** ppBits)
{
    if (!bitmap || !IsDibSizeAllowed(width, height))
        return FALSE;
    const int stride = DibStride(width);
    BYTE* bits = new (std::nothrow) BYTE[static_cast<size_t>(stride) * static_cast<size_t>(height)];
    // The old pixels are still in place here, so a failed allocation loses nothing, but both
    // blocks exist at once until the copy is done.
    if (!bits)
        return FALSE;
    std::memset(bits, 0, static_cast<size_t>(stride) * static_cast<size_t>(height));
    // The strides may differ, so rows are copied singly. Going from width 5 to 3 copies 9 bytes
    // per row, from offsets 16 apart to offsets 12 apart.
    const size_t rowBytes = 3 * static_cast<size_t>(std::min(width, bitmap->width));
    const int rows = std::min(height, bitmap->height);
    for (int y = 0; y < rows; ++y) {
        std::memcpy(bits + static_cast<size_t>(y) * static_cast<size_t>(stride),
                    bitmap->bits + static_cast<size_t>(y) * static_cast<size_t>(bitmap->stride), rowBytes);
    }
    // From here on, bit pointers handed out earlier for this surface dangle; callers must continue
    // with the one in *ppBits.
    delete[] bitmap->bits;
    *bitmap = DibSection{width, height, stride, bits};
    if (ppBits)
        *ppBits = bits;
    return TRUE;
}

void DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return;
    delete[] bitmap->bits;
    delete bitmap;
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    m_bCreated = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    const BOOL wasCreated = m_bCreated;
    m_bCreated = false;
    // The surface is deselected but not freed; it still belongs to whoever created it.
    m_hBitmap = nullptr;
    return wasCreated;
}

HBITMAP CDC::SelectObject(HBITMAP bitmap)
{
    HBITMAP previous = m_hBitmap;
    if (bitmap)   // a null handle is not selected
        m_hBitmap = bitmap;
    return previous;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    QImage image = SurfaceImage(m_hBitmap);
    if (image.isNull() || IsRectEmpty(rect))
        return;
    QPainter painter(&image);
    // A QRect made from two points includes both corners, hence the minus one: left 0 and right
    // 640 fill columns 0 to 639.
    painter.fillRect(QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)),
                     ToQColor(color));
}

int CDC::SetBkMode(int mode)
{
    const int previous = m_nBkMode;
    m_nBkMode = mode;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_crText;
    m_crText = color;
    return previous;
}

BOOL CDC::TextOut(int x, int y, const char* text)
{
    QImage image = SurfaceImage(m_hBitmap);
    if (image.isNull() || !text || !EnsureGuiApplication())
        return FALSE;
    const QString string = QString::fromUtf8(text);
    QPainter painter(&image);
    if (m_fTextScale != 1) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Scales everything painted afterwards: at scale 2, text at (10, 20) starts at pixel (20,
        // 40), and the box below is measured in unscaled units.
        painter.scale(m_fTextScale, m_fTextScale);
    }
    painter.setFont(DefaultTextFont());
    const QFontMetrics metrics(painter.font());
    const QRect box(x, y, metrics.horizontalAdvance(string), metrics.height());
    if (m_nBkMode == OPAQUE)
        painter.fillRect(box, ToQColor(m_crTextBack));
    painter.setPen(ToQColor(m_crText));
    // drawText takes the baseline, so the ascent is added to make y the top of the text.
    painter.drawText(QPoint(x, y + metrics.ascent()), string);
    return TRUE;
}
