// inkora-board, a member without a window that only watches, against a real
// server: its picture is the members' own, byte for byte; it writes once
// read to the board's end, on quiet, on SIGUSR1 and before a signal ends it;
// it never writes to the board; a board it cannot reach or that refuses it,
// and an OUTPUT it cannot write, end it with a clear message.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/BoardAddress.h"
#include "document/RecordText.h"
#include "support/HostileFiles.h"
#include "tests/board/BoardMembers.h"
#include "tests/board/BoardTool.h"

using namespace boardtest;

namespace {

constexpr int kToolWaitMs = 30000;

QString Size()
{
    return QStringLiteral("%1x%2").arg(kWidth).arg(kHeight);
}

std::string StreamLength(const RedisServer& server)
{
    return server.Run({"XLEN", BoardStreamKey("lesson")});
}

class BoardWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
        ASSERT_TRUE(m_dir.isValid());
    }

    // Two members draw random strokes of several fingers over each other,
    // until both have drawn everything.
    void DrawOnTwoMembers(int rounds, uint32_t seed)
    {
        for (int i = 0; i < 2; ++i) {
            if (m_members.size() < 2) {
                m_members.push_back(std::make_unique<CHeadlessBoard>(Address(m_server.Port()), kWidth, kHeight,
                                                                     FastOptions()));
                m_members.back()->Start();
            }
        }
        std::vector<Scribbler> scribblers{Scribbler(seed), Scribbler(seed + 1)};
        m_sent += Scribble(m_members, scribblers, rounds);
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Quiet(m_members, m_sent); }, [&] { PumpAll(m_members); }));
        ASSERT_EQ(Surface(*m_members[0]), Surface(*m_members[1]));
    }

    QString Url() const { return BoardUrl(m_server.Port()); }
    QString Out(const QString& name) const { return m_dir.filePath(name); }

    RedisServer m_server;
    QTemporaryDir m_dir;
    Members m_members;
    size_t m_sent = 0;
};

TEST_F(BoardWatcherTest, OnceWritesTheMembersPictureAndTheirDrawing)
{
    DrawOnTwoMembers(60, 7);
    const std::string length = StreamLength(m_server);
    for (const QString& name : {QStringLiteral("board.png"), QStringLiteral("board.ink")}) {
        SCOPED_TRACE(name.toStdString());
        const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), QStringLiteral("--size"), Size(), Url(), Out(name)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    EXPECT_EQ(StreamLength(m_server), length) << "the watcher wrote to the board";

    // The PNG is the members' picture, and carries the drawing.
    const QImage picture = FilePicture(Out(QStringLiteral("board.png")));
    ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(picture == SurfacePicture(m_members[0]->Canvas()));
    QByteArray packed, fromPng;
    ASSERT_TRUE(ReadRecordFromPng(Out(QStringLiteral("board.png")), &packed));
    ASSERT_TRUE(UnpackRecord(packed, &fromPng));
    // The .ink is the same drawing, and drawn again it is the same picture.
    EXPECT_TRUE(ReopenedPicture(fromPng) == picture);
    EXPECT_TRUE(ReopenedPicture(ReadBytes(Out(QStringLiteral("board.ink")))) == picture);
}

