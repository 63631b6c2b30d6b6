// A window, another member and inkora-board on one board: the watcher's PNG
// is the window's picture byte for byte, and both of its files, opened in
// the window as any drawing is, give that picture back.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "AppFixture.h"
#include "board/HeadlessBoard.h"
#include "shell/BoardSession.h"
#include "tests/board/BoardTool.h"
#include "tests/board/RedisServer.h"

using namespace boardtest;

namespace {

// Upper limit in milliseconds for the wait below. The wait ends as soon as its condition holds.
constexpr int kWaitMs = 30000;

// Asks the server itself, so the count depends on neither client's bookkeeping. An empty reply
// counts as 0.
size_t StreamLength(int port)
{
    const std::string length = RunRedisCommand(port, {"XLEN", BoardStreamKey("lesson")});
    return length.empty() ? 0 : size_t(std::stoul(length));
}

class BoardWatcherWindowTest : public AppFixture {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        // The server has to be up before the window fixture. If it fails to start, the assertion
        // leaves SetUp at once and AppFixture::SetUp does not run.
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
        AppFixture::SetUp();
    }
    RedisServer m_server;
};

TEST_F(BoardWatcherWindowTest, TheWatchersFilesOpenInTheWindowAsTheBoardItShowed)
{
    const int port = m_server.Port();
    m_frame->JoinBoard(LoopbackBoard(port));
    CBoardSession& session = *m_frame->GetBoard();
    // The other member, and later the tool's --size, take the window canvas's own size, because
    // the pictures are compared as whole images.
    const int width = m_view->m_canvas.m_nWidth, height = m_view->m_canvas.m_nHeight;
    CHeadlessBoard other(LoopbackBoard(port), width, height);
    other.Start();
    // The window and the other member draw at once, over each other.
    for (int i = 0; i < 6; ++i) {
        // In round 0 the window draws from (40,40) to (200,260) while the other member goes from
        // (300,40) to (150,260), so the strokes cross and their order on the board can show in the
        // picture.
        DrawStroke(QPoint(40 + 30 * i, 40), QPoint(200 + 20 * i, 260));
        std::vector<BoardOp> ops{PenTypeOp(2 + i % 4), WidthOp(4 + 2 * i), ColorOp(0x2040F0u >> i),
                                 StrokeOp(OpKind::Down, 300 - 30 * i, 40, 0)};
        // Each move goes 15 left and 22 down. With i = 0 the tenth lands on 300 - 150 = 150 and 40
        // + 220 = 260, the point where the stroke is lifted.
        for (int k = 1; k <= 10; ++k)
            ops.push_back(StrokeOp(OpKind::Move, 300 - 30 * i - 15 * k, 40 + 22 * k, 0));
        ops.push_back(StrokeOp(OpKind::Up, 150 - 30 * i, 260, 0));
        other.Send(ops);
        QCoreApplication::processEvents();
        other.Pump();
    }
    // Pictures may be compared only once nothing is in flight: the window is quiet, the other
    // member has nothing pending and has applied as many entries as the stream holds, and both
    // stand at the same last id.
    ASSERT_TRUE(WaitUntil(
        kWaitMs,
        [&] {
            return session.IsQuiet() && other.Client().Pending() == 0 && other.AppliedCount() == StreamLength(port)
                && session.Client().LastReadId() == other.LastAppliedId();
        },
        [&] {
            QCoreApplication::processEvents();
            session.Pump();
            other.Pump();
        }));
    const QImage shown = Canvas();
    ASSERT_TRUE(SurfacePicture(other.Canvas()) == shown);
    QImage blank(shown.size(), shown.format());
    blank.fill(ToQColor(kBoardBackground));
    // Two empty canvases would also be equal, so the comparison above proves something only if the
    // picture is not plain background.
    ASSERT_FALSE(shown == blank) << "both drew";
    // Taken after both members have settled, so that growth seen after the tool runs is put down
    // to the watcher.
    const size_t length = StreamLength(port);

    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    for (const QString& name : {QStringLiteral("board.png"), QStringLiteral("board.ink")}) {
        const BoardToolRun run = RunBoardTool({QStringLiteral("--once"), QStringLiteral("--size"), size,
                                               BoardUrl(port), Path(name)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_EQ(StreamLength(port), length) << "the watcher wrote to the board";
    EXPECT_TRUE(FilePicture(Path(QStringLiteral("board.png"))) == shown);

    m_frame->LeaveBoard();
    for (const QString& name : {QStringLiteral("board.ink"), QStringLiteral("board.png")}) {
        SCOPED_TRACE(name.toStdString());
        m_answers.push_back(BoxAnswer::No);   // the drawing left behind is not saved
        ASSERT_TRUE(m_app->OpenDocumentFile(Path(name)));
        EXPECT_TRUE(Canvas() == shown);
        // Drops an answer that was not used, so the next file starts with exactly one queued.
        m_answers.clear();
    }
}

} // namespace
