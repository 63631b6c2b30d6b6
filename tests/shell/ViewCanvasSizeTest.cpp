// The canvas covers the view: it settles on the view's size at the first
// resize after showing, grows with the view keeping its pixels and the
// strokes in progress, never shrinks, and what lies beyond it is a darker
// grey.
#include <QMainWindow>
#include <QPainter>
#include <QScrollBar>

#include "ViewTestSupport.h"
#include "platform/SurfaceImage.h"

namespace {

using ViewCanvasSize = ViewTest;

QImage Shown(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A freshly set-up canvas of this size, as the initial update leaves it.
QImage FreshCanvas(int width, int height)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas canvas;
    canvas.Attach(&dc, width, height);
    canvas.SetBkColor(kStartBkColor);
    canvas.Clear();
    return SurfaceImage(canvas.m_hBitmap).copy();
}

QImage CanvasOf(const CInkoraView& view)
{
    return SurfaceImage(view.m_canvas.m_hBitmap).copy();
}

TEST_F(ViewCanvasSize, TheFirstResizeAfterShowingGivesTheCanvasTheViewsSize)
{
    ASSERT_EQ(view.m_canvas.m_nWidth, kWidth);
    // The window manager makes the frame smaller after showing it: the canvas
    // follows exactly, so no row of it is hidden.
    view.resize(kWidth - 20, kHeight - 37);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_canvas.m_nWidth, kWidth - 20);
    EXPECT_EQ(view.m_canvas.m_nHeight, kHeight - 37);
    EXPECT_EQ(CanvasOf(view), FreshCanvas(kWidth - 20, kHeight - 37));
    EXPECT_EQ(Shown(view).pixel(kWidth - 21, kHeight - 38), qRgb(0xF0, 0xF0, 0xF0));

    // After that, a smaller view keeps the canvas.
    view.resize(kWidth - 100, kHeight - 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_canvas.m_nWidth, kWidth - 20);
    EXPECT_EQ(view.m_canvas.m_nHeight, kHeight - 37);
}

TEST(ViewFirstShow, AFrameResizedAfterShowingLeavesNoHiddenRowsOrDeadArea)
{
    struct Case {
        QSize shown;     // the frame when the view first measures itself
        QSize settled;   // the frame once the window manager is done
    };
    const Case cases[] = {{{640, 480}, {640, 451}}, {{600, 400}, {700, 460}}, {{500, 500}, {480, 520}}};
    for (const Case& c : cases) {
        QMainWindow frame;
        auto* view = new CInkoraView(&frame);
        frame.setCentralWidget(view);
        frame.resize(c.shown);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        view->OnInitialUpdate();
        ASSERT_EQ(view->m_canvas.m_nWidth, view->width());

        frame.resize(c.settled);
        QCoreApplication::processEvents();
        ASSERT_EQ(view->size(), c.settled);
        EXPECT_EQ(view->m_canvas.m_nWidth, c.settled.width()) << c.settled.width();
        EXPECT_EQ(view->m_canvas.m_nHeight, c.settled.height()) << c.settled.height();
        EXPECT_EQ(CanvasOf(*view), FreshCanvas(c.settled.width(), c.settled.height()));
        // All of it shows: no scroll bars, no grey.
        EXPECT_EQ(view->Transform().MaxScroll(), QPoint(0, 0));
        const QImage shown = Shown(*view);
        EXPECT_EQ(shown.pixel(c.settled.width() - 1, c.settled.height() - 1), qRgb(0xF0, 0xF0, 0xF0));
    }
}

