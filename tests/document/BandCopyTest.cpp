#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "document/BandCopy.h"

namespace {

constexpr size_t kStride = 24;
constexpr int kRows = 37;   // not a whole number of bands

std::vector<uint8_t> Pattern(unsigned seed)
{
    std::vector<uint8_t> bytes(kStride * kRows);
    std::mt19937 rng(seed);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Rows of kStride bytes from source to target, a band at a time.
CBandCopy::CopyBand RowCopy(const std::vector<uint8_t>& source, std::vector<uint8_t>& target)
{
    return [&source, &target](int band) {
        const size_t at = size_t(band) * CBandCopy::kBandRows * kStride;
        const size_t rows = std::min<size_t>(CBandCopy::kBandRows, size_t(kRows) - size_t(band) * CBandCopy::kBandRows);
        std::memcpy(target.data() + at, source.data() + at, rows * kStride);
    };
}

} // namespace

// Whatever draws into rows after securing them, with or without the worker,
// the copy ends up holding the rows as they were when it began.
TEST(BandCopy, HoldsThePixelsOfItsStartWhileRowsChange)
{
    for (const bool worker : {false, true}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::vector<uint8_t> source = Pattern(seed);
            const std::vector<uint8_t> before = source;
            std::vector<uint8_t> target(source.size(), 0);
            CBandCopy copy;
            copy.Start(kRows, RowCopy(source, target), worker);
            EXPECT_TRUE(copy.Busy());
            std::mt19937 rng(seed + 100);
            for (int draw = 0; draw < 8; ++draw) {
                const int top = int(rng() % (kRows + 10)) - 5;
                const int bottom = top + int(rng() % 12);
                copy.Secure(top, bottom);
                for (int y = std::max(top, 0); y < std::min(bottom, kRows); ++y)
                    std::fill_n(source.begin() + ptrdiff_t(size_t(y) * kStride), kStride, uint8_t(0xEE));
            }
            copy.Finish();
            EXPECT_FALSE(copy.Busy());
            ASSERT_EQ(target, before) << (worker ? "worker" : "no worker") << ", seed " << seed;
        }
    }
}

// A copy started over another one ends that one first; finishing twice, or
// securing rows when nothing is being copied, does nothing.
TEST(BandCopy, StartsAfterTheOneBeforeAndIgnoresIdleCalls)
{
    std::vector<uint8_t> source = Pattern(7);
    std::vector<uint8_t> first(source.size(), 0), second(source.size(), 0);
    CBandCopy copy;
    copy.Secure(0, kRows);
    copy.Finish();
    copy.Start(kRows, RowCopy(source, first), false);
    copy.Start(kRows, RowCopy(source, second), false);
    copy.Finish();
    copy.Finish();
    EXPECT_EQ(first, source);
    EXPECT_EQ(second, source);
}
