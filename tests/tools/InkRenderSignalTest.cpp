// inkora-render ended while it writes OUTPUT: a signal it can catch (SIGINT,
// SIGTERM, SIGHUP) removes its temporary file and ends it as the signal
// would; one it cannot (SIGKILL) leaves the file, which the next run that
// writes the same OUTPUT removes, while temporary files of processes still
// running are left alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "InkToolSupport.h"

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
