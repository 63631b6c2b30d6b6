#include "document/SquarePatches.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

bool Bit(const SquareMask& mask, int i) { return (mask[size_t(i) >> 6] >> (i & 63)) & 1; }

auto ByColumn() { return [](const SquarePatch& p, int c) { return p.column < c; }; }

} // namespace

bool SquarePatch::Empty() const
{
    return std::all_of(mask.begin(), mask.end(), [](uint64_t word) { return word == 0; });
}

SquareMask SquareOnSurface(int band, int column, int width, int height)
{
    SquareMask mask{};
    const int rows = std::clamp(height - band * kSquareSide, 0, kSquareSide);
    const int columns = std::clamp(width - column * kSquareSide, 0, kSquareSide);
    const uint64_t row = (uint64_t(1) << columns) - 1;   // kSquareSide < 64
    for (int y = 0; y < rows; ++y) {
        const int at = y * kSquareSide;
        mask[size_t(at) >> 6] |= row << (at & 63);
    }
    return mask;
}

SquarePatch Diff(const SquarePixels& before, const SquarePixels& now, const SquareMask& inside)
{
    SquareMask differ{};
    for (int y = 0; y < kSquareSide; ++y) {
        const size_t row = size_t(y) * kSquareRowBytes;
        if (std::memcmp(before.data() + row, now.data() + row, kSquareRowBytes) == 0)
            continue;
        for (int x = 0; x < kSquareSide; ++x) {
            const int i = y * kSquareSide + x;
            const size_t at = row + 3 * size_t(x);
            if (Bit(inside, i) && std::memcmp(before.data() + at, now.data() + at, 3) != 0)
                differ[size_t(i) >> 6] |= uint64_t(1) << (i & 63);
        }
    }
    return Pack(now, differ);
}

SquarePatch Pack(const SquarePixels& square, const SquareMask& mask)
{
    SquarePatch patch;
    patch.mask = mask;
    size_t count = 0;
    for (uint64_t word : mask)
        count += size_t(std::popcount(word));
    patch.values.resize(3 * count);
    BYTE* value = patch.values.data();
    for (size_t w = 0; w < mask.size(); ++w) {
        for (uint64_t bits = mask[w]; bits; bits &= bits - 1, value += 3)
            std::memcpy(value, square.data() + 3 * (w * 64 + size_t(std::countr_zero(bits))), 3);
    }
    return patch;
}

void Apply(const SquarePatch& patch, SquarePixels& square)
{
    const BYTE* value = patch.values.data();
    for (size_t w = 0; w < patch.mask.size(); ++w) {
        for (uint64_t bits = patch.mask[w]; bits; bits &= bits - 1, value += 3)
            std::memcpy(square.data() + 3 * (w * 64 + size_t(std::countr_zero(bits))), value, 3);
    }
}

bool HoldsAll(const SquarePatch& patch, const SquareMask& inside)
{
    for (size_t w = 0; w < inside.size(); ++w) {
        if ((patch.mask[w] & inside[w]) != inside[w])
            return false;
    }
    return true;
}

void ReadSquare(const BYTE* bits, size_t stride, int band, int column, const SquareMask& inside, SquarePixels& square)
{
    for (int y = 0; y < kSquareSide; ++y) {
        int columns = 0;
        while (columns < kSquareSide && Bit(inside, y * kSquareSide + columns))
            ++columns;
        if (columns == 0)
            break;   // the surface's rows end here
        std::memcpy(square.data() + size_t(y) * kSquareRowBytes,
                    bits + (size_t(band) * kSquareSide + size_t(y)) * stride + 3 * size_t(column) * kSquareSide,
                    3 * size_t(columns));
    }
}

void CSquarePatches::Reset(int width, int height)
{
    m_columns = std::max(0, (width + kSquareSide - 1) / kSquareSide);
    m_bands.assign(size_t(std::max(0, (height + kSquareSide - 1) / kSquareSide)), BandPatches());
}

size_t CSquarePatches::BytesOf(const SquarePatch& patch) { return sizeof(SquarePatch) + patch.values.capacity(); }

const SquarePatch* CSquarePatches::Find(int band, int column) const
{
    if (band < 0 || size_t(band) >= m_bands.size())
        return nullptr;
    const std::vector<SquarePatch>& patches = m_bands[size_t(band)].patches;
    const auto found = std::lower_bound(patches.begin(), patches.end(), column, ByColumn());
    return found != patches.end() && found->column == column ? &*found : nullptr;
}

void CSquarePatches::Set(int band, int column, SquarePatch patch)
{
    BandPatches& b = m_bands[size_t(band)];
    patch.column = uint16_t(column);
    const auto found = std::lower_bound(b.patches.begin(), b.patches.end(), column, ByColumn());
    const bool present = found != b.patches.end() && found->column == column;
    if (present)
        b.bytes -= BytesOf(*found);
    if (patch.Empty()) {
        if (present)
            b.patches.erase(found);
        return;
    }
    patch.values.shrink_to_fit();
    b.bytes += BytesOf(patch);
    if (present)
        *found = std::move(patch);
    else
        b.patches.insert(found, std::move(patch));
}

SquarePatch CSquarePatches::Take(int band, int column)
{
    SquarePatch taken;
    if (band < 0 || size_t(band) >= m_bands.size())
        return taken;
    BandPatches& b = m_bands[size_t(band)];
    const auto found = std::lower_bound(b.patches.begin(), b.patches.end(), column, ByColumn());
    if (found == b.patches.end() || found->column != column)
        return taken;
    b.bytes -= BytesOf(*found);
    taken = std::move(*found);
    b.patches.erase(found);
    return taken;
}

size_t CSquarePatches::Bytes() const
{
    size_t bytes = m_bands.capacity() * sizeof(BandPatches);
    for (const BandPatches& b : m_bands)
        bytes += b.bytes + (b.patches.capacity() - b.patches.size()) * sizeof(SquarePatch);
    return bytes;
}
