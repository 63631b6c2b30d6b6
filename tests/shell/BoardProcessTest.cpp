// The window and a board member in a process of its own on one board: the
// pictures compare equal once both are quiet. The member is this test
// program again, started with the disabled test below as its only test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include "AppFixture.h"
#include "board/HeadlessBoard.h"
#include "shell/BoardSession.h"
#include "tests/board/BoardTool.h"
#include "tests/board/RedisServer.h"

using boardtest::RedisServer;
using boardtest::WaitUntil;

namespace {

// Draws from a window and a windowless member at the same time through a real Redis server, then
// compares their surfaces byte by byte. The two-process test passes port, surface size and output
// path to its child in environment variables, and the two sides then meet through two Redis keys.
// The child sets the sent key once its strokes are stored, and the parent sets the done key once
// the window has caught up with the stream. The other test keeps both members in this process and
// lets the board tool turn the finished stream into files.
constexpr int kWaitMs = 30000;   // upper bound of every wait; normally far shorter
const char kSentKey[] = "inkora:test:sent";
const char kDoneKey[] = "inkora:test:done";

BoardAddress Address(int port)
{
    return boardtest::LoopbackBoard(port);
}

std::string Command(int port, const std::vector<std::string>& args)
{
    return boardtest::RunRedisCommand(port, args);
}

// An empty reply counts as zero. Any other reply has to begin with a number, because std::stoul
// throws otherwise.
size_t StreamLength(int port)
{
    const std::string length = Command(port, {"XLEN", BoardStreamKey("lesson")});
    return length.empty() ? 0 : size_t(std::stoul(length));
}

// The other member's i-th stroke, crossing the window's: every pen in turn.
std::vector<BoardOp> MemberStroke(int i)
{
    // For i = 0 this gives pen type 2, width 4 and colour 0x2040F0; for i = 5 it gives type 3,
    // width 14 and colour 0x10207.
    std::vector<BoardOp> ops{PenTypeOp(2 + i % 4), WidthOp(4 + 2 * i), ColorOp(0x2040F0u >> i),
                             StrokeOp(OpKind::Down, 300 - 30 * i, 40, 0)};
    // The last move lands on the point where Up follows: with k = 10, x is 150 - 30 * i and y is
    // 260. At i = 5 the stroke runs from x = 150 to x = 0, so a seventh stroke would end left of
    // the surface.
    for (int k = 1; k <= 10; ++k)
        ops.push_back(StrokeOp(OpKind::Move, 300 - 30 * i - 15 * k, 40 + 22 * k, 0));
    ops.push_back(StrokeOp(OpKind::Up, 150 - 30 * i, 260, 0));
    return ops;
}

std::vector<BYTE> Bytes(const CInkCanvas& c)
{
    // Copies whole rows by stride, so any padding at a row's end takes part in the comparisons
    // too.
    return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
}

class BoardProcessTest : public AppFixture {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        // A failed start returns from SetUp here, before the window is built, and gtest then
        // leaves out the test body.
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
        AppFixture::SetUp();
    }
    RedisServer m_server;
};

TEST_F(BoardProcessTest, WindowAndAMemberInAnotherProcessShowTheSamePicture)
{
    m_frame->JoinBoard(Address(m_server.Port()));
    CBoardSession& session = *m_frame->GetBoard();
    const int width = m_view->m_canvas.m_nWidth, height = m_view->m_canvas.m_nHeight;
    QProcess member;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("INKORA_TEST_BOARD_PORT"), QString::number(m_server.Port()));
    environment.insert(QStringLiteral("INKORA_TEST_BOARD_SIZE"), QStringLiteral("%1x%2").arg(width).arg(height));
    environment.insert(QStringLiteral("INKORA_TEST_BOARD_OUT"), Path(QStringLiteral("member.bgr")));
    member.setProcessEnvironment(environment);
    member.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter keeps the child from running the tests that start processes. It names the member
    // test literally, so renaming that test means changing this string as well.
    member.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=BoardProcessMember.DISABLED_DrawsAndWritesItsPicture")});
    ASSERT_TRUE(member.waitForStarted(kWaitMs));

    // Both draw at once, over each other.
    for (int i = 0; i < 6; ++i) {
        DrawStroke(QPoint(40 + 30 * i, 40), QPoint(200 + 20 * i, 260));
        QCoreApplication::processEvents();
    }
    // A member of this process tells when the window has read everything.
    CHeadlessBoard probe(Address(m_server.Port()), width, height);
    probe.Start();
    ASSERT_TRUE(WaitUntil(
        kWaitMs,
        [&] {
            // The sent key matters because the counts can also agree for a moment between two of
            // the child's strokes. The probe's count shows that it has applied the whole stream,
            // and the equal ids show that the window has read just as far.
            return Command(m_server.Port(), {"GET", kSentKey}) == "1" && session.IsQuiet()
                && probe.AppliedCount() == StreamLength(m_server.Port())
                && session.Client().LastReadId() == probe.LastAppliedId();
        },
        [&] {
            QCoreApplication::processEvents();
            session.Pump();
            probe.Pump();
        }));
    // Set only now, because the child writes its picture once it sees this key and has applied the
    // stream's full length; a window entry stored later could be missing from it.
    ASSERT_EQ(Command(m_server.Port(), {"SET", kDoneKey, "1"}), "OK");
    ASSERT_TRUE(member.waitForFinished(kWaitMs));
    ASSERT_EQ(member.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(member.exitCode(), 0);
    const QByteArray picture = ReadAll(Path(QStringLiteral("member.bgr")));
    const std::vector<BYTE> window = Bytes(m_view->m_canvas);
    // Has to come before std::equal, which reads window.size() bytes from the picture whatever its
    // real length.
    ASSERT_EQ(size_t(picture.size()), window.size());
    EXPECT_TRUE(std::equal(window.begin(), window.end(), reinterpret_cast<const BYTE*>(picture.constData())));
    EXPECT_EQ(Bytes(probe.Canvas()), window);
}

