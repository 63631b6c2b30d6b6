/*
 * Tests a size against three limits in turn (empty, side, memory) and reports the first one
 * broken.
 */
#include "platform/SurfaceLimits.h"

bool SurfaceSizeAllowed(long long width, long long height, std::string* why)
{
    const auto refuse = [&](const std::string& limit) {
        if (why)
            *why = std::to_string(width) + " x " + std::to_string(height) + " is " + limit;
        return false;
    };
    if (width <= 0 || height <= 0)
        return refuse("empty (a surface needs at least 1 pixel a side)");
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return refuse("too large (at most " + std::to_string(kMaxSurfaceSide) + " pixels a side)");
    // At width 32767 a row takes 98304 bytes, so 10922 rows fit and 10923 do not. The side check
    // above keeps the product from overflowing.
    if (SurfaceStride(width) * height > kMaxSurfaceBytes)
        return refuse("too large (at most " + std::to_string(kMaxSurfaceBytes >> 20) + " MiB of surface memory)");
    return true;
}
