// A stylus: it draws as the mouse does; one that reports pressure gives the
// brush its pressure instead of the speed rule, and leaves the other pens as
// they are.
#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>

#include "ViewTestSupport.h"

namespace {

// Plays one fixed path through the view as mouse events or tablet events and compares the
// resulting surfaces byte for byte. The two styluses differ in whether they declare the Pressure
// capability, and both report a pressure value, so the tests show that the view goes by the
// capability. Send builds and delivers one tablet event; StylusStroke and MouseStroke chain events
// into the same press, move, release order. Drawn erases before it draws, which makes any two of
// its results comparable.
class ViewTablet : public ViewTest {
protected:
    QPointingDevice pressureStylus{QStringLiteral("test stylus"), 4401, QInputDevice::DeviceType::Stylus,
                                   QPointingDevice::PointerType::Pen,
                                   QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
    QPointingDevice plainStylus{QStringLiteral("test stylus without pressure"), 4402,
                                QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                                QInputDevice::Capability::Position, 1, 3};

    void Send(const QPointingDevice& device, QEvent::Type type, QPoint pos, qreal pressure, Qt::MouseButton button,
              Qt::MouseButtons buttons)
    {
        // The five zeros are both tilts, tangential pressure, rotation and height.
        QTabletEvent event(type, &device, QPointF(pos), QPointF(view.mapToGlobal(pos)), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QApplication::sendEvent(&view, &event);
        // Qt makes a mouse event out of a tablet event from the platform that nobody accepts, so
        // an ignored one could draw a second time as the mouse.
        EXPECT_TRUE(event.isAccepted());
    }
    // A stroke through the points, at one pressure.
    void StylusStroke(const QPointingDevice& device, const std::vector<QPoint>& points, qreal pressure)
    {
        // The path must not be empty, as front() and back() need a point. A single point gives a
        // press and a release without moves.
        Send(device, QEvent::TabletPress, points.front(), pressure, Qt::LeftButton, Qt::LeftButton);
        for (size_t i = 1; i < points.size(); ++i)
            Send(device, QEvent::TabletMove, points[i], pressure, Qt::NoButton, Qt::LeftButton);
        // Buttons is empty because Qt lists the buttons still held after the event.
        Send(device, QEvent::TabletRelease, points.back(), 0, Qt::LeftButton, Qt::NoButton);
    }
    void MouseStroke(const std::vector<QPoint>& points)
    {
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(&view, points[i]);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, points.back());
    }
    // Surface pixels a stroke changed on a freshly erased canvas.
    template <class Draw>
    QByteArray Drawn(Draw draw)
    {
        // The result is the whole surface, so an empty draw yields the blank baseline that the
        // pressure test counts changes against.
        view.OnEraseAll();
        draw();
        return Snapshot();
    }

    const std::vector<QPoint> path{{30, 60}, {48, 66}, {70, 75}, {95, 80}, {120, 78}, {150, 70},
                                   {175, 66}, {200, 70}, {230, 82}, {260, 95}};
};

TEST_F(ViewTablet, ThePensPressureDrivesTheBrush)
{
    view.OnBrush();
    const QByteArray before = Drawn([] {});
    const struct {
        qreal pressure;
        // The values match pressure times 511, cut to a whole number, with 150 as the least: 0.6
        // gives 306.6, so 306, while 0.1 gives 51 and is raised to 150.
        int z;
    } cases[] = {{1.0, 511}, {0.6, 306}, {0.35, 178}, {0.1, 150}};
    // Larger than any ink count here, so the first case passes; the cases must run from hard to
    // light.
    int previousInk = 1 << 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressure);
        const QByteArray drawn = Drawn([&] {
            Send(pressureStylus, QEvent::TabletPress, path[0], c.pressure, Qt::LeftButton, Qt::LeftButton);
            for (size_t i = 1; i < path.size(); ++i)
                Send(pressureStylus, QEvent::TabletMove, path[i], c.pressure, Qt::NoButton, Qt::LeftButton);
            // Read before the release, which reports pressure 0. The stylus stroke is kept under
            // the mouse's contact.
            EXPECT_EQ(view.m_canvas.m_windows.at(kMouseContact)->m_nLastZ, c.z);
            Send(pressureStylus, QEvent::TabletRelease, path.back(), 0, Qt::LeftButton, Qt::NoButton);
        });
        const int ink = CountChanged(before, drawn);
        EXPECT_GT(ink, 0);
        EXPECT_LT(ink, previousInk) << "a lighter press draws less ink";
        previousInk = ink;
    }
}

TEST_F(ViewTablet, WithoutPressureTheStylusKeepsTheSpeedRuleAsTheMouseDoes)
{
    for (UINT tool : {UINT(ID_BRUSH), UINT(ID_PEN)}) {
        SCOPED_TRACE(tool);
        view.OnCmdMsg(tool);
        const QByteArray mouse = Drawn([&] { MouseStroke(path); });
        // The 0.7 must have no effect, since this device does not declare pressure.
        const QByteArray stylus = Drawn([&] { StylusStroke(plainStylus, path, 0.7); });
        EXPECT_EQ(stylus, mouse);
    }
}

TEST_F(ViewTablet, ThePressureLeavesTheOtherPensAsTheyAre)
{
    for (UINT tool : {UINT(ID_PEN), UINT(ID_HIGHLIGHTER), UINT(ID_WATERPEN)}) {
        SCOPED_TRACE(tool);
        view.OnCmdMsg(tool);
        const QByteArray mouse = Drawn([&] { MouseStroke(path); });
        const QByteArray light = Drawn([&] { StylusStroke(pressureStylus, path, 0.2); });
        const QByteArray hard = Drawn([&] { StylusStroke(pressureStylus, path, 1.0); });
        EXPECT_EQ(light, mouse);
        EXPECT_EQ(hard, mouse);
    }
    // And the brush differs from the mouse's once the pen presses.
    view.OnBrush();
    // The two arguments may be evaluated in either order; each erases first, so the result is the
    // same.
    EXPECT_NE(Drawn([&] { StylusStroke(pressureStylus, path, 1.0); }), Drawn([&] { MouseStroke(path); }));
}

TEST_F(ViewTablet, AHoveringStylusDrawsNothing)
{
    view.OnPen();
    const QByteArray before = Snapshot();
    for (const QPoint& p : path)
        Send(pressureStylus, QEvent::TabletMove, p, 0, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Snapshot(), before);
    // A hover must not start a stroke either, which would leave the pointer captured.
    EXPECT_FALSE(view.HasCapture());
}

} // namespace
