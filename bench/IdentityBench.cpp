// Proof, in the optimised build, that the fast pipeline with every blend kernel
// (bytes, AVX2, AVX-512) draws exactly what the engine's plain pipeline draws:
// the stroke sets (200 strokes, 10 fingers, strokes
// far off the surface, 1,000 successive contacts) with every pen at widths 4,
// 9 and 20 are drawn on the plain path and then with each vector kernel the
// processor has, and a hash of the whole surface is compared after every
// pen-up. Exits 1 at the first difference.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/StrokeSet.h"
#include "engine/BlendKernel.h"

using namespace inkbench;
using blendkernel::Kernel;

namespace {

// 64-bit hash of the surface, eight bytes at a time (the stride is a multiple of 4;
// the tail is taken byte by byte).
uint64_t Hash(const BYTE* bytes, size_t size)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < size; ++i)
        h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

// The surface's hash after every pen-up, drawn on the pipeline and with the
// kernel given.
std::vector<uint64_t> PenUpHashes(const StrokeSet& set, int pen, int width, blendkernel::Pipeline pipeline,
                                  Kernel kernel)
{
    const Kernel previous = blendkernel::SelectKernel(kernel);
    const blendkernel::Pipeline previousPipeline = blendkernel::SelectPipeline(pipeline);
    BenchCanvas bench(pen, width);
    std::vector<uint64_t> hashes;
    for (const InkEvent& e : set.events) {
        switch (e.kind) {
        case InkEvent::Down: bench.canvas.PenDown(e.x, e.y, e.id); break;
        case InkEvent::Move: bench.canvas.PenMove(POINT{e.x, e.y}, e.id); break;
        case InkEvent::Up:
            bench.canvas.PenUp(e.x, e.y, e.id);
            hashes.push_back(Hash(bench.canvas.m_pBits, bench.SurfaceBytes()));
            break;
        }
    }
    blendkernel::SelectPipeline(previousPipeline);
    blendkernel::SelectKernel(previous);
    return hashes;
}

} // namespace

int main()
{
    const struct {
        const char* name;
        StrokeSet set;
    } sets[] = {{"strokes200", MakeStrokeSet()},
                {"fingers10", MakeTenFingerSet()},
                {"offsurface", MakeOffSurfaceSet()},
                {"contacts1000", MakeManyContactSet(1000)}};
    std::vector<Kernel> kernels;
    for (Kernel k : {Kernel::Bytes, Kernel::Avx2, Kernel::Avx512})
        if (blendkernel::KernelAvailable(k))
            kernels.push_back(k);
    std::printf("plain pipeline against the fast one with:");
    for (Kernel k : kernels)
        std::printf(" %s", blendkernel::KernelName(k));
    std::printf("\n");
    long compared = 0;
    for (const auto& s : sets) {
        for (int pen : kPenTypes) {
            for (int width : kBenchWidths) {
                const std::vector<uint64_t> plain =
                    PenUpHashes(s.set, pen, width, blendkernel::Pipeline::Plain, Kernel::Bytes);
                for (Kernel kernel : kernels) {
                    const std::vector<uint64_t> fast =
                        PenUpHashes(s.set, pen, width, blendkernel::Pipeline::Fast, kernel);
                    for (size_t i = 0; i < plain.size(); ++i) {
                        if (i >= fast.size() || fast[i] != plain[i]) {
                            std::printf("DIFFERENT: %s %s width %d, %s, after pen-up %zu\n", s.name, PenName(pen),
                                        width, blendkernel::KernelName(kernel), i + 1);
                            return 1;
                        }
                    }
                    compared += long(plain.size());
                }
                std::printf("%-12s %-11s %2d: %zu pen-ups identical\n", s.name, PenName(pen), width, plain.size());
                std::fflush(stdout);
            }
        }
    }
    std::printf("identical: %ld surface hashes compared\n", compared);
    return 0;
}
