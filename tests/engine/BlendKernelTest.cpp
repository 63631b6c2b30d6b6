// The stamp kernels against the product table: the arithmetic form equals
// every one of the 65536 table entries, and every kernel the processor has
// (bytes, AVX2) blends every alpha into every pixel value with every
// ink value exactly as CPenTip::Blend does.
#include <gtest/gtest.h>

#include <vector>

#include "bench/StrokeSet.h"
#include "engine/BlendKernel.h"
#include "engine/PenTip.h"

namespace {

using blendkernel::StampJob;

TEST(BlendKernel, ProductEqualsTheTableForAllPairs)
{
    const CPenTip tip(100);
    int checked = 0;
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned j = 0; j < 256; ++j) {
            ASSERT_EQ(blendkernel::Product(i, j), tip.m_table[i][j]) << i << " x " << j;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 65536);
}

using blendkernel::Kernel;

// Switches to one kernel for the lifetime of the object.
class KernelChoice {
public:
    explicit KernelChoice(Kernel kernel) : m_previous(blendkernel::SelectKernel(kernel)) {}
    ~KernelChoice() { blendkernel::SelectKernel(m_previous); }

private:
    Kernel m_previous;
};

std::vector<Kernel> Kernels()
{
    std::vector<Kernel> kernels;
    for (Kernel k : {Kernel::Bytes, Kernel::Avx2, Kernel::Avx512})
        if (blendkernel::KernelAvailable(k))
            kernels.push_back(k);
    return kernels;
}

StampJob RowJob(BYTE* pixels, size_t rowBytes, const BYTE* mask, size_t maskBytes, int cells, BYTE strength,
                COLORREF ink)
{
    StampJob job;
    job.pixels = pixels;
    job.stride = rowBytes;
    job.rowBytes = rowBytes;
    job.mask = mask;
    job.maskStride = maskBytes;
    job.maskBytes = maskBytes;
    job.rows = 1;
    job.cells = cells;
    job.strength = strength;
    job.blue = GetBValue(ink);
    job.green = GetGValue(ink);
    job.red = GetRValue(ink);
    static const CPenTip tip(100);
    job.table = tip.m_table;
    return job;
}

// One layer of a step over a single row, as the step kernels take it.
blendkernel::StepJob RowStep(BYTE* pixels, size_t rowBytes, const BYTE* source, int cells, BYTE strength,
                             COLORREF ink)
{
    const StampJob stamp = RowJob(pixels, rowBytes, source, size_t(cells), cells, strength, ink);
    blendkernel::StepJob step;
    step.pixels = pixels;
    step.stride = rowBytes;
    step.rowBytes = rowBytes;
    step.rows = 1;
    step.cells = cells;
    step.layers = 1;
    step.source[0] = source;
    step.sourceStride = size_t(cells) + 32;
    step.strength[0] = strength;
    step.blue = stamp.blue;
    step.green = stamp.green;
    step.red = stamp.red;
    step.table = stamp.table;
    return step;
}

// Both entry points (a stamp, a one-layer step) of every kernel.
TEST(BlendKernel, EveryAlphaPixelAndInkValueBlendsAsTheTableSays)
{
    // Cell k of a 256-cell row has coverage k, so at strength 255 its alpha is
    // k; the zeros after it are the room a step's source must have.
    std::vector<BYTE> mask(256 + 32);
    for (int k = 0; k < 256; ++k)
        mask[size_t(k)] = BYTE(k);
    for (Kernel kernel : Kernels()) {
        KernelChoice choice(kernel);
        CPenTip tip(100);
        std::vector<BYTE> row(3 * 256);
        for (int step = 0; step < 2; ++step) {
            for (int c = 0; c < 256; ++c) {
                // Each channel meets every ink value as c runs.
                const COLORREF ink = RGB(BYTE(c), BYTE(c + 85), BYTE(c + 170));
                tip.SetColor(ink);
                for (int p = 0; p < 256; ++p) {
                    std::fill(row.begin(), row.end(), BYTE(p));
                    if (step)
                        blendkernel::BlendStep(RowStep(row.data(), row.size(), mask.data(), 256, 255, ink));
                    else
                        blendkernel::BlendStamp(RowJob(row.data(), row.size(), mask.data(), 256, 256, 255, ink));
                    for (int k = 0; k < 256; ++k) {
                        BYTE expected[3] = {BYTE(p), BYTE(p), BYTE(p)};
                        tip.Blend(expected, BYTE(k));
                        const BYTE* got = &row[size_t(3 * k)];
                        ASSERT_TRUE(got[0] == expected[0] && got[1] == expected[1] && got[2] == expected[2])
                            << KernelName(kernel) << (step ? " step" : " stamp") << " ink " << c << " pixel " << p
                            << " alpha " << k;
                    }
                }
            }
        }
    }
}

