#include "shell/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

#include "shell/Dialog.h"

namespace {

MessageBoxHook& CurrentHook()
{
    static MessageBoxHook hook;
    return hook;
}

} // namespace

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption)
{
    if (const MessageBoxHook& hook = CurrentHook()) {
        hook(owner, text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    FitMessageBox(box);
    box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(CurrentHook());
    CurrentHook() = std::move(hook);
    return previous;
}

int CaptionWidth(const QString& caption)
{
    // Window managers draw titles in a bold face of their own and put up to
    // four buttons of about a line's height (icon, minimise, maximise, close)
    // beside it; a quarter more for a wider face than ours.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int text = metrics.horizontalAdvance(caption);
    const int button = metrics.height() + 8;
    return text + text / 4 + 4 * button + 2 * metrics.averageCharWidth();
}

void FitMessageBox(QMessageBox& box)
{
    SetFixedDialogFrame(box);
    // The box sizes itself from its layout's least width whenever it is
    // shown: a strut across the whole grid keeps that at the caption's.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int strut = CaptionWidth(box.windowTitle()) - margins.left() - margins.right();
    if (strut > 0)
        grid->addItem(new QSpacerItem(strut, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}
