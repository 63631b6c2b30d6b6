// Zoom and scrolling: the pointer (mouse and touch) lands on the surface pixel
// the view shows under it at every zoom and scroll position, the zoom keeps
// to its limits, and nothing overflows at the extremes.
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "TouchTestSupport.h"
#include "platform/SurfaceImage.h"
#include "support/TouchScreen.h"

namespace {

using ViewZoom = ViewTest;

// The surface pixel shown at the centre of device pixel p, worked out here
// from the definition rather than through the view's code.
int Expected(int p, int scroll, double zoom)
{
    // Half a pixel moves p to its centre, and scroll counts device pixels, so it is added before
    // dividing. At zoom 2 with scroll 301, p = 37 gives 338.5 / 2 = 169.25, so pixel 169. Floor
    // keeps negative results from rounding towards zero.
    return int(std::floor((p + 0.5 + scroll) / zoom));
}

struct MappingCase {
    double zoom;
    QPoint scroll;   // asked for; the view limits it
};

// The last row asks for 15000, 11000 although the canvas at 6 times is 14400 x 10800, so the view
// has to limit it. At 0.125 the canvas is 300 x 225, smaller than the 320 x 240 view, and nothing
// can scroll.
const MappingCase kMappingCases[] = {
    {1, {0, 0}},      {1, {137, 59}},    {2, {0, 0}},     {2, {301, 477}}, {8, {5000, 3001}},
    {1.5, {77, 33}},  {3, {1234, 999}},  {0.5, {0, 0}},   {0.5, {333, 111}},
    {1.0 / 3, {17, 5}}, {0.125, {0, 0}}, {6, {15000, 11000}},
};

class ViewMapping : public ViewTest, public ::testing::WithParamInterface<MappingCase> {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A canvas much larger than the view, as an opened picture makes it.
        ASSERT_TRUE(view.HoldCanvasSize(QSize(2400, 1800)));
        view.OnPen();
        const MappingCase c = GetParam();
        // The zoom goes before the scroll because it sets how far the view can scroll: at 100% a
        // canvas 2400 wide could not take a scroll of 5000.
        view.ZoomAt(c.zoom, QPointF(0, 0));
        view.ScrollTo(c.scroll);
        QCoreApplication::processEvents();
        ResetCounts();
    }
};

TEST_P(ViewMapping, PressMoveAndReleaseLandUnderThePointer)
{
    const MappingCase c = GetParam();
    ASSERT_DOUBLE_EQ(view.Transform().Zoom(), c.zoom);
    // Read back rather than taken from the case, since the view may have limited it; the expected
    // pixels depend on the real position.
    const QPoint scroll = view.Transform().Scroll();
    const QPoint most = view.Transform().MaxScroll();
    EXPECT_EQ(scroll, QPoint(std::min(c.scroll.x(), most.x()), std::min(c.scroll.y(), most.y())));

    // In a line, the middle halfway: the smoothed stroke runs through all three.
    const QPoint press(37, 41), middle(117, 91), release(197, 141);
    QTest::mousePress(&view, Qt::LeftButton, {}, press);
    QTest::mouseMove(&view, middle);
    QTest::mouseMove(&view, release);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, release);
    QCoreApplication::processEvents();

    for (const QPoint& p : {press, middle, release}) {
        const int sx = Expected(p.x(), scroll.x(), c.zoom);
        const int sy = Expected(p.y(), scroll.y(), c.zoom);
        // Colours here are 0x00BBGGRR, so 0xFFFF00 is full blue and green without red: cyan ink.
        EXPECT_TRUE(NearColor(Pixel(sx, sy), 0xFFFF00))
            << "zoom " << c.zoom << " point " << p.x() << "," << p.y() << " surface " << sx << "," << sy;
        // What the window shows there is that pixel (sharp from 100% up).
        if (c.zoom >= 1) {
            // Below 100% several surface pixels share one device pixel, so no single one could be
            // compared.
            const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The mask drops the alpha byte, which may differ between the image formats. Using p
            // as the index needs a device pixel ratio of 1.
            EXPECT_EQ(shown.pixel(p) & 0xFFFFFF,
                      SurfaceImage(view.m_canvas.m_hBitmap).pixel(sx, sy) & 0xFFFFFF);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ZoomsAndOffsets, ViewMapping, ::testing::ValuesIn(kMappingCases));

class TouchMapping : public TouchViewTest, public ::testing::WithParamInterface<MappingCase> {
protected:
    // Listed by Qt before the first initial update, so the view takes touches.
    std::unique_ptr<QPointingDevice> touchscreen = MakeTestTouchScreen();

    void SetUp() override
    {
        // The base set-up comes first, then canvas size, zoom and scroll, each of which limits the
        // next.
        TouchViewTest::SetUp();
        ASSERT_TRUE(view.HoldCanvasSize(QSize(2400, 1800)));
        view.OnPen();
        view.ZoomAt(GetParam().zoom, QPointF(0, 0));
        view.ScrollTo(GetParam().scroll);
        QCoreApplication::processEvents();
    }
};

TEST_P(TouchMapping, EachFingerLandsUnderItself)
{
    // Without touch mode a failure below would look like a mapping error.
    ASSERT_TRUE(view.m_bTouch);
    const MappingCase c = GetParam();
    const QPoint scroll = view.Transform().Scroll();
    const QPoint a(30, 50), b(250, 190);
    // The temporary sequence sends its event at the end of the statement, so both fingers arrive
    // together. They are far apart, so a finger given the other's position would miss.
    QTest::touchEvent(&view, touchscreen.get()).press(1, a).press(2, b);
    // Six device pixels are 0.75 of a surface pixel at zoom 8 and 48 at 0.125. The checks below
    // look at the press points.
    QTest::touchEvent(&view, touchscreen.get()).move(1, a + QPoint(6, 0)).move(2, b + QPoint(0, 6));
    QTest::touchEvent(&view, touchscreen.get()).release(1, a + QPoint(6, 0)).release(2, b + QPoint(0, 6));
    QCoreApplication::processEvents();
    for (const QPoint& p : {a, b}) {
        const int sx = Expected(p.x(), scroll.x(), c.zoom);
        const int sy = Expected(p.y(), scroll.y(), c.zoom);
        EXPECT_TRUE(NearColor(Pixel(sx, sy), 0xFFFF00))
            << "zoom " << c.zoom << " finger at " << p.x() << "," << p.y() << " surface " << sx << "," << sy;
    }
}

INSTANTIATE_TEST_SUITE_P(ZoomsAndOffsets, TouchMapping, ::testing::ValuesIn(kMappingCases));

TEST_F(ViewZoom, ZoomStaysWithinAnEighthAndEightTimes)
{
    for (int i = 0; i < 30; ++i)
        view.OnZoomIn();
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 8);
    EXPECT_EQ(view.ZoomText().toStdString(), "800%");
    for (int i = 0; i < 30; ++i)
        view.OnZoomOut();
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 0.125);
    // 12.5 is rounded up for display; the zoom itself stays 0.125.
    EXPECT_EQ(view.ZoomText().toStdString(), "13%");
    view.ZoomAt(1000, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 8);
    view.ZoomAt(0, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 0.125);
    // NaN compares false with both limits, so a plain clamp would let it through and spoil every
    // later mapping.
    view.ZoomAt(std::numeric_limits<double>::quiet_NaN(), QPointF(10, 10));
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 0.125);
    // The canvas still has the view's size here, so fitting it means 100%.
    view.OnZoomFit();
    EXPECT_EQ(view.ZoomText().toStdString(), "100%");
}

