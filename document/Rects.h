// Small rectangle sums the record makes (right and bottom exclusive; a
// rectangle with no pixels is empty, whatever its corners).
#pragma once

#include <algorithm>

#include "engine/ClipTiles.h"
#include "platform/WinTypes.h"

inline bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline RECT Union(const RECT& a, const RECT& b)
{
    if (a.right <= a.left || a.bottom <= a.top)
        return b;
    if (b.right <= b.left || b.bottom <= b.top)
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The part of rect on a canvas of width x height; empty as {0, 0, 0, 0}.
inline RECT OnCanvas(RECT rect, int width, int height)
{
    rect.left = std::max<int>(rect.left, 0);
    rect.top = std::max<int>(rect.top, 0);
    rect.right = std::min<int>(rect.right, width);
    rect.bottom = std::min<int>(rect.bottom, height);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return RECT{0, 0, 0, 0};
    return rect;
}

// The pixels of the square a CClipTiles key names.
inline RECT SquareRect(uint32_t key)
{
    const int left = int(key & 0xFFFF) * CClipTiles::kSize, top = int(key >> 16) * CClipTiles::kSize;
    return RECT{left, top, left + CClipTiles::kSize, top + CClipTiles::kSize};
}
