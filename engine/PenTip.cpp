#include "engine/PenTip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

typedef BYTE ProductTable[256][256];

// table[i][j] = ((i + 1) * (j + 1) - 1) / 256: i * j / 255 in integers, exact
// where either factor is 0 or 255, and never summing past 255 in Blend.
const ProductTable& SharedProductTable()
{
    struct Holder {
        ProductTable table;
        Holder()
        {
            for (int i = 0; i < 256; ++i)
                for (int j = 0; j < 256; ++j)
                    table[i][j] = BYTE(((i + 1) * (j + 1) - 1) / 256);
        }
    };
    static const Holder holder;
    return holder.table;
}

// Rim bands (inner, middle, outer) by radius: thin pens get narrower bands so
// a 1-pixel pen stays a dot rather than a blur.
struct RimBands {
    float minRadius, inner, middle, outer;
};
constexpr RimBands kRimLadder[] = {
    {3.0f, 1.0f, 1.0f, 1.0f},
    {2.5f, 0.75f, 1.0f, 1.25f},
    {2.0f, 0.75f, 1.0f, 1.0f},
    {1.25f, 0.75f, 0.75f, 1.0f},
    {0.75f, 0.5f, 0.75f, 1.0f},
    {0.5f, 0.5f, 0.75f, 0.75f},
};

} // namespace

CPenTip::CPenTip(int size)
    : m_nSize(size | 1),
      m_nCenter(m_nSize / 2),
      m_pMask(new BYTE[size_t(m_nSize) * size_t(m_nSize)]()),
      m_nReach(0),
      m_nGrowth(0),
      m_table(SharedProductTable()),
      m_byRed(0),
      m_byGreen(0),
      m_byBlue(0),
      m_fRadius(0),
      m_fMiddle(0),
      m_fOuter(0),
      m_fInner(0),
      m_nNibHalf(0)
{
}

CPenTip::~CPenTip() { delete[] m_pMask; }

COLORREF CPenTip::SetColor(COLORREF color)
{
    const COLORREF previous = GetColor();
    m_byRed = GetRValue(color);
    m_byGreen = GetGValue(color);
    m_byBlue = GetBValue(color);
    return previous;
}

float CPenTip::ClampRoundWidth(float width) const
{
    const float maxWidth = float(m_nSize - 6);
    if (!(width >= 1.0f))   // also catches NaN
        return 1.0f;
    return width > maxWidth ? maxWidth : width;
}

namespace {

// The eight cells of a disc that share i * i + j * j.
void WriteEighths(BYTE* center, ptrdiff_t stride, int i, int j, BYTE value)
{
    center[i * stride + j] = value;
    center[i * stride - j] = value;
    center[-i * stride + j] = value;
    center[-i * stride - j] = value;
    center[j * stride + i] = value;
    center[j * stride - i] = value;
    center[-j * stride + i] = value;
    center[-j * stride - i] = value;
}

// Sums of squares i * i + j * j (far below 2^24, so exact as floats) by the
// distance the disc works out for them, sqrt(float(sum)), which never falls
// as the sum grows: the sums at most `limit` away are 0 .. LastWithin, those
// at least `limit` away FirstBeyond and on.
int LastWithin(float limit)
{
    if (!(limit >= 0))
        return -1;
    int sum = int(double(limit) * double(limit));
    while (sum >= 0 && std::sqrt(float(sum)) > limit)
        --sum;
    while (std::sqrt(float(sum + 1)) <= limit)
        ++sum;
    return sum;
}

int FirstBeyond(float limit)
{
    if (!(limit > 0))
        return 0;
    int sum = int(double(limit) * double(limit));
    while (sum > 0 && std::sqrt(float(sum - 1)) >= limit)
        --sum;
    while (std::sqrt(float(sum)) < limit)
        ++sum;
    return sum;
}

// The first j >= 0 with i * i + j * j above `sum`.
int FirstColumnAbove(int i, int sum)
{
    const int rest = sum - i * i;
    if (rest < 0)
        return 0;
    int j = int(std::sqrt(double(rest)));
    while (j > 0 && i * i + (j - 1) * (j - 1) > sum)
        --j;
    while (i * i + j * j <= sum)
        ++j;
    return j;
}

} // namespace

RoundShape RoundShape::ForWidth(float width)
{
    RoundShape shape{};
    shape.radius = width / 2;
    for (const RimBands& bands : kRimLadder) {
        if (shape.radius >= bands.minRadius) {
            shape.inner = bands.inner;
            shape.middle = bands.middle;
            shape.outer = bands.outer;
            break;
        }
    }
    const float outerEdge = shape.radius + shape.middle + shape.outer;
    shape.reach = int(outerEdge) + 1;
    return shape;
}

// The rim profile is linear in three pieces: 255 at r - inner, 176 at r,
// 32 at r + middle and 0 at r + middle + outer.
BYTE RoundShape::Alpha(float d) const
{
    const float r = radius;
    if (d <= r - inner)
        return 255;
    if (d < r) {
        const float t = (r - d) / inner;
        return BYTE(176 + int(79 * t));
    }
    if (d < r + middle) {
        const float t = (r + middle - d) / middle;
        return BYTE(32 + int(144 * t));
    }
    if (d < r + middle + outer) {
        const float t = (r + middle + outer - d) / outer;
        return BYTE(int(32 * t));
    }
    return 0;
}

