// Fingers on a touchscreen drawing in the view, through Qt's touch events and
// the real touch platform.
#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>

#include <cstdlib>
#include <vector>

#include "TouchTestSupport.h"
#include "support/TouchScreen.h"

namespace {

// Sends synthetic touches to a view and judges them by the pixels that changed between two
// snapshots and by the canvas's tips and spline windows. Contacts are known to the canvas by small
// slot numbers from 1, whatever ids the events carry, and the mouse has an entry of its own beside
// them. Where a test takes its first snapshot decides what it sees: before the press for a whole
// stroke, after the press for what the moves add, just before the end for the tail.
class TouchDrawing : public TouchViewTest {
protected:
    // Listed by Qt before the first initial update, so the view enters touch mode.
    std::unique_ptr<QPointingDevice> touchscreen = MakeTestTouchScreen();

    // Every pixel of changed lies within reach of one of the lines: the
    // horizontal ones at rows ys or the vertical ones at columns xs.
    static bool AllNear(const QRegion& changed, const std::vector<int>& ys, const std::vector<int>& xs, int reach)
    {
        // Tests the region pixel by pixel. QRect's bottom() and right() are the last row and
        // column inside the rectangle, hence <=. An empty region passes, so the tests also check
        // that expected points did change.
        for (const QRect& rect : changed) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    bool near = false;
                    for (int row : ys)
                        near = near || std::abs(y - row) <= reach;
                    for (int column : xs)
                        near = near || std::abs(x - column) <= reach;
                    if (!near)
                        return false;
                }
            }
        }
        return true;
    }

    // Counts strokes still in progress. A finished stroke's window stays in the map with m_nCount
    // at 0, so the size of the map would count finished ones too.
    size_t OpenWindows() const
    {
        size_t open = 0;
        for (const auto& [id, window] : view.m_canvas.m_windows)
            open += window->m_nCount != 0;
        return open;
    }
};

TEST_F(TouchDrawing, TwoFingersDrawTwoIndependentStrokes)
{
    // Both are preconditions: the view must have entered touch mode and must accept touch events,
    // or the strokes below would prove nothing about that mode.
    ASSERT_TRUE(view.m_bTouch);
    ASSERT_TRUE(view.testAttribute(Qt::WA_AcceptTouchEvents));
    const QByteArray before = Snapshot();

    // Touch ids as a touchscreen hands them out: large and unrelated.
    const int a = 1000, b = 2000;
    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // both presses travel in one event.
    QTest::touchEvent(&view, touchscreen.get()).press(a, QPoint(40, 60)).press(b, QPoint(40, 170));
    for (int x = 50; x <= 260; x += 10)
        QTest::touchEvent(&view, touchscreen.get()).move(a, QPoint(x, 60)).move(b, QPoint(x, 170));
    QTest::touchEvent(&view, touchscreen.get()).release(a, QPoint(260, 60)).release(b, QPoint(260, 170));

    const QRegion changed = Changed(before, Snapshot());
    for (int x : {60, 150, 250}) {
        EXPECT_TRUE(changed.contains(QPoint(x, 60))) << "first stroke at x " << x;
        EXPECT_TRUE(changed.contains(QPoint(x, 170))) << "second stroke at x " << x;
    }
    // Nothing joins the two: every changed pixel is close to one of them.
    EXPECT_TRUE(AllNear(changed, {60, 170}, {}, 10));
    // Rows 80 to 149 lie between the strokes at 60 and 170 and must stay untouched; a line joining
    // the two fingers would cross them.
    EXPECT_TRUE(changed.intersected(QRect(0, 80, kWidth, 70)).isEmpty());

    // Each finger had its own tip and spline window, as contacts 1 and 2.
    EXPECT_EQ(view.m_canvas.m_tips.size(), 3u);
    // Ids 1000 and 2000 became slots 1 and 2. The three tips are the mouse's and one for each
    // finger.
    EXPECT_EQ(view.m_canvas.m_windows.count(1), 1u);
    EXPECT_EQ(view.m_canvas.m_windows.count(2), 1u);
    EXPECT_EQ(OpenWindows(), 0u) << "both strokes were finished";
}

