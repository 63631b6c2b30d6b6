// `cpack -G DEB`: the package's control data (name, version, the libraries
// found by dpkg-shlibdeps and what the program loads at run time) and its
// file list, read back with dpkg-deb.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ProcessSupport.h"

using namespace installtest;

namespace {

class DebianPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_out = new QTemporaryDir;
        ASSERT_TRUE(s_out->isValid());
        s_cpack = RunProgram(QStringLiteral(CPACK_COMMAND_PATH),
                             {"-G", "DEB", "--config", QStringLiteral(INKORA_BINARY_DIR "/CPackConfig.cmake"), "-B",
                              s_out->path()});
        const QStringList debs = QDir(s_out->path()).entryList({"*.deb"}, QDir::Files);
        if (debs.size() == 1)
            s_package = QDir(s_out->path()).filePath(debs.constFirst());
    }
    static void TearDownTestSuite()
    {
        delete s_out;
        s_out = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_cpack.exitCode, 0) << Describe(s_cpack);
        ASSERT_FALSE(s_package.isEmpty()) << "no single .deb in " << s_out->path().toStdString();
    }

    static QString Field(const char* name)
    {
        const ProcessRun run = RunProgram(QStringLiteral("dpkg-deb"), {"--field", s_package, QString::fromLatin1(name)});
        EXPECT_EQ(run.exitCode, 0) << Describe(run);
        return run.out.trimmed();
    }

    static inline QTemporaryDir* s_out = nullptr;
    static inline ProcessRun s_cpack;
    static inline QString s_package;
};

// The package names in a Depends line, without versions or alternatives.
QStringList PackageNames(const QString& depends)
{
    QStringList names;
    for (const QString& part : depends.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names << part.trimmed().section(QLatin1Char(' '), 0, 0);
    return names;
}

TEST_F(DebianPackageTest, ControlDataNamesWhatItNeedsAndFilesLieUnderUsr)
{
    EXPECT_EQ(Field("Package"), "inkora");
    EXPECT_EQ(Field("Version"), INKORA_VERSION);
    EXPECT_EQ(Field("Section"), "graphics");
    EXPECT_FALSE(Field("Maintainer").isEmpty());
    EXPECT_FALSE(Field("Architecture").isEmpty());
    const QStringList depends = PackageNames(Field("Depends"));
    // From dpkg-shlibdeps: the libraries the two programs link.
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                                "libqt6printsupport6"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " in " << Field("Depends").toStdString();
    // Loaded at run time: the Chinese font; the X11 platform plugin is in libqt6gui6.
    EXPECT_TRUE(depends.contains(QLatin1String("fonts-wqy-microhei")));
    const QStringList recommends = PackageNames(Field("Recommends"));
    EXPECT_TRUE(recommends.contains(QLatin1String("qt6-translations-l10n")));

    // The file list (in the same test: building the package takes a while).
    const ProcessRun list = RunProgram(QStringLiteral("dpkg-deb"), {"--contents", s_package});
    ASSERT_EQ(list.exitCode, 0) << Describe(list);
    QStringList paths;
    for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        paths << line.section(QLatin1Char(' '), -1);   // tar's listing ends with the path
    const QStringList expected = {
        "./usr/bin/inkora",
        "./usr/bin/inkora-render",
        "./usr/bin/inkora-board",
        "./usr/share/applications/org.inkora.Inkora.desktop",
        "./usr/share/metainfo/org.inkora.Inkora.metainfo.xml",
        "./usr/share/mime/packages/org.inkora.Inkora.xml",
        "./usr/share/man/man1/inkora.1",
        "./usr/share/man/man1/inkora-render.1",
        "./usr/share/man/man1/inkora-board.1",
        "./usr/share/icons/hicolor/16x16/apps/org.inkora.Inkora.png",
        "./usr/share/icons/hicolor/256x256/apps/org.inkora.Inkora.png",
    };
    for (const QString& path : expected)
        EXPECT_TRUE(paths.contains(path)) << path.toStdString() << "\n" << list.out.toStdString();
    for (const QString& path : paths)
        EXPECT_TRUE(path == "./" || path.startsWith("./usr/")) << path.toStdString();
    EXPECT_FALSE(list.out.contains("/usr/local/"));
}

} // namespace