// A board kept mostly in its snapshot (the stream trimmed of what it
// covers) is read from it, then from the entries after it.
TEST_F(BoardWatcherTest, OnceReadsABoardFromItsSnapshotAndTheEntriesAfterIt)
{
    DrawOnTwoMembers(40, 13);
    m_members[0]->WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return m_members[0]->Client().SnapshotsWritten() == 1; }, [] {}));
    ASSERT_EQ(StreamLength(m_server), "0");
    const size_t kept = m_sent;
    DrawOnTwoMembers(10, 17);
    ASSERT_EQ(StreamLength(m_server), std::to_string(m_sent - kept));
    const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), QStringLiteral("--size"), Size(), Url(), Out(QStringLiteral("kept.png"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(FilePicture(Out(QStringLiteral("kept.png"))) == SurfacePicture(m_members[1]->Canvas()));
}

// The watcher's member as a test holds it: the members' picture, nothing
// kept for a snapshot, and nothing it could send or write reaches the board.
TEST_F(BoardWatcherTest, AWatchingMemberDrawsTheBoardAndWritesNothing)
{
    LogCapture log;
    DrawOnTwoMembers(40, 19);
    CHeadlessBoard watcher(Address(m_server.Port()), kWidth, kHeight, FastOptions(), HeadlessRole::Watcher);
    watcher.Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return watcher.DrawnToEnd(); }, [&] { watcher.Pump(); }));
    EXPECT_EQ(Surface(watcher), Surface(*m_members[0]));
    EXPECT_EQ(watcher.Client().State(), BoardState::Connected);
    EXPECT_EQ(watcher.AppliedCount(), 0u) << "entries kept for a snapshot it never writes";
    EXPECT_EQ(watcher.Send({StrokeOp(OpKind::Dot, 5, 5, 0)}), 0u);
    EXPECT_EQ(log.Count("only reads the board"), 1u);
    watcher.WriteSnapshot();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watcher.Pump();
    EXPECT_EQ(StreamLength(m_server), std::to_string(m_sent));
    EXPECT_EQ(m_server.Run({"EXISTS", BoardSnapshotKey("lesson")}), "0");
}

TEST_F(BoardWatcherTest, OnceOnAnEmptyBoardWritesItsBlankPicture)
{
    const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), QStringLiteral("--size"), QStringLiteral("64x48"),
                                           Url(), Out(QStringLiteral("blank.png"))});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture = FilePicture(Out(QStringLiteral("blank.png")));
    ASSERT_EQ(picture.size(), QSize(64, 48));
    QImage blank(64, 48, QImage::Format_RGB888);
    blank.fill(ToQColor(kBoardBackground));
    EXPECT_TRUE(picture == blank);
    EXPECT_EQ(m_server.Run({"EXISTS", BoardStreamKey("lesson")}), "0") << "nothing was written to the board";
}

TEST_F(BoardWatcherTest, ABoardThatCannotBeReachedOrRefusesEndsItWithItsReason)
{
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "teacher", "on", ">secret", "~inkora:board:{lesson}*", "+@all"}), "OK");
    const struct {
        const char* what;
        QString url;
        const char* message;
    } cases[] = {
        {"no server", BoardUrl(FreeLoopbackPort()), "cannot reach the board redis://127.0.0.1:"},
        {"wrong password", BoardUrl(m_server.Port(), QStringLiteral("lesson"), QStringLiteral("teacher:wrong@")),
         "The server refused to let you join the board \"redis://teacher@127.0.0.1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = Out(QStringLiteral("never.png"));
        const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), QStringLiteral("--timeout"), QStringLiteral("1"), c.url, out});
        EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
        EXPECT_FALSE(run.crashed);
        EXPECT_NE(run.err.indexOf(c.message), -1) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no file left behind";
    }
}

