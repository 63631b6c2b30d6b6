// Touch input as the view's touch code expects a platform to offer it: a
// probe for touch support, three operations looked up at run time (a
// platform may lack any of them), the digitizer's abilities as system
// metrics, and batches of touch records read through a handle that the
// reader closes after use.
//
//   CTouchInput& touch = TouchInput();
//   if (touch.IsTouchInputAvailable()) {
//       PFN_REGISTERTOUCHWINDOW reg = touch.BindRegisterTouchWindow();
//       if (reg && reg(widget, 0)) { /* the widget now receives touch events */ }
//   }
//   // For each touch event of the widget:
//   UINT count = 0;
//   HTOUCHINPUT h = touch.OpenTouchInput(*touchEvent, widget->devicePixelRatioF(), &count);
//   std::vector<TOUCHINPUT> records(count);
//   touch.GetTouchInputInfo(h, count, records.data(), sizeof(TOUCHINPUT));
//   touch.CloseTouchInputHandle(h);
//
// The process has one current platform (TouchInput()); tests put a fake in
// its place with SetTouchInput.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/WinTypes.h"

class QTouchEvent;
class QWidget;

// Event bits of a touch record. A record of a contact that neither went down,
// moved nor lifted carries none of the first three.
constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;
constexpr DWORD TOUCHEVENTF_INRANGE = 0x0008;
constexpr DWORD TOUCHEVENTF_PRIMARY = 0x0010;

// One contact's event: screen position in hundredths of a pixel, the
// contact's id as the platform numbers it, and the event bits.
struct TOUCHINPUT {
    int32_t x = 0;
    int32_t y = 0;
    DWORD dwID = 0;
    DWORD dwFlags = 0;
};

// A batch of touch records waiting to be read; 0 is no batch.
typedef uintptr_t HTOUCHINPUT;

// The raw parameters and the result of a touch message: the record count in
// the low word of the first, the batch's handle in the second.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// System metrics describing the digitizer.
constexpr int SM_DIGITIZER = 94;
constexpr int SM_MAXIMUMTOUCHES = 95;
constexpr int NID_INTEGRATED_TOUCH = 0x01;
constexpr int NID_MULTI_INPUT = 0x40;
constexpr int NID_READY = 0x80;

// The three touch operations once looked up; empty when the platform lacks one.
typedef std::function<BOOL(HTOUCHINPUT, UINT, TOUCHINPUT*, int)> PFN_GETTOUCHINPUTINFO;
typedef std::function<BOOL(HTOUCHINPUT)> PFN_CLOSETOUCHINPUTHANDLE;
typedef std::function<BOOL(QWidget*, UINT)> PFN_REGISTERTOUCHWINDOW;

class CTouchInput {
public:
    virtual ~CTouchInput() = default;

    // Whether this platform can deliver touch input at all.
    virtual bool IsTouchInputAvailable() = 0;
    // SM_DIGITIZER (NID_ bits) or SM_MAXIMUMTOUCHES; 0 for any other index.
    virtual int GetSystemMetrics(int index) = 0;
    // Makes the window receive touch events; flags are accepted and unused.
    virtual BOOL RegisterTouchWindow(QWidget* window, UINT flags) = 0;

    // Copies up to count records of the batch into records (size: the size
    // of one TOUCHINPUT); slots beyond the batch are cleared to no event.
    // FALSE for an unknown handle, a null buffer or a wrong record size.
    virtual BOOL GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int size);
    // Releases the batch; FALSE when the handle is unknown.
    virtual BOOL CloseTouchInputHandle(HTOUCHINPUT handle);

    // The operations as run-time look-ups by name would find them: bound to
    // this object, or empty where HasFunction says the platform lacks it.
    PFN_GETTOUCHINPUTINFO BindGetTouchInputInfo();
    PFN_CLOSETOUCHINPUTHANDLE BindCloseTouchInputHandle();
    PFN_REGISTERTOUCHWINDOW BindRegisterTouchWindow();

    // Stores the records of one touch event (TouchRecordsFromEvent, at the
    // receiving window's scale) or given records as a new batch; count
    // receives the number of records.
    HTOUCHINPUT OpenTouchInput(const QTouchEvent& event, double scale, UINT* count);
    HTOUCHINPUT OpenTouchInput(std::vector<TOUCHINPUT> records);
    // Batches opened and not closed yet.
    size_t OpenBatchCount() const { return m_batches.size(); }

protected:
    // Whether the operation of that name ("GetTouchInputInfo",
    // "CloseTouchInputHandle", "RegisterTouchWindow") exists here.
    virtual bool HasFunction(const char* name);

private:
    std::map<HTOUCHINPUT, std::vector<TOUCHINPUT>> m_batches;
    HTOUCHINPUT m_nextHandle = 1;
};

// Touch on Qt: available wherever a GUI application runs (Qt delivers touch
// from its platform plugin), the digitizer read from Qt's touchscreens, and
// registration by letting the widget accept touch events.
class CQtTouchInput : public CTouchInput {
public:
    bool IsTouchInputAvailable() override;
    int GetSystemMetrics(int index) override;
    BOOL RegisterTouchWindow(QWidget* window, UINT flags) override;
};

// The records of one touch event, in the event's point order: pressed points
// go down, updated ones move, released ones lift, and stationary ones carry
// no event bit. Positions are screen (global) positions in hundredths of a
// device pixel, scale being device pixels per Qt coordinate unit (the
// window's device pixel ratio), clamped to the 32-bit range.
std::vector<TOUCHINPUT> TouchRecordsFromEvent(const QTouchEvent& event, double scale = 1);

// A screen coordinate in pixels as hundredths, rounded to the nearest
// hundredth and clamped to the 32-bit range (0 for NaN).
int32_t ToHundredths(double pixels);

// The current platform: a CQtTouchInput unless replaced.
CTouchInput& TouchInput();
// Makes touch the current platform (not owned); null brings back the Qt one.
void SetTouchInput(CTouchInput* touch);
