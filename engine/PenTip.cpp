#include "engine/PenTip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

typedef BYTE ProductTable[256][256];

#if defined(__x86_64__) || defined(__i386__)
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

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
    shape.solid = LastWithin(shape.radius - shape.inner);
    shape.clear = FirstBeyond(outerEdge);
    return shape;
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
    const int solid = this->solid;
    const int clear = this->clear;
    for (int i = 0; i <= reach; ++i) {
        for (int j = 0; j <= i; ++j) {
            const int sum = i * i + j * j;
            const BYTE value = sum <= solid ? 255 : sum >= clear ? 0 : Alpha(std::sqrt(float(sum)));
            WriteEighths(center, stride, i, j, value);
        }
    }
}

namespace {

// Every cell (i, j) of an eighth of the disc, 0 <= j <= i <= kLatticeReach,
// in the order of i * i + j * j: the cells of a ring of sums are one run of
// it, and cells with the same sum (the same value) come together.
constexpr int kLatticeReach = 50;
struct LatticeCell {
    uint16_t sum;
    uint8_t i, j;
};
struct Lattice {
    static constexpr int kMaxSum = 2 * kLatticeReach * kLatticeReach;
    std::vector<LatticeCell> cells;
    std::vector<uint16_t> above;   // above[s + 1]: the index of the first cell whose sum is above s
    Lattice()
    {
        for (int i = 0; i <= kLatticeReach; ++i)
            for (int j = 0; j <= i; ++j)
                cells.push_back({uint16_t(i * i + j * j), uint8_t(i), uint8_t(j)});
        std::sort(cells.begin(), cells.end(),
                  [](const LatticeCell& a, const LatticeCell& b) { return a.sum < b.sum; });
        above.resize(size_t(kMaxSum) + 2);
        size_t k = 0;
        for (int sum = -1; sum <= kMaxSum; ++sum) {
            while (k < cells.size() && int(cells[k].sum) <= sum)
                ++k;
            above[size_t(sum + 1)] = uint16_t(k);
        }
    }
    // The first cell whose sum is above `sum`.
    const LatticeCell* Above(int sum) const
    {
        return cells.data() + above[size_t(std::clamp(sum, -1, kMaxSum) + 1)];
    }
    const LatticeCell* End() const { return cells.data() + cells.size(); }
};
const Lattice& SharedLattice()
{
    static const Lattice lattice;
    return lattice;
}

} // namespace

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Alpha of eight cells at a time, in the same single-precision steps (IEEE
// square roots, divisions and products round the same in vectors), then
// each value written to its eight cells.
__attribute__((target("avx2"))) void WriteCellsAvx2(const RoundShape& shape, const LatticeCell* begin,
                                                    const LatticeCell* end, const LatticeCell* last,
                                                    BYTE* center, ptrdiff_t stride)
{
    static_assert(sizeof(LatticeCell) == 4);
    const float r = shape.radius;
    const __m256 radius = _mm256_set1_ps(r);
    const __m256 core = _mm256_set1_ps(r - shape.inner);
    const __m256 middleEdge = _mm256_set1_ps(r + shape.middle);
    const __m256 outerEdge = _mm256_set1_ps(r + shape.middle + shape.outer);
    const __m256 inner = _mm256_set1_ps(shape.inner);
    const __m256 middle = _mm256_set1_ps(shape.middle);
    const __m256 outer = _mm256_set1_ps(shape.outer);
    const __m256i sumBits = _mm256_set1_epi32(0xFFFF);
    for (const LatticeCell* cell = begin; cell < end; cell += 8) {
        const ptrdiff_t count = std::min<ptrdiff_t>(8, end - cell);
        // Eight cells straight from the table where it has them (the lanes
        // past `count` are worked out and left unused); a copy only at its
        // very end, since a load of bytes just copied would wait for them.
        __m256i packed;
        if (last - cell >= 8) {
            packed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell));
        } else {
            alignas(32) LatticeCell cells[8] = {};
            std::memcpy(cells, cell, size_t(count) * sizeof(LatticeCell));
            packed = _mm256_load_si256(reinterpret_cast<const __m256i*>(cells));
        }
        const __m256i sums = _mm256_and_si256(packed, sumBits);
        const __m256 d = _mm256_sqrt_ps(_mm256_cvtepi32_ps(sums));
        const __m256i inside = _mm256_add_epi32(
            _mm256_set1_epi32(176),
            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_set1_ps(79), _mm256_div_ps(_mm256_sub_ps(radius, d), inner))));
        const __m256i band = _mm256_add_epi32(
            _mm256_set1_epi32(32), _mm256_cvttps_epi32(_mm256_mul_ps(
                                       _mm256_set1_ps(144), _mm256_div_ps(_mm256_sub_ps(middleEdge, d), middle))));
        const __m256i fade = _mm256_cvttps_epi32(
            _mm256_mul_ps(_mm256_set1_ps(32), _mm256_div_ps(_mm256_sub_ps(outerEdge, d), outer)));
        // The first piece whose test d meets, as in Alpha.
        __m256i value = _mm256_setzero_si256();
        value = _mm256_blendv_epi8(value, fade, _mm256_castps_si256(_mm256_cmp_ps(d, outerEdge, _CMP_LT_OQ)));
        value = _mm256_blendv_epi8(value, band, _mm256_castps_si256(_mm256_cmp_ps(d, middleEdge, _CMP_LT_OQ)));
        value = _mm256_blendv_epi8(value, inside, _mm256_castps_si256(_mm256_cmp_ps(d, radius, _CMP_LT_OQ)));
        value = _mm256_blendv_epi8(value, _mm256_set1_epi32(255),
                                   _mm256_castps_si256(_mm256_cmp_ps(d, core, _CMP_LE_OQ)));
        alignas(32) int32_t values[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(values), value);
        for (ptrdiff_t k = 0; k < count; ++k)
            WriteEighths(center, stride, cell[k].i, cell[k].j, BYTE(values[k]));
    }
}
#endif

} // namespace

