#include "engine/BlendKernel.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define INKORA_BLEND_X86 1
#endif

namespace blendkernel {

namespace {

// Table look-ups, as the tip's Blend does them.
void BlendStampBytes(const StampJob& job)
{
    const BYTE* scaled = job.table[job.strength];
    for (int r = 0; r < job.rows; ++r) {
        const BYTE* mask = job.mask + size_t(r) * job.maskStride;
        BYTE* row = job.pixels + size_t(r) * job.stride;
        for (int k = 0; k < job.cells; ++k) {
            const BYTE m = mask[k];
            if (m == 0)
                continue;
            const BYTE a = scaled[m];
            if (a == 0)
                continue;
            BlendPixel(job.table, row + 3 * k, a, job.blue, job.green, job.red);
        }
    }
}

void BlendStepBytes(const StepJob& job)
{
    // Layer after layer: each pixel still receives them in order.
    for (int l = 0; l < job.layers; ++l) {
        StampJob stamp;
        stamp.pixels = job.pixels;
        stamp.stride = job.stride;
        stamp.rowBytes = job.rowBytes;
        stamp.mask = job.source[l];
        stamp.maskStride = job.sourceStride;
        stamp.maskBytes = job.sourceStride * size_t(job.rows);
        stamp.rows = job.rows;
        stamp.cells = job.cells;
        stamp.strength = job.strength[l];
        stamp.blue = job.blue;
        stamp.green = job.green;
        stamp.red = job.red;
        stamp.table = job.table;
        BlendStampBytes(stamp);
    }
}

#ifdef INKORA_BLEND_X86

// Sixteen cells are 48 pixel bytes, blended as three groups of 16 bytes held
// in 16-bit lanes; lane b of group g is byte 16g + b, that is cell
// (16g + b) / 3 and channel (16g + b) % 3. Both 128-bit halves of a ymm hold
// the 16 alphas, so one in-lane byte shuffle spreads them over a group's
// lanes as a << 8 (the high byte).
struct Groups {
    alignas(32) BYTE alphaHigh[3][32];
    alignas(16) BYTE channelOf[3][16];
    alignas(16) BYTE upTo[17][16];   // upTo[n]: bytes below n set
    alignas(32) uint16_t lanesUpTo[17][16];   // lanesUpTo[n]: lanes below n set
    Groups()
    {
        for (int g = 0; g < 3; ++g) {
            for (int b = 0; b < 16; ++b) {
                const BYTE cell = BYTE((16 * g + b) / 3);
                alphaHigh[g][2 * b] = 0x80;   // a shuffle index with the top bit set gives 0
                alphaHigh[g][2 * b + 1] = cell;
                channelOf[g][b] = BYTE((16 * g + b) % 3);
            }
        }
        for (int n = 0; n <= 16; ++n)
            for (int b = 0; b < 16; ++b) {
                upTo[n][b] = b < n ? 0xFF : 0;
                lanesUpTo[n][b] = b < n ? 0xFFFF : 0;
            }
    }
};
const Groups kGroups;

// What one group of 16 bytes needs besides its pixels: each lane's ink byte
// plus one, and the shuffle that spreads a cell's alpha over its bytes as
// a << 8 (the high byte of each 16-bit lane).
struct GroupInk {
    __m256i inkPlusOne, spread;
};

// The table's arithmetic rearranged for 16-bit lanes, with no intermediate
// above 65535, on q = p + 1 (1 .. 256), the form the lanes keep between the
// blends of one group:
//   alpha = ((m + 1)(s + 1) - 1) >> 8 = (m (s + 1) + s) >> 8
//   keep  = ((256 - a) q - 1) >> 8 = p - ((a q) >> 8)
//   ink   = ((a + 1)(c + 1) - 1) >> 8 = ((256 a + 255)(c + 1)) >> 16
//   q'    = keep + ink + 1 = q - ((a q) >> 8) + ink
// keep because (256 - a) q - 1 = 256 p + 255 - a q and floor((255 - X) / 256)
// = -floor(X / 256) for every whole X >= 0; (a q) >> 8 is the high half of
// (a << 8) * q. ink because with n = (a + 1)(c + 1) and c + 1 <= 256,
// (256 a + 255)(c + 1) / 65536 = n / 256 - (c + 1) / 65536 lies below n / 256
// by more than 0 and at most 1 / 256: its floor is n / 256 - 1 when 256
// divides n and floor(n / 256) otherwise, which is floor((n - 1) / 256).
// Both are high halves of one multiplication: two multiplications, a
// subtraction and an addition a blend, all from a << 8.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i q, __m256i aHigh, const GroupInk& g)
{
    const __m256i covered = _mm256_mulhi_epu16(aHigh, q);
    const __m256i added = _mm256_mulhi_epu16(_mm256_or_si256(aHigh, _mm256_set1_epi16(0xFF)), g.inkPlusOne);
    return _mm256_add_epi16(_mm256_sub_epi16(q, covered), added);
}

// 16 pixel bytes as q = p + 1 in 16-bit lanes, and back.
__attribute__((target("avx2"))) inline __m256i LoadLanes(const BYTE* at)
{
    return _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                            _mm256_set1_epi16(1));
}

__attribute__((target("avx2"))) inline void StoreLanes(BYTE* at, __m256i q)
{
    const __m256i p = _mm256_sub_epi16(q, _mm256_set1_epi16(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1)));
}

