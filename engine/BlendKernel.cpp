#include "engine/BlendKernel.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define INKORA_BLEND_AVX2 1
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

#ifdef INKORA_BLEND_AVX2

// Sixteen cells are 48 pixel bytes, blended as three groups of 16 bytes; group
// g holds bytes 16g .. 16g + 15, that is cells (16g + b) / 3, channels
// (16g + b) % 3.
struct Groups {
    alignas(16) BYTE cellOf[3][16];
    alignas(16) BYTE upTo[17][16];   // upTo[n]: lanes below n set
    Groups()
    {
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 16; ++b)
                cellOf[g][b] = BYTE((16 * g + b) / 3);
        for (int n = 0; n <= 16; ++n)
            for (int b = 0; b < 16; ++b)
                upTo[n][b] = b < n ? 0xFF : 0;
    }
};
const Groups kGroups;

// 16 pixel bytes blended with 16 alphas: ink term Product(a, ink) plus
// Product(255 - a, pixel), each ((x + 1) * (y + 1) - 1) >> 8 in 16-bit lanes.
__attribute__((target("avx2"))) inline __m128i Blend16(__m128i alpha, __m128i pixels, __m256i inkPlusOne)
{
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i a = _mm256_cvtepu8_epi16(alpha);
    const __m256i p = _mm256_cvtepu8_epi16(pixels);
    const __m256i ink = _mm256_srli_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(_mm256_add_epi16(a, one), inkPlusOne), one), 8);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), a);   // (255 - a) + 1
    const __m256i old = _mm256_srli_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(keep, _mm256_add_epi16(p, one)), one), 8);
    const __m256i sum = _mm256_add_epi16(ink, old);
    return _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

__attribute__((target("avx2"))) void BlendStampAvx2(const StampJob& job)
{
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i strengthPlusOne = _mm256_set1_epi16(int16_t(job.strength + 1));
    const BYTE channels[3] = {job.blue, job.green, job.red};
    __m256i inkPlusOne[3];
    for (int g = 0; g < 3; ++g) {
        alignas(32) int16_t lanes[16];
        for (int b = 0; b < 16; ++b)
            lanes[b] = int16_t(channels[(16 * g + b) % 3] + 1);
        inkPlusOne[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    __m128i cellOf[3];
    for (int g = 0; g < 3; ++g)
        cellOf[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.cellOf[g]));

    for (int r = 0; r < job.rows; ++r) {
        const BYTE* mask = job.mask + size_t(r) * job.maskStride;
        const size_t maskBytes = job.maskBytes - size_t(r) * job.maskStride;
        BYTE* row = job.pixels + size_t(r) * job.stride;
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
            const __m256i a16 =
                _mm256_srli_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(_mm256_add_epi16(m, one), strengthPlusOne), one), 8);
            const __m128i alpha = _mm_packus_epi16(_mm256_castsi256_si128(a16), _mm256_extracti128_si256(a16, 1));
            if (_mm_testz_si128(alpha, alpha))
                continue;   // nothing covered here: the pixels stay as they are
            const size_t used = size_t(3 * count);
            for (int g = 0; g < 3 && size_t(16 * g) < used; ++g) {
                const __m128i groupAlpha = _mm_shuffle_epi8(alpha, cellOf[g]);
                if (_mm_testz_si128(groupAlpha, groupAlpha))
                    continue;
                const size_t offset = size_t(3 * first + 16 * g);
                BYTE* at = row + offset;
                if (offset + 16 <= job.rowBytes) {
                    // Lanes past the stamp have alpha 0 and write back what they read.
                    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Blend16(groupAlpha, pixels, inkPlusOne[g]));
                } else {
                    // At the end of a surface row: touch the stamp's own bytes only.
                    const size_t own = std::min<size_t>(16, used - size_t(16 * g));
                    alignas(16) BYTE bytes[16] = {};
                    std::memcpy(bytes, at, own);
                    const __m128i pixels = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
                    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), Blend16(groupAlpha, pixels, inkPlusOne[g]));
                    std::memcpy(at, bytes, own);
                }
            }
        }
    }
}

bool DetectAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool kHasAvx2 = DetectAvx2();
bool g_useAvx2 = kHasAvx2;

#endif

} // namespace

void BlendStamp(const StampJob& job)
{
    if (job.rows <= 0 || job.cells <= 0 || job.strength == 0)
        return;
#ifdef INKORA_BLEND_AVX2
    if (g_useAvx2) {
        BlendStampAvx2(job);
        return;
    }
#endif
    BlendStampBytes(job);
}

bool VectorBlendAvailable()
{
#ifdef INKORA_BLEND_AVX2
    return kHasAvx2;
#else
    return false;
#endif
}

bool SetVectorBlend(bool on)
{
#ifdef INKORA_BLEND_AVX2
    const bool previous = g_useAvx2;
    g_useAvx2 = on && kHasAvx2;
    return previous;
#else
    (void)on;
    return false;
#endif
}

} // namespace blendkernel
