// Small plain types shared by the engine and the shell: colours, points,
// rectangles and the handle of a pixel surface. No Qt here, so the engine's
// headers stay free of it.
#pragma once

#include <cstdint>

typedef uint32_t COLORREF;   // 0x00BBGGRR, red in the low byte
typedef uint32_t DWORD;
typedef unsigned char BYTE;
typedef unsigned int UINT;
typedef int BOOL;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

struct POINT {
    int x = 0;
    int y = 0;
};

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// True when the rectangle holds no pixel (right <= left or bottom <= top).
inline bool IsRectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// A 24-bit, top-down pixel surface (blue, green, red; rows padded to 4 bytes).
struct DibSection;
typedef DibSection* HBITMAP;
