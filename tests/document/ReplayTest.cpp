// A replay against the drawing as it was drawn: the picture at every step of
// a replay is the one the live canvas showed at that moment (undone steps
// left out, or shown drawn and taken away), whatever order the points are
// visited in, from keyframes or from the start; strokes grow sample by
// sample; times, waits and pause points pace and stop playing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <thread>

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
    bool erase = true;                  // with the stroke eraser's step (off: the same drawing without it)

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
        now += 400;
        if (erase) {
            record.BeginStrokeErase();        // takes A away
            for (int x = 20; x <= 220; x += 10)
                record.StrokeEraseAt(x, 25, 6);
            record.EndStrokeErase();
            Snap(false);
        }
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
    // Playing begins on the cleared page, not on a canvas before its clear,
    // and with the first stroke at once, not the 500 ms before it.
    replay.ShowAt(replay.PositionAtPlayTime(0));
    EXPECT_EQ(Shown(replay), session.blank);
    EXPECT_EQ(replay.PlayTimeAt(steps[0]), 11 * 12u);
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

// A drawing saved and opened again, as an .ink file or as a PNG with its
// record.
struct Reopened {
    Surface surface;
    CInkRecord record{surface.canvas};
};

enum class Road { Ink, Png };

std::unique_ptr<Reopened> Reopen(const CInkRecord& live, Road road, const QByteArray& edit(const QByteArray&) = nullptr)
{
    QByteArray text = RecordToScript(live);
    if (edit)
        text = edit(text);
    if (road == Road::Png) {
        QTemporaryDir dir;
        const QString png = dir.filePath("d.png");
        QString reason;
        QImage picture(8, 8, QImage::Format_RGB888);
        picture.fill(Qt::white);
        EXPECT_TRUE(WriteDrawingPng(png, picture, text, &reason)) << reason.toStdString();
        QByteArray packed;
        EXPECT_TRUE(ReadRecordFromPng(png, &packed));
        EXPECT_TRUE(UnpackRecord(packed, &text));
    }
    ParsedRecord parsed;
    QString error;
    EXPECT_TRUE(ParseRecordScript(text, "d.ink", &parsed, &error)) << error.toStdString();
    auto reopened = std::make_unique<Reopened>();
    reopened->record.Load(&reopened->surface.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices,
                          parsed.history);
    return reopened;
}

// Every point of two replays, one event at a time: the same picture at the
// same time and play time; up to = the positions compared (all when larger).
void ExpectSameAtEveryPoint(const CInkRecord& expected, const CInkRecord& got, const ReplayOptions& options,
                            size_t upTo = SIZE_MAX)
{
    CReplay want(expected, options), have(got, options);
    if (upTo == SIZE_MAX) {
        ASSERT_EQ(have.Length(), want.Length());
        EXPECT_EQ(have.Steps(), want.Steps());
        EXPECT_EQ(have.Pauses(), want.Pauses());
    }
    const size_t end = std::min({upTo, want.Length(), have.Length()});
    for (size_t p = 0; p <= end; ++p) {
        want.ShowAt(p);
        have.ShowAt(p);
        ASSERT_EQ(Shown(have), Shown(want)) << "position " << p << " of " << want.Length();
        ASSERT_EQ(have.TimeAt(p), want.TimeAt(p)) << p;
        ASSERT_EQ(have.PlayTimeAt(p), want.PlayTimeAt(p)) << p;
    }
}

std::vector<ReplayOptions> EveryOption()
{
    std::vector<ReplayOptions> all;
    for (bool showUndone : {false, true}) {
        for (bool asDrawn : {true, false}) {
            ReplayOptions options;
            options.showUndone = showUndone;
            options.asDrawn = asDrawn;
            options.keyframeEvery = 9;
            all.push_back(options);
        }
    }
    return all;
}

