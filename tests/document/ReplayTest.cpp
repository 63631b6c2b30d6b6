// A replay against the drawing as it was drawn: the picture at every step of
// a replay is the one the live canvas showed at that moment (undone steps
// left out, or shown drawn and taken away), whatever order the points are
// visited in, from keyframes or from the start; strokes grow sample by
// sample; times, waits and pause points pace and stop playing.
#include <gtest/gtest.h>

#include <random>

#include "RecordTestSupport.h"
#include "document/Replay.h"
#include "document/RecordText.h"

using recordtest::Surface;

namespace {

constexpr int kWidth = 240, kHeight = 160;
using Picture = std::vector<BYTE>;

Picture Shown(const CReplay& replay) { return Surface::BytesOf(replay.Canvas()); }

// A session drawn on a clocked record, with the live picture after each step
// and after every operation of the first stroke.
struct Session {
    int64_t now = 1'000'000;
    Surface surface;
    CInkRecord record{surface.canvas};
    // The live picture after each step, and whether replays leave it out.
    struct Moment {
        Picture picture;
        bool undoneStep;   // the step was undone later (or is the undo): only shown with showUndone
    };
    std::vector<Moment> moments;
    std::vector<Picture> firstStroke;   // after each of its operations
    size_t firstStrokeOps = 0;          // operations before it
    uint32_t pauseAfterMs = 0;
    Picture blank;                      // the page the drawing began on

    Session() { record.m_clock = [this] { return now; }; }
    Picture Live() const { return surface.Bytes(); }
    void Snap(bool undoneStep) { moments.push_back({Live(), undoneStep}); }
    void Stroke(int x0, int y0, int x1, int y1, uint32_t id, bool keepEach = false)
    {
        record.PenDown(x0, y0, id);
        if (keepEach)
            firstStroke.push_back(Live());
        for (int i = 1; i <= 10; ++i) {
            now += 12;
            record.PenMove(POINT{x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10 + (i % 2)}, id);
            if (keepEach)
                firstStroke.push_back(Live());
        }
        now += 12;
        record.PenUp(x1, y1, id);
        if (keepEach)
            firstStroke.push_back(Live());
    }

    void Draw()
    {
        recordtest::StartDrawing(record, surface, kWidth, kHeight, true);
        blank = Live();
        now += 500;
        firstStrokeOps = record.Ops().size();
        Stroke(20, 20, 220, 30, 0, true);   // A
        Snap(false);
        now += 5000;                          // a long wait
        Stroke(20, 60, 220, 50, 0);           // B, undone
        Snap(true);
        record.Undo();
        Snap(true);
        now += 300;
        record.SetPenType(PENTYPE_PEN);
        record.SetColor(0x0000C0);
        Stroke(30, 100, 200, 110, 2);         // C
        Snap(false);
        const uint32_t unitC = record.Ops().back().unit;
        record.Dot(120, 140, 0);              // D
        Snap(false);
        const uint32_t unitD = record.Ops().back().unit;
        record.BeginStrokeErase();            // takes A away
        for (int x = 20; x <= 220; x += 10)
            record.StrokeEraseAt(x, 25, 6);
        record.EndStrokeErase();
        Snap(false);
        now += 200;
        Stroke(40, 70, 200, 80, 3);           // F, then a pause point
        Snap(false);
        ASSERT_TRUE(record.AddPause());
        pauseAfterMs = uint32_t(now - 1'000'000);
        now += 100;
        InkTransform move;                    // C moved up and recoloured: one step
        move.dx = 6;
        move.dy = -30;
        move.recolor = true;
        move.color = 0x00A000;
        ASSERT_FALSE(record.TransformUnits({unitC}, move).empty());
        Snap(false);
        ASSERT_TRUE(record.DeleteUnits({unitD}));   // another
        Snap(false);
        record.Line(10, 150, 230, 10, 0);     // G, undone
        Snap(true);
        record.Undo();
        Snap(true);
    }

    std::vector<Picture> Expected(bool showUndone) const
    {
        std::vector<Picture> expected;
        for (const Moment& m : moments) {
            if (showUndone || !m.undoneStep)
                expected.push_back(m.picture);
        }
        // Left out, the last steps (G and its undo) add none: the end is F's.
        if (!showUndone)
            expected.push_back(moments.back().picture);
        return expected;
    }
};

class ReplayTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReplayTest, EveryStepShowsThePictureOfItsMomentInAnyOrder)
{
    const bool showUndone = GetParam();
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    const std::vector<Picture> expected = session.Expected(showUndone);
    const Picture before = session.Live();
    const uint64_t revisionOps = session.record.Ops().size();