// Blends 16 bytes at `at` (readable and writable) with the group's alphas;
// lanes of alpha 0 give back what they read.
__attribute__((target("avx2"))) inline void BlendGroup(BYTE* at, __m256i alphas, const GroupInk& g)
{
    const __m256i aHigh = _mm256_shuffle_epi8(alphas, g.spread);
    if (_mm256_testz_si256(aHigh, aHigh))
        return;
    StoreLanes(at, BlendLanes(LoadLanes(at), aHigh, g));
}

// The three groups' ink and spreading patterns for one colour.
__attribute__((target("avx2"))) inline void MakeGroups(GroupInk groups[3], BYTE blue, BYTE green, BYTE red)
{
    const __m128i channels = _mm_setr_epi8(char(blue), char(green), char(red), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int g = 0; g < 3; ++g) {
        const __m128i inkBytes =
            _mm_shuffle_epi8(channels, _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.channelOf[g])));
        groups[g].inkPlusOne = _mm256_add_epi16(_mm256_cvtepu8_epi16(inkBytes), _mm256_set1_epi16(1));
        groups[g].spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroups.alphaHigh[g]));
    }
}

// The alphas of 16 cells of coverage at strength s, in bytes 0..15 of both
// 128-bit halves (what the spreading shuffles read): each alpha is the high
// byte of its 16-bit lane m (s + 1) + s; one in-lane shuffle gathers the high
// bytes of each half into its low 8 bytes, one permutation puts cells 0..7
// and 8..15 side by side in both halves.
__attribute__((target("avx2"))) inline __m256i Alphas(__m128i coverage, __m256i strength, __m256i strengthPlusOne)
{
    const __m256i m = _mm256_cvtepu8_epi16(coverage);
    const __m256i products = _mm256_add_epi16(_mm256_mullo_epi16(m, strengthPlusOne), strength);
    const __m256i highBytes = _mm256_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1,
                                               1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(products, highBytes), 0x88);
}

