// The line-width dialog, driven by typing into it while it runs modally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <climits>

#include "shell/DlgSetWidth.h"
#include "DialogTestSupport.h"

namespace {

// How a run confirms the typed text: a mouse click on OK, Return while in the edit box, or Return
// on the OK button.
enum class Confirm { ClickOk, ReturnInEdit, ReturnOnOk };

// One typed text and what must follow. Each run starts from width 9, so an expected width of 9
// means the text was not taken as a number. A number out of range is still stored: "30" leaves
// m_nLineWidth at 30 although the dialog refuses to close.
struct WidthCase {
    const char* name;
    const char* text;
    Confirm confirm;
    int expectedResult;   // IDOK, or IDCANCEL after the test gave up with Esc
    int expectedWidth;    // m_nLineWidth afterwards
    int expectedMessages; // message boxes shown
    // Used by the rows that name no message of their own, and compared only when a message box is
    // expected.
    const char* message = "Enter an integer.";
};

const char* const kRangeMessage = "线宽必须是 1 到 20 之间的整数。";

// What one run of the dialog showed.
struct WidthRun {
    int result = 0;
    int width = 0;
    int messages = 0;
    QString messageText;
    bool openAfterOk = false;
    // Filled, like the focus flag below, only when the dialog stayed open; after an accepted text
    // it remains empty.
    QString selectedAfterOk;
    bool editFocusedAfterOk = false;
};

// Runs the dialog modally on `initial`, replaces its text with `text`, confirms, and records what
// happened. DoModal blocks, so the typing is done by the driver's step from inside the modal loop.
// A dialog that refuses the text is closed with Esc so that DoModal returns.
WidthRun RunWidthDialog(int initial, const QString& text, Confirm confirm)
{
    WidthRun run;
    CDlgSetWidth dlg;
    dlg.m_nLineWidth = initial;
    // The driver calls the step again when the dialog comes back on top after a message box. The
    // flag keeps the text from being typed and confirmed a second time.
    bool scripted = false;
    ModalDriver driver([&](QWidget* modal) {
        // Reached while the outer step is still inside its click or key press, since the box runs
        // a nested modal loop. Clicking OK ends that loop and lets the outer step go on to look at
        // the dialog.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++run.messages;
            run.messageText = box->text();
            box->button(QMessageBox::Ok)->click();
            return true;
        }
        if (modal != &dlg || scripted)
            return true;
        scripted = true;
        QLineEdit* edit = dlg.WidthEdit();
        // The old width must go first. For the empty text keyClicks types nothing, and without the
        // Delete the initial 9 would still be there and be accepted.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        switch (confirm) {
        case Confirm::ClickOk:
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            break;
        case Confirm::ReturnInEdit:
            QTest::keyClick(edit, Qt::Key_Return);
            break;
        case Confirm::ReturnOnOk:
            QTest::keyClick(dlg.OkButton(), Qt::Key_Return);
            break;
        }
        // Still visible after confirming means the text was refused. Selection and focus are read
        // now, before Esc closes the dialog.
        run.openAfterOk = dlg.isVisible();
        if (run.openAfterOk) {
            run.selectedAfterOk = edit->selectedText();
            run.editFocusedAfterOk = dlg.focusWidget() == edit;
            // The dialog itself receives the key if no child has the focus.
            QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Escape);
        }
        return true;
    });
    run.result = dlg.DoModal();
    run.width = dlg.m_nLineWidth;
    // Fails a run in which the driver reached its poll limit and closed the windows itself;
    // results from such a run say nothing about the dialog.
    EXPECT_FALSE(driver.TimedOut());
    return run;
}

TEST(DialogSetWidth, TextsAndConfirmationKeys)
{
    const WidthCase cases[] = {
        {"one", "1", Confirm::ClickOk, IDOK, 1, 0},
        {"twenty", "20", Confirm::ClickOk, IDOK, 20, 0},
        {"above the pen's limit is refused, naming the range", "30", Confirm::ClickOk, IDCANCEL, 30, 1, kRangeMessage},
        {"zero is refused, naming the range", "0", Confirm::ClickOk, IDCANCEL, 0, 1, kRangeMessage},
        {"negative is refused, naming the range", "-3", Confirm::ClickOk, IDCANCEL, -3, 1, kRangeMessage},
        {"enter with a number out of range", "21", Confirm::ReturnInEdit, IDCANCEL, 21, 1, kRangeMessage},
        {"letters", "abc", Confirm::ClickOk, IDCANCEL, 9, 1},
        {"empty", "", Confirm::ClickOk, IDCANCEL, 9, 1},
        {"blank, number, trailing letters", " 12px", Confirm::ClickOk, IDOK, 12, 0},
        {"enter in the edit box acts as OK", "7", Confirm::ReturnInEdit, IDOK, 7, 0},
        {"enter on the OK button", "5", Confirm::ReturnOnOk, IDOK, 5, 0},
        {"enter with letters warns too", "x1", Confirm::ReturnInEdit, IDCANCEL, 9, 1},
        {"plus sign", "+4", Confirm::ClickOk, IDOK, 4, 0},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WidthRun run = RunWidthDialog(9, QString::fromUtf8(c.text), c.confirm);
        EXPECT_EQ(run.result, c.expectedResult);
        EXPECT_EQ(run.width, c.expectedWidth);
        EXPECT_EQ(run.messages, c.expectedMessages);
        // Only an accepted text closes the dialog, so whether it is still open must agree with the
        // result code.
        EXPECT_EQ(run.openAfterOk, c.expectedResult != IDOK);
        if (c.expectedMessages > 0) {
            EXPECT_EQ(run.messageText, QString::fromUtf8(c.message));
            // The refused text is selected in the edit box, which has the focus.
            EXPECT_EQ(run.selectedAfterOk, QString::fromUtf8(c.text));
            EXPECT_TRUE(run.editFocusedAfterOk);
        }
    }
}