TEST_F(ViewCanvasSize, GrowingKeepsPixelsAndStrokesInProgressAndTheNewAreaTakesInk)
{
    view.OnPen();
    // A stroke that starts on the old canvas and goes on after the view grew.
    view.PointerDown(0, 40, 200, 0);
    for (int y = 200; y <= 230; y += 6)
        view.PointerMove(MK_LBUTTON, 40 + (y - 200), y, 0);
    const QImage before = CanvasOf(view);

    view.resize(kWidth + 90, kHeight + 60);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.m_canvas.m_nWidth, kWidth + 90);
    ASSERT_EQ(view.m_canvas.m_nHeight, kHeight + 60);
    // The stroke so far kept, except where its last span is still to come.
    const QImage grown = CanvasOf(view);
    EXPECT_EQ(grown.copy(0, 0, kWidth, 180), before.copy(0, 0, kWidth, 180));
    // The new area: the background, and nothing of the banner.
    EXPECT_EQ(grown.pixel(kWidth + 89, 5), qRgb(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(grown.pixel(kWidth + 89, kHeight + 59), qRgb(0xF0, 0xF0, 0xF0));

    for (int y = 236; y <= 290; y += 6)
        view.PointerMove(MK_LBUTTON, 40 + (y - 200), y, 0);
    view.PointerUp(0, 130, 290, 0);
    // The stroke reached the new rows in the pen colour (cyan).
    EXPECT_TRUE(NearColor(Pixel(130, 290), 0xFFFF00)) << std::hex << Pixel(130, 290);
    EXPECT_TRUE(NearColor(Pixel(100, 260), 0xFFFF00)) << std::hex << Pixel(100, 260);
    // Ink in the new columns too.
    view.PointerDown(0, kWidth + 40, 30, 0);
    view.PointerMove(MK_LBUTTON, kWidth + 60, 30, 0);
    view.PointerUp(0, kWidth + 60, 30, 0);
    EXPECT_TRUE(NearColor(Pixel(kWidth + 50, 30), 0xFFFF00));

    // And the window shows all of it.
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(view), SurfaceImage(view.m_canvas.m_hBitmap).convertToFormat(QImage::Format_RGB32));
}

TEST_F(ViewCanvasSize, ShrinkingKeepsEverythingAndScrollingReachesIt)
{
    view.OnPen();
    view.PointerDown(0, kWidth - 20, kHeight - 10, 0);
    view.PointerMove(MK_LBUTTON, kWidth - 5, kHeight - 10, 0);
    view.PointerUp(0, kWidth - 5, kHeight - 10, 0);
    const QByteArray drawn = Snapshot();

    view.resize(kWidth - 120, kHeight - 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_canvas.m_nWidth, kWidth);
    EXPECT_EQ(view.m_canvas.m_nHeight, kHeight);
    EXPECT_EQ(Snapshot(), drawn);
    // The scroll bars reach the far corner, where the dot shows.
    const QList<QScrollBar*> bars = view.findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    for (QScrollBar* bar : bars) {
        EXPECT_TRUE(bar->isVisible());
        bar->setValue(bar->maximum());
    }
    QCoreApplication::processEvents();
    const QPoint scroll = view.Transform().Scroll();
    EXPECT_GT(scroll.x(), 0);
    EXPECT_GT(scroll.y(), 0);
    const QImage shown = Shown(view);
    EXPECT_TRUE(NearColor(shown.pixel(kWidth - 10 - scroll.x(), kHeight - 10 - scroll.y()) & 0xFFFFFF,
                          0x00FFFF))   // cyan as 0xRRGGBB
        << std::hex << shown.pixel(kWidth - 10 - scroll.x(), kHeight - 10 - scroll.y());

    // Larger again: the canvas shows whole, unchanged.
    view.resize(kWidth, kHeight);
    QCoreApplication::processEvents();
    EXPECT_EQ(Snapshot(), drawn);
    EXPECT_EQ(view.Transform().Scroll(), QPoint(0, 0));
    EXPECT_EQ(Shown(view), SurfaceImage(view.m_canvas.m_hBitmap).convertToFormat(QImage::Format_RGB32));
}

TEST_F(ViewCanvasSize, BeyondTheCanvasIsADarkerGreyThanTheWindow)
{
    view.OnZoomOut();
    QCoreApplication::processEvents();
    ASSERT_LT(view.Transform().Zoom(), 1);
    const QImage shown = Shown(view);
    const QRgb beyond = shown.pixel(kWidth - 1, kHeight - 1);
    EXPECT_EQ(beyond, CInkoraView::kBeyondCanvas);
    EXPECT_EQ(qRed(beyond), qGreen(beyond));
    EXPECT_EQ(qGreen(beyond), qBlue(beyond));
    EXPECT_LT(qGray(beyond) + 60, qGray(view.palette().window().color().rgb()));
    EXPECT_LT(qGray(beyond) + 60, 0xF0);
}

TEST_F(ViewCanvasSize, GrowthRepaintsOnlyTheNewArea)
{
    view.OnPen();
    view.PointerDown(0, 40, 40, 0);
    view.PointerUp(0, 40, 40, 0);
    ResetCounts();
    QCoreApplication::processEvents();
    ResetCounts();
    view.resize(kWidth + 30, kHeight);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.requested, QRegion(QRect(kWidth, 0, 30, kHeight)));
}

} // namespace
