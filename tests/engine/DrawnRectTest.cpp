// The rectangle the engine reports as drawn holds every pixel it changed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/CanvasFixture.h"
#include "engine/InkCanvas.h"
#include "platform/DeviceContext.h"

namespace {

// Copies the whole surface, row padding included, so a byte sits at the same offset in two
// snapshots as long as the canvas keeps its size.
std::vector<BYTE> Pixels(const CInkCanvas& c)
{
    return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
}

// The pixels that differ between two surfaces lie inside rect.
::testing::AssertionResult ChangesInside(const CInkCanvas& c, const std::vector<BYTE>& before, const RECT& rect)
{
    const std::vector<BYTE> after = Pixels(c);
    for (int y = 0; y < c.m_nHeight; ++y)
        for (int x = 0; x < c.m_nWidth; ++x) {
            // Three bytes a pixel, rows a stride apart; padding bytes are never compared.
            const size_t at = size_t(y) * size_t(c.m_nStride) + 3 * size_t(x);
            const bool changed = before[at] != after[at] || before[at + 1] != after[at + 1] || before[at + 2] != after[at + 2];
            // Right and bottom are exclusive: with left 10 and right 20, a change at x = 19 is
            // inside and one at x = 20 fails.
            if (changed && !(x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " changed outside [" << rect.left
                                                     << "," << rect.top << "," << rect.right << "," << rect.bottom << ")";
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(DrawnRect, HoldsEveryPixelEachOperationChanged)
{
    for (const int type : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        SCOPED_TRACE(type);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CInkCanvas canvas;
        canvas.Attach(&dc, 200, 150);
        canvas.SetBkColor(0xF0F0F0);
        canvas.Clear();
        canvas.SetPenType(type);
        std::mt19937 rng{unsigned(type)};
        // Discards what the setup drew; the full-surface rectangle from Clear would otherwise make
        // the first check pass whatever PenDown reported.
        canvas.TakeDrawnRect();
        for (int stroke = 0; stroke < 12; ++stroke) {
            canvas.SetWidth(1 + int(rng() % 20));
            const uint32_t id = rng() % 3;
            // Starts run from -10 to 209 across and -10 to 159 down, so some strokes begin off the
            // 200 x 150 surface.
            int x = int(rng() % 220) - 10, y = int(rng() % 170) - 10;
            std::vector<BYTE> before = Pixels(canvas);
            canvas.PenDown(x, y, id);
            // Taking the rectangle also empties it, so each check covers one operation alone.
            ASSERT_TRUE(ChangesInside(canvas, before, canvas.TakeDrawnRect()));
            for (int step = 0; step < 10; ++step) {
                x += int(rng() % 41) - 20;
                y += int(rng() % 41) - 20;
                before = Pixels(canvas);
                canvas.PenMove(POINT{x, y}, id);
                ASSERT_TRUE(ChangesInside(canvas, before, canvas.TakeDrawnRect())) << "move " << step;
            }
            before = Pixels(canvas);
            canvas.PenUp(x, y, id);
            ASSERT_TRUE(ChangesInside(canvas, before, canvas.TakeDrawnRect())) << "up";
            before = Pixels(canvas);
            canvas.Dot(int(rng() % 200), int(rng() % 150), id);
            ASSERT_TRUE(ChangesInside(canvas, before, canvas.TakeDrawnRect())) << "dot";
            before = Pixels(canvas);
            canvas.Line(int(rng() % 200), int(rng() % 150), int(rng() % 200), int(rng() % 150), id);
            ASSERT_TRUE(ChangesInside(canvas, before, canvas.TakeDrawnRect())) << "line";
        }
        std::vector<BYTE> before = Pixels(canvas);
        // Growing changes the stride from 600 to 780 bytes, so snapshots no longer line up and
        // only the rectangle's far edges are checked.
        ASSERT_TRUE(canvas.Grow(260, 190));
        const RECT grown = canvas.TakeDrawnRect();
        EXPECT_EQ(grown.right, 260);
        EXPECT_EQ(grown.bottom, 190);
        canvas.Clear();
        const RECT cleared = canvas.TakeDrawnRect();
        EXPECT_EQ(cleared.left, 0);
        EXPECT_EQ(cleared.right, 260);
        EXPECT_EQ(canvas.TakeDrawnRect().right, 0);   // taken: nothing since
    }
}
