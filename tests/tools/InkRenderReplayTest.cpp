// inkora-render --replay: a drawing replayed into a video without a window,
// its last frame the picture the same tool renders of the drawing, and its
// faults told as every fault of the tool is (SCRIPT:LINE:, status 2, no file).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

#include "InkToolSupport.h"

using inktest::RunTool;
using inktest::ToolRun;

namespace {

const char kDrawing[] =
    "attach 200 120\nbkcolor 0x00F0F0F0\nclear\npentype 2\nwidth 7\ncolor 0x00A02010\n"
    "time 100\ndown 20 20 0\nmove 60 40 0\nmove 100 50 0\nmove 140 80 0\ntime 400\nup 180 100 0\n"
    "pause\ncolor 0x000060C0\ntime 900\ndown 20 100 0\nmove 90 60 0\ntime 1200\nup 170 20 0\n";

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(InkRenderReplay, TheLastFrameIsThePictureOfTheDrawing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (test.sh installs it)";
    QTemporaryDir dir;
    Write(dir.filePath("d.ink"), kDrawing);
    const ToolRun picture = RunTool({"d.ink", "d.png"}, dir.path());
    ASSERT_EQ(picture.exitCode, 0) << picture.err.toStdString();
    const ToolRun video = RunTool({"--replay", "d.webm", "--fps", "20", "--speed", "0.5", "d.ink"}, dir.path());
    ASSERT_EQ(video.exitCode, 0) << video.err.toStdString();
    EXPECT_TRUE(video.out.isEmpty());

    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", dir.filePath("d.webm"), "-fps_mode", "passthrough", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray frames = ffmpeg.readAllStandardOutput();
    const QImage drawn = QImage(dir.filePath("d.png")).convertToFormat(QImage::Format_RGB888);
    const qsizetype frameBytes = 200 * 120 * 3;
    ASSERT_GT(frames.size(), 0);
    ASSERT_EQ(frames.size() % frameBytes, 0);
    // 1.2 s drawn, less the 100 ms before the first stroke (the page it
    // begins on is there at once, and playing begins with the stroke):
    // 1.1 s, at half speed 2.2 s of video at 20 frames a second, and the end.
    EXPECT_EQ(frames.size() / frameBytes, 2200 / 50 + 1);
    double squares = 0;
    const auto* last = reinterpret_cast<const uchar*>(frames.constData() + frames.size() - frameBytes);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200 * 3; ++x) {
            const double d = double(last[y * 600 + x]) - double(drawn.constScanLine(y)[x]);
            squares += d * d;
        }
    }
    const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255 / (squares / double(frameBytes)));
    EXPECT_GE(psnr, 40.0);
}

TEST(InkRenderReplay, FaultsFollowTheToolsContract)
{
    QTemporaryDir dir;
    Write(dir.filePath("d.ink"), kDrawing);
    Write(dir.filePath("bad.ink"), "attach 100 100\nclear\ntime 500\ndot 5 5\ntime 200\ndot 6 6\n");
    Write(dir.filePath("script.ink"), "attach 100 100\nbackground paper.png\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.webm"));
    struct Case {
        QStringList arguments;
        const char* says;
        const char* mustNotExist;
    } const cases[] = {
        {{"--replay", "out.webm", "bad.ink"}, "bad.ink:5: time 200 ms is earlier than the time before it (500 ms)", "out.webm"},
        {{"--replay", "out.webm", "script.ink"}, "script.ink:2: a drawing keeps its pictures inside", "out.webm"},
        {{"--replay", "out.webm", "none.ink"}, "none.ink:0: cannot read the drawing: ", "out.webm"},
        {{"--replay", "out.mp4", "d.ink"}, "d.ink:0: cannot write 'out.mp4': unknown video type (use .webm or .webp)", "out.mp4"},
        {{"--replay", "folder.webm", "d.ink"}, "d.ink:0: cannot write 'folder.webm': ", nullptr},
        {{"--replay", "out.webm", "--fps", "0", "d.ink"}, "inkora-render: --fps '0': give a whole number from 1 to 120", "out.webm"},
        {{"--replay", "out.webm", "--speed", "fast", "d.ink"}, "inkora-render: --speed 'fast': give a number from 0.25 to 16", "out.webm"},
        {{"d.ink", "--replay"}, "inkora-render: option '--replay' needs a value", "out.webm"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.err.startsWith(c.says)) << run.err.toStdString();
        if (c.mustNotExist)
            EXPECT_FALSE(QFile::exists(dir.filePath(c.mustNotExist))) << c.says;
    }
}

// The encoders are a module loaded when a video is written: without it, or
// with a file that is not it, the tool says so and writes nothing.
TEST(InkRenderReplay, AMissingOrForeignMediaModuleIsToldAndWritesNothing)
{
    QTemporaryDir dir;
    Write(dir.filePath("d.ink"), kDrawing);
    Write(dir.filePath("not-a-module.so"), "not a shared object");
    struct Case {
        const char* module;
        const char* says;
    } const cases[] = {
        {"missing.so", "the media module is missing"},
        {"not-a-module.so", "cannot be loaded"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("INKORA_MEDIA_MODULE", dir.filePath(c.module));
        const ToolRun run = RunTool({"--replay", "out.webm", "d.ink"}, dir.path(), {}, environment);
        EXPECT_EQ(run.exitCode, 2) << c.module;
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.err.startsWith("d.ink:0: cannot write 'out.webm': ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("out.webm"))) << c.module;
    }
}

} // namespace