// A user with the reading commands only is enough: the watcher needs no
// right to write, and the stream stays as the members left it.
TEST_F(BoardWatcherTest, WatchesWithAUserThatMayOnlyReadAndWritesOnQuietAndOnSigusr1)
{
    ASSERT_EQ(m_server.Run({"ACL", "SETUSER", "projector", "on", ">seen", "~inkora:board:{lesson}*", "resetchannels",
                            "-@all", "+xread", "+xlen", "+xrange", "+hget", "+hmget", "+hstrlen", "+eval", "+ping"}),
              "OK");
    DrawOnTwoMembers(30, 11);
    const QString out = Out(QStringLiteral("live.png"));
    QProcess watcher;
    watcher.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    watcher.start(BoardToolPath(), {QStringLiteral("--quiet"), QStringLiteral("0.3"), QStringLiteral("--size"), Size(),
                                    BoardUrl(m_server.Port(), QStringLiteral("lesson"), QStringLiteral("projector:seen@")), out});
    ASSERT_TRUE(watcher.waitForStarted(kToolWaitMs));

    // Quiet since it joined: the picture as it is.
    QByteArray written = WaitForNewContent(out, QByteArray(), kToolWaitMs);
    ASSERT_FALSE(written.isEmpty()) << watcher.readAllStandardError().toStdString();
    EXPECT_TRUE(FilePicture(out) == SurfacePicture(m_members[0]->Canvas()));

    // More strokes: written again once the board is quiet.
    DrawOnTwoMembers(20, 23);
    written = WaitForNewContent(out, written, kToolWaitMs);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(FilePicture(out) == SurfacePicture(m_members[0]->Canvas()));

    // Asked to: written again although nothing changed (a new file, the same picture).
    ASSERT_TRUE(QFile::remove(out));
    ASSERT_EQ(::kill(pid_t(watcher.processId()), SIGUSR1), 0);
    ASSERT_FALSE(WaitForNewContent(out, QByteArray(), kToolWaitMs).isEmpty());
    EXPECT_TRUE(FilePicture(out) == SurfacePicture(m_members[0]->Canvas()));

    EXPECT_EQ(StreamLength(m_server), std::to_string(m_sent)) << "the members' entries, and none of the watcher's";
    EXPECT_EQ(m_server.Run({"EXISTS", BoardSnapshotKey("lesson")}), "0") << "the watcher wrote a snapshot";
    ASSERT_EQ(::kill(pid_t(watcher.processId()), SIGTERM), 0);
    ASSERT_TRUE(watcher.waitForFinished(kToolWaitMs));
    const QByteArray err = watcher.readAllStandardError();
    EXPECT_NE(err.indexOf("connected"), -1) << err.toStdString();
    EXPECT_EQ(err.indexOf("refused"), -1) << err.toStdString();
}

// Ended by a signal, it writes what came since its last picture, and ends
// as the signal asks; nothing is left beside OUTPUT.
TEST_F(BoardWatcherTest, AnEndingSignalWritesALastPicture)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString out = Out(QStringLiteral("last.ink"));
        QFile::remove(out);
        QProcess watcher;
        watcher.start(BoardToolPath(), {QStringLiteral("--quiet"), QStringLiteral("0.2"), QStringLiteral("--size"), Size(), Url(), out});
        ASSERT_TRUE(watcher.waitForStarted(kToolWaitMs));
        const QByteArray first = WaitForNewContent(out, QByteArray(), kToolWaitMs);
        ASSERT_FALSE(first.isEmpty()) << "the joined board is written once quiet";
        // No quiet moment comes now (an hour), so only the signal writes.
        watcher.kill();
        watcher.waitForFinished(kToolWaitMs);
        watcher.start(BoardToolPath(), {QStringLiteral("--quiet"), QStringLiteral("3600"), QStringLiteral("--size"), Size(), Url(), out});
        ASSERT_TRUE(watcher.waitForStarted(kToolWaitMs));
        DrawOnTwoMembers(20, 31 + uint32_t(signal));
        CHeadlessBoard probe(Address(m_server.Port()), kWidth, kHeight, FastOptions());
        probe.Start();
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return probe.DrawnToEnd() && probe.AppliedCount() == m_sent; }, [&] { probe.Pump(); }));
        // Give the watcher time to read what the probe read.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(ReadBytes(out), first);
        ASSERT_EQ(::kill(pid_t(watcher.processId()), signal), 0);
        ASSERT_TRUE(watcher.waitForFinished(kToolWaitMs));
        EXPECT_EQ(watcher.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        const QByteArray last = ReadBytes(out);
        EXPECT_TRUE(ReopenedPicture(last) == SurfacePicture(probe.Canvas()));
        EXPECT_FALSE(ReopenedPicture(first) == SurfacePicture(probe.Canvas()));
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("last.ink")});
    }
}