    for (size_t every : {size_t(0), size_t(7), size_t(1) << 30}) {
        SCOPED_TRACE(every);
        ReplayOptions options;
        options.showUndone = showUndone;
        options.keyframeEvery = every;
        CReplay replay(session.record, options);
        const std::vector<size_t>& steps = replay.Steps();
        ASSERT_EQ(steps.size(), expected.size());
        ASSERT_EQ(steps.back(), replay.Length());
        std::vector<size_t> order(steps.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::vector<std::vector<size_t>> orders{order, {order.rbegin(), order.rend()}};
        std::mt19937 rng(17);
        for (int round = 0; round < 3; ++round) {
            std::shuffle(order.begin(), order.end(), rng);
            orders.push_back(order);
        }
        for (const auto& visit : orders) {
            for (size_t i : visit) {
                replay.ShowAt(steps[i]);
                ASSERT_EQ(Shown(replay), expected[i]) << "step " << i;
            }
        }
        if (every == 7)
            EXPECT_GT(replay.KeyframeCount(), 2u);
    }
    // The drawing itself is as it was.
    EXPECT_EQ(session.Live(), before);
    EXPECT_EQ(session.record.Ops().size(), revisionOps);
}

INSTANTIATE_TEST_SUITE_P(UndoneSteps, ReplayTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shown" : "LeftOut"; });

TEST(Replay, StrokesGrowSampleBySample)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    ReplayOptions options;
    options.keyframeEvery = 5;
    CReplay replay(session.record, options);
    // Before the first vanish, one event an operation.
    for (size_t k = 0; k < session.firstStroke.size(); ++k) {
        replay.ShowAt(session.firstStrokeOps + k + 1);
        EXPECT_EQ(Shown(replay), session.firstStroke[k]) << k;
    }
    EXPECT_NE(session.firstStroke[4], session.firstStroke[8]);
}

TEST(Replay, TimesWaitsAndPausePointsPacePlaying)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    CReplay replay(session.record);
    const std::vector<size_t>& steps = replay.Steps();
    // A's release at 500 + 11 * 12 ms; B left out; C begins 5000 ms and more later.
    EXPECT_EQ(replay.TimeAt(steps[0]), 500u + 11 * 12);
    EXPECT_GT(replay.TimeAt(steps[1]), replay.TimeAt(steps[0]) + 5000);
    // Playing as drawn: the wait is shortened to a second, B takes no time.
    const uint64_t played = replay.PlayTimeAt(steps[1]) - replay.PlayTimeAt(steps[0]);
    EXPECT_LE(played, CReplay::kLongestWaitMs + 11 * 12 + 2 * CRecordTimes::kEvenPaceMs);
    EXPECT_GE(played, 11 * 12u);
    // Playing begins on the cleared page, not on a canvas before its clear.
    replay.ShowAt(replay.PositionAtPlayTime(0));
    EXPECT_EQ(Shown(replay), session.blank);
    // Position by play time: what is reached after that long.
    EXPECT_EQ(replay.PositionAtPlayTime(replay.PlayTimeAt(steps[0])) >= steps[0], true);
    EXPECT_LT(replay.PositionAtPlayTime(replay.PlayTimeAt(steps[0]) - 1), steps[0]);
    EXPECT_EQ(replay.PositionAtPlayTime(replay.PlayLength() + 99), replay.Length());

    // The pause point stands after F, where it was put in.
    ASSERT_EQ(replay.Pauses().size(), 1u);
    const size_t pause = replay.Pauses()[0];
    EXPECT_EQ(pause, steps[4]);
    EXPECT_EQ(replay.NextPause(0), pause);
    EXPECT_EQ(replay.NextPause(pause), replay.Length());
    EXPECT_EQ(replay.TimeAt(pause), session.pauseAfterMs);

    // An even pace: every drawing event the same, waits gone.
    ReplayOptions even;
    even.asDrawn = false;
    CReplay paced(session.record, even);
    EXPECT_EQ(paced.PlayTimeAt(paced.Steps()[0]), 12 * CRecordTimes::kEvenPaceMs);
}

TEST(Replay, AReopenedDrawingReplaysAsTheLiveOne)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(RecordToScript(session.record), "d.ink", &parsed, &error)) << error.toStdString();
    Surface into;
    CInkRecord opened(into.canvas);
    opened.Load(&into.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
    CReplay live(session.record), reopened(opened);
    // The file keeps no moment for the stroke eraser's step: it comes at the
    // end. Up to it, the same steps at the same times.
    ASSERT_GE(reopened.Steps().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        live.ShowAt(live.Steps()[i]);
        reopened.ShowAt(reopened.Steps()[i]);
        EXPECT_EQ(Shown(reopened), Shown(live)) << i;
        EXPECT_EQ(reopened.TimeAt(reopened.Steps()[i]), live.TimeAt(live.Steps()[i])) << i;
    }
    EXPECT_EQ(reopened.Pauses().size(), 1u);
    reopened.ShowAt(reopened.Length());
    EXPECT_EQ(Shown(reopened), session.Live());
}

} // namespace
