// Pointer input: the line tool, moves, the repaint throttle, real mouse
// events, capture and the touch-mode mouse filter.
#include <QMouseEvent>
#include <QPointingDevice>

#include "ViewTestSupport.h"

namespace {

using ViewInput = ViewTest;

TEST_F(ViewInput, LineToolDotThenLineThenANewLine)
{
    view.OnLine();
    const QByteArray start = Snapshot();

    // First press: a dot at the point and nothing else.
    view.PointerDown(0, 40, 200, 0);
    const QRegion dot = Changed(start, Snapshot());
    EXPECT_FALSE(dot.isEmpty());
    EXPECT_TRUE(QRect(40 - 4, 200 - 4, 9, 9).contains(dot.boundingRect())) << dot.boundingRect().x();
    EXPECT_TRUE(view.m_bLinePending);
    EXPECT_EQ(view.m_ptLineStart.x, 40);
    EXPECT_EQ(view.m_ptLineStart.y, 200);
    view.PointerUp(0, 40, 200, 0);   // a release draws nothing
    EXPECT_EQ(Changed(start, Snapshot()), dot);

    // Moves draw no rubber band.
    const QByteArray afterDot = Snapshot();
    view.PointerMove(MK_LBUTTON, 150, 100, 0);
    EXPECT_EQ(Snapshot(), afterDot);

    // Second press: the line from the first point, in the line tool's blue.
    view.PointerDown(0, 240, 200, 0);
    EXPECT_FALSE(view.m_bLinePending);
    EXPECT_EQ(Pixel(140, 200), COLORREF(0xFF0000));
    EXPECT_EQ(Changed(afterDot, Snapshot()).boundingRect().left() <= 44, true);
    view.PointerUp(0, 240, 200, 0);

    // Third press starts a new line: only a dot.
    const QByteArray beforeThird = Snapshot();
    view.PointerDown(0, 100, 60, 0);
    EXPECT_TRUE(view.m_bLinePending);
    EXPECT_TRUE(QRect(96, 56, 9, 9).contains(Changed(beforeThird, Snapshot()).boundingRect()));
}

TEST_F(ViewInput, AToolCommandBetweenThePressesDropsTheFirstPoint)
{
    view.OnLine();
    view.PointerDown(0, 40, 200, 0);
    view.PointerUp(0, 40, 200, 0);
    view.OnLine();
    const QByteArray before = Snapshot();
    view.PointerDown(0, 240, 200, 0);
    EXPECT_TRUE(view.m_bLinePending);   // a new first point, no line
    EXPECT_EQ(Pixel(140, 200), COLORREF(0xF0F0F0));
    EXPECT_TRUE(QRect(236, 196, 9, 9).contains(Changed(before, Snapshot()).boundingRect()));
}

TEST_F(ViewInput, PressAndReleaseAlwaysAskForARepaintAndLeaveTheThrottleAlone)
{
    view.m_nPaintTime = 50000;
    view.Throttle().SetLastAsk(now);
    view.PointerDown(0, 50, 150, 0);
    EXPECT_EQ(view.invalidates, 1);
    view.PointerUp(0, 50, 150, 0);
    EXPECT_EQ(view.invalidates, 2);
    EXPECT_EQ(view.Throttle().LastAsk(), now);
}

TEST_F(ViewInput, AMoveWithoutTheButtonDoesNothing)
{
    view.PointerDown(0, 50, 150, 0);
    view.PointerMove(MK_LBUTTON, 70, 160, 0);
    const QByteArray before = Snapshot();
    ResetCounts();
    view.Throttle().SetLastAsk(1);
    for (UINT flags : {0u, MK_RBUTTON, MK_SHIFT | MK_CONTROL | MK_MBUTTON}) {
        for (int i = 0; i < 6; ++i)
            view.PointerMove(flags, 100 + 20 * i, 170 + 5 * i, 0);
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(view.invalidates, 0);
    EXPECT_EQ(view.Throttle().LastAsk(), 1);
    EXPECT_FALSE(view.Throttle().IsHolding());
    // The stroke is still there to go on with.
    view.PointerMove(MK_LBUTTON, 120, 180, 0);
    view.PointerMove(MK_LBUTTON, 150, 190, 0);
    EXPECT_NE(Snapshot(), before);
}

TEST_F(ViewInput, MoveThrottleFollowsTheLastPaintTime)
{
    // Microseconds: a move asks once the last paint's duration has passed
    // since the last ask; one held back waits for the hold-off's end.
    struct Case {
        int64_t paintTime;
        int64_t last;
        int64_t now;
        bool asks;
        int waitMs;   // the timer of a held-back move
    };
    const Case cases[] = {
        {15000, 1000000, 1014999, false, 1},
        {15000, 1000000, 1015000, true, 0},
        {15000, 1000000, 1000000, false, 15},
        {15000, 1000000, 1002500, false, 13},
        {0, 1000000, 1000000, true, 0},   // paints measured 0: every move asks
        {0, 1000000, 1000001, true, 0},
        {1, 1000000, 1000000, false, 1},
        {1, 1000000, 1000001, true, 0},
        {800, 1000000, 1000799, false, 1},
        {15000, 1000000, 999000, true, 0},   // a clock behind the last ask asks
    };
    for (UINT tool : {UINT(ID_BRUSH), UINT(ID_LINE)}) {   // the line tool asks too
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << " paint " << c.paintTime << " last "
                                            << c.last << " now " << c.now);
            view.OnCmdMsg(tool);
            view.PointerDown(0, 30, 100, 0);
            QCoreApplication::processEvents();   // the press's paint
            view.Throttle().Cancel();            // the hold-off of the case before
            view.m_nPaintTime = c.paintTime;
            view.Throttle().SetLastAsk(c.last);
            now = c.now;
            ResetCounts();
            view.PointerMove(MK_LBUTTON, 60, 110, 0);
            EXPECT_EQ(view.invalidates, c.asks ? 1 : 0);
            EXPECT_EQ(view.Throttle().LastAsk(), c.asks ? c.now : c.last);
            EXPECT_EQ(view.Throttle().IsHolding(), !c.asks);
            if (!c.asks) {
                EXPECT_EQ(view.Throttle().HoldOffMilliseconds(), c.waitMs);
            }
            view.PointerUp(0, 60, 110, 0);
        }
    }
}

