#include "engine/BlendKernel.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define INKORA_BLEND_X86 1
#endif

namespace blendkernel {

namespace {

void BlendStampBytes(const StampJob& job)
{
    for (int r = 0; r < job.rows; ++r) {
        const BYTE* mask = job.mask + size_t(r) * job.maskStride;
        BYTE* row = job.pixels + size_t(r) * job.stride;
        for (int k = 0; k < job.cells; ++k) {
            const BYTE m = mask[k];
            if (m == 0)
                continue;
            const BYTE a = Product(job.strength, m);
            if (a == 0)
                continue;
            BYTE* pixel = row + 3 * k;
            const unsigned keep = 255u - a;
            pixel[2] = BYTE(Product(a, job.red) + Product(keep, pixel[2]));
            pixel[1] = BYTE(Product(a, job.green) + Product(keep, pixel[1]));
            pixel[0] = BYTE(Product(a, job.blue) + Product(keep, pixel[0]));
        }
    }
}

#ifdef INKORA_BLEND_X86

// Sixteen cells are 48 pixel bytes, blended as three groups of 16 bytes held
// in 16-bit lanes; lane b of group g is byte 16g + b, that is cell
// (16g + b) / 3 and channel (16g + b) % 3. Both 128-bit halves of a ymm hold
// the 16 alphas, so one in-lane byte shuffle spreads them over a group's
// lanes: as a (low byte) or as a << 8 (high byte).
struct Groups {
    alignas(32) BYTE alphaLow[3][32];
    alignas(32) BYTE alphaHigh[3][32];
    alignas(16) BYTE channelOf[3][16];
    alignas(16) BYTE upTo[17][16];   // upTo[n]: bytes below n set
    Groups()
    {
        for (int g = 0; g < 3; ++g) {
            for (int b = 0; b < 16; ++b) {
                const BYTE cell = BYTE((16 * g + b) / 3);
                alphaLow[g][2 * b] = cell;
                alphaLow[g][2 * b + 1] = 0x80;   // a shuffle index with the top bit set gives 0
                alphaHigh[g][2 * b] = 0x80;
                alphaHigh[g][2 * b + 1] = cell;
                channelOf[g][b] = BYTE((16 * g + b) % 3);
            }
        }
        for (int n = 0; n <= 16; ++n)
            for (int b = 0; b < 16; ++b)
                upTo[n][b] = b < n ? 0xFF : 0;
    }
};
const Groups kGroups;

// What one group of 16 bytes needs besides its pixels.
struct GroupInk {
    __m256i ink, inkPlusOne, spreadLow, spreadHigh;
};

// The table's arithmetic rearranged for 16-bit lanes, with no intermediate
// above 65535:
//   alpha  = ((m + 1)(s + 1) - 1) >> 8 = (m (s + 1) + s) >> 8
//   ink    = ((a + 1)(c + 1) - 1) >> 8 = (a (c + 1) + c) >> 8
//   old    = ((256 - a)(p + 1) - 1) >> 8 = p - ((a (p + 1)) >> 8)
// the last because (256 - a)(p + 1) - 1 = 256 p + 255 - a (p + 1) and
// floor((255 - X) / 256) = -floor(X / 256) for every whole X >= 0; and
// (a (p + 1)) >> 8 is the high half of (a << 8) * (p + 1).
// Blends 16 bytes at `at` (readable and writable) with the group's alphas;
// lanes of alpha 0 give back what they read.
__attribute__((target("avx2"))) inline void BlendGroup(BYTE* at, __m256i alphas, const GroupInk& g)
{
    const __m256i a = _mm256_shuffle_epi8(alphas, g.spreadLow);
    if (_mm256_testz_si256(a, a))
        return;
    const __m256i aHigh = _mm256_shuffle_epi8(alphas, g.spreadHigh);
    const __m256i p = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    const __m256i covered = _mm256_mulhi_epu16(aHigh, _mm256_add_epi16(p, _mm256_set1_epi16(1)));
    const __m256i added = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, g.inkPlusOne), g.ink), 8);
    const __m256i sum = _mm256_add_epi16(_mm256_sub_epi16(p, covered), added);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
}

