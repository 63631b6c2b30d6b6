// Touch records: how Qt's touch events become records, how records become
// pointer calls, and how contacts share a few slots.
#include <gtest/gtest.h>

#include <QInputDevice>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/TouchInput.h"
#include "shell/TouchDispatch.h"
#include "support/FakeTouchInput.h"
#include "support/TouchScreen.h"

namespace {

// Tests the way of a touch from Qt event to pointer call in separate stages. Event points become
// records in hundredths of a pixel, records are dispatched in order as down, move and up calls,
// and CTouchContacts turns contact ids into small slots from 1. A slot is held from a contact's
// first record until its up, so the order of calls decides which number a finger gets. The last
// tests cover the platform interface, first through a fake with batches read by handle, then
// through the Qt implementation.
struct PointerCall {
    char kind;   // 'D'own, 'M'ove, 'U'p
    UINT flags;
    int x;
    int y;
    DWORD id;
    bool operator==(const PointerCall&) const = default;
};

// GoogleTest uses this to print a call when two lists differ, for example "M(1, 30, 40, 2)" for a
// move with flag 1 at (30, 40) in slot 2.
std::ostream& operator<<(std::ostream& os, const PointerCall& c)
{
    return os << c.kind << "(" << c.flags << ", " << c.x << ", " << c.y << ", " << c.id << ")";
}

// Stands in for the view: a client area whose origin sits at `origin` on the
// screen, and pointer functions that only record their calls.
struct RecordingView {
    // Set by the dispatch cases to check the shift from screen to client coordinates; the contact
    // tests leave it at (0, 0).
    QPoint origin{0, 0};
    std::vector<PointerCall> calls;

