// What the record's implementation files share (not part of its interface).
#pragma once

#include "document/InkRecord.h"
#include "document/Rects.h"

namespace recordparts {

// Operations that change settings and draw nothing.
inline bool IsSetting(OpKind kind)
{
    return FormOf(kind).penSetting || kind == OpKind::BkColor;
}

// The pixels a unit drew: its samples' area, and the squares its stamps
// reached when they are known (a curve may bulge past its samples).
inline RECT Drawn(const RecordUnit& unit)
{
    if (!unit.tiled || unit.tiles.empty())
        return unit.area;
    RECT drawn = unit.area;
    for (uint32_t key : unit.tiles)
        drawn = Union(drawn, SquareRect(key));
    return drawn;
}

// The pixels an image unit's operation lays its picture on.
inline RECT ImageRect(const RecordOp& op)
{
    const auto limited = [](int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
    return RECT{op.a[0], op.a[1], limited(int64_t(op.a[0]) + op.a[2]), limited(int64_t(op.a[1]) + op.a[3])};
}

inline bool IsStrokeOp(OpKind kind)
{
    return FormOf(kind).stroke;
}

} // namespace recordparts
