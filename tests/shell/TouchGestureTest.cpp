// Fingers in each touch mode: which draw, which pan and pinch, what a palm
// under a stylus leaves (nothing), and the stylus's eraser end. The record
// and the surface are checked after every sequence.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointingDevice>
#include <QSettings>
#include <QTabletEvent>
#include <QTest>

#include <functional>
#include <random>

#include "support/TimingLines.h"
#include "TouchTestSupport.h"
#include "document/RecordText.h"
#include "support/TouchScreen.h"

namespace {

// Drives a touch view with made-up finger, stylus and eraser-end events and checks what each
// sequence leaves in the drawing. Time is the fixture's own: the gesture code reads the clock
// field, which moves only when a helper or a test adds to it, so the gap between two fingers is
// exact. Stroke and TwoFingers send the fingers, SendTablet and Proximity the stylus. AddedBy
// wraps a sequence and returns the script text it appended to the record, and the tests then
// compare pixels, scroll, zoom, finger roles and open windows.
class TouchGesture : public TouchViewTest {
protected:
    std::unique_ptr<QPointingDevice> touchscreen = MakeTestTouchScreen();
    QPointingDevice stylus{QStringLiteral("test stylus"), 4501, QInputDevice::DeviceType::Stylus,
                           QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 3};
    // Differs from the stylus above in its pointer type, Eraser instead of Pen. The device type
    // and the buttons sent are alike for both ends.
    QPointingDevice eraserEnd{QStringLiteral("test stylus, eraser end"), 4502, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Eraser, QInputDevice::Capability::Position, 1, 3};
    int64_t clock = 1000;   // the gestures' milliseconds

    void SetUp() override
    {
        TouchViewTest::SetUp();
        // A failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(view.m_bTouch);
        // The lambda reads the field anew at each call, so a change to clock counts from the next
        // event on.
        view.Gestures().SetClock([this] { return clock; });
    }
    void TearDown() override
    {
        // SetTouchMode stores the mode in the settings and a new view starts from it. Left there,
        // one test's mode would become the starting mode of the next.
        QSettings().remove(QStringLiteral("Touch/Mode"));
        TouchViewTest::TearDown();
    }