TEST(BlendKernel, EveryStrengthScalesEveryCoverageAsTheTableSays)
{
    std::vector<BYTE> mask(256 + 32);
    for (int k = 0; k < 256; ++k)
        mask[size_t(k)] = BYTE(k);
    const CPenTip tip(100);
    for (Kernel kernel : Kernels()) {
        KernelChoice choice(kernel);
        std::vector<BYTE> row(3 * 256);
        for (int step = 0; step < 2; ++step) {
            for (int s = 0; s < 256; ++s) {
                // Black ink into white: each byte becomes 255 - alpha.
                std::fill(row.begin(), row.end(), BYTE(255));
                if (step && s > 0)
                    blendkernel::BlendStep(RowStep(row.data(), row.size(), mask.data(), 256, BYTE(s), 0));
                else
                    blendkernel::BlendStamp(RowJob(row.data(), row.size(), mask.data(), 256, 256, BYTE(s), 0));
                for (int k = 0; k < 256; ++k)
                    ASSERT_EQ(255 - row[size_t(3 * k)], tip.m_table[s][k])
                        << KernelName(kernel) << (step ? " step" : " stamp") << " strength " << s << " coverage "
                        << k;
            }
        }
    }
}

// Stamps of every size at every place in a small surface whose rows end right
// after the stamp or a little later, read from masks that end right after the
// stamp's last cell: every kernel leaves the bytes the byte kernel leaves, and
// nothing outside the stamp changes.
TEST(BlendKernel, AllKernelsAgreeAtSurfaceAndMaskEdges)
{
    const std::vector<Kernel> kernels = Kernels();
    if (kernels.size() < 2)
        GTEST_SKIP() << "no vector kernel on this processor";
    inkbench::Random rng(99);
    for (int round = 0; round < 3000; ++round) {
        const int cells = rng.Int(1, 70);
        const int rows = rng.Int(1, 5);
        const int lead = rng.Int(0, 20);     // pixels before the stamp in each row
        const int trail = rng.Int(0, 25);    // bytes after it
        const size_t stride = size_t(3 * (lead + cells) + trail);
        const size_t maskStride = size_t(cells + rng.Int(0, 3));
        std::vector<BYTE> mask(maskStride * size_t(rows - 1) + size_t(cells));
        for (BYTE& m : mask)
            m = rng.Int(0, 3) == 0 ? 0 : BYTE(rng.Int(0, 255));
        std::vector<BYTE> surface(stride * size_t(rows));
        for (BYTE& b : surface)
            b = BYTE(rng.Next());
        const BYTE strength = BYTE(rng.Int(1, 255));
        const COLORREF ink = COLORREF(rng.Next()) & 0xFFFFFF;
        std::vector<std::vector<BYTE>> results;
        for (Kernel kernel : kernels) {
            KernelChoice choice(kernel);
            results.push_back(surface);
            StampJob job = RowJob(results.back().data() + 3 * lead, stride - size_t(3 * lead), mask.data(),
                                  mask.size(), cells, strength, ink);
            job.stride = stride;
            job.maskStride = maskStride;
            job.rows = rows;
            blendkernel::BlendStamp(job);
        }
        for (size_t k = 1; k < kernels.size(); ++k)
            ASSERT_EQ(results[k], results[0]) << KernelName(kernels[k]) << ", round " << round;
        for (size_t i = 0; i < surface.size(); ++i) {
            const size_t column = i % stride;
            if (column < size_t(3 * lead) || column >= size_t(3 * (lead + cells))) {
                ASSERT_EQ(results[0][i], surface[i]) << "round " << round << " byte " << i;
            }
        }
    }
}

