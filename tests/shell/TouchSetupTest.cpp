// The touch set-up of the view's initial update, the touch message handler
// and the mouse-mode command, on a fake touch platform.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <string>

#include "TouchTestSupport.h"
#include "support/FakeTouchInput.h"

namespace {

// Drives the view against a fake touch platform and reads the outcome from the view, the fake and
// the recorded message boxes. The platform is shaped before the base class runs the first initial
// update, so touch mode is already decided when a test body starts. TouchSetup repeats one set of
// checks over a table of platforms, while TouchView starts from a fully working one. There,
// records go through Send and the fake's batch handle to OnTouch, which turns them into contact
// windows on the canvas.
const QString kRegisterFailedText = QStringLiteral("Cannot register application window for touch input");
const QString kRegisterFailedCaption = QStringLiteral("Error");
const QString kMouseModeText = QStringLiteral("切换鼠标模式成功");
const QString kMouseModeCaption = QStringLiteral("砚川软件");

// One platform and what the initial update must make of it. The three bound flags are separate
// because binding stops at the first missing function: without CloseTouchInputHandle,
// GetTouchInputInfo is bound but RegisterTouchWindow stays null.
struct SetupCase {
    const char* name;
    std::function<void(CFakeTouchInput&)> configure;
    bool touchMode;
    int registrations;
    bool getBound;
    bool closeBound;
    bool registerBound;
};

// GoogleTest finds this overload through the argument's type and prints the case name on failure
// instead of the struct's raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class TouchSetup : public TouchViewTest, public ::testing::WithParamInterface<SetupCase> {
protected:
    // The touch member is built before this body runs, so configure works on a complete fake. A
    // test body would be too late, since the initial update has run by then.
    TouchSetup() { GetParam().configure(touch); }
    CFakeTouchInput touch;
};

TEST_P(TouchSetup, DecidesTouchModeAndAlwaysSetsUpTheCanvas)
{
    const SetupCase& c = GetParam();
    // Touch mode follows the platform checks, not the outcome of registering: the
    // RegistrationFails case expects it on.
    EXPECT_EQ(bool(view.m_bTouch), c.touchMode);
    EXPECT_TRUE(ShowsCursor(view, c.touchMode ? IDC_CURSOR_TOUCH : IDC_CURSOR_MOUSE));

    EXPECT_EQ(bool(g_pfnGetTouchInputInfo), c.getBound);
    EXPECT_EQ(bool(g_pfnCloseTouchInputHandle), c.closeBound);
    EXPECT_EQ(bool(g_pfnRegisterTouchWindow), c.registerBound);

    ASSERT_EQ(int(touch.m_registered.size()), c.registrations);
    for (size_t i = 0; i < touch.m_registered.size(); ++i) {
        EXPECT_EQ(touch.m_registered[i], &view) << "the view's own window";
        EXPECT_EQ(touch.m_registerFlags[i], 0u) << "neither fine touch nor palms";
    }

    // Only a failed registration speaks.
    const bool registrationFailed = c.registrations > 0 && !touch.m_bRegisterSucceeds;
    // Ends the test on a wrong count, so boxes[0] exists where it is read below.
    ASSERT_EQ(boxes.size(), registrationFailed ? 1u : 0u);
    if (registrationFailed) {
        EXPECT_EQ(boxes[0].owner, &view);
        EXPECT_EQ(boxes[0].text, kRegisterFailedText);
        EXPECT_EQ(boxes[0].caption, kRegisterFailedCaption);
    }

    // Whatever the touch set-up gave, the canvas is set up.
    EXPECT_TRUE(view.m_canvas.HasSurface());
    EXPECT_EQ(view.m_cxClient, kWidth);
    EXPECT_EQ(view.m_cyClient, kHeight);
    EXPECT_EQ(view.m_nTool, TOOL_FREEHAND);
    EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_BRUSH);
    EXPECT_EQ(view.m_canvas.GetWidth(), 9);
}