__attribute__((target("avx2"))) void BlendStampAvx2(const StampJob& job)
{
    const __m256i strength = _mm256_set1_epi16(job.strength);
    const __m256i strengthPlusOne = _mm256_set1_epi16(int16_t(job.strength + 1));
    const __m128i channels = _mm_setr_epi8(char(job.blue), char(job.green), char(job.red), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0);
    GroupInk groups[3];
    for (int g = 0; g < 3; ++g) {
        const __m128i inkBytes =
            _mm_shuffle_epi8(channels, _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.channelOf[g])));
        groups[g].ink = _mm256_cvtepu8_epi16(inkBytes);
        groups[g].inkPlusOne = _mm256_add_epi16(groups[g].ink, _mm256_set1_epi16(1));
        groups[g].spreadLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroups.alphaLow[g]));
        groups[g].spreadHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroups.alphaHigh[g]));
    }

    const BYTE* mask = job.mask;
    size_t maskBytes = job.maskBytes;
    BYTE* row = job.pixels;
    for (int r = 0; r < job.rows; ++r, mask += job.maskStride, maskBytes -= job.maskStride, row += job.stride) {
        for (int first = 0; first < job.cells; first += 16) {
            const int count = std::min(16, job.cells - first);
            __m128i coverage;
            if (size_t(first) + 16 <= maskBytes) {
                coverage = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + first));
            } else {
                alignas(16) BYTE tail[16] = {};
                std::memcpy(tail, mask + first, size_t(count));
                coverage = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
            }
            coverage = _mm_and_si128(coverage, _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.upTo[count])));
            const __m256i m = _mm256_cvtepu8_epi16(coverage);
            const __m256i a16 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(m, strengthPlusOne), strength), 8);
            const __m128i alpha = _mm_packus_epi16(_mm256_castsi256_si128(a16), _mm256_extracti128_si256(a16, 1));
            if (_mm_testz_si128(alpha, alpha))
                continue;   // nothing covered here: the pixels stay as they are
            const __m256i alphas = _mm256_broadcastsi128_si256(alpha);
            const int used = 3 * count;                   // the stamp's own bytes here
            const int whole = (used + 15) / 16;           // groups that hold them
            BYTE* at = row + 3 * first;
            if (size_t(3 * first + 16 * whole) <= job.rowBytes) {
                // Bytes past the stamp in the last group have alpha 0.
                for (int g = 0; g < whole; ++g)
                    BlendGroup(at + 16 * g, alphas, groups[g]);
            } else {
                // At the end of a surface row: touch the stamp's own bytes only.
                alignas(16) BYTE bytes[48] = {};
                std::memcpy(bytes, at, size_t(used));
                for (int g = 0; g < whole; ++g)
                    BlendGroup(bytes + 16 * g, alphas, groups[g]);
                std::memcpy(at, bytes, size_t(used));
            }
        }
    }
}

Kernel Fastest()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return Kernel::Avx2;
    return Kernel::Bytes;
}

const Kernel kFastest = Fastest();

#else

const Kernel kFastest = Kernel::Bytes;

#endif

Kernel g_kernel = kFastest;

} // namespace

void BlendStamp(const StampJob& job)
{
    if (job.rows <= 0 || job.cells <= 0 || job.strength == 0)
        return;
    switch (g_kernel) {
#ifdef INKORA_BLEND_X86
    case Kernel::Avx2: BlendStampAvx2(job); return;
#endif
    default: BlendStampBytes(job); return;
    }
}

bool KernelAvailable(Kernel kernel)
{
    return kernel == Kernel::Bytes || kernel == kFastest;
}

Kernel SelectKernel(Kernel kernel)
{
    const Kernel previous = g_kernel;
    g_kernel = KernelAvailable(kernel) ? kernel : Kernel::Bytes;
    return previous;
}

} // namespace blendkernel
