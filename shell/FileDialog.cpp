/*
 * Carries a file dialog's size and folder from one use to the next through QSettings.
 * RestoreFileDialog runs before the dialog is shown and RememberFileDialog after it closes,
 * sharing two keys. In between, signals connected by the restore step call FitColumns again as
 * folders are entered and their rows arrive.
 */
#include "shell/FileDialog.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

const char* const kFileDialogSizeKey = "File Dialog/Size";
const char* const kFileDialogFolderKey = "File Dialog/Last Folder";

namespace {

// Caps a size at nine tenths of the screen's free area: with 1920 by 1080 free, 2000 by 900
// becomes 1728 by 900. The minimum size hint is applied last and wins over the cap.
QSize WithinScreen(const QFileDialog& dialog, QSize size)
{
    const QScreen* screen = dialog.screen();
    if (!screen)
        return size;
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    return size.boundedTo(room).expandedTo(dialog.minimumSizeHint());
}

// Sizes the columns after the name to their longest entry; the name column
// takes what is left.
void FitColumns(QFileDialog& dialog)
{
    // Finds Qt's own list by its internal object name; with a platform's native dialog there may
    // be none, and nothing is fitted.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    for (int column = 1; column < header->count(); ++column) {
        // QTreeView makes sizeHintForColumn protected while its base has it public; called through
        // the base, it still reaches the tree's override.
        const int needed = std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

} // namespace

QSize DefaultFileDialogSize(const QFileDialog& dialog)
{
    const QFontMetrics metrics(dialog.font());
    // Places list, a name of some 30 letters, a size such as "463 bytes", a
    // type, a date with time, and the frame: about 100 average letters.
    const int width = metrics.horizontalAdvance(QLatin1Char('x')) * 100;
    const int height = metrics.height() * 28;
    return WithinScreen(dialog, QSize(width, height).expandedTo(dialog.sizeHint()));
}

void RestoreFileDialog(QFileDialog& dialog, const QString& suggestedName)
{
    dialog.setViewMode(QFileDialog::Detail);
    const QSettings settings;
    const QSize saved = settings.value(QLatin1String(kFileDialogSizeKey)).toSize();
    // A missing setting reads as an invalid size and gives the default; a stored one is capped
    // again, as the screen may differ now.
    dialog.resize(saved.isValid() && !saved.isEmpty() ? WithinScreen(dialog, saved) : DefaultFileDialogSize(dialog));

    const QString folder = settings.value(QLatin1String(kFileDialogFolderKey)).toString();
    const bool nameHasFolder = suggestedName.contains(QLatin1Char('/')) || suggestedName.contains(QDir::separator());
    // A remembered folder that no longer exists is passed over, leaving the dialog's directory as
    // it was.
    if (!folder.isEmpty() && !nameHasFolder && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);

    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog] { FitColumns(dialog); });
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog] { FitColumns(dialog); });
    // Rows arrive in batches after the folder is read: fit once they are in.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")); view && view->model())
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, &dialog,
                         [&dialog] { QTimer::singleShot(0, &dialog, [&dialog] { FitColumns(dialog); }); });
    FitColumns(dialog);
}

void RememberFileDialog(const QFileDialog& dialog, bool chosen)
{
    QSettings settings;
    settings.setValue(QLatin1String(kFileDialogSizeKey), dialog.size());
    // A cancelled dialog still keeps its size but leaves the stored folder alone.
    if (chosen && !dialog.selectedFiles().isEmpty())
        settings.setValue(QLatin1String(kFileDialogFolderKey),
                          QFileInfo(dialog.selectedFiles().constFirst()).absolutePath());
}
