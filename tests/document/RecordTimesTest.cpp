// When a drawing's operations happened: kept as they are recorded, saved and
// read back with the drawing, refused when a file gives impossible ones, and
// never a pixel of the picture.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "RecordTestSupport.h"
#include "document/RecordText.h"
#include "support/TimingLines.h"

using recordtest::Surface;

namespace {

constexpr int kWidth = 200, kHeight = 120;

// A drawing whose clock is the test's: each operation takes what step says.
struct ClockedDrawing {
    int64_t now = 5'000'000;   // anything: only differences count
    Surface surface;
    CInkRecord record{surface.canvas};
    ClockedDrawing() { record.m_clock = [this] { return now; }; }
    void Stroke(int y, int samples, int msEach, uint32_t id = 0)
    {
        record.PenDown(20, y, id);
        for (int i = 1; i <= samples; ++i) {
            now += msEach;
            record.PenMove(POINT{20 + 160 * i / samples, y + (i % 3)}, id);
        }
        now += msEach;
        record.PenUp(180, y, id);
    }
};

ParsedRecord Parse(const QByteArray& text)
{
    ParsedRecord parsed;
    QString error;
    EXPECT_TRUE(ParseRecordScript(text, "d.ink", &parsed, &error)) << error.toStdString();
    return parsed;
}

void Open(const ParsedRecord& parsed, Surface& into, CInkRecord& opened)
{
    opened.Load(&into.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
}

TEST(RecordTimes, TimesAndPausesSurviveSavingAndReopening)
{
    ClockedDrawing live;
    recordtest::StartDrawing(live.record, live.surface, kWidth, kHeight, true);
    live.now += 700;
    live.Stroke(30, 12, 16);
    ASSERT_TRUE(live.record.AddPause());
    EXPECT_FALSE(live.record.AddPause());   // one per place
    live.now += 4000;
    live.Stroke(60, 20, 8, 2);
    live.now += 300;
    live.record.Dot(100, 100, 0);
    live.record.Undo();
    ASSERT_TRUE(live.record.AddPause());

    const QByteArray text = RecordToScript(live.record);
    ClockedDrawing reopened;
    Open(Parse(text), reopened.surface, reopened.record);
    EXPECT_EQ(reopened.record.Times(), live.record.Times());
    EXPECT_EQ(reopened.record.Pauses(), live.record.Pauses());
    EXPECT_EQ(reopened.record.Times().Expand(reopened.record.Ops().size()),
              live.record.Times().Expand(live.record.Ops().size()));
    // Saved again, the same text.
    EXPECT_EQ(RecordToScript(reopened.record), text);

    // Times change no pixel: the drawing without them is the same picture.
    ClockedDrawing untimed;
    Open(Parse(WithoutTimingLines(text)), untimed.surface, untimed.record);
    EXPECT_EQ(untimed.surface.Bytes(), live.surface.Bytes());
    EXPECT_EQ(reopened.surface.Bytes(), live.surface.Bytes());
}

TEST(RecordTimes, LiveTimesFollowTheClock)
{
    ClockedDrawing live;
    recordtest::StartDrawing(live.record, live.surface, kWidth, kHeight, true);
    live.now += 1000;
    const size_t first = live.record.Ops().size();
    live.Stroke(40, 10, 10);   // 100 ms from press to release
    live.now += 50;
    live.record.PenDown(30, 80, 0);
    live.now += 10;
    live.record.PenMove(POINT{40, 80}, 0);
    live.now += 2000;   // holding still, then on
    live.record.PenMove(POINT{60, 82}, 0);
    live.now += 10;
    live.record.PenUp(70, 82, 0);

    const auto& ops = live.record.Ops();
    const std::vector<uint32_t> at = live.record.Times().Expand(ops.size());
    EXPECT_EQ(at[first], 1000u);
    EXPECT_EQ(at[first + 11], 1110u);   // the release
    EXPECT_EQ(at[first + 5], 1050u);    // evenly between
    EXPECT_EQ(at[first + 12], 1160u);   // the next press
    EXPECT_EQ(at[first + 13], 1170u);   // before the wait at the even pace ...
    EXPECT_EQ(at[first + 14], 3170u);   // ... and after it: not spread over the samples
    EXPECT_EQ(at.back(), 3180u);
    // A few marks for a stroke, not one a sample.
    EXPECT_LE(live.record.Times().Marks().size(), 12u);
}

TEST(RecordTimes, OlderFilesReplayAtAnEvenPaceAndGoOnFromTheirEnd)
{
    const QByteArray older = "attach 100 80\nclear\ndown 10 10 0\nmove 20 20 0\nmove 30 20 0\nup 40 20 0\n";
    ClockedDrawing opened;
    Open(Parse(older), opened.surface, opened.record);
    const size_t count = opened.record.Ops().size();
    const std::vector<uint32_t> at = opened.record.Times().Expand(count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(at[i], i * CRecordTimes::kEvenPaceMs);
    // Drawing on: the new strokes come after the old ones, at their own pace.
    opened.now += 100'000;   // a while after opening, drawing goes on
    opened.Stroke(50, 4, 20);
    const std::vector<uint32_t> later = opened.record.Times().Expand(opened.record.Ops().size());
    EXPECT_EQ(later[count - 1], (count - 1) * CRecordTimes::kEvenPaceMs);
    EXPECT_GE(later[count], later[count - 1]);
    EXPECT_EQ(later.back() - later[count], 100u);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(later[i], at[i]);
}

TEST(RecordTimes, ImpossibleTimesAreRefusedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* says;
    } const cases[] = {
        {"time 0\nattach 50 50\ntime 900\nclear\ntime 500\ndot 5 5\n", "d.ink:5: time 500 ms is earlier than the time before it (900 ms)"},
        {"attach 50 50\ntime -4\nclear\n", "d.ink:2: MS: '-4' is out of range (0 to 4294967295)"},
        {"attach 50 50\ntime 99999999999\nclear\n", "d.ink:2: MS: '99999999999' is out of range (0 to 4294967295)"},
        {"attach 50 50\ntime 4000000000\nclear\n", "d.ink:2: time 4000000000 ms is beyond the longest a drawing may last"},
        {"attach 50 50\ntime 12 13\nclear\n", "d.ink:2: too many arguments (usage: time MS)"},
        {"attach 50 50\npause 3\n", "d.ink:2: too many arguments (usage: pause)"},
        {"attach 50 50\nhide time 3\n", "d.ink:2: 'time' cannot be hidden"},
    };
    for (const Case& c : cases) {
        ParsedRecord parsed;
        QString error;
        EXPECT_FALSE(ParseRecordScript(c.text, "d.ink", &parsed, &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.says))) << error.toStdString();
    }
}

TEST(RecordTimes, StoreKeepsTimesInOrderAndCutsThemWithTheRecord)
{
    CRecordTimes times;
    times.Note(0, 0);
    times.Note(4, 100);
    times.Note(6, 50);    // a clock cannot go back: raised
    times.Note(3, 900);   // before the newest: ignored
    times.Note(9, CRecordTimes::kMaxMs + 5);
    ASSERT_EQ(times.Marks().size(), 3u);   // the start at 0 needs no mark
    EXPECT_EQ(times.Marks()[1].ms, 100u);
    EXPECT_EQ(times.Marks()[2].ms, CRecordTimes::kMaxMs);
    EXPECT_EQ(times.Expand(12)[2], 2 * CRecordTimes::kEvenPaceMs);   // at the even pace, then a wait
    EXPECT_EQ(times.Expand(12)[11], CRecordTimes::kMaxMs);
    EXPECT_EQ(times.EndMs(5), 100u);
    EXPECT_EQ(times.EndMs(3), 2 * CRecordTimes::kEvenPaceMs);
    times.Truncate(6);
    EXPECT_EQ(times.Marks().size(), 1u);
    EXPECT_EQ(times.EndMs(7), 100u + 2 * CRecordTimes::kEvenPaceMs);
}

} // namespace