TEST(DialogSetWidth, OpensOnTheWidthSelectedInTheFocusedFieldAndTabsThroughTheButtons)
{
    CDlgSetWidth dlg;
    dlg.m_nLineWidth = 9;
    QString shown;
    QString selected;
    // The focused widget on opening, then after each of three Tabs: edit box, OK, Cancel, and
    // round to the edit box again.
    std::vector<QWidget*> focusOrder;
    ModalDriver driver([&](QWidget* modal) {
        if (modal != &dlg)
            return true;
        shown = dlg.WidthEdit()->text();
        selected = dlg.WidthEdit()->selectedText();
        focusOrder.push_back(dlg.focusWidget());
        for (int i = 0; i < 3; ++i) {
            // Each Tab goes to whichever widget has the focus by then, not to a fixed one.
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
            focusOrder.push_back(dlg.focusWidget());
        }
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
        return false;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, QStringLiteral("9"));
    EXPECT_EQ(selected, QStringLiteral("9"));
    const std::vector<QWidget*> expected = {dlg.WidthEdit(), dlg.OkButton(), dlg.CancelButton(),
                                            dlg.WidthEdit()};
    EXPECT_EQ(focusOrder, expected);
    EXPECT_TRUE(dlg.RangeLabel()->text().contains(QStringLiteral("1-20")));
    // isHidden() rather than isVisible(): the dialog has closed by now, so its children are not
    // visible, but the label counts as hidden only if it was hidden explicitly.
    EXPECT_FALSE(dlg.RangeLabel()->isHidden());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("设置线宽"));
    EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("取消"));
}

TEST(DialogSetWidth, CancelButtonAndCloseBoxChangeNothing)
{
    // Pass 0 uses the Cancel button, pass 1 closes the window. Both first type a 3, so the edit
    // box no longer matches the stored 6 and a width copied on the way out would show.
    for (int how = 0; how < 2; ++how) {
        CDlgSetWidth dlg;
        dlg.m_nLineWidth = 6;
        ModalDriver driver([&](QWidget* modal) {
            if (modal != &dlg)
                return true;
            QTest::keyClicks(dlg.WidthEdit(), "3");
            if (how == 0)
                QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
            else
                dlg.close();
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_nLineWidth, 6);
    }
}

// The width a dialog carries before its caller sets one.
TEST(DialogSetWidth, ConstructedWithWidthTen)
{
    CDlgSetWidth dlg;
    EXPECT_EQ(dlg.m_nLineWidth, 10);
}

TEST(ScanInteger, ReadsLikePercentD)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // not a digit: "12.9" gives 12. A sign must be followed directly by a digit, so "- 3" fails.
    // Numbers too large for an int stop at INT_MAX or INT_MIN instead of wrapping.
    const Case cases[] = {
        {"42", true, 42},
        {"  \t-17 apples", true, -17},
        {"+0", true, 0},
        {"007", true, 7},
        {"12.9", true, 12},
        {"- 3", false, 0},
        {"+", false, 0},
        {"", false, 0},
        {"x9", false, 0},
        {"2147483647", true, INT_MAX},
        {"99999999999999999999", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"-99999999999999999999", true, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(ScanInteger(QString::fromUtf8(c.text), &value), c.ok);
        // The value is compared only after a successful scan; these cases set no rule for it after
        // a failed one.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Only the first 63 characters count: a number starting after them is none.
    int value = 0;
    // With 63 blanks the 5 is character 64 and is not seen. With 62 blanks the 5 is character 63
    // and counts, while the 8 after it is cut off, so the result is 5 and not 58.
    EXPECT_FALSE(ScanInteger(QString(63, u' ') + QStringLiteral("5"), &value));
    EXPECT_TRUE(ScanInteger(QString(62, u' ') + QStringLiteral("58"), &value));
    EXPECT_EQ(value, 5);
}

} // namespace