TEST_F(ViewInput, ChangesMadeWhileARepaintIsPendingJoinIt)
{
    // Every change before a paint is in the region that paint covers, even a
    // throttled move's, as when the whole view is repainted.
    view.OnPen();
    view.m_nPaintTime = 40000;
    view.Throttle().SetLastAsk(now);
    const QByteArray before = Snapshot();
    view.PointerDown(0, 20, 20, 0);
    for (int i = 1; i <= 8; ++i)
        view.PointerMove(MK_LBUTTON, 20 + 30 * i, 20 + 20 * i, 0);   // all throttled
    EXPECT_EQ(view.invalidates, 1);
    const QRegion changed = Changed(before, Snapshot());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_TRUE((changed - view.requested).isEmpty());
}

TEST_F(ViewInput, ReleaseWithoutCaptureIsIgnoredInMouseMode)
{
    view.PointerDown(0, 50, 150, 0);
    view.PointerMove(MK_LBUTTON, 80, 160, 0);
    view.PointerMove(MK_LBUTTON, 110, 170, 0);
    EXPECT_TRUE(view.HasCapture());
    view.hide();   // the window goes away mid-stroke: the capture is lost
    EXPECT_FALSE(view.HasCapture());
    const QByteArray before = Snapshot();
    ResetCounts();
    view.PointerUp(0, 110, 170, 0);
    EXPECT_EQ(Snapshot(), before);   // no PenUp: the closing spans are not drawn
    EXPECT_EQ(view.invalidates, 0);

    // The same release with the capture held finishes the stroke.
    view.show();
    view.PointerDown(0, 50, 150, 0);
    view.PointerMove(MK_LBUTTON, 80, 160, 0);
    view.PointerMove(MK_LBUTTON, 110, 170, 0);
    const QByteArray held = Snapshot();
    view.PointerUp(0, 110, 170, 0);
    EXPECT_FALSE(view.HasCapture());
    EXPECT_NE(Snapshot(), held);
}

TEST_F(ViewInput, ATouchContactDrawsWithItsOwnTipAndWindow)
{
    view.OnPen();
    view.PointerDown(0, 50, 50, 7);
    EXPECT_EQ(view.m_canvas.m_pTip, view.m_canvas.m_tips.at(7));
    EXPECT_EQ(view.m_canvas.m_pWindow, view.m_canvas.m_windows.at(7));
    EXPECT_EQ(view.m_canvas.m_windows.at(7)->m_nCount, 3);
    view.PointerUp(0, 50, 50, 7);
}