__attribute__((target("avx2"))) void BlendStampAvx2(const StampJob& job)
{
    const __m256i strength = _mm256_set1_epi16(job.strength);
    const __m256i strengthPlusOne = _mm256_set1_epi16(int16_t(job.strength + 1));
    GroupInk groups[3];
    MakeGroups(groups, job.blue, job.green, job.red);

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
            const __m256i alphas = Alphas(coverage, strength, strengthPlusOne);
            if (_mm256_testz_si256(alphas, alphas))
                continue;   // nothing covered here: the pixels stay as they are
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

// One column of chunks of a step: `rows` rows of up to 16 cells (`Groups`
// groups of 16 bytes hold them) whose pixels may be read and rewritten as
// whole groups. `lanes` keeps the alphas of the cells past the chunk at 0, so
// the bytes past it come back as they were. Layer and group counts are fixed
// at compile time so that every layer's alphas stay in registers. A layer
// whose alphas are 0 in a group blends as the identity, so each group is
// blended with every layer unless all of them are 0 there. Without `Masked`
// the cells past the chunk are known to be 0 or to be the chunk's (a whole
// chunk of 16), and `lanes` is not applied.
template <int Layers, int Groups, bool Masked = true>
__attribute__((target("avx2"))) inline void StepChunkAvx2(BYTE* row, size_t stride, const BYTE* const source[],
                                                          size_t sourceStride, int rows, __m128i lanes,
                                                          const __m256i strength[], const __m256i strengthPlusOne[],
                                                          const GroupInk groups[3])
{
    for (int r = 0; r < rows; ++r, row += stride) {
        const size_t sourceRow = size_t(r) * sourceStride;
        __m256i alphas[Layers];
        __m256i any = _mm256_setzero_si256();
        for (int l = 0; l < Layers; ++l) {
            __m128i coverage = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source[l] + sourceRow));
            if (Masked)
                coverage = _mm_and_si128(coverage, lanes);
            alphas[l] = Alphas(coverage, strength[l], strengthPlusOne[l]);
            any = _mm256_or_si256(any, alphas[l]);
        }
        if (_mm256_testz_si256(any, any))
            continue;
        for (int g = 0; g < Groups; ++g) {
            const GroupInk& ink = groups[g];
            __m256i q = LoadLanes(row + 16 * g);
            for (int l = 0; l < Layers; ++l)
                q = BlendLanes(q, _mm256_shuffle_epi8(alphas[l], ink.spread), ink);
            StoreLanes(row + 16 * g, q);
        }
    }
}

// A step of `Layers` layers, chunk after chunk of 16 cells, each chunk down
// all the rows: what a chunk needs besides its pixels is worked out once.
template <int Layers>
__attribute__((target("avx2"))) void BlendStepAvx2(const StepJob& job)
{
    __m256i strength[Layers], strengthPlusOne[Layers];
    for (int l = 0; l < Layers; ++l) {
        strength[l] = _mm256_set1_epi16(job.strength[l]);
        strengthPlusOne[l] = _mm256_set1_epi16(int16_t(job.strength[l] + 1));
    }
    GroupInk groups[3];
    MakeGroups(groups, job.blue, job.green, job.red);

    for (int first = 0; first < job.cells; first += 16) {
        const int count = std::min(16, job.cells - first);
        const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.upTo[count]));
        const int used = 3 * count;
        const int whole = (used + 15) / 16;
        const BYTE* source[Layers];
        for (int l = 0; l < Layers; ++l)
            source[l] = job.source[l] + first;
        BYTE* at = job.pixels + 3 * first;
        if (size_t(3 * first + 16 * whole) <= job.rowBytes) {
            // Bytes past the chunk in the last group have alpha 0.
            if (count == 16 || job.clearAfter) {
                if (whole == 3)
                    StepChunkAvx2<Layers, 3, false>(at, job.stride, source, job.sourceStride, job.rows, lanes,
                                                    strength, strengthPlusOne, groups);
                else if (whole == 2)
                    StepChunkAvx2<Layers, 2, false>(at, job.stride, source, job.sourceStride, job.rows, lanes,
                                                    strength, strengthPlusOne, groups);
                else
                    StepChunkAvx2<Layers, 1, false>(at, job.stride, source, job.sourceStride, job.rows, lanes,
                                                    strength, strengthPlusOne, groups);
            } else if (whole == 3) {
                StepChunkAvx2<Layers, 3>(at, job.stride, source, job.sourceStride, job.rows, lanes, strength,
                                         strengthPlusOne, groups);
            } else if (whole == 2) {
                StepChunkAvx2<Layers, 2>(at, job.stride, source, job.sourceStride, job.rows, lanes, strength,
                                         strengthPlusOne, groups);
            } else {
                StepChunkAvx2<Layers, 1>(at, job.stride, source, job.sourceStride, job.rows, lanes, strength,
                                         strengthPlusOne, groups);
            }
            continue;
        }
        // At the end of a surface row: each row's own bytes through a buffer.
        for (int r = 0; r < job.rows; ++r, at += job.stride) {
            alignas(16) BYTE bytes[48] = {};
            std::memcpy(bytes, at, size_t(used));
            const BYTE* rowSource[Layers];
            for (int l = 0; l < Layers; ++l)
                rowSource[l] = source[l] + size_t(r) * job.sourceStride;
            StepChunkAvx2<Layers, 3>(bytes, 0, rowSource, 0, 1, lanes, strength, strengthPlusOne, groups);
            std::memcpy(at, bytes, size_t(used));
        }
    }
}