// The stroke eraser's step in the middle of the drawing, saved, stands where
// it was drawn after reopening: every point of the reopened drawing's replay
// is the live one's, through either kind of file.
TEST(Replay, AReopenedDrawingReplaysAsTheLiveOneAtEveryPoint)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    for (Road road : {Road::Ink, Road::Png}) {
        const auto reopened = Reopen(session.record, road);
        for (const ReplayOptions& options : EveryOption()) {
            SCOPED_TRACE(testing::Message() << (road == Road::Png ? "png" : "ink") << " showUndone "
                                            << options.showUndone << " asDrawn " << options.asDrawn);
            ExpectSameAtEveryPoint(session.record, reopened->record, options);
        }
        // The erased stroke is gone from the step after the eraser's on, as live.
        CReplay replay(reopened->record);
        replay.ShowAt(replay.Steps()[3]);
        EXPECT_EQ(Shown(replay), session.moments[5].picture);
        replay.ShowAt(replay.Length());
        EXPECT_EQ(Shown(replay), session.Live());
        // And saved again, the same text.
        EXPECT_EQ(RecordToScript(reopened->record), RecordToScript(session.record));
    }
}

// A file written before steps kept their moment: the stroke eraser's step
// stands at the end, as it did, and until then the replay is the one of the
// same drawing without it.
TEST(Replay, AnOlderFileWithoutMomentsReplaysAsBefore)
{
    Session session, without;
    without.erase = false;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    ASSERT_NO_FATAL_FAILURE(without.Draw());
    const auto older = [](const QByteArray& text) -> const QByteArray& {
        static QByteArray out;
        out.clear();
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const bool momentTime = lines[i].startsWith("time ") && i + 1 < lines.size() && lines[i + 1].startsWith("after ");
            if (momentTime || lines[i].startsWith("after ") || lines[i].startsWith("undid ") || lines[i].startsWith("# when"))
                continue;
            out += lines[i] + '\n';
        }
        return out;
    };
    const QByteArray text = RecordToScript(session.record);
    ASSERT_TRUE(text.contains("\nafter ")) << "the file says where the step happened";
    ASSERT_FALSE(older(text).contains("after"));
    const auto reopened = Reopen(session.record, Road::Ink, older);
    for (const ReplayOptions& options : EveryOption()) {
        SCOPED_TRACE(testing::Message() << "showUndone " << options.showUndone << " asDrawn " << options.asDrawn);
        CReplay replay(reopened->record, options), plain(without.record, options);
        ASSERT_EQ(replay.Length(), plain.Length() + 1);   // the vanish, at the end
        ExpectSameAtEveryPoint(without.record, reopened->record, options, plain.Length());
        replay.ShowAt(replay.Length());
        EXPECT_EQ(Shown(replay), session.Live());
    }
}

