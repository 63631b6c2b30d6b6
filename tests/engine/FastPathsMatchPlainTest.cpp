// The engine's fast pipeline must not change a single pixel. The plain
// pipeline (engine/plain/: every stamp on its own, tips worked out cell by
// cell and rebuilt in full, every tip set up again for a new contact) is the
// reference; here it and the fast pipeline with each kernel the processor has
// draw the benchmark stroke sets, every pen at widths 4, 9 and 20, the
// 10-finger set, strokes far off the surface, many successive contacts and a
// long random mix of every drawing and settings operation, on a patterned
// background, and must leave the same bytes and the same tip and window state
// behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/StrokeSet.h"
#include "engine/BlendKernel.h"
#include "engine/StampStep.h"

namespace {

using namespace inkbench;
using blendkernel::Kernel;

using blendkernel::Pipeline;

// Runs the body on the fast pipeline with a kernel selected, or on the plain
// pipeline, then restores the previous choice.
class KernelChoice {
public:
    explicit KernelChoice(Kernel kernel)
        : m_previous(blendkernel::SelectKernel(kernel)), m_previousPipeline(blendkernel::SelectPipeline(Pipeline::Fast))
    {
    }
    ~KernelChoice()
    {
        blendkernel::SelectKernel(m_previous);
        blendkernel::SelectPipeline(m_previousPipeline);
    }
    KernelChoice(const KernelChoice&) = delete;
    KernelChoice& operator=(const KernelChoice&) = delete;

private:
    Kernel m_previous;
    Pipeline m_previousPipeline;
};

class PlainChoice {
public:
    PlainChoice() : m_previous(blendkernel::SelectPipeline(Pipeline::Plain)) {}
    ~PlainChoice() { blendkernel::SelectPipeline(m_previous); }
    PlainChoice(const PlainChoice&) = delete;
    PlainChoice& operator=(const PlainChoice&) = delete;

private:
    Pipeline m_previous;
};

std::vector<Kernel> FastKernels()
{
    std::vector<Kernel> kernels;
    for (Kernel k : {Kernel::Avx2, Kernel::Avx512})
        if (blendkernel::KernelAvailable(k))
            kernels.push_back(k);
    return kernels;
}

struct Surface {
    CDC dc;
    CInkCanvas canvas;
    Surface(int width, int height)
    {
        dc.CreateCompatibleDC(nullptr);
        canvas.Attach(&dc, width, height);
    }
    size_t Bytes() const { return size_t(canvas.m_nStride) * size_t(canvas.m_nHeight); }
};

// The canvas under test and the plain one; `fast` is the kernel the first
// draws with on the fast pipeline (the byte kernel on a processor without
// vector kernels).
struct Pair {
    Surface ours;
    Surface plain;
    Kernel fast;

    Pair(int width, int height, uint64_t seed, Kernel fast) : ours(width, height), plain(width, height), fast(fast)
    {
        // Every byte value somewhere, so each blend meets every pixel value.
        Random rng(seed);
        for (size_t i = 0; i < ours.Bytes(); ++i)
            ours.canvas.m_pBits[i] = BYTE(rng.Next());
        std::memcpy(plain.canvas.m_pBits, ours.canvas.m_pBits, ours.Bytes());
    }

    template <class Op>
    void Both(Op op)
    {
        {
            KernelChoice choice(fast);
            op(ours.canvas);
        }
        PlainChoice choice;
        op(plain.canvas);
    }

