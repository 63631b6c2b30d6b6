#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "RecordTestSupport.h"

using recordtest::Surface;

namespace {

// The cases' ink lies in a 200 x 150 box far from the surface's corner,
// where a curve moved to the corner would round differently.
constexpr int kWidth = 640, kHeight = 420;
constexpr int kBoxLeft = 420, kBoxTop = 260, kBoxWidth = 200, kBoxHeight = 150;

// One unit of ink, drawn through a record.
struct InkCase {
    const char* name;
    int penType;
    int width;
    std::function<void(CInkRecord&)> draw;
};

// A stroke through points of the box.
void Stroke(CInkRecord& record, std::initializer_list<POINT> points)
{
    const POINT first = *points.begin();
    record.PenDown(kBoxLeft + first.x, kBoxTop + first.y, 1);
    for (const POINT& p : points)
        record.PenMove(POINT{kBoxLeft + p.x, kBoxTop + p.y}, 1);
    const POINT last = *(points.end() - 1);
    record.PenUp(kBoxLeft + last.x, kBoxTop + last.y, 1);
}

// A new surface starts black; a clear paints the paper (and the banner).
void Begin(CInkRecord& record, Surface& surface, COLORREF paper, COLORREF ink, const InkCase& c)
{
    record.Attach(&surface.dc, kWidth, kHeight);
    record.SetBkColor(paper);
    if (paper != 0x000000)
        record.Clear();
    record.SetPenType(c.penType);
    record.SetWidth(c.width);
    record.SetColor(ink);
}

// A long curve across many squares, and the ink types that draw differently.
const InkCase kCases[] = {
    {"pen", PENTYPE_PEN, 9, [](CInkRecord& r) { Stroke(r, {{8, 20}, {60, 90}, {120, 30}, {190, 140}, {30, 140}}); }},
    {"brush", PENTYPE_BRUSH, 20, [](CInkRecord& r) { Stroke(r, {{10, 75}, {50, 74}, {52, 10}, {150, 120}, {196, 40}}); }},
    {"highlighter", PENTYPE_HIGHLIGHTER, 14, [](CInkRecord& r) { Stroke(r, {{20, 130}, {100, 20}, {180, 130}}); }},
    {"water pen", PENTYPE_WATERPEN, 7, [](CInkRecord& r) { Stroke(r, {{5, 5}, {195, 145}, {5, 145}}); }},
    {"dot", PENTYPE_PEN, 16, [](CInkRecord& r) { r.Dot(kBoxLeft + 101, kBoxTop + 77, 1); }},
    {"line", PENTYPE_PEN, 5, [](CInkRecord& r) { r.Line(kBoxLeft + 3, kBoxTop + 147, kBoxLeft + 197, kBoxTop + 2, 1); }},
};

} // namespace

// The stroke eraser's probe finds a unit at exactly the pixels the unit drew,
// ink under and over it notwithstanding, and whether its masks stay cached or
// are dropped between probes.
TEST(RecordHitTest, ProbesFindTheUnitExactlyWhereItDrew)
{
    for (const InkCase& c : kCases) {
        // The unit alone, white on black: every pixel it reached is not black.
        Surface alone;
        CInkRecord oracle(alone.canvas);
        Begin(oracle, alone, 0x000000, 0xFFFFFF, c);
        c.draw(oracle);
        const std::vector<BYTE> drawn = alone.Bytes();

        for (size_t budget : {size_t(32) << 20, size_t(0)}) {
            Surface surface;
            CInkRecord record(surface.canvas);
            record.m_nCoverageBudget = budget;
            Begin(record, surface, 0xF0F0F0, 0x3050A0, c);
            Stroke(record, {{0, 40}, {199, 60}});   // under it
            c.draw(record);
            const uint32_t unit = uint32_t(record.Units().size() - 1);
            record.SetPenType(PENTYPE_BRUSH);
            record.SetWidth(20);
            Stroke(record, {{100, 0}, {90, 149}});   // over it

            // Every pixel of the box; with no cache, masks are drawn again
            // at every probe, so every third pixel.
            const int step = budget ? 1 : 3;
            int wrong = 0, found = 0;
            for (int y = kBoxTop; y < kBoxTop + kBoxHeight; y += step) {
                for (int x = kBoxLeft; x < kBoxLeft + kBoxWidth; x += step) {
                    const BYTE* pixel = drawn.data() + size_t(y) * size_t(alone.canvas.m_nStride) + 3 * size_t(x);
                    const bool inked = pixel[0] | pixel[1] | pixel[2];
                    const std::vector<uint32_t> hits = record.StrokesAt(x, y, 0);
                    const bool hit = std::find(hits.begin(), hits.end(), unit) != hits.end();
                    found += hit;
                    if (hit != inked && ++wrong <= 3)
                        ADD_FAILURE() << c.name << " budget " << budget << " at " << x << "," << y << ": inked "
                                      << inked << ", hit " << hit;
                }
            }
            EXPECT_EQ(wrong, 0) << c.name << " budget " << budget;
            EXPECT_GT(found, 20) << c.name;
        }
    }
}

// A wider probe hits a unit when any pixel of the disc is the unit's, and
// nothing when the disc stays just off its ink.
TEST(RecordHitTest, ARoundProbeMeetsInkWithinItsRadius)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    Begin(record, surface, 0xFFFFFF, 0x000000, kCases[0]);
    record.SetWidth(3);
    record.Line(20, 100, 180, 100, 1);   // ink in rows 99..101 at most
    const uint32_t unit = uint32_t(record.Units().size() - 1);
    const auto hitsAt = [&](int x, int y, int radius) {
        const std::vector<uint32_t> hits = record.StrokesAt(x, y, radius);
        return std::find(hits.begin(), hits.end(), unit) != hits.end();
    };
    EXPECT_TRUE(hitsAt(100, 100, 0));
    EXPECT_TRUE(hitsAt(100, 110, 10));    // reaches row 100 straight down
    EXPECT_FALSE(hitsAt(100, 115, 10));   // rows 105..125 only
    EXPECT_FALSE(hitsAt(10, 90, 6));      // near the line's end, off its ink
    EXPECT_FALSE(hitsAt(-50, 100, 20));   // off the surface
}
