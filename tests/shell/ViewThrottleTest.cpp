// The repaint throttle of pointer moves: it holds moves back while paints
// take time, and a move it holds back is shown when the hold-off ends.
#include <QPainter>
#include <QRandomGenerator>

#include "ViewTestSupport.h"
#include "platform/SurfaceImage.h"

namespace {

// A view whose repaints the test runs itself: what the window shows is a
// picture painted only where the view asked for repaints.
class ScreenView : public CInkoraView {
public:
    QRegion pending;   // surface pixels asked for and not yet painted
    QImage screen;

    void PaintPending()
    {
        if (screen.isNull()) {
            screen = QImage(m_canvas.m_nWidth, m_canvas.m_nHeight, QImage::Format_RGB32);
            screen.fill(Qt::magenta);
            pending = QRect(screen.rect());
        }
        QPainter painter(&screen);
        OnDraw(painter, pending);
        pending = QRegion();
    }

protected:
    void RunTouchSetup() override {}
    void RequestRepaint(const QRegion& surfacePixels) override { pending += surfacePixels; }
};

QImage Expected(const CInkoraView& view)
{
    return SurfaceImage(view.m_canvas.m_hBitmap).convertToFormat(QImage::Format_RGB32);
}

class ViewThrottle : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRepaintThrottle::SetClockSource([this] { return now; });
        view.resize(320, 240);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.OnInitialUpdate();
        ASSERT_EQ(view.devicePixelRatioF(), 1.0);
        view.PaintPending();
    }
    void TearDown() override { CRepaintThrottle::SetClockSource(nullptr); }

    int64_t now = 7000000;
    ScreenView view;
};

TEST_F(ViewThrottle, AHeldBackMoveIsShownWhenTheHoldOffEnds)
{
    for (UINT tool : {UINT(ID_PEN), UINT(ID_BRUSH)}) {
        SCOPED_TRACE(tool);
        view.OnCmdMsg(tool);
        view.PointerDown(0, 40, 40, 0);
        view.PointerMove(MK_LBUTTON, 60, 50, 0);
        view.PaintPending();
        view.m_nPaintTime = 6000;   // paints take 6 ms
        view.Throttle().SetLastAsk(now);
        now += 2000;
        view.PointerMove(MK_LBUTTON, 90, 60, 0);
        view.PointerMove(MK_LBUTTON, 140, 80, 0);
        EXPECT_TRUE(view.Throttle().IsHolding());
        EXPECT_EQ(view.Throttle().HoldOffMilliseconds(), 4);
        EXPECT_TRUE(view.HasUnrequestedChanges());
        view.PaintPending();
        EXPECT_NE(view.screen, Expected(view)) << "held back, not yet shown";

        QTRY_VERIFY_WITH_TIMEOUT(!view.Throttle().IsHolding(), 2000);
        EXPECT_FALSE(view.HasUnrequestedChanges());
        EXPECT_EQ(view.Throttle().LastAsk(), now);
        view.Overlay().SetEnabled(false);   // the surface alone, to compare
        view.PaintPending();
        view.Overlay().SetEnabled(true);
        EXPECT_EQ(view.screen, Expected(view));
        view.PointerUp(0, 140, 80, 0);
        view.PaintPending();
        EXPECT_EQ(view.screen, Expected(view));
    }
}

TEST_F(ViewThrottle, NoEventIsLeftUnshown)
{
    // Several contacts, clock readings apart by random times, paints that
    // take random times and run at random moments: after every event, changes
    // not yet asked for wait for the throttle's timer; in the end the screen
    // shows exactly the surface.
    QRandomGenerator random(777);
    CRepaintThrottle::SetClockSource([this, &random] { return now += random.bounded(0, 900); });
    const UINT tools[] = {ID_PEN, ID_BRUSH, ID_HIGHLIGHTER, ID_WATERPEN};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        view.OnCmdMsg(tools[round % 4]);
        const int contacts = 1 + random.bounded(3);
        std::vector<QPoint> at(contacts);
        for (int c = 0; c < contacts; ++c) {
            at[c] = QPoint(random.bounded(20, 300), random.bounded(20, 220));
            view.PointerDown(0, at[c].x(), at[c].y(), DWORD(c + 1));
        }
        for (int step = 0; step < 15; ++step) {
            for (int c = 0; c < contacts; ++c) {
                at[c] += QPoint(random.bounded(-25, 26), random.bounded(-25, 26));
                view.PointerMove(MK_LBUTTON, at[c].x(), at[c].y(), DWORD(c + 1));
                ASSERT_TRUE(!view.HasUnrequestedChanges() || view.Throttle().IsHolding()) << step;
                switch (random.bounded(4)) {
                case 0: view.PaintPending(); break;
                case 1: QTest::qWait(1); break;   // the timer may fire
                default: break;
                }
            }
        }
        for (int c = 0; c < contacts; ++c)
            view.PointerUp(0, at[c].x(), at[c].y(), DWORD(c + 1));
        QTRY_VERIFY_WITH_TIMEOUT(!view.Throttle().IsHolding(), 2000);
        ASSERT_FALSE(view.HasUnrequestedChanges());
        view.PaintPending();
        ASSERT_EQ(view.screen, Expected(view));
    }
}

TEST_F(ViewThrottle, PaintTimeIsMeasuredInMicroseconds)
{
    int64_t step = 350;
    CRepaintThrottle::SetClockSource([this, &step] { return now += step; });
    view.PaintPending();
    EXPECT_EQ(view.m_nPaintTime, 350);
    step = 0;
    view.PaintPending();
    EXPECT_EQ(view.m_nPaintTime, 0);
}

} // namespace
