// A copy of a canvas's state gives every tip its own mask back, whether the
// copy shares that mask with other tips or not, and counts a shared mask once
// (a board's thousands of strokes in progress hold a few masks between them).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "CanvasFixture.h"
#include "engine/CanvasState.h"
#include "engine/PenTip.h"

namespace {

std::map<uint32_t, std::vector<BYTE>> Masks(const CInkCanvas& canvas)
{
    std::map<uint32_t, std::vector<BYTE>> masks;
    for (const auto& [id, tip] : canvas.m_tips)
        masks[id].assign(tip->m_pMask, tip->m_pMask + size_t(tip->m_nSize) * size_t(tip->m_nSize));
    return masks;
}

TEST(CanvasState, EveryTipGetsItsOwnMaskBackAndASharedMaskCountsOnce)
{
    TestCanvas t(400, 200);
    CInkCanvas& canvas = t.canvas;
    canvas.SetPenType(PENTYPE_BRUSH);
    canvas.SetWidth(14);
    // Thirty brush strokes down, each as far into its entry taper as its
    // number of moves: six masks between them, five tips to each.
    constexpr uint32_t kContacts = 30;
    for (uint32_t id = 0; id < kContacts; ++id) {
        const int x = 10 + 12 * int(id), y = 20;
        canvas.PenDown(x, y, id);
        for (int k = 1; k <= int(id % 6); ++k)
            canvas.PenMove(POINT{x, y + 10 * k}, id);
    }
    const auto before = Masks(canvas);
    ASSERT_EQ(before.size(), kContacts);
    std::set<std::vector<BYTE>> distinct;
    for (const auto& [id, mask] : before)
        distinct.insert(mask);
    ASSERT_GT(distinct.size(), 1u);
    ASSERT_LT(distinct.size(), size_t(kContacts));

    CCanvasState state;
    ASSERT_TRUE(state.Take(canvas, nullptr));
    const size_t maskBytes = before.begin()->second.size();
    EXPECT_LT(state.Bytes(), (distinct.size() + 1) * maskBytes + kContacts * 512);
    EXPECT_GE(state.Bytes(), distinct.size() * maskBytes);

    // Every tip made again by other settings, and more drawn.
    canvas.SetPenType(PENTYPE_HIGHLIGHTER);
    canvas.SetWidth(5);
    for (uint32_t id = 0; id < kContacts; ++id)
        canvas.PenMove(POINT{20 + 12 * int(id), 150}, id);
    ASSERT_NE(Masks(canvas), before);

    state.Give(canvas);
    EXPECT_EQ(Masks(canvas), before);
}

} // namespace
