// The window's Open and Save against hostile files: FIFOs, devices, folders,
// symlink loops, truncated or lying pictures, special and read-only targets.
// Open fails at once naming the file and keeps the drawing; Save refuses
// what is not a regular file and leaves it as it was.
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>

#include "AppFixture.h"
#include "support/HostileFiles.h"

namespace {

// The list of cases is built when the tests are registered, before a fixture exists, so each case
// carries a function that creates its file later in the running test's own folder.
struct OpenCase {
    const char* name;
    const char* reasonPart;   // in the box after the file's name
    std::function<QString(const QString& dir)> make;   // returns the path to open
};

// A reason as the box words it; "%ELOOP" stands for the system's own words
// for a symbolic-link loop, which follow the language the tests run in.
QString ReasonText(const char* part)
{
    const QString text = QString::fromUtf8(part);
    // The lookup happens while the test runs, so it uses the locale in force then. Only a text
    // that is exactly the marker is replaced.
    return text == QLatin1String("%ELOOP") ? QString::fromLocal8Bit(std::strerror(ELOOP)) : text;
}

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

std::vector<OpenCase> OpenCases()
{
    using namespace hostile;
    std::vector<OpenCase> cases = {
        {"fifo", "FIFO",
         [](const QString& dir) {
             MakeFifo(dir + "/pipe.png");
             return dir + "/pipe.png";
         }},
        {"device", "character device", [](const QString&) { return QStringLiteral("/dev/zero"); }},
        {"symlink_to_device", "character device",
         [](const QString& dir) {
             MakeLink("/dev/zero", dir + "/zero.png");
             return dir + "/zero.png";
         }},
        {"folder", "folder",
         [](const QString& dir) {
             QDir(dir).mkdir("sub.png");
             return dir + "/sub.png";
         }},
        {"symlink_loop", "%ELOOP",
         [](const QString& dir) {
             // The relative target is resolved in the link's own folder, so the link points at
             // itself.
             MakeLink("loop.png", dir + "/loop.png");
             return dir + "/loop.png";
         }},
        {"oversized_png_header", "too large (100000 x 3)",
         [](const QString& dir) {
             // The claimed picture has only 300,000 pixels, far fewer than the 49,000,000 of the
             // picture that opens in the last test, so the expected refusal is about the width and
             // not the area.
             Write(dir + "/big.png", PngClaiming(100000, 3));
             return dir + "/big.png";
         }},
    };
    // The format string serves as test name, file suffix and argument of Truncated. The lambda
    // copies the pointer, which stays valid because it refers to a string literal.
    for (const char* format : {"bmp", "jpeg", "png", "gif"}) {
        cases.push_back({format, "图片不完整或已损坏", [format](const QString& dir) {
                             const QString path = dir + "/cut." + QLatin1String(format);
                             Write(path, Truncated(QLatin1String(format)));
                             return path;
                         }});
    }
    return cases;
}

class AppHostileOpenTest : public AppFixture, public ::testing::WithParamInterface<OpenCase> {};

// The stroke makes the document modified, so opening first asks about saving. Answering No lets
// the open go ahead, and its failure must still leave canvas, caption and modified state as they
// were.
TEST_P(AppHostileOpenTest, FailsAtOnceNamingTheFileAndKeepsTheDrawing)
{
    const OpenCase& c = GetParam();
    const QString path = c.make(m_dir.path());
    DrawStroke();
    const QImage drawn = Canvas();
    const QString title = ShownTitle();

    m_answers.push_back(BoxAnswer::No);
    EXPECT_FALSE(m_app->OpenDocumentFile(path));

    // This stops the test on a wrong count because the checks below index the second box.
    ASSERT_EQ(m_boxes.size(), 2u);   // the save question, then the error
    // absoluteFilePath does not resolve links, so for a link the box must name the link itself and
    // not its target.
    EXPECT_TRUE(m_boxes[1].contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))) << Str(m_boxes[1]);
    EXPECT_TRUE(m_boxes[1].contains(ReasonText(c.reasonPart))) << Str(m_boxes[1]);
    EXPECT_EQ(Canvas(), drawn);
    EXPECT_EQ(ShownTitle(), title);
    // Answering No to the save question must not by itself mark the drawing as saved.
    EXPECT_TRUE(m_doc->IsModified());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, AppHostileOpenTest, ::testing::ValuesIn(OpenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every case uses the same target path, so make only has to put the obstacle there and returns
// nothing.
struct SaveCase {
    const char* name;
    const char* reasonPart;
    std::function<void(const QString& target)> make;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class AppHostileSaveTest : public AppFixture, public ::testing::WithParamInterface<SaveCase> {};

// Kind, permissions, content and folder listing are recorded before the save and compared
// afterwards, so a refusal that still touched the target is noticed.
TEST_P(AppHostileSaveTest, RefusedAndLeftAsItWas)
{
    const SaveCase& c = GetParam();
    const QString target = Path("drawing.png");
    c.make(target);
    const mode_t mode = hostile::ModeOf(target);
    // Only a regular file is read: opening a FIFO for reading would block until a writer appears.
    const QByteArray content = S_ISREG(mode) ? ReadAll(target) : QByteArray();
    // Hidden and System widen the listing to dot files, FIFOs and broken links, so a temporary
    // file left behind by the refused save would show up.
    const QStringList entries = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot);
    DrawStroke();

    EXPECT_FALSE(m_doc->DoSave(target));
    // Exactly one box is expected, the error itself, with no question before it.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QDir::toNativeSeparators(target))) << Str(m_boxes[0]);
    EXPECT_TRUE(m_boxes[0].contains(ReasonText(c.reasonPart))) << Str(m_boxes[0]);
    EXPECT_FALSE(m_boxes[0].contains(QStringLiteral("Unknown error"))) << Str(m_boxes[0]);
    EXPECT_EQ(hostile::ModeOf(target), mode) << "kind and permissions unchanged";
    if (S_ISREG(mode)) {
        EXPECT_EQ(ReadAll(target), content);
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              entries);
    // A refused save must not clear the modified state, or the drawing could later be dropped
    // without a question.
    EXPECT_TRUE(m_doc->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, AppHostileSaveTest,
    ::testing::Values(
        SaveCase{"fifo", "FIFO", [](const QString& target) { hostile::MakeFifo(target); }},
        SaveCase{"symlink_to_device", "character device",
                 [](const QString& target) { hostile::MakeLink("/dev/null", target); }},
        SaveCase{"folder", "folder", [](const QString& target) { QDir().mkpath(target); }},
        SaveCase{"symlink_loop", "%ELOOP", [](const QString& target) { hostile::MakeLink(target, target); }},
        SaveCase{"read_only", "read-only",
                 [](const QString& target) {
                     // This is the one case with a regular file, so the content comparison in the
                     // test applies to it alone.
                     hostile::Write(target, "older");
                     ::chmod(QFile::encodeName(target).constData(), 0444);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

using AppHostileFileTest = AppFixture;

// The save has to change the file behind the link: the link stays a link, and the new picture
// appears under the real name with the old permissions.
TEST_F(AppHostileFileTest, SaveWritesThroughASymlinkAndKeepsTheMode)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("real"));
    const QString file = Path("real/kept.png");
    WriteFile(file, "older");
    // Mode 0640 differs from the usual 0644 of a new file, so a replacement created with default
    // permissions would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_TRUE(hostile::MakeLink("real/kept.png", Path("link.png")));
    DrawStroke();

    ASSERT_TRUE(m_doc->DoSave(Path("link.png")));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(S_ISLNK(hostile::ModeOf(Path("link.png"))));
    // PNG is lossless, so the reloaded file can be compared with the canvas exactly.
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB888), Canvas());
    // The mask drops the file type bits: 0100640 becomes 0640.
    EXPECT_EQ(hostile::ModeOf(file) & 07777, mode_t(0640));
    // The listing also shows that no helper file remains beside the target.
    EXPECT_EQ(QDir(Path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.png"});
}

// When space runs out in the middle of a save, the older content must survive, no partial file may
// remain, and the box must carry the system's text for ENOSPC.
TEST_F(AppHostileFileTest, FullDiskNamesTheCause)
{
    hostile::TinyFilesystem disk;
    // Without the privilege to mount, the test is reported as skipped and not as failed.
    if (!disk.IsMounted())
        GTEST_SKIP() << "cannot mount a small filesystem here (needs root and the mount privilege)";
    const QString target = disk.Path("full.bmp");
    WriteFile(target, "older");
    DrawStroke();
    EXPECT_FALSE(m_doc->DoSave(target));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << Str(m_boxes[0]);
    EXPECT_EQ(ReadAll(target), QByteArray("older"));
    EXPECT_EQ(QDir(disk.Root()).entryList(QDir::Files | QDir::Hidden), QStringList{"full.bmp"});
}

// A picture larger than Qt's own decode limit that fits a surface opens.
TEST_F(AppHostileFileTest, LargePictureThatFitsASurfaceOpens)
{
    // At 4 bytes a pixel this is 196,000,000 bytes, about 187 MiB.
    QImage large(7000, 7000, QImage::Format_RGB32);
    large.fill(QColor(200, 10, 30));
    ASSERT_TRUE(large.save(Path("large.png")));
    ASSERT_TRUE(m_app->OpenDocumentFile(Path("large.png")));
    // Nothing was drawn before the open, so not even a save question may appear.
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? std::string() : Str(m_boxes[0]));
    EXPECT_EQ(Canvas().pixelColor(5, 5), QColor(200, 10, 30));
}

} // namespace
