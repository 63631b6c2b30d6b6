// The colour dialog: initial colour, result, cancel, and custom colours that
// last for the run.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QTest>

#include "shell/ColorDialog.h"
#include "DialogTestSupport.h"

namespace {

struct ColorRun {
    int result = 0;
    COLORREF color = 0;
    QColor openedWith;
};

// Opens the dialog on `initial`; picks `choice` and confirms, or cancels when
// choice is invalid.
ColorRun RunColorDialog(COLORREF initial, QColor choice)
{
    ColorRun run;
    CColorDialog dlg(initial);
    ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        if (!dialog)
            return true;
        run.openedWith = dialog->currentColor();
        if (choice.isValid()) {
            dialog->setCurrentColor(choice);
            dialog->accept();
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        return false;
    });
    run.result = dlg.DoModal();
    run.color = dlg.GetColor();
    EXPECT_FALSE(driver.TimedOut());
    return run;
}

TEST(DialogColor, OpensOnTheInitialColourAndReturnsTheChoice)
{
    struct Case {
        COLORREF initial;
        QColor opened;
        QColor choice;   // invalid: cancel
        int result;
        COLORREF color;
    };
    const Case cases[] = {
        {0x00FFFF, QColor(255, 255, 0), QColor(10, 20, 30), IDOK, 0x1E140A},
        {0xFF0000, QColor(0, 0, 255), QColor(255, 0, 0), IDOK, 0x0000FF},
        // No initial colour: opens on black, and OK as it stands gives black.
        {0, QColor(0, 0, 0), QColor(0, 0, 0), IDOK, 0},
        {0x123456, QColor(0x56, 0x34, 0x12), QColor(), IDCANCEL, 0x123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        const ColorRun run = RunColorDialog(c.initial, c.choice);
        EXPECT_EQ(run.openedWith.rgb(), c.opened.rgb());
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.color, c.color);
    }
}

TEST(DialogColor, CustomColoursLastFromOneDialogToTheNext)
{
    const QColor added(200, 100, 50);
    {
        // The user adds a custom colour while a dialog is open, then cancels.
        CColorDialog dlg(0x00FF00);
        ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            if (!dialog)
                return true;
            QColorDialog::setCustomColor(3, added);
            QTest::keyClick(dialog, Qt::Key_Escape);
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    // Later dialogs, for either command, keep it.
    for (COLORREF initial : {COLORREF(0), COLORREF(0x123456)}) {
        CColorDialog later(initial);
        EXPECT_EQ(QColorDialog::customColor(3).rgb(), added.rgb());
    }
    ResetCustomColors();
    EXPECT_EQ(QColorDialog::customColor(3).rgb(), QColor(Qt::white).rgb());
}

} // namespace