void RoundShape::Write(BYTE* center, ptrdiff_t stride, bool plain) const
{
    if (plain) {
        for (int i = -reach; i <= reach; ++i) {
            BYTE* row = center + i * stride;
            for (int j = -reach; j <= reach; ++j) {
                const float squared = float(i * i + j * j);
                row[j] = Alpha(std::sqrt(squared));
            }
        }
        return;
    }
    // A cell's value depends on i * i + j * j alone, so each value is worked
    // out once, for 0 <= j <= i, and written to the eight cells that share it;
    // Alpha gives 255 up to r - inner and 0 from r + middle + outer on.
    const int solid = LastWithin(radius - inner);
    const int clear = FirstBeyond(radius + middle + outer);
    for (int i = 0; i <= reach; ++i) {
        for (int j = 0; j <= i; ++j) {
            const int sum = i * i + j * j;
            const BYTE value = sum <= solid ? 255 : sum >= clear ? 0 : Alpha(std::sqrt(float(sum)));
            WriteEighths(center, stride, i, j, value);
        }
    }
}

void RoundShape::WriteOver(const RoundShape& previous, BYTE* center, ptrdiff_t stride) const
{
    // Alpha gives 255 at d <= r - inner and 0 at d >= r + middle + outer.
    const int solid = std::min(LastWithin(radius - inner), LastWithin(previous.radius - previous.inner));
    const int clear = std::max(FirstBeyond(radius + middle + outer),
                               FirstBeyond(previous.radius + previous.middle + previous.outer));
    for (int i = 0; i <= reach; ++i) {
        for (int j = FirstColumnAbove(i, solid); j <= i; ++j) {
            const int sum = i * i + j * j;
            if (sum >= clear)
                break;   // further along the row only gets farther
            WriteEighths(center, stride, i, j, Alpha(std::sqrt(float(sum))));
        }
    }
}

void CPenTip::BuildRound(float width, bool eachCell)
{
    width = ClampRoundWidth(width);
    const float change = width - 2 * m_fRadius;
    if (std::fabs(change) < 0.001f)
        return;

    const RoundShape shape = RoundShape::ForWidth(width);
    StartRound(shape);
    shape.Write(m_pMask + m_nCenter * m_nSize + m_nCenter, m_nSize, eachCell);
}

void CPenTip::StartRound(const RoundShape& shape)
{
    m_nNibHalf = 0;
    m_fRadius = shape.radius;
    m_fInner = shape.inner;
    m_fMiddle = shape.middle;
    m_fOuter = shape.outer;
    m_nReach = shape.reach;
    ClearMask();
}

void CPenTip::ClearMask()
{
    // Blocks of a fixed size, which the compiler writes as a few vector
    // stores each: a string store of the whole 10 KB costs more to start than
    // these, and the brush clears the mask at the end of nearly every line.
    constexpr size_t kBlock = 64;
    BYTE* cell = m_pMask;
    size_t left = size_t(m_nSize) * size_t(m_nSize);
    for (; left >= kBlock; left -= kBlock, cell += kBlock)
        std::memset(cell, 0, kBlock);
    std::memset(cell, 0, left);
}

void CPenTip::AdoptRound(const RoundShape& shape, const BYTE* center, ptrdiff_t stride)
{
    StartRound(shape);
    const int reach = shape.reach;
    BYTE* const to = m_pMask + m_nCenter * m_nSize + m_nCenter;
    for (int i = -reach; i <= reach; ++i)
        std::memcpy(to + i * m_nSize - reach, center + i * stride - reach, size_t(2 * reach + 1));
}

BYTE CPenTip::BandAlpha(float d) const
{
    return RoundShape{m_fRadius, m_fInner, m_fMiddle, m_fOuter, m_nReach}.Alpha(d);
}

void CPenTip::BuildNib(int width, BYTE level)
{
    if (width < 2)
        width = 2;
    else if (width > m_nSize)
        width = m_nSize;
    m_nNibHalf = width / 2;
    m_nReach = m_nNibHalf;
    m_fRadius = 0;

    ClearMask();
    // A diagonal band from upper left to lower right, m_nNibHalf cells wide to
    // the right of the diagonal, cut off by the square.
    for (int i = -m_nReach; i <= m_nReach; ++i) {
        BYTE* row = m_pMask + (m_nCenter + i) * m_nSize + m_nCenter;
        for (int j = -m_nReach; j <= m_nReach; ++j) {
            if (j - i >= 0 && j - i <= m_nNibHalf)
                row[j] = level;
        }
    }
}

BYTE CPenTip::EdgeAlpha(float distance)
{
    const float a = std::fabs(distance);
    if (!(a <= 1.0f))   // beyond one pixel, or NaN
        return 0;
    const float rest = 1 - a;
    return BYTE(int(rest * 255));
}
