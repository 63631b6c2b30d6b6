/*
 * Turns Qt touch events into numbered batches of TOUCHINPUT records and answers questions about
 * the touchscreen. OpenTouchInput converts an event through TouchRecordsFromEvent and stores the
 * result in m_batches; GetTouchInputInfo copies from there as often as asked, and the batch stays
 * until CloseTouchInputHandle erases it. Callers reach this through TouchInput(), which returns
 * the object set by SetTouchInput or else a built-in Qt one.
 */
#include "platform/TouchInput.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

BOOL CTouchInput::GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int size)
{
    const auto found = m_batches.find(handle);
    // A null buffer passes when count is 0. The size check makes sure that the caller means the
    // same record layout.
    if (found == m_batches.end() || (!records && count > 0) || size != int(sizeof(TOUCHINPUT)))
        return FALSE;
    const std::vector<TOUCHINPUT>& batch = found->second;
    // With count 3 and a batch of 2, the third slot is overwritten with zeros, so no old contact
    // is left in it.
    for (UINT i = 0; i < count; ++i)
        records[i] = i < batch.size() ? batch[i] : TOUCHINPUT{};
    return TRUE;
}

BOOL CTouchInput::CloseTouchInputHandle(HTOUCHINPUT handle)
{
    return m_batches.erase(handle) ? TRUE : FALSE;
}

bool CTouchInput::HasFunction(const char*)
{
    // The base class has all three operations; an override returning false makes the matching Bind
    // method return an empty function.
    return true;
}

PFN_GETTOUCHINPUTINFO CTouchInput::BindGetTouchInputInfo()
{
    if (!HasFunction("GetTouchInputInfo"))
        return nullptr;
    // The function holds a bare this, so it must not be called once the object is gone. The call
    // is virtual and reaches an override.
    return [this](HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int size) {
        return GetTouchInputInfo(handle, count, records, size);
    };
}

PFN_CLOSETOUCHINPUTHANDLE CTouchInput::BindCloseTouchInputHandle()
{
    if (!HasFunction("CloseTouchInputHandle"))
        return nullptr;
    return [this](HTOUCHINPUT handle) { return CloseTouchInputHandle(handle); };
}

PFN_REGISTERTOUCHWINDOW CTouchInput::BindRegisterTouchWindow()
{
    if (!HasFunction("RegisterTouchWindow"))
        return nullptr;
    return [this](QWidget* window, UINT flags) { return RegisterTouchWindow(window, flags); };
}

HTOUCHINPUT CTouchInput::OpenTouchInput(const QTouchEvent& event, double scale, UINT* count)
{
    std::vector<TOUCHINPUT> records = TouchRecordsFromEvent(event, scale);
    if (count)
        *count = UINT(records.size());
    return OpenTouchInput(std::move(records));
}

HTOUCHINPUT CTouchInput::OpenTouchInput(std::vector<TOUCHINPUT> records)
{
    // Numbers count up from 1 and aren't reused on close, so a stale handle finds no batch. An
    // empty batch gets a handle too.
    const HTOUCHINPUT handle = m_nextHandle++;
    m_batches.emplace(handle, std::move(records));
    return handle;
}

bool CQtTouchInput::IsTouchInputAvailable()
{
    // Touch events come from the platform plugin of a GUI application; a
    // console application (or none at all) never gets any.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

int CQtTouchInput::GetSystemMetrics(int index)
{
    if (index != SM_DIGITIZER && index != SM_MAXIMUMTOUCHES)
        return 0;
    int touchscreens = 0;
    int maximumPoints = 0;
    for (const QInputDevice* device : QInputDevice::devices()) {
        if (device->type() != QInputDevice::DeviceType::TouchScreen)
            continue;
        ++touchscreens;
        if (const auto* pointing = qobject_cast<const QPointingDevice*>(device))
            maximumPoints = std::max(maximumPoints, pointing->maximumPoints());
    }
    if (index == SM_MAXIMUMTOUCHES)
        return std::min(maximumPoints, 255);   // read as one byte by callers
    if (touchscreens == 0)
        return 0;
    // One touchscreen with 10 points gives 0x01 | 0x80 | 0x40 = 0xC1; with a single point, 0x81.
    return NID_INTEGRATED_TOUCH | NID_READY | (maximumPoints >= 2 ? NID_MULTI_INPUT : 0);
}

BOOL CQtTouchInput::RegisterTouchWindow(QWidget* window, UINT)
{
    if (!window)
        return FALSE;
    window->setAttribute(Qt::WA_AcceptTouchEvents);
    return TRUE;
}

int32_t ToHundredths(double pixels)
{
    if (std::isnan(pixels))
        return 0;
    const double hundredths = std::round(pixels * 100.0);
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    // Casting a double outside the int32_t range is undefined, so the limits come first;
    // infinities end here too. 10.25 pixels give 1025.
    if (hundredths <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (hundredths >= highest)
        return std::numeric_limits<int32_t>::max();
    return int32_t(hundredths);
}

std::vector<TOUCHINPUT> TouchRecordsFromEvent(const QTouchEvent& event, double scale)
{
    std::vector<TOUCHINPUT> records;
    records.reserve(size_t(event.pointCount()));
    for (const QEventPoint& point : event.points()) {
        TOUCHINPUT record;
        // Scaled before rounding, so fractions survive: 100.5 at scale 1.5 is 150.75 pixels,
        // stored as 15075.
        const QPointF screen = point.globalPosition() * scale;
        record.x = ToHundredths(screen.x());
        record.y = ToHundredths(screen.y());
        record.dwID = DWORD(point.id());
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            record.dwFlags = TOUCHEVENTF_DOWN;
            break;
        case QEventPoint::State::Updated:
            record.dwFlags = TOUCHEVENTF_MOVE;
            break;
        case QEventPoint::State::Released:
            record.dwFlags = TOUCHEVENTF_UP;
            break;
        default:
            record.dwFlags = 0;   // stationary: nothing happened to this contact
            break;
        }
        records.push_back(record);
    }
    return records;
}

namespace {

CTouchInput* g_pCurrentTouchInput = nullptr;

} // namespace

CTouchInput& TouchInput()
{
    static CQtTouchInput qt;
    return g_pCurrentTouchInput ? *g_pCurrentTouchInput : qt;
}

void SetTouchInput(CTouchInput* touch)
{
    // Only the pointer is kept, so the object must stay alive until another one or null is set.
    g_pCurrentTouchInput = touch;
}
