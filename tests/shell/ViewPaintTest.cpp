// What the view shows: the screen copy follows every change of the surface,
// repaint requests cover every changed pixel, the canvas after the window
// grew, printing, and the cursors.
#include <QBitmap>
#include <QPainter>
#include <QRandomGenerator>

#include "ViewTestSupport.h"
#include "platform/SurfaceImage.h"
#include "shell/Cursors.h"

namespace {

using ViewPaint = ViewTest;

// The surface as the screen should show it.
QImage Expected(const CInkoraView& view)
{
    return SurfaceImage(view.m_canvas.m_hBitmap).convertToFormat(QImage::Format_RGB32);
}

// What a paint of the whole canvas draws.
QImage Painted(CInkoraView& view)
{
    QImage image(view.m_canvas.m_nWidth, view.m_canvas.m_nHeight, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    view.OnDraw(painter, QRegion(image.rect()));
    return image;
}

TEST_F(ViewPaint, RandomStrokesAreShownExactlyAndEveryChangeIsRequested)
{
    // Strokes of every pen, several contacts at once, some running off the
    // canvas, at widths up to the limit: after each event the repaint requests
    // so far cover every pixel that changed, and a paint shows the surface.
    QRandomGenerator random(20240611);
    const UINT tools[] = {ID_PEN, ID_BRUSH, ID_HIGHLIGHTER, ID_WATERPEN, ID_LINE};
    view.m_nPaintTime = 0;   // every move asks
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        view.OnCmdMsg(tools[round % 5]);
        view.m_canvas.SetWidth(1 + random.bounded(20));
        view.m_canvas.SetColor(random.generate() & 0xFFFFFF);
        const int contacts = 1 + random.bounded(3);
        std::vector<QPoint> at(contacts);
        auto randomPoint = [&] { return QPoint(random.bounded(-30, kWidth + 30), random.bounded(-30, kHeight + 30)); };
        QByteArray before = Snapshot();
        ResetCounts();
        for (int c = 0; c < contacts; ++c) {
            at[c] = randomPoint();
            view.PointerDown(0, at[c].x(), at[c].y(), DWORD(c * 3));
        }
        for (int step = 0; step < 12; ++step) {
            for (int c = 0; c < contacts; ++c) {
                at[c] += QPoint(random.bounded(-40, 41), random.bounded(-40, 41));
                view.PointerMove(MK_LBUTTON, at[c].x(), at[c].y(), DWORD(c * 3));
            }
            const QByteArray after = Snapshot();
            ASSERT_TRUE((Changed(before, after) - view.requested).isEmpty()) << step;
        }
        for (int c = 0; c < contacts; ++c)
            view.PointerUp(0, at[c].x(), at[c].y(), DWORD(c * 3));
        EXPECT_TRUE((Changed(before, Snapshot()) - view.requested).isEmpty());
        if (round % 3 == 0) {
            ASSERT_EQ(Painted(view), Expected(view));
        }
    }
    EXPECT_EQ(Painted(view), Expected(view));
}

TEST_F(ViewPaint, AfterTheViewGrowsTheWindowShowsCanvasEverywhere)
{
    view.OnPen();
    view.PointerDown(0, 40, 60, 0);
    view.PointerMove(MK_LBUTTON, 120, 90, 0);
    view.PointerMove(MK_LBUTTON, 200, 60, 0);
    view.PointerUp(0, 200, 60, 0);
    view.resize(kWidth + 80, kHeight + 40);   // larger: the canvas grows with it
    QCoreApplication::processEvents();

    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(kWidth + 80, kHeight + 40));
    EXPECT_EQ(shown, Expected(view));
    EXPECT_EQ(shown.pixel(kWidth + 79, kHeight + 39), qRgb(0xF0, 0xF0, 0xF0));

    // Strokes where the window grew take ink.
    const QByteArray before = Snapshot();
    view.PointerDown(0, kWidth + 40, 20, 0);
    view.PointerMove(MK_LBUTTON, kWidth + 60, 30, 0);
    view.PointerUp(0, kWidth + 60, 30, 0);
    EXPECT_GT(CountChanged(before, Snapshot()), 20);
}

TEST_F(ViewPaint, PaintTimeIsMeasuredWithTheViewsClock)
{
    struct SlowClock {
        int64_t* now;
        int64_t operator()() { return *now += 7; }   // each reading 7 us later
    };
    CRepaintThrottle::SetClockSource(SlowClock{&now});
    Painted(view);
    EXPECT_EQ(view.m_nPaintTime, 7);
    CRepaintThrottle::SetClockSource([this] { return now; });
    Painted(view);
    EXPECT_EQ(view.m_nPaintTime, 0);
}

TEST_F(ViewPaint, RenderToFitsTheCanvasKeepingItsShape)
{
    view.m_canvas.SetBkColor(0x0000FF);   // red
    view.OnEraseAll();
    QImage page(400, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    view.RenderTo(painter, QRect(0, 0, 400, 600));
    painter.end();
    // 320 x 240 scaled to 400 wide is 300 high, at the top left.
    EXPECT_EQ(page.pixel(399, 299), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(200, 310), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(399, 599), qRgb(255, 255, 255));
}

TEST(Cursors, TouchCursorIsInvisibleAndTheBrushHasItsTipAtTheHotSpot)
{
    const QCursor touch = LoadCursor(IDC_CURSOR_TOUCH);
    EXPECT_EQ(touch.hotSpot(), QPoint(16, 9));
    const QImage blank = touch.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(blank.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0) << x << "," << y;

    const QCursor brush = LoadCursor(IDC_CURSOR_MOUSE);
    EXPECT_EQ(brush.hotSpot(), QPoint(4, 26));
    const QImage picture = brush.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(32, 32));
    // The tip: dark ink at the hot spot; the handle runs to the upper right.
    const QRgb tip = picture.pixel(4, 26);
    EXPECT_GT(qAlpha(tip), 128);
    EXPECT_LT(qGray(tip), 64);
    int upperRight = 0, lowerRight = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 20; x < 32; ++x) {
            upperRight += qAlpha(picture.pixel(x, y)) > 128;
            lowerRight += qAlpha(picture.pixel(x, y + 20)) > 128;
        }
    EXPECT_GT(upperRight, 20);
    EXPECT_EQ(lowerRight, 0);
}

TEST_F(ViewPaint, CursorFollowsTheMode)
{
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(4, 26));
    view.m_bTouch = TRUE;
    view.OnSetCursor();
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(16, 9));
    view.m_bTouch = FALSE;
    QTest::mouseMove(&view, QPoint(30, 30));   // any move over the view updates it
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(4, 26));
}

} // namespace
