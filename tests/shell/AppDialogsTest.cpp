// What the application's own questions show: the document's name in the save
// question, and a file dialog that keeps its size and folder.
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTreeView>

#include "AppFixture.h"
#include "DialogTestSupport.h"
#include "shell/FileDialog.h"

namespace {

using AppDialogsTest = AppFixture;

TEST_F(AppDialogsTest, SaveQuestionNamesTheDocumentByItsTitle)
{
    struct Case {
        const char* name;
        const char* savedAs;   // empty: never saved
        const char* expected;
    };
    const Case cases[] = {
        {"untitled", "", "是否将更改保存到 无标题?"},
        {"saved in a folder", "sub/empty.png", "是否将更改保存到 empty.png?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartApp({});
        m_boxes.clear();
        if (*c.savedAs) {
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
            m_fileAnswers.push_back(Path(QString::fromUtf8(c.savedAs)));
            m_frame->OnCommand(ID_FILE_SAVE);
        }
        DrawStroke();
        m_answers.push_back(BoxAnswer::Cancel);
        m_frame->close();
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(Str(m_boxes[0]), c.expected);
        // The same name as the title bar's.
        const QString name = m_boxes[0].section(QLatin1Char(' '), 1).chopped(1);
        EXPECT_EQ(name, m_doc->GetTitle());
        EXPECT_TRUE(ShownTitle().startsWith(name + QStringLiteral("* - "))) << Str(ShownTitle());
    }
}

// Runs the real file dialog through AfxPromptFileName; act gets it while it is
// open and decides how it ends. Returns what AfxPromptFileName returned.
bool RunRealFileDialog(bool open, QString& name, const std::function<void(QFileDialog&)>& act)
{
    g_pfnPromptFileName = nullptr;
    bool seen = false;
    ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return true;
        seen = true;
        act(*dialog);
        return false;
    });
    const bool chosen = AfxPromptFileName(open, name);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(driver.TimedOut());
    return chosen;
}

TEST_F(AppDialogsTest, FileDialogKeepsItsSizeAndTheLastFolder)
{
    QSettings().remove(QStringLiteral("File Dialog"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("pictures")));
    const QString folder = Path(QStringLiteral("pictures"));
    WriteFile(folder + QStringLiteral("/a.png"), QByteArray(463, 'x'));

    // First time, here Save As of an untitled drawing: the default size,
    // with the columns in view.
    QString name = QStringLiteral("无标题.png");
    const bool chosen = RunRealFileDialog(false, name, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.size(), DefaultFileDialogSize(dialog));
        EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);
        dialog.resize(dialog.width() - 37, dialog.height() - 23);
        dialog.setDirectory(folder);
        dialog.selectFile(folder + QStringLiteral("/new.png"));
        static_cast<QDialog&>(dialog).accept();
    });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const QSize kept = QSettings().value(QLatin1String(kFileDialogSizeKey)).toSize();
    EXPECT_TRUE(kept.isValid());
    EXPECT_EQ(QSettings().value(QLatin1String(kFileDialogFolderKey)).toString(), QFileInfo(folder).absoluteFilePath());

    // Next time, here Open: the same size and folder. Cancelling keeps the
    // folder and the new size.
    QString suggested;
    const bool saved = RunRealFileDialog(true, suggested, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.size(), kept);
        EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()), QFileInfo(folder));
        dialog.resize(kept - QSize(11, 7));
        dialog.setDirectory(m_dir.path());
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(QSettings().value(QLatin1String(kFileDialogSizeKey)).toSize(), kept - QSize(11, 7));
    EXPECT_EQ(QSettings().value(QLatin1String(kFileDialogFolderKey)).toString(), QFileInfo(folder).absoluteFilePath());
}

TEST_F(AppDialogsTest, FileDialogIgnoresAFolderThatIsGone)
{
    QSettings().setValue(QLatin1String(kFileDialogFolderKey), Path(QStringLiteral("gone")));
    QSettings().setValue(QLatin1String(kFileDialogSizeKey), QSize(100000, 100000));
    QString name;
    RunRealFileDialog(true, name, [&](QFileDialog& dialog) {
        EXPECT_NE(QFileInfo(dialog.directory().absolutePath()), QFileInfo(Path(QStringLiteral("gone"))));
        // An absurd size is kept on the screen.
        ASSERT_NE(dialog.screen(), nullptr);
        EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width());
        EXPECT_LE(dialog.height(), dialog.screen()->availableGeometry().height());
        static_cast<QDialog&>(dialog).reject();
    });
}

} // namespace