// inkora-board beside the window and another member: its PNG is the
// window's picture byte for byte, and both of its files, opened in the window
// as any drawing is, give that picture back.
TEST_F(BoardProcessTest, TheWatchersFilesOpenInTheWindowAsTheBoardItShowed)
{
    const int port = m_server.Port();
    m_frame->JoinBoard(Address(port));
    CBoardSession& session = *m_frame->GetBoard();
    const int width = m_view->m_canvas.m_nWidth, height = m_view->m_canvas.m_nHeight;
    CHeadlessBoard other(Address(port), width, height);
    other.Start();
    // The window and the other member draw at once, over each other.
    for (int i = 0; i < 6; ++i) {
        DrawStroke(QPoint(40 + 30 * i, 40), QPoint(200 + 20 * i, 260));
        other.Send(MemberStroke(i));
        QCoreApplication::processEvents();
        other.Pump();
    }
    ASSERT_TRUE(WaitUntil(
        kWaitMs,
        [&] {
            // No sent key is needed here: the other member lives in this process, so its pending
            // count can be asked directly.
            return session.IsQuiet() && other.Client().Pending() == 0 && other.AppliedCount() == StreamLength(port)
                && session.Client().LastReadId() == other.LastAppliedId();
        },
        [&] {
            QCoreApplication::processEvents();
            session.Pump();
            other.Pump();
        }));
    const QImage shown = Canvas();
    ASSERT_TRUE(boardtest::SurfacePicture(other.Canvas()) == shown);
    // Guards against an empty success, since two untouched surfaces would also compare equal.
    QImage blank(shown.size(), shown.format());
    blank.fill(ToQColor(kBoardBackground));
    ASSERT_FALSE(shown == blank) << "both drew";
    const size_t length = StreamLength(port);

    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    for (const QString& name : {QStringLiteral("board.png"), QStringLiteral("board.ink")}) {
        const boardtest::BoardToolRun run = boardtest::RunBoardTool({QStringLiteral("--once"), QStringLiteral("--size"), size,
                                               boardtest::BoardUrl(port), Path(name)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_EQ(StreamLength(port), length) << "the watcher wrote to the board";
    EXPECT_TRUE(boardtest::FilePicture(Path(QStringLiteral("board.png"))) == shown);

    // The session reference taken above must not be used from here on, as the frame gives up its
    // board.
    m_frame->LeaveBoard();
    for (const QString& name : {QStringLiteral("board.ink"), QStringLiteral("board.png")}) {
        SCOPED_TRACE(name.toStdString());
        m_answers.push_back(BoxAnswer::No);   // the drawing left behind is not saved
        ASSERT_TRUE(m_app->OpenDocumentFile(Path(name)));
        EXPECT_TRUE(Canvas() == shown);
        // Drops an answer that no box asked for, so it cannot carry over to the next file.
        m_answers.clear();
    }
}

// The member's side, run only as the process the test above starts.
TEST(BoardProcessMember, DISABLED_DrawsAndWritesItsPicture)
{
    const int port = qEnvironmentVariableIntValue("INKORA_TEST_BOARD_PORT");
    const QStringList size = qEnvironmentVariable("INKORA_TEST_BOARD_SIZE").split(QLatin1Char('x'));
    const QString out = qEnvironmentVariable("INKORA_TEST_BOARD_OUT");
    // An unset port reads as 0, so running this test by hand without the parent's variables fails
    // here.
    ASSERT_TRUE(port > 0 && size.size() == 2 && !out.isEmpty());
    CHeadlessBoard member(Address(port), size[0].toInt(), size[1].toInt());
    member.Start();
    for (int i = 0; i < 6; ++i) {
        member.Send(MemberStroke(i));
        member.Pump();
    }
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return member.Client().Pending() == 0; }, [&] { member.Pump(); }));
    // Must follow the wait for pending entries, because the parent takes this key to mean that the
    // stream holds all of the child's strokes.
    ASSERT_EQ(Command(port, {"SET", kSentKey, "1"}), "OK");
    ASSERT_TRUE(WaitUntil(
        kWaitMs,
        [&] { return Command(port, {"GET", kDoneKey}) == "1" && member.AppliedCount() == StreamLength(port); },
        [&] { member.Pump(); }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto bytes = qint64(member.SurfaceBytes());
    // The file is closed when it goes out of scope, before this process exits, so the parent finds
    // it complete after waitForFinished.
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(member.Bits()), bytes), bytes);
}

} // namespace
