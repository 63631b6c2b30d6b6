// The program's plain message boxes: a text, a caption, an OK button and no
// icon, owned by a window. Tests replace how they are shown, so that a box
// is recorded instead of waiting for a click.
//
//   ShowMessageBox(view, "切换鼠标模式成功", "砚川软件");
//
//   std::vector<QString> shown;
//   MessageBoxHook previous = SetMessageBoxHook(
//       [&](QWidget*, const QString& text, const QString&) { shown.push_back(text); });
//   ...
//   SetMessageBoxHook(previous);
#pragma once

#include <functional>

class QMessageBox;
class QString;
class QWidget;

typedef std::function<void(QWidget* owner, const QString& text, const QString& caption)> MessageBoxHook;

// Shows the box modally (or hands it to the hook, if one is set).
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption);

// Routes every later box to hook (empty: real boxes again); returns the hook
// it replaces.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The least width of a window whose title bar shows caption in full: the
// caption in a bold title font plus room for the frame's icon and buttons.
int CaptionWidth(const QString& caption);

// Prepares a message box for the screen: a fixed-size dialog frame with only
// a close box, at least as wide as its caption. Call before showing it.
void FitMessageBox(QMessageBox& box);