// A line step's layers (or those of several steps held together, up to
// kMaxLayers) blended in one pass by each kernel against the same layers
// stamped one after another by the byte kernel.
TEST(BlendKernel, StepsEqualTheirLayersStampedInOrder)
{
    inkbench::Random rng(7);
    for (int round = 0; round < 3000; ++round) {
        const int cells = rng.Int(1, 75);
        const int rows = rng.Int(1, 6);
        const int layers = rng.Int(1, blendkernel::kMaxLayers);
        const int lead = rng.Int(0, 10);
        const int trail = rng.Int(0, 40);
        const size_t stride = size_t(3 * (lead + cells) + trail);
        const size_t sourceStride = size_t(cells + 32 + rng.Int(0, 3));   // room for whole groups
        std::vector<BYTE> sources[blendkernel::kMaxLayers];
        for (std::vector<BYTE>& source : sources) {
            source.assign(sourceStride * size_t(rows), 0);
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < cells; ++k)
                    source[size_t(r) * sourceStride + size_t(k)] = rng.Int(0, 2) == 0 ? 0 : BYTE(rng.Int(0, 255));
        }
        std::vector<BYTE> surface(stride * size_t(rows));
        for (BYTE& b : surface)
            b = BYTE(rng.Next());
        const COLORREF ink = COLORREF(rng.Next()) & 0xFFFFFF;
        BYTE strengths[blendkernel::kMaxLayers];
        for (BYTE& strength : strengths)
            strength = BYTE(rng.Int(1, 255));

        std::vector<BYTE> expected = surface;
        {
            KernelChoice choice(Kernel::Bytes);
            for (int l = 0; l < layers; ++l) {
                StampJob job = RowJob(expected.data() + 3 * lead, stride - size_t(3 * lead), sources[l].data(),
                                      sources[l].size(), cells, strengths[l], ink);
                job.stride = stride;
                job.maskStride = sourceStride;
                job.rows = rows;
                blendkernel::BlendStamp(job);
            }
        }
        // The same coverage spread over pixel bytes, as the engine hands it
        // to the kernels that read it; with and without the promise that
        // the cells after the last are clear (they are: the rows end in
        // zeros).
        std::vector<uint16_t> spread[blendkernel::kMaxLayers];
        const size_t spreadStride = 3 * sourceStride;
        for (int l = 0; l < layers; ++l) {
            sources[l].resize(sourceStride * size_t(rows + 1));   // SpreadCoverage reads 16 cells on
            spread[l].assign(spreadStride * size_t(rows), 0);
            blendkernel::SpreadCoverage(sources[l].data(), sourceStride, spread[l].data(), spreadStride, rows,
                                        cells + 6);
        }
        for (int form = 0; form < 4; ++form)
        for (Kernel kernel : Kernels()) {
            KernelChoice choice(kernel);
            std::vector<BYTE> got = surface;
            blendkernel::StepJob step;
            if (form >= 2) {
                for (int l = 0; l < layers; ++l)
                    step.spread[l] = spread[l].data();
                step.spreadStride = spreadStride;
            }
            step.clearAfter = form % 2 == 1;
            step.pixels = got.data() + 3 * lead;
            step.stride = stride;
            step.rowBytes = stride - size_t(3 * lead);
            step.rows = rows;
            step.cells = cells;
            step.layers = layers;
            for (int l = 0; l < layers; ++l) {
                step.source[l] = sources[l].data();
                step.strength[l] = strengths[l];
            }
            step.sourceStride = sourceStride;
            step.blue = GetBValue(ink);
            step.green = GetGValue(ink);
            step.red = GetRValue(ink);
            step.table = CPenTip(100).m_table;
            blendkernel::BlendStep(step);
            ASSERT_EQ(got, expected) << KernelName(kernel) << ", round " << round << ", form " << form;
        }
    }
}

} // namespace