// Each row changes at most one thing on the default fake. Either NID_MULTI_INPUT or NID_READY is
// enough of a digitizer, and two touches are the minimum. 0x100 has a low byte of 0 and 0x101 one
// of 1, so both rows stay in mouse mode without trying to register. The last argument makes the
// row name the test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchSetup,
    ::testing::Values(
        SetupCase{"EveryStepPasses", [](CFakeTouchInput&) {}, true, 1, true, true, true},
        SetupCase{"NoTouchInput", [](CFakeTouchInput& t) { t.m_bAvailable = false; }, false, 0, false, false, false},
        SetupCase{"NoGetTouchInputInfo", [](CFakeTouchInput& t) { t.m_missing = {"GetTouchInputInfo"}; },
                  false, 0, false, false, false},
        SetupCase{"NoCloseTouchInputHandle", [](CFakeTouchInput& t) { t.m_missing = {"CloseTouchInputHandle"}; },
                  false, 0, true, false, false},
        SetupCase{"NoRegisterTouchWindow", [](CFakeTouchInput& t) { t.m_missing = {"RegisterTouchWindow"}; },
                  false, 0, true, true, false},
        SetupCase{"IntegratedDigitizerOnly", [](CFakeTouchInput& t) { t.m_nDigitizer = NID_INTEGRATED_TOUCH; },
                  false, 0, true, true, true},
        SetupCase{"NoDigitizer", [](CFakeTouchInput& t) { t.m_nDigitizer = 0; }, false, 0, true, true, true},
        SetupCase{"MultiInputAlone", [](CFakeTouchInput& t) { t.m_nDigitizer = NID_MULTI_INPUT; },
                  true, 1, true, true, true},
        SetupCase{"ReadyAlone", [](CFakeTouchInput& t) { t.m_nDigitizer = NID_READY; }, true, 1, true, true, true},
        // Only the low byte of each metric counts.
        SetupCase{"DigitizerBitsAboveTheLowByte", [](CFakeTouchInput& t) { t.m_nDigitizer = 0x100; },
                  false, 0, true, true, true},
        SetupCase{"OneTouch", [](CFakeTouchInput& t) { t.m_nMaximumTouches = 1; }, false, 0, true, true, true},
        SetupCase{"TwoTouches", [](CFakeTouchInput& t) { t.m_nMaximumTouches = 2; }, true, 1, true, true, true},
        SetupCase{"TouchesAboveTheLowByte", [](CFakeTouchInput& t) { t.m_nMaximumTouches = 0x101; },
                  false, 0, true, true, true},
        SetupCase{"RegistrationFails", [](CFakeTouchInput& t) { t.m_bRegisterSucceeds = false; },
                  true, 1, true, true, true}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// Leaves the fake at its defaults, as in the EveryStepPasses case, so a test begins in touch mode
// with the functions bound and the window registered once.
class TouchView : public TouchViewTest {
protected:
    // A record at a point of the view's client area.
    TOUCHINPUT Record(QPoint client, DWORD id, DWORD flags) const
    {
        // Touch records hold screen positions in hundredths of a pixel. The added 99 and 1 are
        // fractions the handler has to drop: screen x 140 becomes 14099, which truncates back to
        // 140, while rounding would give 141.
        const QPoint screen = view.mapToGlobal(client);
        return TOUCHINPUT{screen.x() * 100 + 99, screen.y() * 100 + 1, id, flags};
    }
    LRESULT Send(std::vector<TOUCHINPUT> records)
    {
        // Counted before the vector is moved from, because its size can't be relied on afterwards.
        const UINT count = UINT(records.size());
        lastHandle = touch.OpenTouchInput(std::move(records));
        return view.OnTouch(WPARAM(count), LPARAM(lastHandle));
    }
    const CSplineWindow* Window(uint32_t id) const
    {
        // Null means the canvas has no window for that id, which is the slot given to a contact
        // and not the id in the touch record.
        const auto found = view.m_canvas.m_windows.find(id);
        return found == view.m_canvas.m_windows.end() ? nullptr : found->second;
    }

    CFakeTouchInput touch;
    HTOUCHINPUT lastHandle = 0;
};

TEST_F(TouchView, DownOfOneContactThenMoveOfAnother)
{
    ASSERT_TRUE(view.m_bTouch);
    // Both records travel in one message and are handled in order, so touch id 7 takes slot 1 and
    // touch id 9 slot 2.
    EXPECT_EQ(Send({Record({40, 50}, 7, TOUCHEVENTF_DOWN), Record({90, 70}, 9, TOUCHEVENTF_MOVE)}), 1);
    // Contact 7 went down first, as slot 1: three copies of its point.
    const CSplineWindow* first = Window(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_nCount, 3);
    EXPECT_EQ(first->m_ptLast.x, 40);
    EXPECT_EQ(first->m_ptLast.y, 50);
    // Contact 9 moved (the move was acted on), as slot 2.
    const CSplineWindow* second = Window(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_nCount, 1);
    EXPECT_EQ(second->m_ptLast.x, 90);
    EXPECT_EQ(second->m_ptLast.y, 70);
    EXPECT_EQ(Window(7), nullptr) << "touch ids are not contact ids";
    EXPECT_EQ(Window(9), nullptr);
    EXPECT_EQ(touch.m_closed, std::vector<HTOUCHINPUT>{lastHandle});
    EXPECT_EQ(touch.OpenBatchCount(), 0u);
}

TEST_F(TouchView, ARecordWithoutEventBitsDoesNothing)
{
    const size_t windows = view.m_canvas.m_windows.size();
    const QByteArray before = Snapshot();
    // In range and primary only describe a contact. Without a down, move or up bit the message
    // still counts as handled, but nothing is drawn.
    EXPECT_EQ(Send({Record({40, 50}, 3, TOUCHEVENTF_INRANGE), Record({60, 50}, 4, TOUCHEVENTF_PRIMARY),
                    Record({80, 50}, 5, 0)}),
              1);
    EXPECT_EQ(view.m_canvas.m_windows.size(), windows);
    EXPECT_EQ(view.invalidates, 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(touch.OpenBatchCount(), 0u);
}

TEST_F(TouchView, FailedReadStillClosesTheBatch)
{
    touch.m_bReadFails = true;
    const size_t windows = view.m_canvas.m_windows.size();
    // The result is still 1: a failed read counts as handled, so the handler itself has to close
    // the batch.
    EXPECT_EQ(Send({Record({40, 50}, 3, TOUCHEVENTF_DOWN)}), 1);
    EXPECT_EQ(view.m_canvas.m_windows.size(), windows) << "no pointer function was called";
    EXPECT_EQ(view.invalidates, 0);
    EXPECT_EQ(touch.m_closed, std::vector<HTOUCHINPUT>{lastHandle});
}

TEST_F(TouchView, UnboundFunctionsLeaveTheMessageUnhandled)
{
    UnbindTouchFunctions();
    const size_t windows = view.m_canvas.m_windows.size();
    EXPECT_EQ(Send({Record({40, 50}, 3, TOUCHEVENTF_DOWN)}), 0);
    EXPECT_EQ(view.m_canvas.m_windows.size(), windows);
    EXPECT_TRUE(touch.m_closed.empty()) << "the handler did not take the batch";
    // By returning 0 the handler left the batch with its sender. The fake is called directly
    // because the global pointer is null.
    touch.CloseTouchInputHandle(lastHandle);
}

TEST_F(TouchView, TouchesDrawInEitherMode)
{
    view.m_bTouch = FALSE;   // the handler does not look at the mode
    const QByteArray before = Snapshot();
    // The down, the moves and the up come in separate messages and must stay one contact through
    // touch id 11. Of the points checked, x 195 lies between the last two moves, to 190 and 200.
    Send({Record({40, 100}, 11, TOUCHEVENTF_DOWN)});
    for (int x = 50; x <= 200; x += 10)
        Send({Record({x, 100}, 11, TOUCHEVENTF_MOVE)});
    Send({Record({200, 100}, 11, TOUCHEVENTF_UP)});
    const QRegion changed = Changed(before, Snapshot());
    EXPECT_TRUE(changed.contains(QPoint(120, 100)));
    EXPECT_TRUE(changed.contains(QPoint(195, 100))) << "the stroke was finished to its end";
    EXPECT_FALSE(view.HasCapture()) << "the release gave the capture back";
}

TEST_F(TouchView, FailedRegistrationBoxShowsOncePerInitialUpdateAndTheCanvasStillDraws)
{
    // A registration that fails from the next initial update on.
    touch.m_bRegisterSucceeds = false;
    // Takes back what the successful registration of the first initial update left on the widget,
    // so the failing one starts from an unregistered window.
    view.setAttribute(Qt::WA_AcceptTouchEvents, false);
    view.OnInitialUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    view.OnInitialUpdate();
    ASSERT_EQ(boxes.size(), 2u);
    for (const ShownBox& box : boxes) {
        EXPECT_EQ(box.owner, &view);
        EXPECT_EQ(box.text, kRegisterFailedText);
        EXPECT_EQ(box.caption, kRegisterFailedCaption);
    }
    EXPECT_TRUE(view.m_bTouch) << "touch mode stays on";
    EXPECT_TRUE(ShowsCursor(view, IDC_CURSOR_TOUCH));

    // Plain mouse input still draws, as contact 0.
    const QByteArray before = Snapshot();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 120));
    for (int x = 50; x <= 200; x += 10)
        QTest::mouseMove(&view, QPoint(x, 120));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 120));
    EXPECT_TRUE(Changed(before, Snapshot()).contains(QPoint(120, 120)));
}