    // Plain subtraction, with no clipping: points left of or above the client area come out
    // negative, as (123, -2) does with origin (10, 20), giving (113, -22).
    POINT ScreenToClient(const QPoint& p) const { return POINT{p.x() - origin.x(), p.y() - origin.y()}; }
    void PointerDown(UINT f, int x, int y, DWORD id) { calls.push_back({'D', f, x, y, id}); }
    void PointerMove(UINT f, int x, int y, DWORD id) { calls.push_back({'M', f, x, y, id}); }
    void PointerUp(UINT f, int x, int y, DWORD id) { calls.push_back({'U', f, x, y, id}); }
};

// One batch of records with the view's origin and the exact calls it must produce, in order.
struct DispatchCase {
    const char* name;
    std::vector<TOUCHINPUT> records;
    QPoint origin;
    std::vector<PointerCall> expected;
};

void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class TouchDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(TouchDispatch, RecordsBecomePointerCallsInOrder)
{
    const DispatchCase& c = GetParam();
    RecordingView view;
    view.origin = c.origin;
    // Fresh for each case, so slot numbers start at 1 and no case depends on another.
    CTouchContacts contacts;
    DispatchTouchRecords(view, c.records.data(), UINT(c.records.size()), contacts);
    EXPECT_EQ(view.calls, c.expected);
}

// When a record has several event bits, down wins over move and move over up, and one record gives
// at most one call. Records without an event bit take no slot either: contact 4 gets slot 1 after
// three such records. In the extreme case 2147483647 / 100 truncates to 21474836.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchDispatch,
    ::testing::Values(
        // Down of contact 7, then a move of contact 9: down first, move with
        // the left-button flag; each contact gets its own slot.
        DispatchCase{"DownThenMoveOfAnother",
                     {{1000, 2000, 7, TOUCHEVENTF_DOWN}, {3000, 4000, 9, TOUCHEVENTF_MOVE}},
                     {0, 0},
                     {{'D', 0, 10, 20, 1}, {'M', 1, 30, 40, 2}}},
        DispatchCase{"DownAndMoveCountsAsDown",
                     {{500, 600, 3, TOUCHEVENTF_DOWN | TOUCHEVENTF_MOVE}},
                     {0, 0},
                     {{'D', 0, 5, 6, 1}}},
        DispatchCase{"DownAndUpCountsAsDown",
                     {{500, 600, 3, TOUCHEVENTF_DOWN | TOUCHEVENTF_UP}},
                     {0, 0},
                     {{'D', 0, 5, 6, 1}}},
        DispatchCase{"MoveAndUpCountsAsMove",
                     {{500, 600, 3, TOUCHEVENTF_MOVE | TOUCHEVENTF_UP}},
                     {0, 0},
                     {{'M', 1, 5, 6, 1}}},
        DispatchCase{"RecordsWithoutEventBitsArePassedOver",
                     {{100, 100, 1, TOUCHEVENTF_INRANGE},
                      {200, 200, 2, TOUCHEVENTF_PRIMARY},
                      {300, 300, 3, 0},
                      {400, 400, 4, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY}},
                     {0, 0},
                     {{'D', 0, 4, 4, 1}}},
        // 12399 and -250 hundredths are the screen pixel (123, -2), then
        // moved into the client area at (10, 20).
        DispatchCase{"HundredthsTruncateTowardZero",
                     {{12399, -250, 5, TOUCHEVENTF_DOWN}},
                     {10, 20},
                     {{'D', 0, 113, -22, 1}}},
        DispatchCase{"ExtremePositionsDoNotOverflow",
                     {{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 1,
                       TOUCHEVENTF_DOWN}},
                     {0, 0},
                     {{'D', 0, 21474836, -21474836, 1}}},
        // A whole touch: down, move, up of one finger, then a new finger
        // reuses the freed slot.
        DispatchCase{"ReleasedSlotIsReused",
                     {{100, 100, 40, TOUCHEVENTF_DOWN},
                      {200, 100, 40, TOUCHEVENTF_MOVE},
                      {200, 100, 40, TOUCHEVENTF_UP},
                      {900, 900, 41, TOUCHEVENTF_DOWN}},
                     {0, 0},
                     {{'D', 0, 1, 1, 1}, {'M', 1, 2, 1, 1}, {'U', 0, 2, 1, 1}, {'D', 0, 9, 9, 1}}}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// Slots are given by lowest free number, not by id or by order of arrival. With 1, 2 and 3 taken
// and 2 freed, contact 400 gets 2 and contact 500 then gets 4.
TEST(TouchContacts, FingersDownTogetherGetTheLowestFreeSlots)
{
    CTouchContacts contacts;
    EXPECT_EQ(contacts.Down(100, {1, 1}), 1u);
    EXPECT_EQ(contacts.Down(200, {2, 2}), 2u);
    EXPECT_EQ(contacts.Down(300, {3, 3}), 3u);
    EXPECT_EQ(contacts.Down(200, {4, 4}), 2u) << "a repeated down keeps the contact's slot";
    // Up reports the slot the contact held while freeing it, so the caller can still end the right
    // stroke.
    EXPECT_EQ(contacts.Up(200), 2u);
    EXPECT_EQ(contacts.Down(400, {5, 5}), 2u) << "the freed middle slot is the lowest free";
    EXPECT_EQ(contacts.Down(500, {6, 6}), 4u);
    EXPECT_EQ(contacts.Move(100, {7, 7}), 1u);
    // Contacts 100, 300, 400 and 500 are open; the repeated down of 200 added nothing to the
    // count.
    EXPECT_EQ(contacts.OpenCount(), 4u);
}

TEST(TouchContacts, UnseenContactsStillGetSlots)
{
    CTouchContacts contacts;
    EXPECT_EQ(contacts.Move(9, {1, 1}), 1u) << "a move whose down was not seen takes a slot";
    // Contact 9 holds slot 1, so the unknown contact is answered with 2, the lowest free one,
    // without occupying it.
    EXPECT_EQ(contacts.Up(77), 2u) << "an up never seen down draws as a free slot";
    EXPECT_EQ(contacts.OpenCount(), 1u) << "and leaves nothing behind";
    EXPECT_EQ(contacts.Up(9), 1u);
    EXPECT_EQ(contacts.OpenCount(), 0u);
}

// Ids that keep growing must not make slots grow: each up frees slot 1 before the next down asks
// for one.
TEST(TouchContacts, TenThousandTapsUseOneSlot)
{
    CTouchContacts contacts;
    for (DWORD id = 1; id <= 10000; ++id) {
        ASSERT_EQ(contacts.Down(id, {0, 0}), 1u);
        ASSERT_EQ(contacts.Up(id), 1u);
    }
    EXPECT_EQ(contacts.OpenCount(), 0u);
}

TEST(TouchContacts, OpenContactsAreLiftedAtTheirLastPoints)
{
    CTouchContacts contacts;
    contacts.Down(50, {1, 2});
    contacts.Down(10, {3, 4});
    // Replaces the remembered point (1, 2) with (5, 6), which is where the lift below must take
    // place.
    contacts.Move(50, {5, 6});
    RecordingView view;
    EndOpenTouchContacts(view, contacts);
    // Contact 50 went down first, holds slot 1 and is lifted first despite its larger id. Contact
    // 10 never moved and is lifted where it went down.
    const std::vector<PointerCall> expected{{'U', 0, 5, 6, 1}, {'U', 0, 3, 4, 2}};
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(contacts.OpenCount(), 0u);
    view.calls.clear();
    // A second call finds no open contact and must make no calls, so ending twice does no harm.
    EndOpenTouchContacts(view, contacts);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(contacts.Down(60, {0, 0}), 1u) << "every slot is free again";
}

struct HundredthsCase {
    double pixels;
    int32_t hundredths;
};

TEST(TouchHundredths, RoundedToTheNearestHundredthAndClamped)
{
    // Values beyond int32_t, infinity included, stop at its limits and NaN becomes 0. Converting
    // such a double to an integer directly is undefined in C++, so they have to be caught before
    // the conversion.
    const HundredthsCase cases[] = {
        {0.0, 0},
        {123.99, 12399},
        {0.29, 29},   // 0.29 * 100 is 28.999...: rounding keeps it 29
        {-2.5, -250},
        {1e12, std::numeric_limits<int32_t>::max()},
        {-1e12, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
        {std::nan(""), 0},
    };
    for (const HundredthsCase& c : cases)
        EXPECT_EQ(ToHundredths(c.pixels), c.hundredths) << "pixels " << c.pixels;
}

TEST(TouchRecordsFromEvent, PointStatesBecomeEventBits)
{
    // The local position is (1, 1) for each point while the global ones differ, so records built
    // from local coordinates would fail. The negative x also shows that the sign survives.
    const QList<QEventPoint> points{
        QEventPoint(4, QEventPoint::State::Pressed, QPointF(1, 1), QPointF(12.34, 5.0)),
        QEventPoint(8, QEventPoint::State::Updated, QPointF(1, 1), QPointF(-3.5, 700.25)),
        QEventPoint(15, QEventPoint::State::Stationary, QPointF(1, 1), QPointF(9, 9)),
        QEventPoint(16, QEventPoint::State::Released, QPointF(1, 1), QPointF(1, 2)),
    };
    const auto device = MakeTestTouchScreen();
    // The event as a whole is an update though its points are pressed, updated, stationary and
    // released: the bits must come from each point's own state.
    const QTouchEvent event(QEvent::TouchUpdate, device.get(), Qt::NoModifier, points);
    const std::vector<TOUCHINPUT> records = TouchRecordsFromEvent(event);
    ASSERT_EQ(records.size(), 4u);
    // The stationary point keeps its place in the list with no event bits, and
    // DispatchTouchRecords passes over such a record. That is how a resting finger draws nothing.
    const TOUCHINPUT expected[] = {
        {1234, 500, 4, TOUCHEVENTF_DOWN},
        {-350, 70025, 8, TOUCHEVENTF_MOVE},
        {900, 900, 15, 0},
        {100, 200, 16, TOUCHEVENTF_UP},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].x, expected[i].x) << i;
        EXPECT_EQ(records[i].y, expected[i].y) << i;
        EXPECT_EQ(records[i].dwID, expected[i].dwID) << i;
        EXPECT_EQ(records[i].dwFlags, expected[i].dwFlags) << i;
    }
    // On a scaled screen the records count device pixels.
    const std::vector<TOUCHINPUT> scaled = TouchRecordsFromEvent(event, 2.0);
    ASSERT_EQ(scaled.size(), 4u);
    // The scale is applied before rounding to hundredths: 12.34 * 2 is 24.68, stored as 2468, and
    // 700.25 * 2 is 1400.5, stored as 140050.
    EXPECT_EQ(scaled[0].x, 2468);
    EXPECT_EQ(scaled[1].y, 140050);
}

TEST(TouchBatches, ReadThroughTheirHandleUntilClosed)
{
    CFakeTouchInput touch;
    const HTOUCHINPUT handle = touch.OpenTouchInput({{100, 200, 3, TOUCHEVENTF_DOWN}});
    EXPECT_EQ(touch.OpenBatchCount(), 1u);

    TOUCHINPUT records[2];
    // Filled with a move beforehand, so the check below can tell a slot that was cleared from one
    // that was left as it was.
    records[1] = {7, 7, 7, TOUCHEVENTF_MOVE};
    // Asks for two records from a batch of one. This succeeds, so a caller may ask for more than
    // the batch holds.
    ASSERT_TRUE(touch.GetTouchInputInfo(handle, 2, records, sizeof(TOUCHINPUT)));
    EXPECT_EQ(records[0].x, 100);
    EXPECT_EQ(records[0].dwID, 3u);
    EXPECT_EQ(records[1].dwFlags, 0u) << "a slot beyond the batch holds no event";

    // A wrong record size, a null buffer and an unknown handle are each refused; the batch stays
    // open, as the close below still succeeds.
    EXPECT_FALSE(touch.GetTouchInputInfo(handle, 1, records, 8)) << "wrong record size";
    EXPECT_FALSE(touch.GetTouchInputInfo(handle, 1, nullptr, sizeof(TOUCHINPUT)));
    EXPECT_FALSE(touch.GetTouchInputInfo(handle + 1, 1, records, sizeof(TOUCHINPUT)));

    EXPECT_TRUE(touch.CloseTouchInputHandle(handle));
    EXPECT_EQ(touch.OpenBatchCount(), 0u);
    EXPECT_FALSE(touch.CloseTouchInputHandle(handle)) << "closed once only";
    EXPECT_FALSE(touch.GetTouchInputInfo(handle, 1, records, sizeof(TOUCHINPUT)));
}

TEST(TouchBinding, MissingFunctionsBindEmpty)
{
    CFakeTouchInput touch;
    // Named before binding, because a missing function shows up as an empty result of its Bind
    // call. The other functions still bind.
    touch.m_missing = {"CloseTouchInputHandle"};
    EXPECT_TRUE(bool(touch.BindGetTouchInputInfo()));
    EXPECT_FALSE(bool(touch.BindCloseTouchInputHandle()));
    const PFN_REGISTERTOUCHWINDOW reg = touch.BindRegisterTouchWindow();
    ASSERT_TRUE(bool(reg));
    // Changed after the function was bound, yet the call below fails: the bound function reads the
    // fake's current state instead of a copy.
    touch.m_bRegisterSucceeds = false;
    EXPECT_FALSE(reg(nullptr, 0)) << "a bound function calls the platform's operation";
    // The refused registration is recorded as well, so the list counts attempts, not successes.
    EXPECT_EQ(touch.m_registered.size(), 1u);
}

TEST(QtTouchInput, TouchscreenOfManyPointsIsAReadyMultiInputDigitizer)
{
    CQtTouchInput touch;
    const auto devices = QInputDevice::devices();
    // The machine running the test may have a touchscreen of its own, so the answers for "no
    // digitizer" are checked only when Qt lists none.
    const bool anyTouchscreen = std::any_of(devices.begin(), devices.end(), [](const QInputDevice* d) {
        return d->type() == QInputDevice::DeviceType::TouchScreen;
    });
    if (!anyTouchscreen) {
        EXPECT_EQ(touch.GetSystemMetrics(SM_DIGITIZER), 0) << "no touchscreen: no digitizer";
        EXPECT_EQ(touch.GetSystemMetrics(SM_MAXIMUMTOUCHES), 0);
    }
    const auto device = MakeTestTouchScreen();
    // The multi-input bit expected below makes sense only for a device with at least two points.
    ASSERT_GE(device->maximumPoints(), 2);
    EXPECT_TRUE(touch.IsTouchInputAvailable()) << "a GUI application runs";
    const int digitizer = touch.GetSystemMetrics(SM_DIGITIZER);
    // Masked so that both bits must be set while further bits in the answer are ignored.
    EXPECT_EQ(digitizer & (NID_READY | NID_MULTI_INPUT), NID_READY | NID_MULTI_INPUT);
    EXPECT_EQ(touch.GetSystemMetrics(SM_MAXIMUMTOUCHES), device->maximumPoints());
    EXPECT_EQ(touch.GetSystemMetrics(0), 0);
}

TEST(QtTouchInput, RegistrationMakesTheWidgetAcceptTouch)
{
    CQtTouchInput touch;
    QWidget widget;
    // Confirms the attribute starts off, so finding it on afterwards is the work of the
    // registration.
    ASSERT_FALSE(widget.testAttribute(Qt::WA_AcceptTouchEvents));
    EXPECT_TRUE(touch.RegisterTouchWindow(&widget, 0));
    EXPECT_TRUE(widget.testAttribute(Qt::WA_AcceptTouchEvents));
    // A null widget is refused with false instead of being dereferenced.
    EXPECT_FALSE(touch.RegisterTouchWindow(nullptr, 0));
}

} // namespace
