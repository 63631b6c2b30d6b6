// A shown view (ViewTest) whose first initial update runs on whatever touch
// platform the derived fixture's members set up, with the touch functions
// unbound as at program start and message boxes recorded instead of shown.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

#include "ViewTestSupport.h"
#include "shell/Cursors.h"
#include "shell/MessageBox.h"
#include "shell/TouchDispatch.h"

struct ShownBox {
    QWidget* owner;
    QString text;
    QString caption;
};

inline void UnbindTouchFunctions()
{
    g_pfnGetTouchInputInfo = nullptr;
    g_pfnCloseTouchInputHandle = nullptr;
    g_pfnRegisterTouchWindow = nullptr;
}

// Whether the widget shows the program's cursor id (same picture, same hot spot).
inline bool ShowsCursor(const QWidget& widget, UINT id)
{
    const QCursor expected = LoadCursor(id);
    const QCursor shown = widget.cursor();
    return shown.hotSpot() == expected.hotSpot() &&
           shown.pixmap().toImage() == expected.pixmap().toImage();
}

// Derived fixtures make their touch platform in members or their
// constructor: both come before ViewTest::SetUp's initial update.
class TouchViewTest : public ViewTest {
protected:
    TouchViewTest()
    {
        view.bindTouch = true;
        UnbindTouchFunctions();
        m_previousHook = SetMessageBoxHook([this](QWidget* owner, const QString& text, const QString& caption) {
            boxes.push_back({owner, text, caption});
        });
    }
    ~TouchViewTest() override
    {
        UnbindTouchFunctions();
        SetMessageBoxHook(m_previousHook);
    }

    std::vector<ShownBox> boxes;

private:
    MessageBoxHook m_previousHook;
};
