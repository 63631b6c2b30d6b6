// A memory device context: the surface selected into it is plain memory that
// the engine writes directly, while fills, text and pictures are drawn into the
// same bytes through Qt.
//
//   CDC dc;
//   dc.CreateCompatibleDC(nullptr);
//   BYTE* bits = nullptr;
//   HBITMAP bmp = CreateDIBSection(640, 480, &bits);   // null when it cannot be made
//   dc.SelectObject(bmp);
//   dc.FillSolidRect(RECT{0, 0, 640, 480}, RGB(240, 240, 240));
//   dc.SetBkMode(TRANSPARENT);
//   dc.SetTextColor(RGB(0, 0, 255));
//   dc.TextOut(0, 0, "text in UTF-8");
#pragma once

#include "platform/WinTypes.h"

enum { TRANSPARENT = 1, OPAQUE = 2 };

// Surface memory layout.
struct DibSection {
    int width = 0;
    int height = 0;
    int stride = 0;      // bytes per row: 3 * width rounded up to a multiple of 4
    BYTE* bits = nullptr;
};

// Bytes per row of a 24-bit surface of the given width; -1 for widths the
// surface cannot have.
int DibStride(int width);

// Largest surface CreateDIBSection makes, in bytes; larger requests fail.
constexpr long long kMaxDibBytes = 1LL << 30;

// Whether a surface of width x height may be made: both sides above 0, a
// stride that fits, and no more than kMaxDibBytes. Making and resizing a
// surface both refuse exactly what this refuses.
bool IsDibSizeAllowed(int width, int height);

// Makes a zero-filled 24-bit top-down surface. Returns null (and *ppBits null)
// when IsDibSizeAllowed refuses the size or the memory cannot be allocated.
HBITMAP CreateDIBSection(int width, int height, BYTE** ppBits);
// Gives the surface a new size in place: the handle stays the same (a context
// that selects it keeps it), every pixel inside both sizes keeps its place
// (top-left anchored) and new pixels are zero. *ppBits receives the new
// memory. False, with the surface untouched, when the size is refused or the
// memory cannot be allocated.
BOOL ResizeDIBSection(HBITMAP bitmap, int width, int height, BYTE** ppBits);
void DeleteObject(HBITMAP bitmap);

class CDC {
public:
    CDC() = default;
    ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory context needs nothing of a window here; both always succeed.
    BOOL CreateCompatibleDC(CDC* reference);
    BOOL DeleteDC();
    bool IsCreated() const { return m_bCreated; }

    // Selects a surface and returns the one selected before (null at first).
    HBITMAP SelectObject(HBITMAP bitmap);
    HBITMAP GetCurrentBitmap() const { return m_hBitmap; }
    // Drops the selection of a surface that is about to be freed.
    void ForgetBitmap(HBITMAP bitmap)
    {
        if (m_hBitmap == bitmap)
            m_hBitmap = nullptr;
    }

    // Every pixel of the rectangle (right and bottom exclusive) set to colour.
    void FillSolidRect(const RECT& rect, COLORREF color);
    int SetBkMode(int mode);
    COLORREF SetTextColor(COLORREF color);
    int GetBkMode() const { return m_nBkMode; }
    COLORREF GetTextColor() const { return m_crText; }
    // Draws a UTF-8 string with its top-left at (x, y) in the context's font.
    BOOL TextOut(int x, int y, const char* text);
    // Text as on a surface this many times smaller, magnified: TextOut's
    // position and the font both grow by scale (a drawing replayed at a
    // printer's resolution keeps its notice's size on the page). 1 at first.
    void SetTextScale(double scale) { m_fTextScale = scale > 0 ? scale : 1; }
    double GetTextScale() const { return m_fTextScale; }

private:
    bool m_bCreated = false;
    HBITMAP m_hBitmap = nullptr;
    int m_nBkMode = OPAQUE;
    COLORREF m_crText = 0;
    COLORREF m_crTextBack = RGB(255, 255, 255);
    double m_fTextScale = 1;
};
