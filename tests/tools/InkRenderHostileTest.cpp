// inkora-render against hostile files, devices and sizes, run as a process:
// every case ends at once with exit status 2, exactly one "SCRIPT:LINE:" line
// on stderr, nothing on stdout, and the output (and whatever sat at its path)
// untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <deque>
#include <functional>

#include <sys/stat.h>

#include "InkToolSupport.h"
#include "support/HostileFiles.h"

using namespace inktest;

namespace {

// Runs inkora-render as a child process on inputs it must refuse, then on unusual ones it must
// accept. Each row of HostileCases() goes through one parameterised test: the row's setup fills a
// fresh folder, the script is written, the folder's entries and the output's mode and bytes are
// recorded, the tool runs, and the same things are compared again. That order matters, because
// whatever is made after the listing would look like something the tool left behind. The listing
// asks for hidden and system entries, since Qt counts FIFOs among the latter. The remaining tests
// cover pipes, symlinked outputs, a full disk and pictures that must open.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// One row of the table. The text fields are plain pointers that the struct does not own, so what
// they point to must live until the last test has run; string literals do, and built strings need
// the static storage used in HostileCases().
struct HostileCase {
    const char* name;
    // Null means that no s.ink is written, for rows whose script argument names something else,
    // such as /dev/zero.
    const char* script;      // written to s.ink; %D stands for the folder
    const char* scriptArg;   // the SCRIPT argument (relative to the folder)
    const char* output;      // the OUTPUT argument
    // Compared as a prefix of stderr, so a row may stop before the end of the line, as
    // attach_past_png_limits does. %ELOOP is replaced by the system's text for that error.
    const char* message;     // stderr's one line contains this (%D: the folder)
    // Runs before the script is written and before the folder is listed, so what it makes belongs
    // to the state that must stay unchanged.
    std::function<void(const QString& dir)> setup;
};

// Builds the rows with fixed texts first, then adds one truncated picture per format. The setups
// hold only recipes: no file is made and no picture encoded until a test calls its setup.
std::vector<HostileCase> HostileCases()
{
    using namespace hostile;
    // A real do-nothing function, because the test calls setup without checking it and an empty
    // std::function would throw.
    const auto none = [](const QString&) {};
    // Returns a setup that writes the given bytes into the case's folder. It captures by value
    // because it is called long after this helper has returned.
    const auto picture = [](const char* file, std::function<QByteArray()> bytes) {
        return [=](const QString& dir) { Write(dir + '/' + file, bytes()); };
    };
    // The number after the script's name is the line at fault, and 0 stands for a fault of the
    // script or output as a whole. In attach_wide the attach is the second line, hence s.ink:2.
    // The size rows reach different limits: 100000000 x 1 breaks the limit on a side, while 32767
    // x 32767 keeps to it on both sides and has 1,073,676,289 pixels, which at four bytes each is
    // nearly 4 GiB, so the memory limit must catch it.
    std::vector<HostileCase> cases = {
        {"background_fifo", "attach 8 8\nbackground pipe.png\n", "s.ink", "out.png",
         "s.ink:2: cannot read background '%D/pipe.png': it is a FIFO, not a regular file",
         [](const QString& dir) { MakeFifo(dir + "/pipe.png"); }},
        {"background_device", "attach 8 8\nbackground /dev/zero\n", "s.ink", "out.png",
         "s.ink:2: cannot read background '/dev/zero': it is a character device, not a regular file", none},
        {"background_folder", "attach 8 8\nbackground sub\n", "s.ink", "out.png",
         "s.ink:2: cannot read background '%D/sub': it is a folder",
         [](const QString& dir) { QDir(dir).mkdir("sub"); }},
        {"background_symlink_loop", "attach 8 8\nbackground loop.png\n", "s.ink", "out.png",
         "s.ink:2: cannot read background '%D/loop.png': %ELOOP",
         [](const QString& dir) { MakeLink("loop.png", dir + "/loop.png"); }},
        {"background_oversized_png_header", "attach 8 8\nbackground big.png\n", "s.ink", "out.png",
         "s.ink:2: background '%D/big.png' is too large (100000 x 3): a surface has at most 32767 pixels a side",
         picture("big.png", [] { return PngClaiming(100000, 3); })},
        {"background_oversized_bmp_header", "attach 8 8\nbackground big.bmp\n", "s.ink", "out.png",
         "s.ink:2: background '%D/big.bmp' is too large (40000 x 2): a surface has at most 32767 pixels a side",
         picture("big.bmp", [] { return BmpClaiming(40000, 2); })},
        {"output_fifo", "attach 8 8\n", "s.ink", "out.png",
         "s.ink:0: cannot write 'out.png': it is a FIFO, not a regular file",
         [](const QString& dir) { MakeFifo(dir + "/out.png"); }},
        {"script_device", nullptr, "/dev/zero", "out.png",
         "/dev/zero:0: cannot read the script: it is a character device, not a regular file", none},
        {"script_symlink_loop", nullptr, "loop.ink", "out.png",
         "loop.ink:0: cannot read the script: %ELOOP",
         [](const QString& dir) { MakeLink("loop.ink", dir + "/loop.ink"); }},
        {"output_symlink_to_device", "attach 8 8\n", "s.ink", "out.png",
         "s.ink:0: cannot write 'out.png': it is a character device, not a regular file",
         [](const QString& dir) { MakeLink("/dev/null", dir + "/out.png"); }},
        {"output_symlink_loop", "attach 8 8\n", "s.ink", "out.png",
         "s.ink:0: cannot write 'out.png': %ELOOP",
         [](const QString& dir) { MakeLink("out.png", dir + "/out.png"); }},
        {"output_read_only", "attach 8 8\n", "s.ink", "out.png", "s.ink:0: cannot write 'out.png': it is read-only",
         [](const QString& dir) {
             // The file is filled before its mode drops to 0444, since an ordinary user could not
             // open it for writing afterwards.
             Write(dir + "/out.png", "an older picture\n");
             ::chmod(QFile::encodeName(dir + "/out.png").constData(), 0444);
         }},
        {"attach_tall_thin", "attach 1 89478486\nclear\n", "s.ink", "out.png",
         "s.ink:1: surface 1 x 89478486 is too large (at most 32767 pixels a side)", none},
        {"attach_wide", "bkcolor 0\nattach 100000000 1\nclear\n", "s.ink", "out.png",
         "s.ink:2: surface 100000000 x 1 is too large (at most 32767 pixels a side)", none},
        {"attach_too_many_bytes", "attach 32767 32767\n", "s.ink", "out.png",
         "s.ink:1: surface 32767 x 32767 is too large (at most 1024 MiB of surface memory)", none},
        {"attach_past_png_limits", "attach 40 7356191\nbackground p.png\nclear\n", "s.ink", "out.png",
         "s.ink:1: surface 40 x 7356191 is too large", none},
    };
    for (const char* format : {"bmp", "jpg", "png", "gif"}) {
        const QString file = QStringLiteral("cut.") + QLatin1String(format);
        const QString qtFormat = QLatin1String(format) == QLatin1String("jpg") ? QStringLiteral("jpeg") : QString::fromLatin1(format);
        // The rows keep c_str() pointers into these strings. A deque does not move its elements
        // when it grows at the end, whereas a vector would, and a short string stored inside the
        // object would then change address. Being static, they also survive the return.
        static std::deque<std::string> names, scripts, messages;   // outlive the cases
        names.push_back(std::string("background_truncated_") + format);
        scripts.push_back("attach 8 8\nbackground " + file.toStdString() + "\nclear\n");
        messages.push_back("s.ink:2: background '%D/" + file.toStdString() + "' is truncated or corrupt");
        // How much is cut depends on the format. The GIF loses its last 3 bytes, so its data block
        // announces 3 bytes and holds 2; the others keep the first two thirds of their bytes.
        cases.push_back({names.back().c_str(), scripts.back().c_str(), "s.ink", "out.png", messages.back().c_str(),
                         [=](const QString& dir) { Write(dir + '/' + file, Truncated(qtFormat)); }});
    }
    return cases;
}

// GoogleTest finds this through the argument's namespace and prints the case's name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class InkRenderHostileTest : public ::testing::TestWithParam<HostileCase> {};

// Checks the tool's answer (exit status, stdout, stderr) and then the folder. A row passes only if
// both are right, so a correct message does not excuse a stray file or a changed output.
TEST_P(InkRenderHostileTest, RefusedAtOnceWithOneLineAndOutputUntouched)
{
    const HostileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    c.setup(dir.path());
    if (c.script) {
        ASSERT_TRUE(hostile::Write(dir.filePath("s.ink"), QByteArray(c.script).replace("%D", QFile::encodeName(dir.path()))));
    }
    const QString output = dir.filePath(c.output);
    // ModeOf() does not follow links and gives 0 for a missing path, so bytes are read from a
    // regular file alone. Reading a FIFO here would wait for a writer that does not exist.
    const QByteArray before = hostile::ModeOf(output) && S_ISREG(hostile::ModeOf(output)) ? ReadFile(output) : QByteArray();
    const mode_t modeBefore = hostile::ModeOf(output);
    // Taken after s.ink is written, so that the script is in both listings.
    const QStringList entries = Entries(dir.path());

    // Both arguments are passed as the row gives them, relative to the folder the tool runs in,
    // which is why the messages quote 'out.png' and not a full path.
    const ToolRun run = RunTool({QString::fromLatin1(c.scriptArg), QString::fromLatin1(c.output)}, dir.path());
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // System causes read as the system words them in the test's language.
    const QString expected = QString::fromLatin1(c.message)
                                 .replace(QStringLiteral("%D"), dir.path())
                                 .replace(QStringLiteral("%ELOOP"), QString::fromLocal8Bit(std::strerror(ELOOP)));
    EXPECT_TRUE(QString::fromLocal8Bit(run.err).startsWith(expected))
        << "got:      " << run.err.toStdString() << "expected: " << expected.toStdString();
    // One newline in total, together with the next check that it comes last, means exactly one
    // complete line. The prefix check above would let a second line through.
    EXPECT_EQ(run.err.count('\n'), 1) << "exactly one line: " << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith('\n'));
    EXPECT_EQ(Entries(dir.path()), entries) << "nothing created or removed, no temporary file left";
    EXPECT_EQ(hostile::ModeOf(output), modeBefore) << "what sat at the output path keeps its kind and mode";
    // False when nothing was there (mode 0) and for FIFOs and links. Among the present rows it
    // holds for output_read_only, whose older bytes must survive.
    if (S_ISREG(modeBefore)) {
        EXPECT_EQ(ReadFile(output), before);
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, InkRenderHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A script handed over as a pipe path (process substitution) or as a FIFO
// whose writer comes later is read to its real end.
TEST(InkRenderPipeTest, ScriptFromPipePathAndFifo)
{
    QTemporaryDir dir;
    // The dot is the last command, so a reader that stops early gives a picture without it. The
    // background 0x0000FF is red, since the low byte holds red.
    const QByteArray script = "attach 300 260\nbkcolor 0x0000FF\nclear\nwidth 3\ndot 150 250\n";
    // bash: <(...) gives /dev/fd/N, a pipe.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    // After -c, bash takes the next argument as $0 (the tool) and the one after as $1 (the
    // script). Passing them this way keeps them out of the command text, so neither needs quoting.
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                         QStringLiteral("\"$0\" <(printf '%s' \"$1\") sub.png"),
                                         QStringLiteral(INKORA_RENDER_PATH), QString::fromLatin1(script)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const QImage fromPipe(dir.filePath("sub.png"));
    ASSERT_EQ(fromPipe.size(), QSize(300, 260));
    // The far corner lies well away from the dot and shows the plain background, which gives the
    // next check its meaning.
    EXPECT_EQ(fromPipe.pixelColor(299, 259), QColor(255, 0, 0));
    EXPECT_NE(fromPipe.pixelColor(150, 250), QColor(255, 0, 0)) << "the last line was read too";

    ASSERT_TRUE(hostile::MakeFifo(dir.filePath("script.fifo")));
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    tool.start(QStringLiteral(INKORA_RENDER_PATH), {QStringLiteral("script.fifo"), QStringLiteral("fifo.png")});
    // The tool must be running first: opening a FIFO for writing blocks until some process opens
    // it for reading.
    ASSERT_TRUE(tool.waitForStarted(30000));
    {
        // Opening for writing waits for the tool to open its end.
        QFile writer(dir.filePath("script.fifo"));
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // The first 20 bytes are the whole attach line (15 with its newline) and "bkcol", so the
        // first write ends in the middle of a word. The tool must join the parts and not take a
        // short read for the end.
        writer.write(script.left(20));
        writer.flush();
        writer.write(script.mid(20));
    }
    // The writer was closed at the end of the block above. That gives the tool its end of file;
    // with the FIFO still open here, both sides would wait.
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(dir.filePath("fifo.png")), fromPipe);
}

// Writing through a symlink to a regular file, keeping a file's permissions.
TEST(InkRenderOutputTest, SymlinkIsWrittenThroughAndModeKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("s.ink"), "attach 5 4\nbkcolor 0x00FF00\nclear\n"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(WriteFile(dir.filePath("real/pic.png"), "older"));
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement made
    // without copying the mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("real/pic.png")).constData(), 0640), 0);
    // A relative target is resolved from the link's own folder, so this names the file in real.
    ASSERT_TRUE(hostile::MakeLink("real/pic.png", dir.filePath("link.png")));

    const ToolRun run = RunTool({"s.ink", "link.png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(S_ISLNK(hostile::ModeOf(dir.filePath("link.png")))) << "the link stays a link";
    EXPECT_EQ(QImage(dir.filePath("real/pic.png")).size(), QSize(5, 4)) << "the file it names has the picture";
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(hostile::ModeOf(dir.filePath("real/pic.png")) & 07777, mode_t(0640));
    // Looks in the target's folder, where a temporary file made beside the real picture would
    // remain.
    EXPECT_EQ(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"pic.png"});
}

// A full disk is reported with the system's cause, and the older file stays.
TEST(InkRenderOutputTest, FullDiskSaysSo)
{
    hostile::TinyFilesystem disk;
    if (!disk.IsMounted())
        GTEST_SKIP() << "cannot mount a small filesystem here (needs root and the mount privilege)";
    QTemporaryDir dir;
    // Noise: it does not compress, so even the PNG overflows the disk (where
    // the PNG library would print its own "Write Error" if it wrote the file).
    QImage noise(300, 300, QImage::Format_RGB32);
    // The fixed seed gives the same noise on every run. The shift drops the generator's low bits,
    // which repeat soonest, and leaves 24 bits, one byte per colour. That makes 300 x 300 x 3 =
    // 270,000 bytes of noise against a disk of 65,536.
    uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (state = state * 1664525u + 1013904223u) >> 8);
    ASSERT_TRUE(noise.save(dir.filePath("noise.png")));
    ASSERT_TRUE(WriteFile(dir.filePath("s.ink"), "attach 300 300\nbackground noise.png\nclear\n"));
    for (const char* name : {"full.bmp", "full.png"}) {
        const QString output = disk.Path(QString::fromLatin1(name));
        // A few bytes still fit, so there is an older file to lose when the large picture does
        // not.
        ASSERT_TRUE(WriteFile(output, "older"));
        const ToolRun run = RunTool({dir.filePath("s.ink"), output});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        // Compares the whole of stderr, not a prefix, so an extra line from a picture library
        // would fail here.
        EXPECT_EQ(QString::fromLocal8Bit(run.err),
                  dir.filePath("s.ink") + QStringLiteral(":0: cannot write '%1': %2\n").arg(output, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        EXPECT_EQ(ReadFile(output), QByteArray("older"));
        // Removing the known file lets the next check expect an empty folder, and gives the second
        // format the whole disk again.
        EXPECT_TRUE(QFile::remove(output));
        EXPECT_TRUE(QDir(disk.Root()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no temporary file left";
    }
}

// Pictures that fit a surface open whatever Qt's own decode limit, and the
// complete files the truncated cases were cut from decode.
TEST(InkRenderPictureTest, WholePicturesOpen)
{
    QTemporaryDir dir;
    // At four bytes a pixel this takes 196,000,000 bytes in memory, yet each side is well under
    // 32767. With one colour throughout, shrinking it to 16 x 16 cannot change the value checked
    // below.
    QImage large(7000, 7000, QImage::Format_RGB32);
    large.fill(QColor(10, 200, 30));
    ASSERT_TRUE(large.save(dir.filePath("large.png")));
    for (const char* format : {"bmp", "jpeg", "png", "gif"}) {
        const QString file = QStringLiteral("whole.") + QLatin1String(format);
        ASSERT_TRUE(hostile::Write(dir.filePath(file), hostile::WholePicture(QLatin1String(format))));
    }
    ASSERT_TRUE(WriteFile(dir.filePath("s.ink"),
                          "attach 16 16\nbackground large.png\nclear\nbackground whole.bmp\nbackground whole.jpeg\n"
                          "background whole.png\nbackground whole.gif\nclear\n"));
    // The large picture also gets a script of its own, because in s.ink the later backgrounds
    // replace it and its colour could not be checked.
    ASSERT_TRUE(WriteFile(dir.filePath("l.ink"), "attach 16 16\nbackground large.png\nclear\n"));
    const ToolRun run = RunTool({"l.ink", "large-out.png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(QImage(dir.filePath("large-out.png")).pixelColor(8, 8), QColor(10, 200, 30));
    const ToolRun all = RunTool({"s.ink", "gif-out.png"}, dir.path());
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.err.isEmpty()) << all.err.toStdString();
    // The GIF's four pixels stretched: white top-left, blue bottom-right.
    const QImage gif(dir.filePath("gif-out.png"));
    EXPECT_EQ(gif.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(gif.pixelColor(15, 15), QColor(0, 0, 255));
}

} // namespace