    // Empty when both surfaces, tips and windows agree; else the first difference.
    std::string Difference() const
    {
        const CInkCanvas& a = ours.canvas;
        const CInkCanvas& b = plain.canvas;
        std::ostringstream out;
        const bool samePixels = std::memcmp(a.m_pBits, b.m_pBits, ours.Bytes()) == 0;
        for (size_t i = 0; !samePixels && i < ours.Bytes(); ++i) {
            if (a.m_pBits[i] != b.m_pBits[i]) {
                out << "pixel (" << (i % size_t(a.m_nStride)) / 3 << ", " << i / size_t(a.m_nStride) << ") byte "
                    << i % 3 << ": " << int(a.m_pBits[i]) << " instead of " << int(b.m_pBits[i]);
                return out.str();
            }
        }
        if (a.m_tips.size() != b.m_tips.size() || a.m_windows.size() != b.m_windows.size())
            return "different numbers of tips or windows";
        auto tb = b.m_tips.begin();
        for (auto ta = a.m_tips.begin(); ta != a.m_tips.end(); ++ta, ++tb) {
            const CPenTip& p = *ta->second;
            const CPenTip& q = *tb->second;
            if (ta->first != tb->first || p.m_nReach != q.m_nReach || p.m_nGrowth != q.m_nGrowth ||
                p.m_fRadius != q.m_fRadius || p.m_nNibHalf != q.m_nNibHalf || p.GetColor() != q.GetColor() ||
                std::memcmp(p.m_pMask, q.m_pMask, size_t(p.m_nSize) * size_t(p.m_nSize)) != 0) {
                out << "tip " << ta->first << " differs";
                return out.str();
            }
        }
        auto wb = b.m_windows.begin();
        for (auto wa = a.m_windows.begin(); wa != a.m_windows.end(); ++wa, ++wb) {
            const CSplineWindow& v = *wa->second;
            const CSplineWindow& w = *wb->second;
            if (v.m_nCount != w.m_nCount || v.m_bEndValid != w.m_bEndValid || v.m_endPoint.x != w.m_endPoint.x ||
                v.m_endPoint.y != w.m_endPoint.y || v.m_endPoint.z != w.m_endPoint.z) {
                out << "window " << wa->first << " differs";
                return out.str();
            }
        }
        if ((a.m_pTip == nullptr) != (b.m_pTip == nullptr) || a.m_nPenWidth != b.m_nPenWidth)
            return "current tip or width differs";
        return "";
    }
};

struct SetCase {
    const char* set;
    int penType;
    int width;
    COLORREF color;
};

std::string Name(const ::testing::TestParamInfo<SetCase>& info)
{
    return std::string(info.param.set) + "_" + PenName(info.param.penType) + "_" + std::to_string(info.param.width);
}

class FastPathsMatchPlain : public ::testing::TestWithParam<SetCase> {};

StrokeSet MakeSet(const std::string& set)
{
    if (set == "strokes200")
        return MakeStrokeSet();
    if (set == "fingers10")
        return MakeTenFingerSet();
    if (set == "contacts400")
        return MakeManyContactSet(400);
    return MakeOffSurfaceSet();
}

// The plain canvas draws the set once; each fast kernel draws it on a canvas of
// its own, compared after every pen-up.
TEST_P(FastPathsMatchPlain, DrawsTheSameBytes)
{
    const SetCase c = GetParam();
    const StrokeSet strokes = MakeSet(c.set);
    std::vector<Kernel> kernels = FastKernels();
    if (kernels.empty())
        kernels.push_back(Kernel::Bytes);   // the fast pipeline with the byte kernel
    for (Kernel kernel : kernels) {
        Pair pair(kCanvasWidth, kCanvasHeight, uint64_t(c.penType * 100 + c.width), kernel);
        pair.Both([&](CInkCanvas& canvas) {
            canvas.SetPenType(c.penType);
            canvas.SetWidth(c.width);
            canvas.SetColor(c.color);
        });
        for (size_t e = 0; e < strokes.events.size(); ++e) {
            StrokeSet one;
            one.events.push_back(strokes.events[e]);
            pair.Both([&](CInkCanvas& canvas) { PlayEvents(canvas, one); });
            if (strokes.events[e].kind == InkEvent::Up) {
                const std::string difference = pair.Difference();
                ASSERT_EQ(difference, "") << blendkernel::KernelName(kernel) << ", after event " << e;
            }
        }
        EXPECT_EQ(pair.Difference(), "") << blendkernel::KernelName(kernel);
    }
}

std::vector<SetCase> AllSetCases()
{
    const COLORREF colors[] = {kInkColor, RGB(0, 0, 0), RGB(255, 255, 255), RGB(250, 3, 128), RGB(127, 128, 129)};
    std::vector<SetCase> cases;
    int k = 0;
    for (const char* set : {"strokes200", "fingers10", "offsurface", "contacts400"})
        for (int pen : kPenTypes)
            for (int width : kBenchWidths)
                cases.push_back({set, pen, width, colors[k++ % 5]});
    return cases;
}

// Tips on their own: every round width from below 1 to beyond the largest, in
// steps finer than the rebuild threshold, one after another as the brush
// builds them, and every nib.
TEST(FastPathsMatchPlainTips, EveryRoundAndNibMaskIsTheSame)
{
    CPenTip ours(100);
    CPenTip plain(100);
    const Kernel fast = FastKernels().empty() ? Kernel::Bytes : FastKernels().back();
    auto same = [&] {
        return ours.m_nReach == plain.m_nReach && ours.m_fRadius == plain.m_fRadius &&
               ours.m_nNibHalf == plain.m_nNibHalf &&
               std::memcmp(ours.m_pMask, plain.m_pMask, size_t(ours.m_nSize) * size_t(ours.m_nSize)) == 0;
    };
    auto both = [&](auto build) {
        {
            KernelChoice choice(fast);
            build(ours);
        }
        PlainChoice choice;
        build(plain);
    };
    for (float width = -1.0f; width < 100.0f; width += 0.0131f) {
        // Once per eighth of the disc against cell by cell.
        ours.BuildRound(width);
        plain.BuildRound(width, true);
        ASSERT_TRUE(same()) << "round width " << width;
    }
    for (int width = -2; width <= 104; ++width) {
        const BYTE level = BYTE(width * 37);
        both([&](CPenTip& tip) { tip.BuildNib(width, level); });
        ASSERT_TRUE(same()) << "nib width " << width;
    }
}

// The brush's discs as its line walk builds them, each one over the one
// before (only the rim is written when the reach stays): after every build
// the copy's square, and the clear frame around it, hold what a tip built
// cell by cell holds. Widths creep up and down in steps finer than a pixel,
// and jump between any two widths.
TEST(FastPathsMatchPlainTips, EveryDiscBuiltOverTheOneBeforeIsTheSame)
{
    CPenTip tip(100);
    CPenTip plain(100);
    auto copy = std::make_unique<CCoverageCopy>();
    auto check = [&](float width) {
        width = tip.ClampRoundWidth(width);
        ASSERT_TRUE(copy->BuildRound(tip, width)) << width;
        plain.BuildRound(width, true);
        const int reach = copy->Reach();
        ASSERT_EQ(reach, plain.m_nReach) << width;
        // The pad, and the 16 cells after it that the kernels read, are 0.
        const int frame = reach + CCoverageCopy::kPad;
        for (int i = -frame; i <= frame; ++i) {
            for (int j = -frame; j <= frame + 16; ++j) {
                const bool inside = std::abs(i) <= reach && std::abs(j) <= reach;
                const BYTE want = inside ? plain.m_pMask[(plain.m_nCenter + i) * plain.m_nSize + plain.m_nCenter + j] : 0;
                ASSERT_EQ(*copy->Cell(i, j), want) << "width " << width << " cell " << i << ", " << j;
            }
        }
    };
    for (float width = 0.5f; width < 96.0f; width += 0.0377f)
        check(width);
    for (float width = 40.0f; width > 0.5f; width -= 0.0213f)
        check(width);
    Random rng(11);
    for (int k = 0; k < 3000; ++k)
        check(float(rng.Int(100, 9600)) / 100.0f);
}

INSTANTIATE_TEST_SUITE_P(BenchSets, FastPathsMatchPlain, ::testing::ValuesIn(AllSetCases()), Name);

// Lines of every round width from 1 to 64 and nibs among them, in every
// direction, across every edge of a surface whose rows end in a byte of
// padding, with the whole surface open, under a rectangular limit and under a
// limit of squares. The pen's steps are blended two at a time over the union
// of their squares (the brush's one by one); every pixel must still get its
// stamps in the plain order, no byte outside a limit may change, and both must
// report the same drawn rectangle.
TEST(FastPathsMatchPlainLines, EveryWidthDirectionEdgeAndLimit)
{
    constexpr int kWidth = 97, kHeight = 71;   // 291 bytes a row, one of padding
    std::vector<Kernel> kernels = FastKernels();
    kernels.insert(kernels.begin(), Kernel::Bytes);
    CClipTiles tiles;
    tiles.Reset(kWidth, kHeight);
    for (const RECT& r : {RECT{0, 0, 16, 16}, RECT{32, 0, 48, 16}, RECT{16, 16, 32, 32}, RECT{80, 16, 97, 48},
                          RECT{48, 48, 64, 71}, RECT{0, 48, 16, 64}})
        tiles.MarkPixels(r);
    enum Limit { kNone, kRect, kTiles };
    uint64_t seed = 40;
    for (Kernel kernel : kernels) {
        for (Limit limit : {kNone, kRect, kTiles}) {
            Pair pair(kWidth, kHeight, ++seed, kernel);
            Random rng(seed * 104729);
            pair.Both([&](CInkCanvas& c) {
                if (limit == kRect)
                    c.SetClip(RECT{13, 9, 80, 60});
                else if (limit == kTiles)
                    c.SetClipTiles(tiles);
                c.TakeDrawnRect();
            });
            for (int width = 1; width <= 64; ++width) {
                const COLORREF color = COLORREF(rng.Next()) & 0xFFFFFF;
                const bool nib = width % 7 == 3;
                const float round = float(width) + 0.25f * float(width % 4);
                pair.Both([&](CInkCanvas& c) {
                    c.SetColor(color);
                    if (nib)
                        c.m_pTip->BuildNib(width, BYTE(width * 29 + 11));
                    else
                        c.m_pTip->BuildRound(round);
                });
                for (int line = 0; line < 24; ++line) {
                    // Ends beyond every edge, on it and inside; every direction.
                    const float margin = float(width) / 2 + 4;
                    auto along = [&](int size) {
                        const int kind = rng.Int(0, 3);
                        if (kind == 0)
                            return float(rng.Uniform(-margin, 2));
                        if (kind == 1)
                            return float(rng.Uniform(size - 3, size + margin));
                        return float(rng.Uniform(-margin, size + margin));
                    };
                    const float x1 = along(kWidth), y1 = along(kHeight);
                    const float x2 = line % 3 == 0 ? x1 + float(rng.Uniform(-3, 3)) : along(kWidth);
                    const float y2 = line % 3 == 1 ? y1 + float(rng.Uniform(-3, 3)) : along(kHeight);
                    pair.Both([&](CInkCanvas& c) { c.DrawLine(x1, y1, x2, y2); });
                    if (line % 8 == 7) {
                        const int sx = rng.Int(-4, kWidth + 4), sy = rng.Int(-4, kHeight + 4);
                        const BYTE strength = BYTE(rng.Int(1, 255));
                        pair.Both([&](CInkCanvas& c) { c.Stamp(sx, sy, strength); });
                    }
                }
                const float bx1 = float(rng.Uniform(-4, kWidth + 4)), by1 = float(rng.Uniform(-4, kHeight + 4));
                const float bx2 = float(rng.Uniform(-4, kWidth + 4)), by2 = float(rng.Uniform(-4, kHeight + 4));
                pair.Both([&](CInkCanvas& c) {
                    c.m_pTip->m_nGrowth = width;
                    c.DrawBrushLine(bx1, by1, 0.3f, bx2, by2, 1.0f);
                });
                ASSERT_EQ(pair.Difference(), "") << blendkernel::KernelName(kernel) << ", limit " << int(limit)
                                                 << ", width " << width;
                const RECT a = pair.ours.canvas.TakeDrawnRect(), b = pair.plain.canvas.TakeDrawnRect();
                ASSERT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
                    << blendkernel::KernelName(kernel) << ", limit " << int(limit) << ", width " << width;
            }
        }
    }
}

// The spans of a stroke share one copy of the tip kept from span to span. A
// mask changed by hand in the middle of a stroke, with the same reach and
// radius (nothing but its bytes tell), must be drawn from the next span on,
// with the pen and with the brush.
TEST(FastPathsMatchPlainKeptCopy, AMaskChangedInTheMiddleOfAStrokeIsTakenAgain)
{
    std::vector<Kernel> kernels = FastKernels();
    kernels.insert(kernels.begin(), Kernel::Bytes);
    for (Kernel kernel : kernels) {
        for (int pen : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER}) {
            Pair pair(160, 120, uint64_t(pen) * 31, kernel);
            pair.Both([&](CInkCanvas& c) {
                c.SetPenType(pen);
                c.SetWidth(9);
                c.SetColor(RGB(200, 30, 90));
                c.PenDown(10, 20, 0);
            });
            for (int k = 1; k <= 24; ++k) {
                const POINT to{10 + 6 * k, 20 + (k % 5) * 7};
                pair.Both([&](CInkCanvas& c) { c.PenMove(to, 0); });
                if (k % 8 == 4) {
                    // Cells inside the reach only, so the reach stays right.
                    pair.Both([&](CInkCanvas& c) {
                        CPenTip& tip = *c.m_pTip;
                        for (int i = -2; i <= 2; ++i)
                            tip.m_pMask[(tip.m_nCenter + i) * tip.m_nSize + tip.m_nCenter + 1] = BYTE(40 * k + i);
                    });
                }
                ASSERT_EQ(pair.Difference(), "") << blendkernel::KernelName(kernel) << ", pen " << pen << ", move "
                                                 << k;
            }
        }
    }
}

