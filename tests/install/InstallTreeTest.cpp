// `cmake --install` into a temporary prefix: every file a desktop needs in
// its place, the desktop entry and metainfo valid by the freedesktop tools,
// and the .ink type known to the MIME database built from the tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ProcessSupport.h"

using namespace installtest;

namespace {

// Runs the real install step once for the whole suite and then looks at the tree it leaves. The
// suite's set-up fills a temporary prefix and keeps the process result; the set-up before a test
// refuses to go on unless that result was 0, so a test body does not meet a half-filled tree.
// Paths are built from the prefix by small helpers, and several files are handed to external
// tools, where a missing tool is told apart from a bad file. The tree is shared, and the MIME test
// writes its generated database into it.
const char* const kAppId = "org.inkora.Inkora";
// A size listed here needs two files: the installed icon and res/inkora-N.png in the source tree,
// which the icon test loads for comparison.
const int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

class InstallTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        ASSERT_TRUE(s_prefix->isValid());
        // Installing does not build, so the build folder must be complete by now. The explicit
        // prefix overrides the configured one and keeps the files out of the system folders.
        s_install = RunProgram(QStringLiteral(CMAKE_COMMAND_PATH),
                               {"--install", QStringLiteral(INKORA_BINARY_DIR), "--prefix", s_prefix->path()});
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the installed tree from disk.
        delete s_prefix;
        s_prefix = nullptr;
    }
    // A fatal failure here makes GoogleTest skip the test body, and the message carries the
    // installer's own output.
    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << Describe(s_install); }

    static QString Installed(const QString& relative) { return QDir(s_prefix->path()).filePath(relative); }
    static QString Share(const QString& relative) { return Installed(QStringLiteral("share/") + relative); }
    static QString DesktopEntry() { return Share(QStringLiteral("applications/%1.desktop").arg(kAppId)); }

    // A file that cannot be opened reads as empty text, which makes the contains() checks fail. A
    // check that something is absent would pass on it, so it needs a positive check on the same
    // file beside it.
    static QString ReadText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static inline QTemporaryDir* s_prefix = nullptr;
    static inline ProcessRun s_install;
};

TEST_F(InstallTreeTest, PutsEveryFileInItsPlace)
{
    for (const char* program : {"bin/inkora", "bin/inkora-render", "bin/inkora-board"}) {
        const QFileInfo file(Installed(QString::fromUtf8(program)));
        // Existence alone is not enough: a program installed as plain data would lack the execute
        // permission.
        EXPECT_TRUE(file.isFile() && file.isExecutable()) << program;
    }
    const QStringList data = {
        QStringLiteral("applications/%1.desktop").arg(kAppId),
        QStringLiteral("metainfo/%1.metainfo.xml").arg(kAppId),
        QStringLiteral("mime/packages/%1.xml").arg(kAppId),
        QStringLiteral("man/man1/inkora.1"),
        QStringLiteral("man/man1/inkora-render.1"),
        QStringLiteral("man/man1/inkora-board.1"),
    };
    for (const QString& file : data)
        EXPECT_TRUE(QFileInfo(Share(file)).isFile()) << file.toStdString();
}