// One group of 16 pixel bytes blended with every layer, each layer's alphas
// from its spread coverage X = (m << 8) | 255: the alpha is the high half of
// X * (s + 1). With N = m (s + 1) + s, X (s + 1) = 256 N + (255 - s), and
// 0 <= (255 - s) / 256 < 1 cannot carry N past a multiple of 256, so the
// high half is N >> 8 = ((m + 1)(s + 1) - 1) >> 8, the table's alpha; m = 0
// gives 0. `keep` zeroes the lanes past the stamp's bytes (alpha 0).
template <int Layers, bool Masked>
__attribute__((target("avx2"))) inline void BlendSpreadGroup(BYTE* at, const uint16_t* const spread[], size_t lane,
                                                             const __m256i strengthPlusOne[], const GroupInk& ink,
                                                             __m256i keep)
{
    __m256i q = LoadLanes(at);
    for (int l = 0; l < Layers; ++l) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spread[l] + lane));
        if (Masked)
            x = _mm256_and_si256(x, keep);
        const __m256i aHigh = _mm256_slli_epi16(_mm256_mulhi_epu16(x, strengthPlusOne[l]), 8);
        q = BlendLanes(q, aHigh, ink);
    }
    StoreLanes(at, q);
}

// A step from spread coverage: each row's bytes in groups of 16 from its
// first, whatever cell a group starts in (the ink pattern repeats every
// three groups), the last group masked to the stamp's own bytes.
template <int Layers>
__attribute__((target("avx2"))) void BlendSpreadRowsMasked(const StepJob& job, const __m256i strengthPlusOne[],
                                                           const GroupInk groups[3])
{
    const int bytes = 3 * job.cells;
    const int whole = (bytes + 15) / 16;
    const int last = whole - 1;
    const int lastBytes = bytes - 16 * last;   // 1 .. 16
    const __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroups.lanesUpTo[lastBytes]));
    const bool direct = size_t(16 * whole) <= job.rowBytes;
    const __m256i none = _mm256_setzero_si256();
    BYTE* row = job.pixels;
    for (int r = 0; r < job.rows; ++r, row += job.stride) {
        const uint16_t* spread[Layers];
        for (int l = 0; l < Layers; ++l)
            spread[l] = job.spread[l] + size_t(r) * job.spreadStride;
        for (int g = 0; g < last; ++g)
            BlendSpreadGroup<Layers, false>(row + 16 * g, spread, size_t(16 * g), strengthPlusOne, groups[g % 3],
                                            none);
        if (direct) {
            BlendSpreadGroup<Layers, true>(row + 16 * last, spread, size_t(16 * last), strengthPlusOne,
                                           groups[last % 3], keep);
        } else {
            // At the end of a surface row: its own bytes through a buffer.
            alignas(16) BYTE tail[16] = {};
            std::memcpy(tail, row + 16 * last, size_t(lastBytes));
            BlendSpreadGroup<Layers, true>(tail, spread, size_t(16 * last), strengthPlusOne, groups[last % 3], keep);
            std::memcpy(row + 16 * last, tail, size_t(lastBytes));
        }
    }
}

