#include "shell/MessageBox.h"

#include <QMessageBox>
#include <QString>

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
    box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(CurrentHook());
    CurrentHook() = std::move(hook);
    return previous;
}