    QByteArray Record() const { return WithoutTimingLines(RecordToScript(view.m_drawing.Record())); }
    // What a sequence added to the record.
    QByteArray AddedBy(const std::function<void()>& sequence)
    {
        const QByteArray before = Record();
        sequence();
        const QByteArray after = Record();
        // Cutting off the old length gives the addition only if the record grew at its end. A
        // sequence that rewrote earlier lines fails here.
        EXPECT_TRUE(after.startsWith(before));
        return after.mid(before.size());
    }
    // One finger along a line, events `stepMs` apart.
    void Stroke(int id, QPoint from, QPoint to, int64_t stepMs, int steps = 8)
    {
        QTest::touchEvent(&view, touchscreen.get()).press(id, from);
        for (int i = 1; i <= steps; ++i) {
            clock += stepMs;
            // Multiplying before dividing keeps the points on the line and puts the last one
            // exactly at the end. From 40, 200 to 280, 150 in 8 steps, the first move is at 70,
            // 194 and the eighth at 280, 150.
            QTest::touchEvent(&view, touchscreen.get()).move(id, from + (to - from) * i / steps);
        }
        QTest::touchEvent(&view, touchscreen.get()).release(id, to);
    }
    // Two fingers: a lands, b lands `gapMs` later, both move by their own
    // deltas in steps, both lift.
    void TwoFingers(QPoint a, QPoint b, int64_t gapMs, QPoint moveA, QPoint moveB, int steps = 6)
    {
        QTest::touchEvent(&view, touchscreen.get()).press(1, a);
        clock += gapMs;
        // Finger 1 is reported again where it stands, so the event that brings finger 2 carries
        // both.
        QTest::touchEvent(&view, touchscreen.get()).move(1, a).press(2, b);
        for (int i = 1; i <= steps; ++i) {
            clock += 10;
            QTest::touchEvent(&view, touchscreen.get())
                .move(1, a + moveA * i / steps)
                .move(2, b + moveB * i / steps);
        }
        // Both lift in one event, so no finger is left alone to draw or pan after the gesture.
        QTest::touchEvent(&view, touchscreen.get()).release(1, a + moveA).release(2, b + moveB);
    }
    void SendTablet(const QPointingDevice& device, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                    Qt::MouseButtons buttons)
    {
        QTabletEvent event(type, &device, QPointF(pos), QPointF(view.mapToGlobal(pos)), 0.5, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        // sendEvent returns after the view has handled the event, so the record can be read
        // straight away and the event can live on the stack.
        QApplication::sendEvent(&view, &event);
    }
    void Proximity(bool enter)
    {
        // Qt delivers proximity to the application object, not to a widget, so this goes to qApp
        // rather than to the view.
        QTabletEvent event(enter ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity, &stylus,
                           QPointF(), QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton, Qt::NoButton);
        QApplication::sendEvent(qApp, &event);
    }
    size_t OpenWindows() const
    {
        size_t open = 0;
        for (const auto& [id, window] : view.m_canvas.m_windows)
            open += window->m_nCount != 0;
        return open;
    }
    // The surface point shown at a widget position.
    POINT Under(QPointF widget) const { return view.Transform().SurfacePixelAt(widget * view.SurfaceScale()); }
};

TEST_F(TouchGesture, OneFingerDrawsAlikeInTheDrawingModes)
{
    // The same stroke, slow and fast, in each mode where one finger draws:
    // the record and the pixels are those of every finger drawing.
    for (int64_t stepMs : {40, 5}) {
        // Eight moves at 40 ms take 320 ms, more than the 200 ms at which a second finger comes
        // late; at 5 ms they take 40, less than the 60 ms that is still soon. So the slow stroke
        // outlasts the holding window and the fast one is lifted inside it.
        SCOPED_TRACE(stepMs);
        view.SetTouchMode(TouchMode::AllFingersDraw);
        view.OnEraseAll();
        const QByteArray drawn = AddedBy([&] { Stroke(1, {40, 200}, {280, 150}, stepMs); });
        const QByteArray pixels = Snapshot();
        // Without this, two modes that both recorded nothing would compare as equal.
        ASSERT_TRUE(drawn.contains("down 40 200 1"));

        view.SetTouchMode(TouchMode::TwoFingersNavigate);
        view.OnEraseAll();
        // Held for the window, the finger's ink shows all the same.
        QTest::touchEvent(&view, touchscreen.get()).press(1, QPoint(40, 200));
        EXPECT_EQ(view.Gestures().Roles().at(1), CTouchGestures::Role::Held);
        EXPECT_EQ(view.Overlay().Tails().count(1), 1u);
        QTest::touchEvent(&view, touchscreen.get()).release(1, QPoint(40, 200));
        // Takes the tap away again, so the stroke below starts from the same empty surface as the
        // one it is compared with.
        view.OnEraseAll();
        const QByteArray held = AddedBy([&] { Stroke(1, {40, 200}, {280, 150}, stepMs); });
        // Equal text means the points gathered while the finger was held all reach the record,
        // from the press onwards.
        EXPECT_EQ(held.toStdString(), drawn.toStdString());
        EXPECT_EQ(Snapshot(), pixels);
        EXPECT_EQ(OpenWindows(), 0u);
        EXPECT_TRUE(view.Overlay().IsEmpty());
    }
}

TEST_F(TouchGesture, SecondFingerSoonPansAndLeavesNothing)
{
    view.SetTouchMode(TouchMode::TwoFingersNavigate);
    view.OnZoomIn();
    view.OnZoomIn();
    const double zoom = view.Transform().Zoom();
    ASSERT_GT(zoom, 1);
    view.ScrollTo(QPoint(100, 80));
    // The scroll is read back rather than taken as 100, 80, so the check below holds even if
    // ScrollTo settled elsewhere.
    const QPoint scroll = view.Transform().Scroll();
    const QByteArray pixels = Snapshot();
    // At 60 ms the first finger is still held, so its ink can be dropped before it reaches the
    // record.
    const QByteArray added = AddedBy([&] { TwoFingers({100, 100}, {200, 100}, 60, {-30, -20}, {-30, -20}); });
    EXPECT_EQ(added.toStdString(), "");
    EXPECT_EQ(Snapshot(), pixels);
    // The canvas followed the hand: 30 and 20 widget units.
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), zoom);
    // The fingers go left and up, so the scroll grows. It counts surface pixels: at a surface
    // scale of 2, the 30 and 20 would be 60 and 40.
    EXPECT_EQ(view.Transform().Scroll(), scroll + QPoint(30, 20) * view.SurfaceScale());
    EXPECT_TRUE(view.Overlay().IsEmpty());
    EXPECT_TRUE(view.Gestures().Roles().empty());
}

