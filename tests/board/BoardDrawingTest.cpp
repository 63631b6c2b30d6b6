// A board's drawing logic without a window: a drawing of this machine shared
// through CBoardDrawing, its host a plain loop, beside a member without a
// window on the same board. What each draws reaches the other, undo takes
// back this machine's own last stroke everywhere, and at rest the two
// surfaces are the same byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "board/BoardDrawing.h"
#include "tests/board/BoardMembers.h"

using namespace boardtest;

namespace {

// What a window does for its board drawing, done at once or on the next round.
class LoopHost : public CBoardDrawingHost {
public:
    LoopHost(CDrawing& drawing, int width, int height) : m_drawing(drawing), m_nWidth(width), m_nHeight(height)
    {
        m_dc.CreateCompatibleDC(nullptr);
    }
    void RestartDrawing(COLORREF background) override
    {
        ++restarts;
        m_drawing.Attach(&m_dc, m_nWidth, m_nHeight, ChangeOrigin::Open);
        m_drawing.SetBkColor(background, ChangeOrigin::Open);
        m_drawing.StartClear(ChangeOrigin::Open);
    }
    void ShowChanges() override { m_drawing.TakeChanged(); }
    void FlushSoon() override { flushAsked = true; }
    void PumpSoon() override { pumpAsked = true; }
    void StateChanged() override { ++stateChanges; }

    // One turn of the loop: what was asked for, then a pump.
    void Run(CBoardDrawing& board)
    {
        if (std::exchange(flushAsked, false))
            board.Flush();
        pumpAsked = false;
        board.Pump();
    }

    int restarts = 0;
    int stateChanges = 0;
    bool flushAsked = false;
    bool pumpAsked = false;

private:
    CDrawing& m_drawing;
    CDC m_dc;
    int m_nWidth;
    int m_nHeight;
};

std::vector<BYTE> Bytes(const CInkCanvas& canvas)
{
    return std::vector<BYTE>(canvas.m_pBits, canvas.m_pBits + size_t(canvas.m_nStride) * size_t(canvas.m_nHeight));
}

class BoardDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INKORA_NEED_REDIS();
        ASSERT_TRUE(m_server.Start()) << "redis-server did not start on port " << m_server.Port();
        m_member = std::make_unique<CHeadlessBoard>(Address(m_server.Port()), kWidth, kHeight, FastOptions());
        m_member->Start();
        m_board = std::make_unique<CBoardDrawing>(m_drawing, m_host, Address(m_server.Port()), FastOptions());
        m_board->Client().SetNotify([this] { m_host.pumpAsked = true; });
        m_board->Start();
        ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return m_board->Client().State() == BoardState::Connected; },
                              [&] { m_host.Run(*m_board); }));
    }

    void TearDown() override
    {
        if (m_board)
            m_board->Stop();
        if (m_member)
            m_member->Stop();
    }

    // Until nothing of ours is on its way and the member drew all of the stream.
    bool AtRest()
    {
        return WaitUntil(
            kWaitMs,
            [&] {
                return m_board->IsQuiet() && m_member->Client().Pending() == 0
                    && m_member->LastAppliedId() == m_board->History().LastId();
            },
            [&] {
                m_host.Run(*m_board);
                m_member->Pump();
            });
    }

    RedisServer m_server;
    CDrawing m_drawing;
    LoopHost m_host{m_drawing, kWidth, kHeight};
    std::unique_ptr<CHeadlessBoard> m_member;
    std::unique_ptr<CBoardDrawing> m_board;
};

TEST_F(BoardDrawingTest, StrokesOfBothSidesInterleavedEndAsTheSamePicture)
{
    EXPECT_EQ(m_host.restarts, 1);
    EXPECT_GE(m_host.stateChanges, 1);
    const std::vector<BYTE> blank = Bytes(m_drawing.Canvas());
    Scribbler scribbler(7);
    std::mt19937 random(11);
    // Two fingers of ours drawing while the member's fingers draw too, each
    // side sending before it has read the other's.
    for (int round = 0; round < 40; ++round) {
        const int x = 20 + int(random() % (kWidth - 40)), y = 20 + int(random() % (kHeight - 40));
        m_drawing.PenDown(x, y, 0);
        m_drawing.PenDown(x + 5, y - 5, 1);
        if (std::vector<BoardOp> theirs = scribbler.NextEntry(); !theirs.empty())
            m_member->Send(std::move(theirs));
        for (int step = 1; step <= 4; ++step) {
            m_drawing.PenMove({x + 4 * step, y + 3 * step}, 0);
            m_drawing.PenMove({x + 5 - 3 * step, y - 5 + 2 * step}, 1);
        }
        m_drawing.PenUp(x + 16, y + 12, 0);
        m_drawing.PenUp(x - 7, y + 3, 1);
        m_host.Run(*m_board);
        m_member->Pump();
    }
    if (std::vector<BoardOp> lift = scribbler.LiftAll(); !lift.empty())
        m_member->Send(std::move(lift));
    ASSERT_TRUE(AtRest());
    EXPECT_NE(Bytes(m_drawing.Canvas()), blank);
    EXPECT_EQ(Bytes(m_drawing.Canvas()), Surface(*m_member));
    // Theirs, sent first, was drawn here after ours: put in stream order.
    EXPECT_GT(m_board->Resettles(), 0u);

    // Undo takes back our last stroke, on the member too.
    const std::vector<BYTE> before = Surface(*m_member);
    ASSERT_TRUE(m_board->CanUndo());
    ASSERT_TRUE(m_board->Undo());
    ASSERT_TRUE(AtRest());
    EXPECT_NE(Surface(*m_member), before);
    EXPECT_EQ(Bytes(m_drawing.Canvas()), Surface(*m_member));
}

} // namespace
