// One surface pixel per physical pixel: the canvas is the view's size times
// its device pixel ratio, and pointer positions are scaled the same way. ctest
// also runs these with QT_SCALE_FACTOR=2 (INKORA_EXPECT_DPR names the ratio
// that run must see).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

#include "ViewTestSupport.h"

namespace {

class ViewHiDpi : public ViewTest {
protected:
    double Ratio() const { return view.devicePixelRatioF(); }
};

TEST_F(ViewHiDpi, TheRunSeesTheRatioItAskedFor)
{
    const char* expected = std::getenv("INKORA_EXPECT_DPR");
    EXPECT_DOUBLE_EQ(Ratio(), expected ? std::atof(expected) : Ratio());
    EXPECT_GE(Ratio(), 1.0);
}

TEST_F(ViewHiDpi, TheCanvasHasOnePixelPerPhysicalPixel)
{
    EXPECT_EQ(view.m_cxClient, int(std::ceil(kWidth * Ratio())));
    EXPECT_EQ(view.m_cyClient, int(std::ceil(kHeight * Ratio())));
    EXPECT_EQ(view.m_canvas.m_nWidth, view.m_cxClient);
    EXPECT_EQ(view.m_canvas.m_nHeight, view.m_cyClient);
}

TEST_F(ViewHiDpi, MouseStrokesLandAtScaledPositions)
{
    const QPoint from(40, 60), to(200, 60);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
    for (int x = from.x() + 10; x <= to.x(); x += 10)
        QTest::mouseMove(&view, QPoint(x, from.y()));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    const int row = int(std::floor(from.y() * Ratio()));
    const int middle = int(std::floor(120 * Ratio()));
    EXPECT_TRUE(NearColor(Pixel(middle, row), kStartColor, 60)) << "ink on the scaled row";
    // Nothing at the unscaled row when the ratio moves it away.
    if (Ratio() >= 1.5) {
        EXPECT_EQ(Pixel(middle, from.y() - 20), kStartBkColor);
    }
}

TEST_F(ViewHiDpi, PaintShowsTheSurfaceAtTheRatio)
{
    // A line-tool dot (blue) in the middle of the surface shows in the
    // middle of the widget.
    ASSERT_TRUE(view.OnCmdMsg(ID_LINE));
    view.m_canvas.SetWidth(20);
    const int cx = view.m_cxClient / 2, cy = view.m_cyClient / 2;
    view.PointerDown(0, cx, cy, 0);
    QCoreApplication::processEvents();
    const QImage shown = view.grab().toImage();
    const QPoint centre = QPoint(kWidth / 2, kHeight / 2) * Ratio();
    ASSERT_TRUE(shown.rect().contains(centre));
    const QRgb middle = shown.pixel(centre);
    EXPECT_LT(qGray(middle), 80) << "the dot is shown where it was drawn";
    EXPECT_EQ(QColor(shown.pixel(QPoint(kWidth / 2, kHeight - 10) * Ratio())).rgb() & 0xFFFFFF, 0xF0F0F0u);
}

TEST_F(ViewHiDpi, TheChosenWidthIsInLogicalPixels)
{
    // A width-20 pen draws 20 logical pixels: 40 surface pixels at ratio 2.
    view.OnPen();
    view.SetPenWidth(20);
    EXPECT_EQ(view.GetPenWidth(), 20);
    EXPECT_EQ(view.m_canvas.GetWidth(), int(std::lround(20 * Ratio())));
    const int row = view.m_cyClient * 3 / 4;
    const QByteArray before = Snapshot();
    view.PointerDown(0, 20, row, 0);
    for (int x = 40; x < view.m_cxClient - 20; x += 20)
        view.PointerMove(MK_LBUTTON, x, row, 0);
    view.PointerUp(0, view.m_cxClient - 40, row, 0);
    // Rows the stroke changed in a column across it.
    const QRegion changed = Changed(before, Snapshot()) & QRect(view.m_cxClient / 2, 0, 1, view.m_cyClient);
    const int inked = changed.boundingRect().height();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_NEAR(inked, 20 * Ratio(), 3) << "rows " << changed.boundingRect().top() << " to "
                                        << changed.boundingRect().bottom();
    // Limited to 20 like the canvas's own width.
    view.SetPenWidth(35);
    EXPECT_EQ(view.GetPenWidth(), 20);
}

TEST_F(ViewHiDpi, AtRatioOneTheViewDrawsExactlyAsTheEngine)
{
    // The view's width setting against the engine's own: the same pixels at
    // ratio 1, wider ink above it.
    for (UINT tool : {UINT(ID_PEN), UINT(ID_BRUSH), UINT(ID_HIGHLIGHTER), UINT(ID_WATERPEN)}) {
        for (int width : {4, 9, 20}) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << " width " << width);
            auto draw = [&](bool throughView) {
                view.OnCmdMsg(tool);
                if (throughView)
                    view.SetPenWidth(width);
                else
                    view.m_canvas.SetWidth(width);
                view.OnEraseAll();
                const QByteArray before = Snapshot();
                const int y = view.m_cyClient * 2 / 3;
                const int step = view.m_cxClient / 12;
                view.PointerDown(0, step, y, 0);
                for (int i = 1; i < 10; ++i)
                    view.PointerMove(MK_LBUTTON, step * (i + 1), y + int(step / 2 * std::sin(i)), 0);
                view.PointerUp(0, 0, 0, 0);
                return std::pair{before, Snapshot()};
            };
            const auto [before, engine] = draw(false);
            const auto [unused, viewed] = draw(true);
            if (Ratio() == 1) {
                EXPECT_EQ(viewed, engine);
            } else {
                EXPECT_GT(CountChanged(before, viewed), CountChanged(before, engine));
            }
        }
    }
}

} // namespace