// A mouse event as Qt delivers it: a real one, or one made from touch.
void SendMouse(QWidget& target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons, bool fromTouch,
               const QPointingDevice* touchDevice)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(pos), target.mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier, fromTouch ? Qt::MouseEventSynthesizedByQt : Qt::MouseEventNotSynthesized,
                      fromTouch ? touchDevice : QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(&target, &event);
}

TEST_F(ViewInput, MouseEventsThroughQtDrawAlongTheirPath)
{
    view.OnPen();
    const QByteArray before = Snapshot();
    const QPoint path[] = {{40, 150}, {90, 170}, {140, 180}, {190, 170}, {240, 150}};
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, path[0]);
    EXPECT_TRUE(view.HasCapture());
    for (size_t i = 1; i < std::size(path); ++i)
        QTest::mouseMove(&view, path[i]);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, path[std::size(path) - 1]);
    EXPECT_FALSE(view.HasCapture());

    // Ink (the pen's cyan) at both ends; the smoothed curve cuts the corners
    // between, but passes over or beside every point of the path.
    EXPECT_TRUE(NearColor(Pixel(40, 150), 0xFFFF00));
    EXPECT_TRUE(NearColor(Pixel(240, 150), 0xFFFF00));
    for (const QPoint& p : path)
        EXPECT_NE(Pixel(p.x(), p.y()), COLORREF(0xF0F0F0)) << p.x();
    const QRect changed = Changed(before, Snapshot()).boundingRect();
    EXPECT_TRUE(QRect(30, 140, 221, 51).contains(changed));
    EXPECT_LE(changed.left(), 40);
    EXPECT_GE(changed.right(), 240);
}

TEST_F(ViewInput, InTouchModeOnlyRealMouseEventsDraw)
{
    const QPointingDevice* touchscreen = QTest::createTouchDevice();
    view.OnPen();
    view.m_bTouch = TRUE;
    const QByteArray before = Snapshot();

    // Made from touch: neither the canvas nor the capture sees them.
    SendMouse(view, QEvent::MouseButtonPress, {40, 100}, Qt::LeftButton, true, touchscreen);
    SendMouse(view, QEvent::MouseMove, {100, 120}, Qt::LeftButton, true, touchscreen);
    SendMouse(view, QEvent::MouseMove, {160, 130}, Qt::LeftButton, true, touchscreen);
    SendMouse(view, QEvent::MouseButtonRelease, {160, 130}, Qt::NoButton, true, touchscreen);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(view.invalidates, 0);
    EXPECT_FALSE(view.HasCapture());
    EXPECT_TRUE(view.m_canvas.m_windows.count(0) == 0 || view.m_canvas.m_windows.at(0)->m_nCount == 0);

    // A real mouse still draws as contact 0, without taking the capture.
    SendMouse(view, QEvent::MouseButtonPress, {40, 100}, Qt::LeftButton, false, touchscreen);
    EXPECT_FALSE(view.HasCapture());
    SendMouse(view, QEvent::MouseMove, {100, 120}, Qt::LeftButton, false, touchscreen);
    SendMouse(view, QEvent::MouseMove, {160, 130}, Qt::LeftButton, false, touchscreen);
    SendMouse(view, QEvent::MouseButtonRelease, {160, 130}, Qt::NoButton, false, touchscreen);
    EXPECT_NE(Pixel(100, 120), COLORREF(0xF0F0F0));
    EXPECT_GE(view.invalidates, 2);

    // In mouse mode the same made-up events draw.
    view.m_bTouch = FALSE;
    const QByteArray mouseMode = Snapshot();
    SendMouse(view, QEvent::MouseButtonPress, {40, 200}, Qt::LeftButton, true, touchscreen);
    SendMouse(view, QEvent::MouseMove, {100, 210}, Qt::LeftButton, true, touchscreen);
    SendMouse(view, QEvent::MouseButtonRelease, {100, 210}, Qt::NoButton, true, touchscreen);
    EXPECT_NE(Snapshot(), mouseMode);
}

} // namespace