void RoundShape::WriteOver(const RoundShape& previous, BYTE* center, ptrdiff_t stride) const
{
    // Alpha gives 255 at d <= r - inner and 0 at d >= r + middle + outer.
    const int solid = std::min(this->solid, previous.solid);
    const int clear = std::max(this->clear, previous.clear);
    if (std::max(reach, previous.reach) > kLatticeReach) {
        for (int i = 0; i <= std::max(reach, previous.reach); ++i) {
            for (int j = FirstColumnAbove(i, solid); j <= i; ++j) {
                const int sum = i * i + j * j;
                if (sum >= clear)
                    break;   // further along the row only gets farther
                WriteEighths(center, stride, i, j, Alpha(std::sqrt(float(sum))));
            }
        }
        return;
    }
    // The cells of sums solid + 1 .. clear - 1.
    const Lattice& lattice = SharedLattice();
    const LatticeCell* begin = lattice.Above(solid);
#if defined(__x86_64__) || defined(__i386__)
    if (kHasAvx2) {
        const LatticeCell* end = lattice.Above(clear - 1);
        WriteCellsAvx2(*this, begin, end, lattice.End(), center, stride);
        return;
    }
#endif
    int sum = -1;
    BYTE value = 0;
    for (const LatticeCell* cell = begin; cell != lattice.End() && cell->sum < clear; ++cell) {
        if (cell->sum != sum) {
            sum = cell->sum;
            value = Alpha(std::sqrt(float(sum)));
        }
        WriteEighths(center, stride, cell->i, cell->j, value);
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

namespace {

#if defined(__x86_64__) || defined(__i386__)
// 32-byte stores where the processor has them: half the instructions of the
// 16-byte ones the plain build uses.
__attribute__((target("avx2"))) void ClearBlocksAvx2(BYTE* cell, size_t blocks)
{
    const __m256i zero = _mm256_setzero_si256();
    for (size_t b = 0; b < blocks; ++b, cell += 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + 32), zero);
    }
}
#endif

} // namespace

void CPenTip::ClearMask()
{
    // Blocks of a fixed size, which the compiler writes as a few vector
    // stores each: a string store of the whole 10 KB costs more to start than
    // these, and the brush clears the mask at the end of nearly every line.
    constexpr size_t kBlock = 64;
    BYTE* cell = m_pMask;
    size_t left = size_t(m_nSize) * size_t(m_nSize);
#if defined(__x86_64__) || defined(__i386__)
    if (kHasAvx2) {
        ClearBlocksAvx2(cell, left / kBlock);
        std::memset(cell + left / kBlock * kBlock, 0, left % kBlock);
        return;
    }
#endif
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