TEST_F(BoardWatcherTest, EveryKeepsARollingPictureWhileTheBoardChanges)
{
    const QString out = Out(QStringLiteral("rolling.png"));
    QProcess watcher;
    watcher.start(BoardToolPath(), {QStringLiteral("--every"), QStringLiteral("0.3"), QStringLiteral("--quiet"), QStringLiteral("0"),
                                    QStringLiteral("--size"), Size(), Url(), out});
    ASSERT_TRUE(watcher.waitForStarted(kToolWaitMs));
    QByteArray written = WaitForNewContent(out, QByteArray(), kToolWaitMs);
    ASSERT_FALSE(written.isEmpty());
    // Drawn on for a while without a pause: the picture follows, a file at a time.
    std::vector<QByteArray> versions{written};
    for (int round = 0; round < 3; ++round) {
        DrawOnTwoMembers(10, 41 + uint32_t(round));
        written = WaitForNewContent(out, written, kToolWaitMs);
        ASSERT_FALSE(written.isEmpty());
        versions.push_back(written);
    }
    // At rest it stays as it is: unchanged, not written again.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    const QFileInfo before(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(QFileInfo(out).lastModified(), before.lastModified());
    EXPECT_TRUE(FilePicture(out) == SurfacePicture(m_members[0]->Canvas()));
    watcher.kill();
    watcher.waitForFinished(kToolWaitMs);
}

// OUTPUT that cannot be written is refused before joining, with the reason;
// a full disk at the write says so, and the older file stays whole.
TEST_F(BoardWatcherTest, AnOutputThatCannotBeWrittenIsToldAndLeftAsItWas)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Out(QStringLiteral("fifo.png"))).constData(), 0600), 0);
    {
        QFile file(Out(QStringLiteral("readonly.png")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(Out(QStringLiteral("readonly.png"))).constData(), 0444), 0);
    const struct {
        QString output;
        const char* reason;
    } cases[] = {
        {Out(QStringLiteral("folder.png")), "folder"},
        {Out(QStringLiteral("fifo.png")), "FIFO"},
        {Out(QStringLiteral("readonly.png")), "read-only"},
        {Out(QStringLiteral("missing/board.png")), "folder does not exist"},
        {Out(QStringLiteral("board.jpg")), ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), Url(), c.output});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.indexOf(c.reason), -1) << run.err.toStdString();
    }
    EXPECT_EQ(ReadBytes(Out(QStringLiteral("readonly.png"))), QByteArray("older"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("fifo.png"), QStringLiteral("folder.png"), QStringLiteral("readonly.png")}));

    hostile::TinyFilesystem disk;
    if (!disk.IsMounted())
        GTEST_SKIP() << "cannot mount a small filesystem here (needs root and the mount privilege)";
    // A board whose drawing is larger than the disk.
    DrawOnTwoMembers(1500, 51);
    const QString full = disk.Path(QStringLiteral("full.ink"));
    {
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older");
    }
    const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), QStringLiteral("--size"), Size(), Url(), full});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.indexOf(std::strerror(ENOSPC)), -1) << run.err.toStdString();
    EXPECT_EQ(ReadBytes(full), QByteArray("older"));
    EXPECT_EQ(QDir(disk.Root()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("full.ink")})
        << "no temporary file left";
}

TEST(BoardWatcherOptions, HelpVersionAndWrongCommandLines)
{
    const BoardToolRun help = RunBoardTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: inkora-board [OPTION]... URL OUTPUT\n")) << help.out.toStdString();
    const BoardToolRun version = RunBoardTool({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("inkora-board " INKORA_VERSION "\n"));
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--frobnicate"), QStringLiteral("redis://h/b"), QStringLiteral("o.png")}, "unknown option '--frobnicate'"},
        {{QStringLiteral("redis://h/b")}, "usage: inkora-board"},
        {{QStringLiteral("--every"), QStringLiteral("0"), QStringLiteral("redis://h/b"), QStringLiteral("o.png")}, "--every '0'"},
        {{QStringLiteral("--quiet"), QStringLiteral("soon"), QStringLiteral("redis://h/b"), QStringLiteral("o.png")}, "--quiet 'soon'"},
        {{QStringLiteral("--size"), QStringLiteral("0x10"), QStringLiteral("redis://h/b"), QStringLiteral("o.png")}, "--size '0x10'"},
        {{QStringLiteral("--timeout")}, "option '--timeout' needs a value"},
        {{QStringLiteral("http://h/b"), QStringLiteral("o.png")}, "'http://h/b': "},
        {{QStringLiteral("redis://h/b b"), QStringLiteral("o.png")}, "'redis://h/b b': "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const BoardToolRun run = RunBoardTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.indexOf(c.message), -1) << run.err.toStdString();
    }
}

} // namespace