// The same where every group may be blended whole (the bytes past the last
// cell are the row's own and every layer's coverage there is 0): `Whole`
// groups a row, unrolled, each with its ink pattern fixed.
template <int Layers, int Whole>
__attribute__((target("avx2"))) void BlendSpreadRows(const StepJob& job, const __m256i strengthPlusOne[],
                                                     const GroupInk groups[3])
{
    const __m256i none = _mm256_setzero_si256();
    const uint16_t* spread[Layers];
    for (int l = 0; l < Layers; ++l)
        spread[l] = job.spread[l];
    BYTE* row = job.pixels;
    for (int r = 0; r < job.rows; ++r, row += job.stride) {
        for (int g = 0; g < Whole; ++g)
            BlendSpreadGroup<Layers, false>(row + 16 * g, spread, size_t(16 * g), strengthPlusOne, groups[g % 3],
                                            none);
        for (int l = 0; l < Layers; ++l)
            spread[l] += job.spreadStride;
    }
}

template <int Layers>
__attribute__((target("avx2"))) void BlendStepSpreadAvx2(const StepJob& job)
{
    __m256i strengthPlusOne[Layers];
    for (int l = 0; l < Layers; ++l)
        strengthPlusOne[l] = _mm256_set1_epi16(int16_t(job.strength[l] + 1));
    GroupInk groups[3];
    MakeGroups(groups, job.blue, job.green, job.red);
    const int whole = (3 * job.cells + 15) / 16;
    if (job.clearAfter && size_t(16 * whole) <= job.rowBytes) {
        switch (whole) {
        case 1: BlendSpreadRows<Layers, 1>(job, strengthPlusOne, groups); return;
        case 2: BlendSpreadRows<Layers, 2>(job, strengthPlusOne, groups); return;
        case 3: BlendSpreadRows<Layers, 3>(job, strengthPlusOne, groups); return;
        case 4: BlendSpreadRows<Layers, 4>(job, strengthPlusOne, groups); return;
        case 5: BlendSpreadRows<Layers, 5>(job, strengthPlusOne, groups); return;
        case 6: BlendSpreadRows<Layers, 6>(job, strengthPlusOne, groups); return;
        default: break;
        }
    }
    BlendSpreadRowsMasked<Layers>(job, strengthPlusOne, groups);
}

__attribute__((target("avx2"))) void SpreadCoverageAvx2(const BYTE* cells, size_t cellStride, uint16_t* lanes,
                                                        size_t laneStride, int rows, int count)
{
    __m256i spread[3];
    for (int g = 0; g < 3; ++g)
        spread[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroups.alphaHigh[g]));
    const __m256i low = _mm256_set1_epi16(0xFF);
    for (int r = 0; r < rows; ++r, cells += cellStride, lanes += laneStride) {
        for (int k = 0; k < count; k += 16) {
            const __m256i m =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + k)));
            for (int g = 0; g < 3; ++g)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 3 * k + 16 * g),
                                    _mm256_or_si256(_mm256_shuffle_epi8(m, spread[g]), low));
        }
    }
}

// Where each byte of three groups of 32 bytes (32 cells) comes from in the
// 512-bit kernel: cell (32g + b) / 3, channel (32g + b) % 3.
struct WideGroups {
    alignas(64) int16_t cellOf[3][32];
    alignas(64) int16_t channelOf[3][32];
    WideGroups()
    {
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 32; ++b) {
                cellOf[g][b] = int16_t((32 * g + b) / 3);
                channelOf[g][b] = int16_t((32 * g + b) % 3);
            }
    }
};
const WideGroups kWideGroups;

