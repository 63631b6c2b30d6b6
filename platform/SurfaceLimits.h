// How large a drawing surface may be. Every place that makes or grows a
// surface (the canvas, the render tool's attach, pictures that are decoded to
// be drawn on one) asks here, so they all refuse the same sizes.
//
//   std::string why;
//   if (!SurfaceSizeAllowed(width, height, &why))
//       ... report why: "40 x 7356191 is too large (at most 32767 pixels a side)"
#pragma once

#include <string>

// Sides beyond this make the painting library (fills, text, scaled pictures)
// slow out of all proportion, and no picture format we write needs more.
constexpr int kMaxSurfaceSide = 32767;

// Memory of one 24-bit surface, in bytes.
constexpr long long kMaxSurfaceBytes = 1LL << 30;

// Bytes per row of a 24-bit surface: 3 * width rounded up to a multiple of 4.
constexpr long long SurfaceStride(long long width) { return ((3 * width + 3) / 4) * 4; }

// True when a surface of this size can be made (both sides 1 .. kMaxSurfaceSide
// and at most kMaxSurfaceBytes). Otherwise false, with *why (when not null)
// naming the size and the limit it breaks.
bool SurfaceSizeAllowed(long long width, long long height, std::string* why = nullptr);