TEST_F(TouchGesture, PinchZoomsAboutTheFingersCentreWithinTheZoomLimits)
{
    for (TouchMode mode : {TouchMode::TwoFingersNavigate, TouchMode::PenDraws}) {
        SCOPED_TRACE(int(mode));
        view.SetTouchMode(mode);
        // The pass for the mode before ends at the smallest zoom. The 2.0 expected below needs a
        // start at 1.
        view.OnZoomFit();
        const QPointF centre(160, 120);
        const POINT before = Under(centre);
        // The fingers go from 60 apart (130 and 190) to 120 apart (100 and 220), while their
        // centre stays at 160.
        const QByteArray added = AddedBy([&] { TwoFingers({130, 120}, {190, 120}, 20, {-30, 0}, {30, 0}); });
        EXPECT_EQ(added.toStdString(), "");
        // Twice the spread: twice the zoom, the point under the centre kept.
        EXPECT_NEAR(view.Transform().Zoom(), 2.0, 0.02);
        const POINT after = Under(centre);
        EXPECT_NEAR(after.x, before.x, 1);
        EXPECT_NEAR(after.y, before.y, 1);
        // Pinching far out stops at the keyboard zoom's limit.
        for (int i = 0; i < 4; ++i)
            TwoFingers({150, 120}, {170, 120}, 20, {-140, 0}, {140, 0});
        // Each spread went from 20 to 300 apart, a factor of 15, so four of them run well past the
        // limit and the zoom must stop exactly on it.
        EXPECT_DOUBLE_EQ(view.Transform().Zoom(), view.Transform().MaxZoom());
        // The other way: from 280 apart to 10, a factor of 28 each time.
        for (int i = 0; i < 6; ++i)
            TwoFingers({20, 120}, {300, 120}, 20, {135, 0}, {-135, 0});
        EXPECT_DOUBLE_EQ(view.Transform().Zoom(), CViewTransform::kMinZoom);
    }
}

TEST_F(TouchGesture, SecondFingerLateDrawsItsOwnStroke)
{
    view.SetTouchMode(TouchMode::TwoFingersNavigate);
    // After 200 ms the first finger is already drawing, so the second cannot turn the pair into a
    // pan, though both move alike.
    const QByteArray added = AddedBy([&] { TwoFingers({60, 80}, {60, 180}, 200, {200, 0}, {200, 0}); });
    EXPECT_TRUE(added.contains("down 60 80 1")) << added.toStdString();
    EXPECT_TRUE(added.contains("down 60 180 2")) << added.toStdString();
    // The newline in the pattern ties it to the start of a line, so the eraser's eup lines are not
    // counted.
    EXPECT_EQ(added.count("\nup "), 2);
    EXPECT_DOUBLE_EQ(view.Transform().Zoom(), 1);
    EXPECT_EQ(OpenWindows(), 0u);
}

TEST_F(TouchGesture, HeldFingerDrawsOnceTheWindowPassesWithoutAnotherEvent)
{
    view.SetTouchMode(TouchMode::TwoFingersNavigate);
    const QByteArray before = Record();
    QTest::touchEvent(&view, touchscreen.get()).press(1, QPoint(50, 150));
    EXPECT_EQ(Record(), before);
    // Exactly the window, not a millisecond more: a finger held this long already draws.
    clock += kGestureWindowMs;
    view.Gestures().CheckHeld();   // what the view's timer does
    EXPECT_EQ(view.Gestures().Roles().at(1), CTouchGestures::Role::Drawing);
    EXPECT_TRUE(Record().mid(before.size()).contains("down 50 150 1"));
    QTest::touchEvent(&view, touchscreen.get()).release(1, QPoint(50, 150));
    EXPECT_EQ(OpenWindows(), 0u);
}

