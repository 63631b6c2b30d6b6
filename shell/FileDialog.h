// How the file dialogs open: at a size that shows the file list's columns,
// or at the size the user last gave one, in the folder last used. Both are
// kept in the settings under "File Dialog".
//
//   QFileDialog dialog(owner);
//   RestoreFileDialog(dialog, suggestedName);
//   const bool chosen = dialog.exec() == QDialog::Accepted;
//   RememberFileDialog(dialog, chosen);
#pragma once

#include <QSize>
#include <QString>

class QFileDialog;

// Settings keys, in the application's settings.
extern const char* const kFileDialogSizeKey;     // "File Dialog/Size"
extern const char* const kFileDialogFolderKey;   // "File Dialog/Last Folder"

// The size a first file dialog opens at: room for the places list and the
// name, size, type and date columns in the dialog's font, within the screen.
QSize DefaultFileDialogSize(const QFileDialog& dialog);

// Detail view, the remembered (or default) size, and the last folder when the
// suggested name names none; the size, type and date columns are widened to
// their contents whenever a folder has been read.
void RestoreFileDialog(QFileDialog& dialog, const QString& suggestedName);

// Keeps the dialog's size, and when a file was chosen, the folder it is in.
void RememberFileDialog(const QFileDialog& dialog, bool chosen);
