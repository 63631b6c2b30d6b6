// How the dialogs and message boxes sit on the screen: a fixed-size frame
// with only a close box, laid out with the style's margins, wide enough for
// their texts and their caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <functional>

#include "DialogTestSupport.h"
#include "shell/AboutDlg.h"
#include "shell/ColorDialog.h"
#include "shell/DlgSetWidth.h"
#include "shell/MessageBox.h"

namespace {

// No minimise, maximise or help button; a title and a close box.
void ExpectFixedDialogFrame(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    // The window manager is told the size cannot change.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.size(), window.minimumSize());
}

// A minimise button drawn by the window manager regardless does nothing: the
// window comes straight back instead of vanishing with its owner.
void ExpectMinimiseUndone(QWidget& window)
{
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

// Every visible child lies inside the dialog's margins, which are the style's
// and not zero, and every text is given at least the width it needs.
void ExpectLaidOutWithMargins(const QWidget& dialog)
{
    ASSERT_NE(dialog.layout(), nullptr);
    const QMargins margins = dialog.layout()->contentsMargins();
    const int styleLeft = dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dialog);
    EXPECT_GT(margins.left(), 0);
    EXPECT_GT(margins.top(), 0);
    EXPECT_GT(margins.right(), 0);
    EXPECT_GT(margins.bottom(), 0);
    EXPECT_EQ(margins.left(), styleLeft);
    const QRect inside = dialog.rect().marginsRemoved(margins);
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        SCOPED_TRACE(child->metaObject()->className());
        EXPECT_TRUE(inside.contains(child->geometry())) << "child at " << child->x() << "," << child->y();
        if (auto* label = qobject_cast<const QLabel*>(child))
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        if (auto* button = qobject_cast<const QPushButton*>(child))
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
}

struct DialogCase {
    const char* name;
    std::function<void(QWidget* modal)> check;
    std::function<void()> run;
};

TEST(DialogFrame, DialogsAreFixedWithCloseBoxOnlyAndLaidOutWithMargins)
{
    // A larger application font stands for a wider one: the layout follows it.
    const QFont original = QApplication::font();
    for (int pointSize : {0, 16}) {
        SCOPED_TRACE(pointSize);
        if (pointSize > 0) {
            QFont big = original;
            big.setPointSize(pointSize);
            QApplication::setFont(big);
        }
        {
            CDlgSetWidth width;
            width.show();
            ExpectFixedDialogFrame(width);
            ExpectMinimiseUndone(width);
            ExpectLaidOutWithMargins(width);
            // The edit box sits left of the buttons, which are stacked.
            EXPECT_LT(width.WidthEdit()->geometry().right(), width.OkButton()->x());
            EXPECT_LT(width.OkButton()->geometry().bottom(), width.CancelButton()->y());
        }
        {
            CAboutDlg about;
            about.show();
            ExpectFixedDialogFrame(about);
            ExpectMinimiseUndone(about);
            ExpectLaidOutWithMargins(about);
            // Other products at the bottom left, close at the bottom right.
            EXPECT_LT(about.OtherProductsButton()->x(), about.CloseButton()->x());
        }
    }
    QApplication::setFont(original);
}

TEST(DialogFrame, ColourDialogHasTheSameFrame)
{
    CColorDialog dlg(0x0000FF, 0, nullptr);
    dlg.Dialog()->show();
    QApplication::processEvents();
    const Qt::WindowFlags flags = dlg.Dialog()->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.Dialog()->minimumSize(), dlg.Dialog()->maximumSize());
    ExpectMinimiseUndone(*dlg.Dialog());
    dlg.Dialog()->hide();
}

TEST(DialogFrame, CaptionWidthHoldsTheCaptionAndTheFrameButtons)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const char* const captions[] = {"砚川软件", "Error", "Inkora", "一个相当长的标题，比消息本身还要长得多"};
    for (const char* caption : captions) {
        const QString text = QString::fromUtf8(caption);
        EXPECT_GE(CaptionWidth(text), metrics.horizontalAdvance(text) + 4 * metrics.height()) << caption;
    }
    EXPECT_GT(CaptionWidth(QStringLiteral("一个相当长的标题")), CaptionWidth(QStringLiteral("一个")));
}

TEST(DialogFrame, MessageBoxesAreAsWideAsTheirCaption)
{
    struct Case {
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"切换鼠标模式成功", "砚川软件"},
        {"Cannot register application window for touch input", "Error"},
        {"短", "一个相当长的标题，比消息本身还要长得多"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString caption = QString::fromUtf8(c.caption);
        bool seen = false;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return true;
            seen = true;
            EXPECT_EQ(box->windowTitle(), caption);
            EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_GE(box->width(), CaptionWidth(caption));
            ExpectFixedDialogFrame(*box);
            ExpectMinimiseUndone(*box);
            box->button(QMessageBox::Ok)->click();
            return false;
        });
        ShowMessageBox(nullptr, QString::fromUtf8(c.text), caption);
        EXPECT_TRUE(seen);
        EXPECT_FALSE(driver.TimedOut());
    }
}

} // namespace