// One column of chunks of up to 32 cells down every row of a step, `Groups`
// groups of 32 bytes; masks keep the loads and stores to the chunk's own bytes.
template <int Layers, int Groups>
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void
StepChunkAvx512(BYTE* row, size_t stride, const BYTE* const source[], size_t sourceStride, int rows,
                __mmask32 cells, const __mmask32 bytes[3], const __m512i strength[], const __m512i strengthPlusOne[],
                const __m512i cellOf[3], const __m512i inkPlusOne[3])
{
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i highByte = _mm512_set1_epi16(int16_t(0xFF00));
    const __m512i lowByte = _mm512_set1_epi16(0xFF);
    for (int r = 0; r < rows; ++r, row += stride) {
        const size_t sourceRow = size_t(r) * sourceStride;
        __m512i alphas[Layers];   // a << 8 (BlendLanes)
        __mmask32 any = 0;
        for (int l = 0; l < Layers; ++l) {
            const __m512i m = _mm512_maskz_cvtepu8_epi16(
                cells, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source[l] + sourceRow)));
            alphas[l] = _mm512_and_si512(_mm512_add_epi16(_mm512_mullo_epi16(m, strengthPlusOne[l]), strength[l]),
                                         highByte);
            any |= _mm512_test_epi16_mask(alphas[l], alphas[l]);
        }
        if (!any)
            continue;
        for (int g = 0; g < Groups; ++g) {
            __m512i a[Layers];
            for (int l = 0; l < Layers; ++l)
                a[l] = _mm512_permutexvar_epi16(cellOf[g], alphas[l]);
            BYTE* group = row + 32 * g;
            // q = p + 1, as in BlendLanes.
            __m512i q = _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(bytes[g], group)), one);
            for (int l = 0; l < Layers; ++l) {
                const __m512i covered = _mm512_mulhi_epu16(a[l], q);
                const __m512i added = _mm512_mulhi_epu16(_mm512_or_si512(a[l], lowByte), inkPlusOne[g]);
                q = _mm512_add_epi16(_mm512_sub_epi16(q, covered), added);
            }
            _mm256_mask_storeu_epi8(group, bytes[g], _mm512_cvtepi16_epi8(_mm512_sub_epi16(q, one)));
        }
    }
}

// The same step with 32 cells (96 bytes, three groups of 32 bytes) at a time in
// 512-bit registers, chunk after chunk down all the rows. A group's lane b is
// byte 32g + b of the chunk's pixels.
template <int Layers>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void BlendStepAvx512(const StepJob& job)
{
    const __m512i one = _mm512_set1_epi16(1);
    __m512i strength[Layers], strengthPlusOne[Layers];
    for (int l = 0; l < Layers; ++l) {
        strength[l] = _mm512_set1_epi16(job.strength[l]);
        strengthPlusOne[l] = _mm512_set1_epi16(int16_t(job.strength[l] + 1));
    }
    const __m512i channels = _mm512_setr4_epi32(job.blue | (job.green << 16), job.red, 0, 0);
    __m512i cellOf[3], inkPlusOne[3];
    for (int g = 0; g < 3; ++g) {
        cellOf[g] = _mm512_load_si512(kWideGroups.cellOf[g]);
        inkPlusOne[g] =
            _mm512_add_epi16(_mm512_permutexvar_epi16(_mm512_load_si512(kWideGroups.channelOf[g]), channels), one);
    }

    for (int first = 0; first < job.cells; first += 32) {
        const int count = std::min(32, job.cells - first);
        const __mmask32 cells = count == 32 ? __mmask32(0xFFFFFFFFu) : __mmask32((1u << count) - 1);
        const int used = 3 * count;
        const int groups = (used + 31) / 32;
        __mmask32 bytes[3] = {};
        for (int g = 0; g < groups; ++g) {
            const int own = std::min(32, used - 32 * g);
            bytes[g] = own == 32 ? __mmask32(0xFFFFFFFFu) : __mmask32((1u << own) - 1);
        }
        const BYTE* source[Layers];
        for (int l = 0; l < Layers; ++l)
            source[l] = job.source[l] + first;
        BYTE* at = job.pixels + 3 * first;
        if (groups == 3)
            StepChunkAvx512<Layers, 3>(at, job.stride, source, job.sourceStride, job.rows, cells, bytes, strength,
                                       strengthPlusOne, cellOf, inkPlusOne);
        else if (groups == 2)
            StepChunkAvx512<Layers, 2>(at, job.stride, source, job.sourceStride, job.rows, cells, bytes, strength,
                                       strengthPlusOne, cellOf, inkPlusOne);
        else
            StepChunkAvx512<Layers, 1>(at, job.stride, source, job.sourceStride, job.rows, cells, bytes, strength,
                                       strengthPlusOne, cellOf, inkPlusOne);
    }
}