TEST_F(TouchDrawing, FiveFingersDrawFiveIndependentStrokes)
{
    const QByteArray before = Snapshot();
    // Columns stand 50 apart while the reach checked below is 10, so the strokes' bands cannot
    // overlap and ink between two fingers is noticed.
    const std::vector<int> columns{40, 90, 140, 190, 240};
    {
        // A named sequence sends its event when it goes out of scope. The braces end that scope
        // here, so the five presses arrive together and before the first move.
        auto seq = QTest::touchEvent(&view, touchscreen.get());
        // Ids run 100, 107, 114, 121, 128: neither consecutive nor usable as slot numbers.
        for (size_t i = 0; i < columns.size(); ++i)
            seq.press(int(100 + 7 * i), QPoint(columns[i], 30));
    }
    for (int y = 40; y <= 210; y += 10) {
        auto seq = QTest::touchEvent(&view, touchscreen.get());
        for (size_t i = 0; i < columns.size(); ++i)
            seq.move(int(100 + 7 * i), QPoint(columns[i], y));
    }
    {
        auto seq = QTest::touchEvent(&view, touchscreen.get());
        for (size_t i = 0; i < columns.size(); ++i)
            seq.release(int(100 + 7 * i), QPoint(columns[i], 210));
    }

    const QRegion changed = Changed(before, Snapshot());
    for (int column : columns) {
        EXPECT_TRUE(changed.contains(QPoint(column, 60))) << "stroke at x " << column;
        EXPECT_TRUE(changed.contains(QPoint(column, 190))) << "stroke at x " << column;
    }
    // Passing no rows means a pixel can be accepted only by its distance from a column.
    EXPECT_TRUE(AllNear(changed, {}, columns, 10));
    EXPECT_EQ(view.m_canvas.m_tips.size(), 6u) << "the mouse's and one per finger";
    for (uint32_t slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(view.m_canvas.m_windows.count(slot), 1u) << slot;
    EXPECT_EQ(OpenWindows(), 0u);
}

TEST_F(TouchDrawing, AStationaryFingerDoesNotDraw)
{
    QTest::touchEvent(&view, touchscreen.get()).press(1, QPoint(40, 60)).press(2, QPoint(40, 170));
    // Taken after the press, so a mark made by putting the fingers down does not count; what
    // remains is the work of the moves.
    const QByteArray before = Snapshot();
    // The first finger rests (moved to where it is), the second draws.
    for (int x = 50; x <= 200; x += 10)
        QTest::touchEvent(&view, touchscreen.get()).move(1, QPoint(40, 60)).move(2, QPoint(x, 170));
    const QRegion changed = Changed(before, Snapshot());
    EXPECT_TRUE(changed.contains(QPoint(100, 170)));
    // Row 60 is left out on purpose: a single pixel drawn by the resting finger would fail here.
    EXPECT_TRUE(AllNear(changed, {170}, {}, 10));
    // Lifts both fingers after the checks, so the ends of the strokes do not enter the comparison.
    QTest::touchEvent(&view, touchscreen.get()).release(1, QPoint(40, 60)).release(2, QPoint(200, 170));
}

TEST_F(TouchDrawing, TenThousandTapsKeepTheCanvasSmall)
{
    // Straight to the view: QTest pauses a millisecond before every event.
    auto send = [&](QEvent::Type type, QEventPoint::State state, int id, QPoint at) {
        // The global position is mapped from the same local point, so both coordinates name one
        // place wherever the view sits on the screen.
        const QEventPoint point(id, state, at, view.mapToGlobal(QPointF(at)));
        QTouchEvent event(type, touchscreen.get(), Qt::NoModifier, {point});
        QCoreApplication::sendEvent(&view, &event);
    };
    for (int id = 1; id <= 10000; ++id) {
        // Walks the taps over the canvas: x runs from 20 to 299, and y grows by one every 280 ids.
        // Id 281 lands at (21, 21), id 10000 at (220, 55).
        const QPoint at(20 + id % 280, 20 + (id / 280) % 200);
        send(QEvent::TouchBegin, QEventPoint::State::Pressed, id, at);
        // Each finger is lifted before the next goes down, so one slot serves all ten thousand
        // ids. Keeping state per id would make the maps checked below grow with each tap.
        send(QEvent::TouchEnd, QEventPoint::State::Released, id, at);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_canvas.m_tips.size(), 2u) << "the mouse's tip and one finger's";
    EXPECT_EQ(view.m_canvas.m_windows.size(), 2u);
}

TEST_F(TouchDrawing, ACancelledTouchFinishesItsStroke)
{
    QTest::touchEvent(&view, touchscreen.get()).press(5, QPoint(40, 60));
    for (int x = 50; x <= 200; x += 10)
        QTest::touchEvent(&view, touchscreen.get()).move(5, QPoint(x, 60));
    // Makes sure a stroke is really in progress, since otherwise the cancel would have nothing to
    // finish.
    ASSERT_EQ(OpenWindows(), 1u);
    const QByteArray before = Snapshot();

    // This event carries no points, so the stroke's end can come only from the last position
    // remembered for the finger, (200, 60).
    QTouchEvent cancel(QEvent::TouchCancel, touchscreen.get());
    QCoreApplication::sendEvent(&view, &cancel);

    EXPECT_EQ(OpenWindows(), 0u) << "the stroke was lifted";
    const QRegion tail = Changed(before, Snapshot());
    EXPECT_TRUE(tail.contains(QPoint(195, 60))) << "its end drawn up to the last point";
    EXPECT_TRUE(AllNear(tail, {60}, {}, 10));

    // The next touch starts a stroke of its own in the freed slot.
    const QByteArray beforeNext = Snapshot();
    QTest::touchEvent(&view, touchscreen.get()).press(6, QPoint(40, 170));
    for (int x = 50; x <= 200; x += 10)
        QTest::touchEvent(&view, touchscreen.get()).move(6, QPoint(x, 170));
    QTest::touchEvent(&view, touchscreen.get()).release(6, QPoint(200, 170));
    const QRegion next = Changed(beforeNext, Snapshot());
    EXPECT_TRUE(next.contains(QPoint(100, 170)));
    EXPECT_TRUE(AllNear(next, {170}, {}, 10));
    // Still the two entries of the mouse and one finger: id 6 took the slot id 5 had left, where a
    // new slot would have made three.
    EXPECT_EQ(view.m_canvas.m_windows.size(), 2u);
}

TEST_F(TouchDrawing, MouseModeKeepsTouchesDrawing)
{
    // Leaves touch mode after the view has entered it; touches must go on drawing with m_bTouch
    // false.
    view.OnMouseMode();
    ASSERT_FALSE(view.m_bTouch);
    const QByteArray before = Snapshot();
    QTest::touchEvent(&view, touchscreen.get()).press(3, QPoint(40, 100));
    for (int x = 50; x <= 200; x += 10)
        QTest::touchEvent(&view, touchscreen.get()).move(3, QPoint(x, 100));
    QTest::touchEvent(&view, touchscreen.get()).release(3, QPoint(200, 100));
    EXPECT_TRUE(Changed(before, Snapshot()).contains(QPoint(120, 100)));
    // The touch must not leave the view holding the mouse capture once the finger is up.
    EXPECT_FALSE(view.HasCapture());
}

TEST_F(TouchDrawing, MouseModeTwoFingersBothFinishTheirStrokes)
{
    view.OnMouseMode();
    ASSERT_FALSE(view.m_bTouch);
    QTest::touchEvent(&view, touchscreen.get()).press(3, QPoint(40, 60)).press(4, QPoint(40, 170));
    for (int x = 50; x <= 200; x += 10)
        QTest::touchEvent(&view, touchscreen.get()).move(3, QPoint(x, 60)).move(4, QPoint(x, 170));
    // One event lifts the first finger and moves the second, so ending one stroke must not end or
    // forget the other.
    QTest::touchEvent(&view, touchscreen.get()).release(3, QPoint(200, 60)).move(4, QPoint(200, 170));
    // Taken after the first finger's release, so the change seen at the end belongs to the second
    // stroke's tail alone.
    const QByteArray before = Snapshot();
    QTest::touchEvent(&view, touchscreen.get()).release(4, QPoint(200, 170));
    EXPECT_EQ(OpenWindows(), 0u) << "the second finger's stroke was ended";
    EXPECT_TRUE(Changed(before, Snapshot()).contains(QPoint(195, 170))) << "its tail was drawn";
}

} // namespace