TEST_F(TouchView, MouseModeCommandLeavesTouchModeAndSaysSo)
{
    ASSERT_TRUE(view.m_bTouch);
    ASSERT_TRUE(ShowsCursor(view, IDC_CURSOR_TOUCH));
    EXPECT_TRUE(view.OnCmdMsg(ID_MOUSE_MODE));
    EXPECT_FALSE(view.m_bTouch);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, &view);
    EXPECT_EQ(boxes[0].text, kMouseModeText);
    EXPECT_EQ(boxes[0].caption, kMouseModeCaption);
    EXPECT_TRUE(ShowsCursor(view, IDC_CURSOR_MOUSE));
    // The window stays registered and the functions bound.
    EXPECT_EQ(touch.m_registered.size(), 1u);
    EXPECT_TRUE(view.testAttribute(Qt::WA_AcceptTouchEvents));
    EXPECT_TRUE(g_pfnGetTouchInputInfo && g_pfnCloseTouchInputHandle && g_pfnRegisterTouchWindow);
}

TEST_F(TouchView, OpeningADocumentSwitchesTouchModeBackOn)
{
    view.OnMouseMode();
    ASSERT_FALSE(view.m_bTouch);
    view.OnInitialUpdate();   // what the framework runs when it opens a document
    EXPECT_TRUE(view.m_bTouch);
    EXPECT_TRUE(ShowsCursor(view, IDC_CURSOR_TOUCH));
    // One registration comes from the fixture's set-up and one from the call above.
    EXPECT_EQ(touch.m_registered.size(), 2u) << "the same window registered again";
    EXPECT_EQ(boxes.size(), 1u) << "only the mouse-mode box";
}

TEST_F(TouchView, ScreenPointsTruncateBeforeTheClientConversion)
{
    // 12399 and -250 hundredths are the screen pixel (123, -2).
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    // Rounding down instead of toward zero would turn -250 into -3. The client origin is taken off
    // only after both values are whole pixels.
    Send({TOUCHINPUT{12399, -250, 1, TOUCHEVENTF_DOWN}});
    const CSplineWindow* window = Window(1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_ptLast.x, 123 - origin.x());
    EXPECT_EQ(window->m_ptLast.y, -2 - origin.y());
}

} // namespace