TEST_F(ViewZoom, ZoomKeepsThePixelUnderThePointerAndFitShowsTheWholeCanvas)
{
    ASSERT_TRUE(view.HoldCanvasSize(QSize(1600, 900)));
    const QPointF pointer(201, 77);
    const POINT before = view.Transform().SurfacePixelAt(pointer);
    // An angle delta of 240 is two notches of 120, and Ctrl makes the wheel zoom instead of
    // scroll.
    QWheelEvent wheel(pointer, view.mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 2);   // two notches: 1.5, then 2
    // At zoom 2 the view must scroll by about 201, 77 to keep this pixel in place, well inside the
    // range of a 1600 x 900 canvas.
    const POINT after = view.Transform().SurfacePixelAt(pointer);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    view.OnZoomFit();
    // 1600 x 900 in 320 x 240: a fifth, and all of it in view.
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 0.2);
    // At a fifth the canvas is 320 x 180: the width decides, since 320 / 1600 is less than 240 /
    // 900.
    EXPECT_EQ(view.Transform().MaxScroll(), QPoint(0, 0));
    EXPECT_EQ(view.ZoomText().toStdString(), "20%");
}

TEST_F(ViewZoom, WheelAndMiddleButtonScroll)
{
    ASSERT_TRUE(view.HoldCanvasSize(QSize(1000, 1000)));
    // One notch towards the user, which moves the view down the canvas.
    QWheelEvent down(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.Transform().Scroll().x(), 0);
    EXPECT_GT(view.Transform().Scroll().y(), 0);

    const QPoint start = view.Transform().Scroll();
    const QByteArray before = Snapshot();
    QTest::mousePress(&view, Qt::MiddleButton, {}, QPoint(200, 200));
    // A move in a drag names no changed button but lists the middle one as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 170), view.mapToGlobal(QPointF(150, 170)), Qt::NoButton,
                     Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::MiddleButton, {}, QPoint(150, 170));
    // The canvas follows the hand: going from 200, 200 to 150, 170 raises the scroll by 50, 30.
    EXPECT_EQ(view.Transform().Scroll(), start + QPoint(50, 30));
    // The middle button drew nothing.
    EXPECT_EQ(Snapshot(), before);
}

TEST(ViewTransformLimits, FarOffPointsAndHugeCanvasesDoNotOverflow)
{
    CViewTransform t;
    t.SetCanvasSize(QSize(1 << 28, 1));   // the widest surface there can be
    t.SetViewportSize(QSize(1920, 1080));
    t.ZoomAt(8, QPointF(1e9, -1e9));
    EXPECT_LE(t.Zoom(), 8);
    // Eight times 2^28 would be 2^31, one more than an int holds. Content of at most 2^30 allows a
    // zoom of 4 here, so the usual upper limit gives way.
    EXPECT_LE(double(t.ContentSize().width()), double(1 << 30));
    // Adding a pointer position to this scroll would overflow, so it must be limited when it is
    // set.
    t.SetScroll(QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
    EXPECT_EQ(t.Scroll(), t.MaxScroll());
    const double far[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), 2147483647.0};
    for (double v : far) {
        // Converting infinity, NaN or a value beyond int's range to int is undefined, so the point
        // has to be bounded while still a double.
        const POINT p = t.SurfacePixelAt(QPointF(v, v));
        EXPECT_LE(std::abs(double(p.x)), double(1 << 30)) << v;
        EXPECT_LE(std::abs(double(p.y)), double(1 << 30)) << v;
    }
    t.ZoomAt(1.0 / 8, QPointF(0, 0));
    const QRect under = t.SurfaceRectUnder(QRect(0, 0, 1920, 1080));
    // The viewport spans 15360 x 8640 surface pixels at an eighth, but the canvas has one row, so
    // the result must be clipped. contains() is false for a null rectangle, so one would fail too.
    EXPECT_TRUE(QRect(0, 0, 1 << 28, 1).contains(under));
}

} // namespace
