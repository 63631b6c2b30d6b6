/*
 * Stores parts of a surface square by square, each as a mask of the pixels held and their 3-byte
 * values in mask order. ReadSquare copies a square off the surface, Diff and Pack make a patch of
 * it, and Apply writes a patch back over a square. CSquarePatches keeps at most one patch per
 * square, sorted by column within a band, with a band's values in one shared buffer. At and Find
 * return pointers into that storage, so a later Set, Trim or Reset can leave them dangling.
 */
#include "document/SquarePatches.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Pixels are numbered row by row, y * kSquareSide + x, 64 to a word: pixel 70 is bit 6 of word 1.
bool Bit(const SquareMask& mask, int i) { return (mask[size_t(i) >> 6] >> (i & 63)) & 1; }

size_t PixelsIn(const SquareMask& mask)
{
    size_t count = 0;
    for (uint64_t word : mask)
        count += size_t(std::popcount(word));
    return count;
}

} // namespace

bool SquarePatch::Empty() const
{
    return std::all_of(mask.begin(), mask.end(), [](uint64_t word) { return word == 0; });
}

SquareMask SquareOnSurface(int band, int column, int width, int height)
{
    SquareMask mask{};
    // A square cut by the surface's edge gets fewer rows or columns, and one wholly outside gets
    // 0, which leaves its mask empty.
    const int rows = std::clamp(height - band * kSquareSide, 0, kSquareSide);
    const int columns = std::clamp(width - column * kSquareSide, 0, kSquareSide);
    const uint64_t row = (uint64_t(1) << columns) - 1;   // kSquareSide < 64
    for (int y = 0; y < rows; ++y) {
        const int at = y * kSquareSide;
        // The row goes into a single word, which relies on rows not straddling two words, as when
        // kSquareSide divides 64.
        mask[size_t(at) >> 6] |= row << (at & 63);
    }
    return mask;
}

SquarePatch Diff(const SquarePixels& before, const SquarePixels& now, const SquareMask& inside)
{
    SquareMask differ{};
    for (int y = 0; y < kSquareSide; ++y) {
        const size_t row = size_t(y) * kSquareRowBytes;
        // Comparing whole rows first passes quickly over those that did not change.
        if (std::memcmp(before.data() + row, now.data() + row, kSquareRowBytes) == 0)
            continue;
        for (int x = 0; x < kSquareSide; ++x) {
            const int i = y * kSquareSide + x;
            const size_t at = row + 3 * size_t(x);
            // Pixels outside the mask are ignored even if they differ, since ReadSquare does not
            // write them and they may hold leftovers.
            if (Bit(inside, i) && std::memcmp(before.data() + at, now.data() + at, 3) != 0)
                differ[size_t(i) >> 6] |= uint64_t(1) << (i & 63);
        }
    }
    // The patch holds the new values, so applying it to before gives now wherever inside is set.
    return Pack(now, differ);
}

SquarePatch Pack(const SquarePixels& square, const SquareMask& mask)
{
    SquarePatch patch;
    patch.mask = mask;
    patch.values.resize(3 * PixelsIn(mask));
    BYTE* value = patch.values.data();
    for (size_t w = 0; w < mask.size(); ++w) {
        // countr_zero finds the lowest set bit and bits & (bits - 1) clears it, so 10100 in binary
        // yields 2, then 4. Apply walks the mask in the same order; the two must change together.
        for (uint64_t bits = mask[w]; bits; bits &= bits - 1, value += 3)
            std::memcpy(value, square.data() + 3 * (w * 64 + size_t(std::countr_zero(bits))), 3);
    }
    return patch;
}

void Apply(const SquarePatchRef& patch, SquarePixels& square)
{
    // The reference carries no length: the values must number 3 bytes for each bit set in the
    // mask. The empty reference Find gives for an absent square must not be passed here.
    const BYTE* value = patch.values;
    const SquareMask& mask = *patch.mask;
    for (size_t w = 0; w < mask.size(); ++w) {
        for (uint64_t bits = mask[w]; bits; bits &= bits - 1, value += 3)
            std::memcpy(square.data() + 3 * (w * 64 + size_t(std::countr_zero(bits))), value, 3);
    }
}

bool HoldsAll(const SquareMask& mask, const SquareMask& inside)
{
    // Bits set in mask but not in inside do not matter, and an empty inside is always held.
    for (size_t w = 0; w < inside.size(); ++w) {
        if ((mask[w] & inside[w]) != inside[w])
            return false;
    }
    return true;
}