TEST_F(TouchGesture, InPenModeFingersOnlyNavigate)
{
    view.SetTouchMode(TouchMode::PenDraws);
    view.OnZoomIn();
    view.OnZoomIn();
    view.ScrollTo(QPoint(100, 100));
    const QPoint scroll = view.Transform().Scroll();
    const QByteArray pixels = Snapshot();
    // One finger pans.
    const QByteArray added = AddedBy([&] { Stroke(1, {200, 150}, {160, 130}, 30); });
    EXPECT_EQ(added.toStdString(), "");
    EXPECT_EQ(Snapshot(), pixels);
    // The finger moved 40 left and 20 up, and the scroll takes all of it, with nothing lost to a
    // starting threshold.
    EXPECT_EQ(view.Transform().Scroll(), scroll + QPoint(40, 20) * view.SurfaceScale());
    // The stylus still draws.
    const QByteArray penned = AddedBy([&] {
        SendTablet(stylus, QEvent::TabletPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
        SendTablet(stylus, QEvent::TabletMove, {90, 60}, Qt::NoButton, Qt::LeftButton);
        SendTablet(stylus, QEvent::TabletRelease, {90, 60}, Qt::LeftButton, Qt::NoButton);
    });
    // The view is zoomed and scrolled, so the recorded point need not be the widget's 40, 40. Only
    // the presence of a down is checked.
    EXPECT_TRUE(penned.contains("down ")) << penned.toStdString();
}

TEST_F(TouchGesture, APalmWhileTheStylusIsNearLeavesNothingInEveryMode)
{
    for (TouchMode mode : {TouchMode::AllFingersDraw, TouchMode::TwoFingersNavigate, TouchMode::PenDraws}) {
        SCOPED_TRACE(int(mode));
        view.SetTouchMode(mode);
        view.OnZoomIn();
        // Away from the fitted view and the corner, a stray pan or pinch would show in the scroll
        // or the zoom.
        view.ScrollTo(QPoint(50, 50));
        const QPoint scroll = view.Transform().Scroll();
        const double zoom = view.Transform().Zoom();
        const QByteArray pixels = Snapshot();
        Proximity(true);
        EXPECT_TRUE(view.IsStylusNear());
        // One finger and then a spreading pair: between them they would draw, pan or zoom in
        // whichever mode is set, were the stylus not near.
        const QByteArray added = AddedBy([&] {
            Stroke(3, {200, 200}, {150, 160}, 30);
            TwoFingers({100, 100}, {160, 100}, 20, {-40, 0}, {40, 0});
        });
        Proximity(false);
        EXPECT_EQ(added.toStdString(), "");
        EXPECT_EQ(Snapshot(), pixels);
        EXPECT_EQ(view.Transform().Scroll(), scroll);
        EXPECT_DOUBLE_EQ(view.Transform().Zoom(), zoom);
        EXPECT_TRUE(view.Overlay().IsEmpty());
        view.OnZoomFit();
    }
}

TEST_F(TouchGesture, AFingerDrawingWhenTheStylusComesNearIsLiftedWhereItWas)
{
    QTest::touchEvent(&view, touchscreen.get()).press(1, QPoint(40, 100));
    QTest::touchEvent(&view, touchscreen.get()).move(1, QPoint(120, 100));
    // The stroke is closed here at its last point, 120, 100. The move to 200 and the release that
    // follow must add nothing.
    Proximity(true);
    QTest::touchEvent(&view, touchscreen.get()).move(1, QPoint(200, 100));
    QTest::touchEvent(&view, touchscreen.get()).release(1, QPoint(200, 100));
    Proximity(false);
    const QByteArray record = Record();
    EXPECT_EQ(record.count("\ndown "), 1);
    EXPECT_EQ(record.count("\nup "), 1);
    EXPECT_TRUE(record.contains("up 120 100 1")) << record.toStdString();
    EXPECT_EQ(OpenWindows(), 0u);
}

TEST_F(TouchGesture, TheEraserEndErasesAtTheCurrentWidthAndTheToolComesBack)
{
    view.OnPen();
    Stroke(1, {40, 120}, {280, 120}, 20);
    ASSERT_TRUE(NearColor(Pixel(160, 120), 0xFFFF00));
    // A pen type and width unlike those of the stroke above, so the checks at the end can tell
    // that the tool in use before the erasing came back.
    view.OnBrush();
    view.SetPenWidth(15);
    const QByteArray added = AddedBy([&] {
        // The path slants across the stroke: x is 150 plus a fifth of the way down, so it crosses
        // y 120 at x 154, the pixel checked below, and ends at 158, 140.
        SendTablet(eraserEnd, QEvent::TabletPress, {150, 100}, Qt::LeftButton, Qt::LeftButton);
        for (int y = 105; y <= 140; y += 5)
            SendTablet(eraserEnd, QEvent::TabletMove, {150 + (y - 100) / 5, y}, Qt::NoButton, Qt::LeftButton);
        SendTablet(eraserEnd, QEvent::TabletRelease, {158, 140}, Qt::LeftButton, Qt::NoButton);
    });
    EXPECT_TRUE(added.contains("edown 150 100 0")) << added.toStdString();
    EXPECT_TRUE(added.contains("eup 158 140 0")) << added.toStdString();
    // The leading newline matters, as edown itself contains the word down.
    EXPECT_FALSE(added.contains("\ndown ")) << added.toStdString();
    // The ink under it is gone; the brush at 15 is back.
    EXPECT_FALSE(NearColor(Pixel(154, 120), 0xFFFF00, 60));
    EXPECT_EQ(view.m_nTool, TOOL_FREEHAND);
    EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_BRUSH);
    EXPECT_EQ(view.GetPenWidth(), 15);
}

