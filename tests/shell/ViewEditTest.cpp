// Undo, redo and the two erasers through the view's commands and pointer.
#include <vector>

#include "ViewTestSupport.h"

namespace {

// Drives the view with commands and pointer events and compares byte copies of the canvas taken
// around each step, so one differing byte fails a test. Stroke sends one complete press-to-release
// stroke and Surface copies the bitmap. Undo, redo and both erasers are then judged by whether an
// earlier copy comes back exactly.
class ViewEdit : public ViewTest {
protected:
    std::vector<BYTE> Surface() const
    {
        const CInkCanvas& c = view.m_canvas;
        return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
    }
    void Stroke(int x1, int y1, int x2, int y2)
    {
        view.PointerDown(MK_LBUTTON, x1, y1, 0);
        // From (40,120) to (280,130) this lands on (160,125). The moves carry MK_LBUTTON because a
        // move without it draws nothing.
        view.PointerMove(MK_LBUTTON, (x1 + x2) / 2, (y1 + y2) / 2, 0);
        view.PointerMove(MK_LBUTTON, x2, y2, 0);
        view.PointerUp(0, x2, y2, 0);
    }
};

} // namespace

TEST_F(ViewEdit, UndoAndRedoFollowTheStrokesAndGreyOut)
{
    EXPECT_FALSE(view.IsCommandEnabled(ID_EDIT_UNDO));
    EXPECT_FALSE(view.IsCommandEnabled(ID_EDIT_REDO));
    const std::vector<BYTE> blank = Surface();
    Stroke(40, 120, 280, 130);
    const std::vector<BYTE> drawn = Surface();
    // Stops here if no ink appeared, as the surface comparisons below would hold on an empty
    // canvas too.
    ASSERT_NE(drawn, blank);
    EXPECT_TRUE(view.IsCommandEnabled(ID_EDIT_UNDO));
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Surface(), blank);
    EXPECT_FALSE(view.IsCommandEnabled(ID_EDIT_UNDO));
    EXPECT_TRUE(view.IsCommandEnabled(ID_EDIT_REDO));
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_REDO));
    EXPECT_EQ(Surface(), drawn);
    // New starts a drawing with nothing to undo.
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_NEW));
    EXPECT_EQ(Surface(), blank);
    EXPECT_FALSE(view.IsCommandEnabled(ID_EDIT_UNDO));
}

TEST_F(ViewEdit, ErasersThroughThePointer)
{
    const std::vector<BYTE> blank = Surface();
    Stroke(40, 120, 280, 130);
    const std::vector<BYTE> drawn = Surface();
    ASSERT_TRUE(view.OnCmdMsg(ID_STROKE_ERASER));
    view.PointerDown(MK_LBUTTON, 160, 60, 0);
    view.PointerMove(MK_LBUTTON, 160, 200, 0);   // crosses the stroke between events
    view.PointerUp(0, 160, 200, 0);
    EXPECT_EQ(Surface(), blank);
    // One undo must bring the erased stroke back whole.
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Surface(), drawn);
    ASSERT_TRUE(view.OnCmdMsg(ID_ERASER));
    // Passes through (160,125), the middle of the drawn stroke, so the eraser is sure to meet ink.
    Stroke(150, 100, 170, 150);
    EXPECT_NE(Surface(), drawn);
    EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_PEN);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Surface(), drawn);
}
