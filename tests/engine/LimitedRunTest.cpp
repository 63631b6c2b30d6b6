// Operations run under a limit that keeps them from drawing (a unit replayed
// for its effect on tips and windows alone, a span far from an edit's squares)
// leave the canvas ready for what follows exactly as drawing them does: given
// the same pixels, everything drawn after it comes out the same, whether the
// limit ends between strokes or in the middle of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CanvasFixture.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;   // room for limits far from the stroke

struct LimitCase {
    const char* name;
    int type, width;
    bool eraser;
    enum Limit { Empty, FarRectangle, FarSquares } limit;
    int limitedMoves;   // moves of the stroke made under the limit (16: all, 17: its release too)
};

// Ink to draw over and for the eraser to take away.
void Ground(CInkCanvas& canvas)
{
    canvas.SetBkColor(0xF0E8D0);
    canvas.Clear();
    canvas.SetWidth(16);
    canvas.SetColor(0x304050);
    for (int y = 30; y <= 110; y += 40)
        canvas.Line(10, y, 150, y + 20, 1);
}

using Step = void (CInkCanvas::*)(int, int, uint32_t);
using MoveStep = void (CInkCanvas::*)(POINT, uint32_t);

POINT StrokePoint(int i) { return POINT{12 + 8 * i + (i % 3) * 2, 20 + 5 * i - (i % 2) * 4}; }

} // namespace

class LimitedRun : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitedRun, LeavesTipsAndWindowsAsDrawingDoes)
{
    const LimitCase& c = GetParam();
    TestCanvas free(kWidth, kHeight), limited(kWidth, kHeight);
    CClipTiles squares;
    squares.Reset(kWidth, kHeight);
    squares.MarkPixels(RECT{kWidth - 16, kHeight - 16, kWidth, kHeight});   // far from the stroke
    const Step down = c.eraser ? &CInkCanvas::EraseDown : &CInkCanvas::PenDown;
    const MoveStep move = c.eraser ? &CInkCanvas::EraseMove : &CInkCanvas::PenMove;
    const Step up = c.eraser ? &CInkCanvas::EraseUp : &CInkCanvas::PenUp;
    for (TestCanvas* t : {&free, &limited}) {
        CInkCanvas& canvas = t->canvas;
        Ground(canvas);
        canvas.SetPenType(c.type);
        canvas.SetWidth(c.width);
        canvas.SetColor(0x2020C0);
    }
    if (c.limit == LimitCase::Empty)
        limited.canvas.SetClip(RECT{0, 0, 0, 0});
    else if (c.limit == LimitCase::FarRectangle)
        limited.canvas.SetClip(RECT{kWidth - 8, kHeight - 8, kWidth, kHeight});
    else
        limited.canvas.SetClipTiles(squares);
    // Both canvases step by step; when the limit ends, the limited one gets
    // the pixels the free one has at that moment.
    bool held = false;
    for (int i = 0; i <= 18; ++i) {
        if (i == c.limitedMoves + 1) {
            limited.canvas.ClearClip();
            held = limited.Bytes() != free.Bytes();
            std::memcpy(limited.canvas.m_pBits, free.canvas.m_pBits, free.Bytes().size());
        }
        for (TestCanvas* t : {&free, &limited}) {
            const POINT at = StrokePoint(std::min(i, 16));
            if (i == 0)
                (t->canvas.*down)(at.x, at.y, 2);
            else if (i <= 16)
                (t->canvas.*move)(at, 2);
            else if (i == 17)
                (t->canvas.*up)(at.x, at.y, 2);
        }
    }
    ASSERT_TRUE(held);   // the limit had something to hold back
    limited.canvas.ClearClip();
    for (TestCanvas* t : {&free, &limited}) {
        CInkCanvas& canvas = t->canvas;
        (canvas.*down)(150, 110, 2);   // the same contact again
        (canvas.*move)(POINT{100, 80}, 2);
        (canvas.*move)(POINT{40, 100}, 2);
        (canvas.*up)(40, 100, 2);
        canvas.SetPenType(PENTYPE_BRUSH);
        canvas.PenDown(80, 10, 3);   // a new contact sets every tip up again
        canvas.PenMove(POINT{120, 40}, 3);
        canvas.PenUp(120, 40, 3);
    }
    EXPECT_EQ(limited.Bytes(), free.Bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Pens, LimitedRun,
    ::testing::Values(LimitCase{"pen_empty", PENTYPE_PEN, 9, false, LimitCase::Empty, 17},
                      LimitCase{"pen_empty_half", PENTYPE_PEN, 9, false, LimitCase::Empty, 7},
                      LimitCase{"pen_far_rectangle_half", PENTYPE_PEN, 20, false, LimitCase::FarRectangle, 9},
                      LimitCase{"pen_far_squares_half", PENTYPE_PEN, 5, false, LimitCase::FarSquares, 5},
                      LimitCase{"highlighter_empty_half", PENTYPE_HIGHLIGHTER, 14, false, LimitCase::Empty, 8},
                      LimitCase{"waterpen_far_rectangle", PENTYPE_WATERPEN, 12, false, LimitCase::FarRectangle, 17},
                      LimitCase{"brush_empty_half", PENTYPE_BRUSH, 18, false, LimitCase::Empty, 6},
                      LimitCase{"eraser_empty_half", PENTYPE_PEN, 15, true, LimitCase::Empty, 8},
                      LimitCase{"eraser_far_squares", PENTYPE_PEN, 11, true, LimitCase::FarSquares, 16}),
    [](const auto& info) { return std::string(info.param.name); });