void ReadSquare(const BYTE* bits, size_t stride, int band, int column, const SquareMask& inside, SquarePixels& square)
{
    for (int y = 0; y < kSquareSide; ++y) {
        int columns = 0;
        // Counts the set bits from the left edge, so inside must be filled from the top left, as
        // SquareOnSurface makes it. Pixels past the run keep what square had.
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
    // Rounded up, so a partly covered last column still has a square. Patches held before are
    // dropped.
    m_columns = std::max(0, (width + kSquareSide - 1) / kSquareSide);
    m_bands.assign(size_t(std::max(0, (height + kSquareSide - 1) / kSquareSide)), BandPatches());
    for (BandPatches& band : m_bands)
        band.held.assign((size_t(m_columns) + 63) / 64, 0);
}

SquarePatchRef CSquarePatches::At(int band, size_t i) const
{
    const BandPatches& b = m_bands[size_t(band)];
    // Entries and masks run in parallel: index i means the same square in both.
    return SquarePatchRef{&b.masks[i], b.values.data() + b.entries[i].offset};
}

SquarePatchRef CSquarePatches::Find(int band, int column) const
{
    if (band < 0 || size_t(band) >= m_bands.size())
        return {};
    const BandPatches& b = m_bands[size_t(band)];
    // The held bit answers for absent squares without a search. Set keeps it in step with the
    // entries, so the search below lands exactly on the column.
    if (column < 0 || column >= m_columns || !((b.held[size_t(column) >> 6] >> (column & 63)) & 1))
        return {};
    const auto found = std::lower_bound(b.entries.begin(), b.entries.end(), column,
                                        [](const Entry& e, int c) { return e.column < c; });
    return At(band, size_t(found - b.entries.begin()));
}

// An empty patch removes the square. Unlike Find, this does not check band and column: they must
// lie within the size given to Reset.
void CSquarePatches::Set(int band, int column, const SquarePatch& patch)
{
    BandPatches& b = m_bands[size_t(band)];
    const auto found = std::lower_bound(b.entries.begin(), b.entries.end(), column,
                                        [](const Entry& e, int c) { return e.column < c; });
    const size_t i = size_t(found - b.entries.begin());
    const bool present = found != b.entries.end() && found->column == column;
    const bool empty = patch.Empty();
    uint64_t& bit = b.held[size_t(column) >> 6];
    bit = empty ? bit & ~(uint64_t(1) << (column & 63)) : bit | uint64_t(1) << (column & 63);
    if (present) {
        const size_t held = 3 * PixelsIn(b.masks[i]);
        // A patch of the same length is overwritten in place, so its offset stays valid and no gap
        // arises.
        if (!empty && held == patch.values.size()) {
            std::memcpy(b.values.data() + found->offset, patch.values.data(), held);
            b.masks[i] = patch.mask;
            return;
        }
        // The old values stay in the buffer as a gap, only counted here until Compact drops them.
        b.unused += held;
        if (empty) {
            b.entries.erase(found);
            b.masks.erase(b.masks.begin() + ptrdiff_t(i));
        }
    }
    if (!empty) {
        // The offset is the buffer's end before the values are appended, so the entry has to be
        // made first.
        const Entry entry{uint32_t(b.values.size()), uint16_t(column)};
        b.values.insert(b.values.end(), patch.values.begin(), patch.values.end());
        if (present) {
            b.entries[i] = entry;
            b.masks[i] = patch.mask;
        } else {
            b.entries.insert(found, entry);
            b.masks.insert(b.masks.begin() + ptrdiff_t(i), patch.mask);
        }
    }
    // Compacts only when gaps pass both 4096 bytes and a quarter of the buffer, so small changes
    // do not each copy the band: 5,000 unused of 16,000 bytes compacts, of 24,000 does not.
    if (b.unused > 4096 && 4 * b.unused > b.values.size())
        Compact(b);
}

// The values of the band's patches again, with nothing between them.
void CSquarePatches::Compact(BandPatches& band)
{
    // Values may lie in another order than the columns, so they are gathered into a new buffer
    // rather than slid down within the old one.
    std::vector<BYTE> values;
    values.reserve(band.values.size() - band.unused);
    for (size_t i = 0; i < band.entries.size(); ++i) {
        const size_t count = 3 * PixelsIn(band.masks[i]);
        // Taken from the old offset, which the next statement replaces.
        const BYTE* from = band.values.data() + band.entries[i].offset;
        band.entries[i].offset = uint32_t(values.size());
        values.insert(values.end(), from, from + count);
    }
    band.values = std::move(values);
    band.unused = 0;
}

void CSquarePatches::Trim(int band)
{
    BandPatches& b = m_bands[size_t(band)];
    // Gaps go first, as shrink_to_fit gives back spare capacity but not unused bytes inside the
    // buffer.
    if (b.unused > 0)
        Compact(b);
    b.entries.shrink_to_fit();
    b.masks.shrink_to_fit();
    b.values.shrink_to_fit();
}

size_t CSquarePatches::Bytes() const
{
    // Counts capacity rather than size, so memory set aside but not filled is included.
    size_t bytes = m_bands.capacity() * sizeof(BandPatches);
    for (const BandPatches& b : m_bands)
        bytes += b.entries.capacity() * sizeof(Entry) + b.masks.capacity() * sizeof(SquareMask) + b.values.capacity() +
                 b.held.capacity() * sizeof(uint64_t);
    return bytes;
}
