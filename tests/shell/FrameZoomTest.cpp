// Zoom through the frame: the keys, and the status bar showing the zoom.
#include <QLabel>

#include "AppFixture.h"

namespace {

using FrameZoomTest = AppFixture;

// Presses the zoom keys on a live frame and checks after each one that the status pane and the
// view report the same percentage. The steps share one frame, so each expected text depends on the
// zoom the step before it left.
TEST_F(FrameZoomTest, KeysZoomAndTheStatusBarShowsTheZoom)
{
    ASSERT_TRUE(ActivateFrame());
    const QImage before = Canvas();
    QLabel* pane = m_frame->GetZoomPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(Str(pane->text()), "100%");
    EXPECT_GT(pane->x(), m_frame->GetMessagePane()->x());
    EXPECT_LT(pane->x(), m_frame->GetIndicatorPane(0)->x());

    struct Step {
        QKeyCombination key;
        const char* shown;
    };
    // Ctrl+0 is tried from above (150%) and from below (50%), and must give 100% both times.
    const Step steps[] = {
        {Qt::CTRL | Qt::Key_Equal, "150%"}, {Qt::CTRL | Qt::Key_Equal, "200%"}, {Qt::CTRL | Qt::Key_Minus, "150%"},
        {Qt::CTRL | Qt::Key_0, "100%"},     {Qt::CTRL | Qt::Key_Minus, "67%"},  {Qt::CTRL | Qt::Key_Minus, "50%"},
        {Qt::CTRL | Qt::Key_0, "100%"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(m_frame, step.key.key(), step.key.keyboardModifiers());
        EXPECT_EQ(Str(pane->text()), step.shown);
        EXPECT_EQ(Str(m_view->ZoomText()), step.shown);
    }
    // Zoom is not an edit: nothing to save.
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(Canvas(), before);
}

} // namespace