// Every operation that draws or changes what the next one draws, in a random
// order: settings (unknown pen types, widths out of range), strokes of a few
// contacts whose events interleave and sometimes come out of order, the line
// tool, direct stamps and lines anywhere in the plane, and masks written
// directly, as the tests and the view may do. Once with each blend kernel the
// processor has.
TEST(FastPathsMatchPlainMix, RandomOperationsLeaveTheSameState)
{
    constexpr int kWidth = 301, kHeight = 203;
    uint64_t seed = 0;
    std::vector<Kernel> kernels = FastKernels();
    kernels.insert(kernels.begin(), Kernel::Bytes);   // the fast pipeline with the byte kernel too
    for (Kernel kernel : kernels) {
        ++seed;
        Pair pair(kWidth, kHeight, seed, kernel);
        Random rng(seed * 7919);
        auto coordinate = [&](int size) {
            const int kind = rng.Int(0, 9);
            if (kind == 0)
                return rng.Int(-200000, 200000);
            if (kind == 1)
                return rng.Int(-40, -1);
            return rng.Int(-8, size + 8);
        };
        for (int step = 0; step < 6000; ++step) {
            const int op = rng.Int(0, 99);
            const uint32_t id = uint32_t(rng.Int(0, 3));
            const int x = coordinate(kWidth), y = coordinate(kHeight);
            if (op < 3) {
                const int type = rng.Int(0, 10) == 0 ? 7 : rng.Int(PENTYPE_PEN, PENTYPE_WATERPEN);
                pair.Both([&](CInkCanvas& c) { c.SetPenType(type); });
            } else if (op < 6) {
                const int width = rng.Int(-2, 24);
                pair.Both([&](CInkCanvas& c) { c.SetWidth(width); });
            } else if (op < 8) {
                const COLORREF color = COLORREF(rng.Next()) & 0xFFFFFF;
                pair.Both([&](CInkCanvas& c) { c.SetColor(color); });
            } else if (op < 16) {
                pair.Both([&](CInkCanvas& c) { c.PenDown(x, y, id); });
            } else if (op < 70) {
                pair.Both([&](CInkCanvas& c) { c.PenMove(POINT{x, y}, id); });
            } else if (op < 78) {
                pair.Both([&](CInkCanvas& c) { c.PenUp(x, y, id); });
            } else if (op < 80) {
                pair.Both([&](CInkCanvas& c) { c.Dot(x, y, id); });
            } else if (op < 83) {
                const int x2 = coordinate(kWidth), y2 = coordinate(kHeight);
                pair.Both([&](CInkCanvas& c) { c.Line(x, y, x2, y2, id); });
            } else if (op < 87) {
                const BYTE strength = BYTE(rng.Int(0, 255));
                pair.Both([&](CInkCanvas& c) { c.Stamp(x, y, strength); });
            } else if (op < 93) {
                const float x1 = float(rng.Uniform(-30, kWidth + 30)), y1 = float(rng.Uniform(-30, kHeight + 30));
                const float x2 = float(rng.Uniform(-30, kWidth + 30)), y2 = float(rng.Uniform(-30, kHeight + 30));
                pair.Both([&](CInkCanvas& c) { c.DrawLine(x1, y1, x2, y2); });
            } else if (op < 97) {
                const float x1 = float(rng.Uniform(-30, kWidth + 30)), y1 = float(rng.Uniform(-30, kHeight + 30));
                const float x2 = float(rng.Uniform(-30, kWidth + 30)), y2 = float(rng.Uniform(-30, kHeight + 30));
                const float f1 = float(rng.Uniform(0, 1)), f2 = float(rng.Uniform(0, 1));
                const int growth = rng.Int(0, 21);
                pair.Both([&](CInkCanvas& c) {
                    c.m_pTip->m_nGrowth = growth;
                    c.DrawBrushLine(x1, y1, f1, x2, y2, f2);
                });
            } else {
                // A hand-made mask: random cells anywhere, a random reach.
                const int cells = rng.Int(1, 40);
                std::vector<std::pair<int, BYTE>> writes;
                for (int i = 0; i < cells; ++i)
                    writes.emplace_back(rng.Int(0, 101 * 101 - 1), BYTE(rng.Int(0, 255)));
                const int reach = rng.Int(0, 14);
                pair.Both([&](CInkCanvas& c) {
                    for (auto [cell, value] : writes)
                        c.m_pTip->m_pMask[cell] = value;
                    c.m_pTip->m_nReach = reach;
                });
            }
            if (step % 500 == 499) {
                const std::string difference = pair.Difference();
                ASSERT_EQ(difference, "") << "seed " << seed << ", after step " << step;
            }
        }
    }
}

} // namespace