// Where a step happened, as a file gives it: refused with its line when it
// lies beyond the drawing or before the units it took away began; moved to
// just after a unit drawn whole after it, and a time out of order raised to
// the one before it.
TEST(Replay, AStepsMomentIsRefusedWithItsLineOrPutInOrder)
{
    // Operations 0 attach, 1 clear, 2-4 a stroke, 5 a dot.
    const QByteArray drawing = "attach 60 40\nclear\ntime 1000\nhide down 5 5 0\nhide move 30 20 0\ntime 1200\n"
                               "hide up 50 30 0\ntime 3000\ndot 20 20 0\nstep 2\n";
    struct Case {
        const char* history;
        const char* says;   // empty: opens
    } const cases[] = {
        {"after 99\nerased 2\n", "d.ink:11: after 99: the drawing has only 6 operations"},
        {"time 2000\nafter 7\nundid 2\n", "d.ink:12: after 7: the drawing has only 6 operations"},
        {"after 2\nerased 2\n", "d.ink:12: erased: operation 2 is not before its step (after 2)"},
        {"after 5\nundid 2 5\n", "d.ink:12: undid: operation 5 is not before its step (after 5)"},
        {"after -1\nerased 2\n", "d.ink:11: N: '-1' is out of range (0 to 4294967295)"},
        {"after 99999999999\nerased 2\n", "d.ink:11: N: '99999999999' is out of range (0 to 4294967295)"},
        {"time 9999999999\nafter 5\nerased 2\n", "d.ink:11: MS: '9999999999' is out of range"},
        {"time 4000000000\nafter 5\nerased 2\n", "d.ink:11: time 4000000000 ms is beyond the longest"},
        {"after 5\nstep 2\n", "d.ink:11: 'after' stands just before an 'erased' or 'undid' line"},
        {"after 5\nafter 5\nerased 2\n", "d.ink:11: 'after' stands just before an 'erased' or 'undid' line"},
        {"undid 2\n", "d.ink:11: 'undid' needs an 'after N' line before it"},
        {"after 5\nundone undid 2\n", "d.ink:12: 'undid' cannot be marked undone"},
        {"hide after 5\nerased 2\n", "d.ink:11: 'after' cannot be hidden"},
        {"after 5 6\nerased 2\n", "d.ink:11: too many arguments (usage: after N)"},
        {"time 1100\nafter 3\nerased 2\n", ""},   // inside the stroke: put in order
        {"time 9000\nafter 5\nerased 2\n", ""},   // after the next operation's time: put in order
        {"after 5\n", ""},                         // nothing after it: a text cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.history);
        ParsedRecord parsed;
        QString error;
        const bool opens = ParseRecordScript(drawing + c.history, "d.ink", &parsed, &error);
        EXPECT_EQ(opens, !*c.says) << error.toStdString();
        if (*c.says)
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.says))) << error.toStdString();
    }

    // The eraser's step given inside the stroke it took, at a time before
    // the stroke's release: it comes right after the release, at its time,
    // and the dot after it.
    ParsedRecord parsed;
    QString error;
    const QByteArray history = "time 1100\nafter 3\nerased 2\nstep 5\n";
    ASSERT_TRUE(ParseRecordScript(drawing + history, "d.ink", &parsed, &error)) << error.toStdString();
    Surface surface;
    CInkRecord opened(surface.canvas);
    opened.Load(&surface.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
    CReplay replay(opened);
    // Events: the six operations and the vanish before the dot.
    ASSERT_EQ(replay.Length(), 7u);
    EXPECT_EQ(replay.Steps(), (std::vector<size_t>{5, 6, 7}));
    EXPECT_EQ(replay.TimeAt(6), 1200u);
    replay.ShowAt(6);
    const Picture page = Shown(replay);
    replay.ShowAt(2);
    EXPECT_EQ(Shown(replay), page);   // the stroke gone, the dot still to come
    replay.ShowAt(5);
    EXPECT_NE(Shown(replay), page);
    // Saved again, the step where it now stands, its time as the file gave it.
    EXPECT_TRUE(RecordToScript(opened).endsWith("step 2\ntime 1100\nafter 5\nerased 2\nstep 5\n"))
        << RecordToScript(opened).toStdString();
    // A time beyond the next operation's: the vanish keeps before it.
    ASSERT_TRUE(ParseRecordScript(drawing + "time 9000\nafter 5\nerased 2\nstep 5\n", "d.ink", &parsed, &error));
    Surface late;
    CInkRecord lateOpened(late.canvas);
    lateOpened.Load(&late.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
    CReplay lateReplay(lateOpened);
    EXPECT_EQ(lateReplay.TimeAt(6), 3000u);
    EXPECT_EQ(lateReplay.TimeAt(7), 3000u);
}

// Undo where and when it happened: steps undone after more was drawn vanish
// there, after the wait before the undo (as drawn, shortened to a second),
// in the record and after reopening, whether Redo could still bring them
// back or not.
TEST(Replay, UndoesComeWhereAndWhenTheyHappened)
{
    Session s;
    recordtest::StartDrawing(s.record, s.surface, kWidth, kHeight, true);
    s.now += 200;
    s.Stroke(20, 20, 220, 30, 0);   // A
    s.Snap(false);
    s.Stroke(20, 60, 220, 50, 0);   // B, undone after C's undo
    s.Snap(true);
    s.Stroke(20, 100, 220, 90, 1);  // C, undone
    s.Snap(true);
    s.now += 400;
    s.record.Undo();
    const uint32_t undoC = uint32_t(s.now - 1'000'000);
    s.Snap(true);
    s.now += 2500;
    s.record.Undo();
    s.Snap(true);
    s.now += 300;
    s.Stroke(30, 130, 200, 140, 2); // D: the undone steps are no longer Redo's
    s.Snap(false);
    s.Stroke(40, 70, 200, 80, 0);   // E, undone: Redo's when saved
    s.Snap(true);
    s.now += 700;
    s.record.Undo();
    s.Snap(true);
    ASSERT_TRUE(s.record.CanRedo());

    for (bool showUndone : {false, true}) {
        SCOPED_TRACE(showUndone);
        ReplayOptions options;
        options.showUndone = showUndone;
        CReplay replay(s.record, options);
        const std::vector<Picture> expected = s.Expected(showUndone);
        ASSERT_EQ(replay.Steps().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            replay.ShowAt(replay.Steps()[i]);
            EXPECT_EQ(Shown(replay), expected[i]) << "step " << i;
        }
        if (!showUndone)
            continue;
        // C's undo: at its time, after the 400 ms wait; B's after 2500 ms,
        // shortened; E's after 700 ms.
        const auto& steps = replay.Steps();
        EXPECT_EQ(replay.TimeAt(steps[3]), undoC);
        EXPECT_EQ(replay.PlayTimeAt(steps[3]) - replay.PlayTimeAt(steps[2]), 400u);
        EXPECT_EQ(replay.PlayTimeAt(steps[4]) - replay.PlayTimeAt(steps[3]), CReplay::kLongestWaitMs);
        EXPECT_EQ(replay.TimeAt(steps[4]), undoC + 2500);
        EXPECT_EQ(replay.PlayTimeAt(steps[7]) - replay.PlayTimeAt(steps[6]), 700u);
        // An even pace: each undo takes what a vanish takes.
        options.asDrawn = false;
        CReplay even(s.record, options);
        EXPECT_EQ(even.PlayTimeAt(even.Steps()[3]) - even.PlayTimeAt(even.Steps()[2]), CReplay::kVanishMs);
    }
    const QByteArray text = RecordToScript(s.record);
    EXPECT_TRUE(text.contains("\nundid ")) << text.toStdString();
    for (Road road : {Road::Ink, Road::Png}) {
        const auto reopened = Reopen(s.record, road);
        for (const ReplayOptions& options : EveryOption()) {
            SCOPED_TRACE(testing::Message() << (road == Road::Png ? "png" : "ink") << " showUndone "
                                            << options.showUndone << " asDrawn " << options.asDrawn);
            ExpectSameAtEveryPoint(s.record, reopened->record, options);
        }
        // Redo after reopening brings E back, and its undo moment goes.
        ASSERT_TRUE(reopened->record.Redo());
        ASSERT_TRUE(s.record.Redo());
        EXPECT_EQ(RecordToScript(reopened->record), RecordToScript(s.record));
        ReplayOptions shown;
        shown.showUndone = true;
        ExpectSameAtEveryPoint(s.record, reopened->record, shown);
        ASSERT_TRUE(s.record.Undo());
    }
}

// Keyframes drawn by a twin on another thread and handed over: every step
// is then the picture of its moment, from them; a twin told to stop draws
// no further; what is taken keeps to the budget.
TEST(Replay, ATwinDrawsKeyframesOnAnotherThreadAndHandsThemOver)
{
    Session session;
    ASSERT_NO_FATAL_FAILURE(session.Draw());
    for (bool showUndone : {false, true}) {
        SCOPED_TRACE(showUndone);
        ReplayOptions options;
        options.showUndone = showUndone;
        options.keyframeEvery = 7;
        CReplay replay(session.record, options);
        std::unique_ptr<CReplay> twin = replay.Twin();
        ASSERT_EQ(twin->Length(), replay.Length());
        std::thread ahead([&] { twin->ShowAt(twin->Length()); });
        ahead.join();
        const size_t made = twin->KeyframeCount();
        EXPECT_GT(made, 5u);
        EXPECT_EQ(replay.KeyframeCount(), 0u);
        replay.TakeKeyframes(*twin);
        EXPECT_EQ(twin->KeyframeCount(), 0u);
        EXPECT_EQ(replay.KeyframeCount(), made);
        const std::vector<Picture> expected = session.Expected(showUndone);
        ASSERT_EQ(replay.Steps().size(), expected.size());
        for (size_t i = expected.size(); i-- > 0;) {
            replay.ShowAt(replay.Steps()[i]);
            EXPECT_EQ(Shown(replay), expected[i]) << "step " << i;
        }
        // Taken twice, none twice.
        const size_t had = replay.KeyframeCount();
        std::unique_ptr<CReplay> again = replay.Twin();
        again->ShowAt(again->Length());
        replay.TakeKeyframes(*again);
        EXPECT_EQ(replay.KeyframeCount(), had);

        std::atomic<bool> stop{true};
        std::unique_ptr<CReplay> stopped = replay.Twin();
        stopped->SetStop(&stop);
        stopped->ShowAt(stopped->Length());
        EXPECT_EQ(stopped->Position(), 0u);
    }
    // A budget of two keyframes' bytes takes no more.
    ReplayOptions small;
    small.keyframeEvery = 7;
    CReplay probe(session.record, small);
    probe.ShowAt(probe.Length());
    ASSERT_GT(probe.KeyframeCount(), 2u);
    small.keyframeBytes = 2 * probe.KeyframeBytes() / probe.KeyframeCount() + 1;
    CReplay tight(session.record, small);
    std::unique_ptr<CReplay> twin = tight.Twin();
    twin->ShowAt(twin->Length());
    tight.TakeKeyframes(*twin);
    EXPECT_LE(tight.KeyframeBytes(), small.keyframeBytes);
    EXPECT_GE(tight.KeyframeCount(), 1u);
}

// A shared board takes back the operations after a point to draw them in
// the board's order: a step undone after them keeps a moment beyond what is
// left. Saved then, the file still opens, the undo where the operations end.
TEST(Replay, AMomentBeyondTheOperationsLeftIsSavedWithinThem)
{
    Session s;
    s.record.m_nCheckpointEvery = 4;
    recordtest::StartDrawing(s.record, s.surface, kWidth, kHeight, true);
    s.Stroke(20, 20, 220, 30, 0);   // A
    const size_t cut = s.record.Ops().size();
    s.Stroke(20, 60, 220, 50, 1);   // B
    s.now += 100;
    ASSERT_TRUE(s.record.Undo());   // B
    s.now += 100;
    ASSERT_TRUE(s.record.Undo());   // A, after B's operations
    RECT area{};
    ASSERT_TRUE(s.record.Rewind(cut, &area));
    s.record.EndRewind(area);
    ASSERT_EQ(s.record.Ops().size(), cut);
    const QByteArray text = RecordToScript(s.record);
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(text, "d.ink", &parsed, &error)) << error.toStdString() << "\n" << text.toStdString();
    const auto reopened = Reopen(s.record, Road::Ink);
    ReplayOptions shown;
    shown.showUndone = true;
    ExpectSameAtEveryPoint(s.record, reopened->record, shown);
    CReplay replay(reopened->record, shown);
    EXPECT_EQ(replay.Length(), cut + 1);   // A's undo, at the end
}

} // namespace
