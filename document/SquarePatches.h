// The pixels of one pixel copy that differ from what it is compared with
// (the copy before it, or a fixed picture for the first), square of 16 x 16
// pixels by square: a bit for each pixel that differs and that pixel's three
// bytes. A copy of a canvas on which a few strokes were drawn since the copy
// before holds only their pixels, not the whole surface.
//
//   CSquarePatches patches;
//   patches.Reset(width, height);
//   const SquareMask inside = SquareOnSurface(band, column, width, height);
//   patches.Set(band, column, Diff(before, now, inside));   // two moments of one square
//   SquarePixels read = before;
//   if (const SquarePatch* p = patches.Find(band, column)) Apply(*p, read);   // read == now
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ClipTiles.h"
#include "platform/WinTypes.h"

constexpr int kSquareSide = CClipTiles::kSize;
constexpr int kSquareRowBytes = 3 * kSquareSide;
// One square's pixels: kSquareSide rows of kSquareRowBytes, blue, green, red.
using SquarePixels = std::array<BYTE, kSquareSide * kSquareRowBytes>;
// One bit a pixel, bit (row * kSquareSide + x).
using SquareMask = std::array<uint64_t, kSquareSide * kSquareSide / 64>;

// A patch being made or read: a bit for each pixel it holds, and their
// bytes (3 for each set bit, in bit order).
struct SquarePatch {
    SquareMask mask{};
    std::vector<BYTE> values;
    bool Empty() const;
};
// A patch as a copy holds it, read in place (mask null: no patch).
struct SquarePatchRef {
    const SquareMask* mask = nullptr;
    const BYTE* values = nullptr;
    explicit operator bool() const { return mask != nullptr; }
};

// The pixels of a square that lie on a surface of width x height (a square
// at its right or bottom edge holds fewer).
SquareMask SquareOnSurface(int band, int column, int width, int height);
// The pixels of now that differ from before, among those in the mask.
SquarePatch Diff(const SquarePixels& before, const SquarePixels& now, const SquareMask& inside);
// The pixels of square in the mask, as a patch.
SquarePatch Pack(const SquarePixels& square, const SquareMask& mask);
// The patch's pixels written over square.
void Apply(const SquarePatchRef& patch, SquarePixels& square);
// Whether the mask holds every pixel of inside (nothing before it shows).
bool HoldsAll(const SquareMask& mask, const SquareMask& inside);
// A square's pixels read from rows of a surface: what lies in inside, the
// rest left as it is.
void ReadSquare(const BYTE* bits, size_t stride, int band, int column, const SquareMask& inside, SquarePixels& square);

// The patches of one copy, a band (row of squares) at a time: each band's
// masks and values in arrays of their own, not an allocation a patch.
class CSquarePatches {
public:
    // No patches, for a surface of this size (one band per row of squares).
    void Reset(int width, int height);
    int Bands() const { return int(m_bands.size()); }
    int Columns() const { return m_columns; }
    SquarePatchRef Find(int band, int column) const;
    // Replaces the patch of the square (an empty patch removes it). Patches
    // of one band are set by one thread at a time; bands are independent.
    void Set(int band, int column, const SquarePatch& patch);
    // The patches of a band, by column.
    size_t Count(int band) const { return m_bands[size_t(band)].entries.size(); }
    int ColumnAt(int band, size_t i) const { return m_bands[size_t(band)].entries[i].column; }
    SquarePatchRef At(int band, size_t i) const;
    // Gives back what a band's arrays hold beyond its patches.
    void Trim(int band);
    size_t Bytes() const;

private:
    struct Entry {
        uint32_t offset = 0;   // of its values
        uint16_t column = 0;
    };
    struct BandPatches {
        std::vector<Entry> entries;   // by column
        std::vector<SquareMask> masks;
        std::vector<BYTE> values;
        size_t unused = 0;   // bytes of values no entry points at
        // A bit a column, set where it has a patch: most squares have none,
        // and reading one back asks every copy before it.
        std::vector<uint64_t> held;
    };
    static void Compact(BandPatches& band);
    std::vector<BandPatches> m_bands;
    int m_columns = 0;
};
