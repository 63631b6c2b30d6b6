// A limit of marked squares: inside them a stroke draws exactly what it draws
// without a limit, outside them nothing changes; and the squares a stroke
// notes as touched hold every pixel it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CanvasFixture.h"

namespace {

constexpr int kWidth = 150, kHeight = 110;

struct PenCase {
    const char* name;
    int type, width;
    bool eraser;
};

// Some ink to draw over (and for the eraser to take away), the same on every canvas.
void Underlay(CInkCanvas& canvas)
{
    canvas.SetBkColor(0xE0F0FF);
    canvas.Clear();
    canvas.SetPenType(PENTYPE_BRUSH);
    canvas.SetWidth(14);
    canvas.SetColor(0x2050A0);
    canvas.PenDown(5, 100, 1);
    for (int i = 1; i <= 14; ++i)
        canvas.PenMove(POINT{5 + 10 * i, 100 - 7 * i + (i % 3) * 4}, 1);
    canvas.PenUp(145, 5, 1);
}

// A stroke that crosses many squares, turning and changing pace.
void Stroke(CInkCanvas& canvas, const PenCase& pen)
{
    canvas.SetPenType(pen.type);
    canvas.SetWidth(pen.width);
    canvas.SetColor(0x103070);
    const auto down = pen.eraser ? &CInkCanvas::EraseDown : &CInkCanvas::PenDown;
    const auto move = pen.eraser ? &CInkCanvas::EraseMove : &CInkCanvas::PenMove;
    const auto up = pen.eraser ? &CInkCanvas::EraseUp : &CInkCanvas::PenUp;
    (canvas.*down)(10, 12, 2);
    int x = 10, y = 12;
    for (int i = 1; i <= 18; ++i) {
        x += (i % 4 == 0) ? 21 : 3 + i % 5;
        y += (i % 2) ? 9 : -2;
        (canvas.*move)(POINT{x, y}, 2);
    }
    (canvas.*up)(x, y, 2);
    canvas.Dot(70, 20, 3);
    canvas.Line(140, 10, 20, 95, 3);
}

// Every other square in a pattern that leaves runs of one and of several.
CClipTiles Pattern()
{
    CClipTiles tiles;
    tiles.Reset(kWidth, kHeight);
    for (int row = 0; row * CClipTiles::kSize < kHeight; ++row) {
        for (int column = 0; column * CClipTiles::kSize < kWidth; ++column) {
            if ((row * 3 + column) % 4 != 1)
                tiles.MarkKey(CClipTiles::Key(column, row));
        }
    }
    return tiles;
}

bool Marked(const CClipTiles& tiles, int x, int y)
{
    return tiles.AnyMarked(x, y, x, y);
}

} // namespace

class ClipTiles : public ::testing::TestWithParam<PenCase> {};

TEST_P(ClipTiles, DrawsInMarkedSquaresExactlyAndNowhereElse)
{
    const PenCase& pen = GetParam();
    TestCanvas free(kWidth, kHeight), limited(kWidth, kHeight);
    Underlay(free.canvas);
    Underlay(limited.canvas);
    const std::vector<BYTE> before = free.Bytes();

    std::vector<uint32_t> touched;
    free.canvas.m_pTouched = &touched;
    Stroke(free.canvas, pen);
    free.canvas.m_pTouched = nullptr;

    const CClipTiles tiles = Pattern();
    limited.canvas.SetClipTiles(tiles);
    Stroke(limited.canvas, pen);
    limited.canvas.ClearClip();

    CClipTiles noted;
    noted.Reset(kWidth, kHeight);
    for (uint32_t key : touched)
        noted.MarkKey(key);
    int changed = 0, inside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = size_t(y) * size_t(free.canvas.m_nStride) + 3 * size_t(x);
            const bool differs = !std::equal(free.Pixel(x, y), free.Pixel(x, y) + 3, before.data() + at);
            changed += differs;
            if (differs) {
                ASSERT_TRUE(Marked(noted, x, y)) << "changed outside the noted squares at " << x << ", " << y;
            }
            const BYTE* expected = Marked(tiles, x, y) ? free.Pixel(x, y) : before.data() + at;
            inside += Marked(tiles, x, y) && differs;
            ASSERT_TRUE(std::equal(expected, expected + 3, limited.Pixel(x, y))) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(inside, 100);   // the limit let real drawing through
    EXPECT_GT(changed, inside);   // and held some back
}

INSTANTIATE_TEST_SUITE_P(Pens, ClipTiles,
                         ::testing::Values(PenCase{"pen", PENTYPE_PEN, 9, false}, PenCase{"brush", PENTYPE_BRUSH, 20, false},
                                           PenCase{"highlighter", PENTYPE_HIGHLIGHTER, 12, false},
                                           PenCase{"waterpen", PENTYPE_WATERPEN, 7, false},
                                           PenCase{"eraser", PENTYPE_PEN, 11, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipTilesClear, RepaintsOnlyTheMarkedSquares)
{
    TestCanvas free(kWidth, kHeight), limited(kWidth, kHeight);
    Underlay(free.canvas);
    Underlay(limited.canvas);
    const std::vector<BYTE> before = free.Bytes();
    free.canvas.SetBkColor(0x405060);
    free.canvas.Clear();
    const CClipTiles tiles = Pattern();
    limited.canvas.SetBkColor(0x405060);
    limited.canvas.SetClipTiles(tiles);
    limited.canvas.Clear();
    limited.canvas.ClearClip();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = size_t(y) * size_t(free.canvas.m_nStride) + 3 * size_t(x);
            const BYTE* expected = Marked(tiles, x, y) ? free.Pixel(x, y) : before.data() + at;
            ASSERT_TRUE(std::equal(expected, expected + 3, limited.Pixel(x, y))) << "at " << x << ", " << y;
        }
    }
    // The background layer is the whole new background either way.
    EXPECT_EQ(free.canvas.m_restore, limited.canvas.m_restore);
}
