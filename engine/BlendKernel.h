// The innermost loop of all drawing: blending one stamp of a tip's mask into
// the surface. A byte-by-byte version and, where the processor has them,
// versions that blend 16 (AVX2) or, for line steps, 32 (AVX-512) bytes at a
// time; all give exactly the product table's results
// (tests/engine/BlendKernelTest.cpp checks every combination).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

namespace blendkernel {

// The product table's entry [i][j] = ((i + 1) * (j + 1) - 1) / 256, in the
// 16-bit arithmetic the vector code uses: (i + 1) * (j + 1) is at most 65536,
// which wraps to 0 and, less one, to 65535, whose top byte is the table's
// [255][255] = 255.
constexpr BYTE Product(unsigned i, unsigned j)
{
    return BYTE(uint16_t(uint16_t((i + 1) * (j + 1)) - 1) >> 8);
}

// Blends one ink colour into one blue-green-red pixel with the given alpha:
// table[alpha][ink] + table[255 - alpha][pixel] per channel. Alpha 255 writes
// the ink exactly, alpha 0 leaves the pixel; the sum never passes 255.
inline void BlendPixel(const BYTE (*table)[256], BYTE* pixel, BYTE alpha, BYTE blue, BYTE green, BYTE red)
{
    const BYTE* keep = table[255 - alpha];
    const BYTE* ink = table[alpha];
    pixel[2] = BYTE(ink[red] + keep[pixel[2]]);
    pixel[1] = BYTE(ink[green] + keep[pixel[1]]);
    pixel[0] = BYTE(ink[blue] + keep[pixel[0]]);
}

// One stamp, already clipped to the surface: `rows` rows of `cells` cells. Cell
// (r, k) has the coverage mask[r * maskStride + k] and lies on the pixel bytes
// pixels[r * stride + 3k ..] (blue, green, red). It is blended with the alpha
// Product(strength, coverage); an alpha of 0 leaves the pixel alone.
struct StampJob {
    BYTE* pixels;
    size_t stride;
    // Bytes from each row's first pixel to the end of that surface row (its
    // padding included): the vector code may rewrite bytes up to there with
    // their own values.
    size_t rowBytes;
    const BYTE* mask;
    size_t maskStride;
    // Bytes readable from `mask` onwards: the vector code reads whole groups.
    size_t maskBytes;
    int rows;
    int cells;
    BYTE strength;
    BYTE blue, green, red;
    const BYTE (*table)[256];   // the product table, for the byte-by-byte kernel
};

void BlendStamp(const StampJob& job);

// One or more steps of a line walk: up to kMaxLayers stamps of one tip, each
// with its own strength, placed one after another (layer 0 first) and blended
// over the union of their squares in one pass, each pixel receiving the
// layers in order.
// Layer l's coverage of union cell (r, k) is source[l][r * sourceStride + k],
// 0 outside its square; 16 bytes past each row's last cell must be readable.
constexpr int kMaxLayers = 6;   // two steps of three stamps
struct StepJob {
    BYTE* pixels;        // the union's first pixel
    size_t stride;
    size_t rowBytes;     // as in StampJob
    int rows;
    int cells;
    int layers;          // 1 to kMaxLayers
    const BYTE* source[kMaxLayers];
    size_t sourceStride;
    BYTE strength[kMaxLayers];   // each 1 to 255
    BYTE blue, green, red;
    const BYTE (*table)[256];
    // The same coverage spread over pixel bytes (SpreadCoverage), for the
    // kernels that read it (UsesSpreadCoverage): layer l's lanes for union
    // cell (r, k) begin at spread[l][r * spreadStride + 3k]; 16 lanes past
    // each row's last cell must be readable. Null: the kernel works the
    // spread out itself from `source`.
    const uint16_t* spread[kMaxLayers] = {};
    size_t spreadStride = 0;
    // Whether every layer's coverage is 0 in the 16 cells after the last
    // (the union is not cut off on the right): the kernels may then blend
    // whole groups past it without masking them.
    bool clearAfter = false;
};

void BlendStep(const StepJob& job);

// Coverage spread over the bytes of the pixels it covers, in 16-bit lanes:
// lane 3k + c of a row (c = 0, 1, 2: blue, green, red) holds (m << 8) | 255
// for the coverage m of cell k. With it the AVX2 step kernel gets a lane's
// alpha in one multiplication, the high half of ((m << 8) | 255) * (s + 1),
// instead of working out and spreading each row's alphas at every step. For
// each row, lanes of cells 0 .. `cells` rounded up to a multiple of 16 are
// written, from that many cells read (plus 16 bytes after the last).
void SpreadCoverage(const BYTE* cells, size_t cellStride, uint16_t* lanes, size_t laneStride, int rows,
                    int count);
// Whether the selected kernel reads StepJob::spread (then callers that keep
// coverage should hand it over spread).
bool UsesSpreadCoverage();

// The kernels. The fastest one the processor has is used; tests and
// benchmarks may choose another. SelectKernel returns the previous choice; a
// kernel the processor lacks selects Bytes. Avx512 blends single stamps with
// the AVX2 code. The kernel changes nothing but the blending: tips are built
// and stamps placed the same way with every kernel.
enum class Kernel { Bytes, Avx2, Avx512 };
bool KernelAvailable(Kernel kernel);
Kernel SelectKernel(Kernel kernel);
Kernel SelectedKernel();
// "bytes", "avx2" or "avx512".
const char* KernelName(Kernel kernel);

// The engine's two pipelines, chosen once for everything that draws. Fast is
// the program's: steps of a line blended together through the selected
// kernel, tips and discs worked out once per eighth and only where they
// change. Plain is the reference (engine/plain/), kept simple on purpose:
// every stamp on its own with table look-ups (the byte kernel, whichever is
// selected), round tips worked out cell by cell, the brush's tip rebuilt in
// place at every step and every tip set up again when a contact is added.
// Both draw the same bytes: the tests and benchmarks compare them.
enum class Pipeline { Fast, Plain };
Pipeline SelectPipeline(Pipeline pipeline);
Pipeline SelectedPipeline();
inline bool PlainPath() { return SelectedPipeline() == Pipeline::Plain; }

} // namespace blendkernel
