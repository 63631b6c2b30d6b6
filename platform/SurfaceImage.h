// Qt views of our surfaces (Qt allowed here: not seen by the engine's headers).
#pragma once

#include <QColor>
#include <QImage>

#include "platform/DeviceContext.h"

// A QImage that paints straight into the surface's bytes (no copy). Pass it by
// reference: a live copy makes it detach and paint into its own memory.
inline QImage SurfaceImage(HBITMAP bitmap)
{
    if (!bitmap || !bitmap->bits)
        return QImage();
    return QImage(bitmap->bits, bitmap->width, bitmap->height, bitmap->stride, QImage::Format_BGR888);
}

inline QColor ToQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}