Kernel Fastest()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return Kernel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return Kernel::Avx2;
    return Kernel::Bytes;
}

const Kernel kFastest = Fastest();

#else

const Kernel kFastest = Kernel::Bytes;

#endif

Kernel g_kernel = kFastest;
Pipeline g_pipeline = Pipeline::Fast;
// What blends: the selected kernel, or the byte kernel on the plain pipeline.
Kernel g_blending = kFastest;

void UpdateBlending() { g_blending = g_pipeline == Pipeline::Plain ? Kernel::Bytes : g_kernel; }

// Runs run(std::integral_constant<int, n>) for the layer count n (1 to
// kMaxLayers).
template <class Run>
void WithLayerCount(int layers, Run run)
{
    static_assert(kMaxLayers == 6);
    switch (layers) {
    case 1: run(std::integral_constant<int, 1>()); return;
    case 2: run(std::integral_constant<int, 2>()); return;
    case 3: run(std::integral_constant<int, 3>()); return;
    case 4: run(std::integral_constant<int, 4>()); return;
    case 5: run(std::integral_constant<int, 5>()); return;
    default: run(std::integral_constant<int, 6>()); return;
    }
}

} // namespace

void BlendStamp(const StampJob& job)
{
    if (job.rows <= 0 || job.cells <= 0 || job.strength == 0)
        return;
    switch (g_blending) {
#ifdef INKORA_BLEND_X86
    case Kernel::Avx512:   // single stamps: the 16-byte kernel
    case Kernel::Avx2: BlendStampAvx2(job); return;
#endif
    default: BlendStampBytes(job); return;
    }
}

void BlendStep(const StepJob& job)
{
    if (job.rows <= 0 || job.cells <= 0 || job.layers <= 0)
        return;
    switch (g_blending) {
#ifdef INKORA_BLEND_X86
    case Kernel::Avx512:
        WithLayerCount(job.layers, [&](auto layers) { BlendStepAvx512<decltype(layers)::value>(job); });
        return;
    case Kernel::Avx2:
        if (job.spread[0])
            WithLayerCount(job.layers, [&](auto layers) { BlendStepSpreadAvx2<decltype(layers)::value>(job); });
        else
            WithLayerCount(job.layers, [&](auto layers) { BlendStepAvx2<decltype(layers)::value>(job); });
        return;
#endif
    default: BlendStepBytes(job); return;
    }
}

void SpreadCoverage(const BYTE* cells, size_t cellStride, uint16_t* lanes, size_t laneStride, int rows, int count)
{
#ifdef INKORA_BLEND_X86
    if (kFastest != Kernel::Bytes) {
        SpreadCoverageAvx2(cells, cellStride, lanes, laneStride, rows, count);
        return;
    }
#endif
    const int rounded = (count + 15) / 16 * 16;
    for (int r = 0; r < rows; ++r, cells += cellStride, lanes += laneStride)
        for (int k = 0; k < rounded; ++k)
            for (int c = 0; c < 3; ++c)
                lanes[3 * k + c] = uint16_t((cells[k] << 8) | 0xFF);
}

bool UsesSpreadCoverage() { return g_blending == Kernel::Avx2; }

bool KernelAvailable(Kernel kernel)
{
    return kernel == Kernel::Bytes || kernel == kFastest || (kernel == Kernel::Avx2 && kFastest == Kernel::Avx512);
}

Kernel SelectKernel(Kernel kernel)
{
    const Kernel previous = g_kernel;
    g_kernel = KernelAvailable(kernel) ? kernel : Kernel::Bytes;
    UpdateBlending();
    return previous;
}

Pipeline SelectPipeline(Pipeline pipeline)
{
    const Pipeline previous = g_pipeline;
    g_pipeline = pipeline;
    UpdateBlending();
    return previous;
}

Pipeline SelectedPipeline() { return g_pipeline; }

Kernel SelectedKernel() { return g_kernel; }

const char* KernelName(Kernel kernel)
{
    return kernel == Kernel::Avx512 ? "avx512" : kernel == Kernel::Avx2 ? "avx2" : "bytes";
}


} // namespace blendkernel
