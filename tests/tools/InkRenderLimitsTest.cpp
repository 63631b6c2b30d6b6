// inkora-render as a process at its limits. Ended while it writes OUTPUT: a
// signal it can catch (SIGINT, SIGTERM, SIGHUP) removes its temporary file
// and ends it as the signal would; one it cannot (SIGKILL) leaves the file,
// which the next run that writes the same OUTPUT removes, while temporary
// files of processes still running are left alone. And its peak memory on a
// script that asks for much: the surface and its background layer, little
// more.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "InkToolSupport.h"
#include "platform/PictureReader.h"
#include "support/PeakMemory.h"

using namespace inktest;

extern char** environ;

namespace {

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// The tool's temporary files for OUTPUT name in dir.
QStringList Temporaries(const QString& dir, const QString& name)
{
    QStringList found;
    for (const QString& entry : Entries(dir)) {
        if (entry.startsWith('.' + name + '.'))
            found += entry;
    }
    return found;
}

pid_t StartTool(const QString& dir, const QString& script, const QString& output)
{
    const QByteArray tool = INKORA_RENDER_PATH;
    const QByteArray scriptPath = QDir(dir).filePath(script).toLocal8Bit();
    const QByteArray outputPath = QDir(dir).filePath(output).toLocal8Bit();
    char* argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>(scriptPath.constData()),
                    const_cast<char*>(outputPath.constData()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, tool.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs the tool on pictures of growing size until it is caught with its
// temporary file written, and sends it the signal then. The wait status, or
// -1 when every run finished before its temporary file was seen.
int SignalWhileWriting(const QString& dir, int signal)
{
    for (int height = 2000; height <= 16000; height *= 2) {
        if (!WriteFile(QDir(dir).filePath("s.ink"), "attach 8000 " + QByteArray::number(height) + "\nclear\ndot 5 5\n"))
            return -1;
        const pid_t pid = StartTool(dir, "s.ink", "out.png");
        if (pid < 0)
            return -1;
        for (;;) {
            if (!Temporaries(dir, "out.png").isEmpty()) {
                ::kill(pid, signal);
                return Wait(pid);
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                break;   // done before it was seen: a larger picture
            QThread::usleep(200);
        }
        QFile::remove(QDir(dir).filePath("out.png"));
    }
    return -1;
}

} // namespace

TEST(InkRenderSignals, CaughtSignalsRemoveTheTemporaryFile)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        QTemporaryDir dir;
        const int status = SignalWhileWriting(dir.path(), signal);
        ASSERT_NE(status, -1) << "never caught while writing";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended as the signal ends a program";
        EXPECT_EQ(Entries(dir.path()).join(' ').toStdString(), "s.ink") << "no OUTPUT, no temporary file";
    }
}

TEST(InkRenderSignals, AKilledRunsTemporaryFileIsRemovedByTheNextRun)
{
    QTemporaryDir dir;
    const int status = SignalWhileWriting(dir.path(), SIGKILL);
    ASSERT_NE(status, -1) << "never caught while writing";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList left = Temporaries(dir.path(), "out.png");
    ASSERT_EQ(left.size(), 1) << "SIGKILL cannot be caught: its temporary file stays";

    // Another process's file that is still being written, and one of a
    // process long gone, written by hand.
    const QString running = ".out.png." + QString::number(::getpid()) + ".abcdef";
    ASSERT_TRUE(WriteFile(dir.filePath(running), "still being written"));
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    Wait(gone);
    const QString stale = ".out.png." + QString::number(gone) + ".ghijkl";
    ASSERT_TRUE(WriteFile(dir.filePath(stale), "left by a killed run"));
    // Another file's temporary files are not this run's business.
    const QString other = ".other.png." + QString::number(gone) + ".mnopqr";
    ASSERT_TRUE(WriteFile(dir.filePath(other), "another file's"));

    ASSERT_TRUE(WriteFile(dir.filePath("s.ink"), "attach 20 10\ndot 5 5\n"));
    const ToolRun run = RunTool({"s.ink", "out.png"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList expected{other, running, "out.png", "s.ink"}, entries = Entries(dir.path());
    expected.sort();
    entries.sort();
    EXPECT_EQ(entries.join(' ').toStdString(), expected.join(' ').toStdString());
}

namespace {

// Peak resident memory of one run of the tool, in bytes, and its exit status.
struct MeasuredRun {
    int status = -1;
    long long peak = -1;
};

MeasuredRun MeasureTool(const QString& dir, const QString& script, const QString& output)
{
    MeasuredRun run;
    const pid_t pid = StartTool(dir, script, output);
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = status;
    run.peak = (long long)usage.ru_maxrss * 1024;
    return run;
}

} // namespace

// Two hundred clears of a large canvas, and writing it: the tool holds the
// surface and its background layer, and little more; each clear the next
// one paints over is never drawn.
TEST(InkRenderLimits, ManyClearsOfALargeCanvasStayWithinMemory)
{
    // A child's peak counts what this process had resident when it started
    // the child: this process stays small (pictures are read in children),
    // and a tiny script's run, started alike, is the base.
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("tiny.ink"), "attach 1 1\nclear\n"));
    constexpr int kSide = 8000;
    QByteArray text = "attach " + QByteArray::number(kSide) + ' ' + QByteArray::number(kSide) + "\n";
    for (int i = 0; i < 200; ++i)
        text += i % 50 == 0 ? "bkcolor 0x00" + QByteArray::number(0x405060 + i, 16) + "\nclear\n" : "clear\n";
    text += "dot 10 10\n";
    ASSERT_TRUE(WriteFile(dir.filePath("clears.ink"), text));
    const long long surface = (3LL * kSide + 3) / 4 * 4 * kSide;
    for (const char* output : {"clears.png", "clears.bmp", "clears.ppm"}) {
        SCOPED_TRACE(output);
        const MeasuredRun tiny = MeasureTool(dir.path(), "tiny.ink", "tiny.png");
        ASSERT_TRUE(WIFEXITED(tiny.status) && WEXITSTATUS(tiny.status) == 0);
        const MeasuredRun run = MeasureTool(dir.path(), "clears.ink", output);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
        // The surface and its layer; under the address sanitizer, its shadow of them.
#if defined(__SANITIZE_ADDRESS__)
        const long long shadow = 2 * surface / 8;
#else
        const long long shadow = 0;
#endif
        EXPECT_LE(run.peak - tiny.peak, 2 * surface + shadow + (64LL << 20));
        // The last colour set, 0x405060 + 150, far from the dot.
        const QString path = dir.filePath(output);
        const peakmemory::Result read = peakmemory::RunInChild([&] {
            QImage written;
            QString detail;
            if (DecodePictureFile(path, &written, &detail) != PictureFault::None || written.size() != QSize(kSide, kSide))
                return 2;
            return written.pixel(kSide - 1, kSide - 1) == qRgb(0xF6, 0x50, 0x40) ? 0 : 3;
        });
        EXPECT_EQ(read.exitCode, 0);
    }
}