TEST_F(InstallTreeTest, IconsComeInEverySizeFromTheGenerator)
{
    for (int size : kIconSizes) {
        // The first arg() fills both places of %1, the second fills %2: size 16 gives
        // icons/hicolor/16x16/apps/org.inkora.Inkora.png.
        const QString path = Share(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        // The generator's pictures, not a copy of one size scaled.
        const QImage source(QStringLiteral(INKORA_SOURCE_DIR "/res/inkora-%1.png").arg(size));
        // QImage equality also compares the pixel format, which depends on how a PNG was encoded,
        // so both sides are brought to one format first.
        EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(InstallTreeTest, DesktopEntryPassesTheValidatorAndOpensFiles)
{
    const ProcessRun validate = RunProgram(QStringLiteral("desktop-file-validate"), {DesktopEntry()});
    ASSERT_TRUE(validate.started) << "desktop-file-validate is missing (desktop-file-utils)";
    EXPECT_EQ(validate.exitCode, 0) << Describe(validate);
    // The validator may print warnings or hints and still exit with 0, so silence is required as
    // well.
    EXPECT_TRUE(validate.out.isEmpty()) << Describe(validate);

    QSettings entry(DesktopEntry(), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value("Type").toString(), "Application");
    EXPECT_EQ(entry.value("Name").toString(), "Inkora");
    EXPECT_EQ(entry.value("Icon").toString(), kAppId);
    // %f is the desktop entry standard's field for a single file, so a launcher passes one path.
    EXPECT_EQ(entry.value("Exec").toString(), "inkora %f");
    // The searched strings below begin with a newline to pin the start of the key. Categories and
    // MimeType end with one too, so an added entry in either list fails the check.
    const QString text = ReadText(DesktopEntry());
    // Read as text: QSettings takes ';' for a list separator.
    EXPECT_TRUE(text.contains("\nCategories=Graphics;2DGraphics;RasterGraphics;\n"));
    EXPECT_TRUE(text.contains("\nMimeType=image/png;application/x-inkora;\n"));
    EXPECT_TRUE(text.contains("\nComment=")) << "English comment";
    EXPECT_TRUE(text.contains(QString::fromUtf8("\nComment[zh_CN]=用鼠标"))) << "Chinese comment";
}

TEST_F(InstallTreeTest, MetainfoPassesAppStreamValidation)
{
    const QString metainfo = Share(QStringLiteral("metainfo/%1.metainfo.xml").arg(kAppId));
    // Without network access the result does not depend on whether linked pages can be reached.
    const ProcessRun validate = RunProgram(QStringLiteral("appstreamcli"), {"validate", "--no-net", metainfo});
    ASSERT_TRUE(validate.started) << "appstreamcli is missing (appstream)";
    EXPECT_EQ(validate.exitCode, 0) << Describe(validate);
    const QString text = ReadText(metainfo);
    EXPECT_TRUE(text.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kAppId)));
    // The match stops after the version's closing quote, leaving room for further attributes of
    // the release.
    EXPECT_TRUE(text.contains(QStringLiteral("<release version=\"" INKORA_VERSION "\"")));
}

TEST_F(InstallTreeTest, ManPagesFormatWithoutWarnings)
{
    for (const char* page : {"inkora.1", "inkora-render.1", "inkora-board.1"}) {
        // -ww turns on the warnings and -z drops the formatted page. groff can warn on stderr and
        // still exit with 0, hence the check for empty stderr below.
        const ProcessRun man = RunProgram(QStringLiteral("groff"), {"-man", "-Tutf8", "-ww", "-z",
                                                             Share(QStringLiteral("man/man1/%1").arg(page))});
        ASSERT_TRUE(man.started) << "groff is missing (groff-base)";
        EXPECT_EQ(man.exitCode, 0) << page << Describe(man);
        EXPECT_TRUE(man.err.isEmpty()) << page << Describe(man);
    }
    // Man pages write an option's dashes as \-, so the source text holds \-\-version.
    EXPECT_TRUE(ReadText(Share("man/man1/inkora.1")).contains("\\-\\-version"));
}

TEST_F(InstallTreeTest, InkFilesGetTheirTypeAndInkoraPngsStayPng)
{
    const QString mimeDir = Share(QStringLiteral("mime"));
    const ProcessRun update = RunProgram(QStringLiteral("update-mime-database"), {mimeDir});
    ASSERT_TRUE(update.started) << "update-mime-database is missing (shared-mime-info)";
    ASSERT_EQ(update.exitCode, 0) << Describe(update);
    // A globs2 line is weight:type:pattern; the search leaves the weight out.
    EXPECT_TRUE(ReadText(mimeDir + "/globs2").contains("application/x-inkora:*.ink"));
    // Nothing of ours claims PNG pictures, by name or by content.
    const QString globs = ReadText(mimeDir + "/globs2");
    EXPECT_FALSE(globs.contains("*.png"));
    EXPECT_FALSE(QFileInfo::exists(mimeDir + "/image/png.xml"));

    // The database as the desktop would read it, with our tree first.
    qputenv("XDG_DATA_HOME", Share(QString()).toLocal8Bit());
    // Qt finds MIME folders through XDG_DATA_HOME, so the variable has to be set before the
    // database is first used.
    QMimeDatabase database;
    QTemporaryDir dir;
    const QString script = dir.filePath("drawing.ink");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("attach 64 64\nwidth 9\ndot 32 32\n");
    file.close();
    const QMimeType ink = database.mimeTypeForFile(script);
    EXPECT_EQ(ink.name(), "application/x-inkora");
    EXPECT_TRUE(ink.inherits("text/plain"));
    // A PNG that carries a drawing's record in a text chunk.
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setText(QStringLiteral("Inkora"), QStringLiteral("attach 16 16\nclear\n"));
    const QString png = dir.filePath("drawing.png");
    ASSERT_TRUE(picture.save(png, "PNG"));
    EXPECT_EQ(database.mimeTypeForFile(png).name(), "image/png");
    // Matching by content ignores the file name, so here the PNG signature has to win over the
    // drawing commands inside.
    EXPECT_EQ(database.mimeTypeForFile(png, QMimeDatabase::MatchContent).name(), "image/png");
}

} // namespace