TEST_F(TouchGesture, FastAlternationLeavesNoStrokeUnfinished)
{
    // Strokes, taps, pans and pinches one after another with little time
    // between, in every mode: every down in the record has its up.
    std::mt19937 random(7);
    for (TouchMode mode : {TouchMode::AllFingersDraw, TouchMode::TwoFingersNavigate, TouchMode::PenDraws}) {
        view.SetTouchMode(mode);
        for (int round = 0; round < 30; ++round) {
            const int kind = int(random() % 4);
            const QPoint a(20 + int(random() % 280), 20 + int(random() % 200));
            const QPoint b(20 + int(random() % 280), 20 + int(random() % 200));
            // From 0 to 299 ms, so second fingers land both inside the holding window and after
            // it.
            const int64_t gap = int64_t(random() % 300);
            if (kind == 0)
                Stroke(1 + round % 3, a, b, int64_t(random() % 40));
            else if (kind == 1)
                TwoFingers(a, b, gap, QPoint(10, 5), QPoint(-10, 5), 2);
            else if (kind == 2)
                Stroke(4, a, a, 1, 1);
            else {
                // Fingers lost: the sequence ends without their releases.
                QTest::touchEvent(&view, touchscreen.get()).press(5, a).press(6, b);
                clock += gap;
                QTest::touchEvent(&view, touchscreen.get()).move(5, b).move(6, a);
                // The cancel stands in for both releases: held fingers must be forgotten and
                // strokes under way finished, which the checks after the rounds confirm.
                QTouchEvent cancel(QEvent::TouchCancel, touchscreen.get());
                QApplication::sendEvent(&view, &cancel);
            }
            clock += int64_t(random() % 200);
        }
        EXPECT_EQ(OpenWindows(), 0u) << int(mode);
        EXPECT_TRUE(view.Gestures().Roles().empty()) << int(mode);
    }
    const QByteArray record = Record();
    EXPECT_EQ(record.count("\ndown "), record.count("\nup "));
    // Keeps the equality above from passing with no strokes at all.
    EXPECT_GT(record.count("\ndown "), 10);
}

TEST_F(TouchGesture, TheModeIsRememberedAndUnknownSettingsFallBack)
{
    view.SetTouchMode(TouchMode::PenDraws);
    EXPECT_EQ(LoadTouchMode(QSettings()), TouchMode::PenDraws);
    // An unknown word, a number and an empty value: each must load as every finger drawing.
    for (const QVariant& damaged : {QVariant(QStringLiteral("three-fingers")), QVariant(7), QVariant()}) {
        QSettings settings;
        settings.setValue(QStringLiteral("Touch/Mode"), damaged);
        EXPECT_EQ(LoadTouchMode(settings), TouchMode::AllFingersDraw);
    }
    QSettings().setValue(QStringLiteral("Touch/Mode"), QStringLiteral("two-fingers-navigate"));
    // Built after the setting is written, because the view takes its mode from the settings as it
    // is constructed.
    ProbeView fresh;
    EXPECT_EQ(fresh.GetTouchMode(), TouchMode::TwoFingersNavigate);
}

} // namespace
