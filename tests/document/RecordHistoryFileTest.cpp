// What a drawing file keeps beyond its operations: every step of the history
// (stroke-eraser drags and steps undone at saving among them) and the notice
// its clears drew. Each case draws through the record as the window does,
// saves, reopens and compares the reopened drawing with the one drawn live.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "RecordTestSupport.h"
#include "document/InkScript.h"
#include "document/RecordText.h"
#include "engine/Banner.h"
#include "platform/SurfaceImage.h"

using recordtest::FullReplay;
using recordtest::Surface;

namespace {

constexpr int kWidth = 220, kHeight = 160;

// A new drawing as the view starts one.
void StartAsTheWindowDoes(CInkRecord& record, Surface& surface)
{
    record.Attach(&surface.dc, kWidth, kHeight);
    record.SetPenType(PENTYPE_BRUSH);
    record.SetWidth(9);
    record.SetBkColor(0xF0F0F0);
    record.SetColor(0);
    record.StartClear();
}

void Stroke(CInkRecord& record, int x0, int y0, int x1, int y1, uint32_t id = 0)
{
    record.PenDown(x0, y0, id);
    for (int i = 1; i <= 8; ++i)
        record.PenMove(POINT{x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8}, id);
    record.PenUp(x1, y1, id);
}

// One drag of the stroke eraser from (x, y0) down to (x, y1).
void EraseDrag(CInkRecord& record, int x, int y0, int y1)
{
    record.BeginStrokeErase();
    for (int y = y0; y <= y1; y += 4)
        record.StrokeEraseAt(x, y, 5);
    record.EndStrokeErase();
}

void Reopen(const QByteArray& text, Surface& into, CInkRecord& opened)
{
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(text, "d.ink", &parsed, &error)) << error.toStdString();
    opened.Load(&into.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
}

TEST(RecordHistoryFile, EveryStepSurvivesSavingAndReopening)
{
    Surface live;
    CInkRecord record(live.canvas);
    StartAsTheWindowDoes(record, live);
    Stroke(record, 20, 30, 200, 30);
    Stroke(record, 20, 60, 200, 60);
    record.SetPenType(PENTYPE_PEN);
    record.SetColor(0x0000FF);
    Stroke(record, 20, 90, 200, 95, 3);
    record.Dot(40, 130, 0);
    record.Line(10, 140, 210, 120, 0);
    EraseDrag(record, 100, 20, 70);     // takes the first two strokes in one step
    EraseDrag(record, 40, 125, 135);    // the dot
    Stroke(record, 30, 110, 190, 110);
    record.ChangeBkColor(0xE0FFE0);
    Stroke(record, 60, 10, 60, 150, 5);
    ASSERT_TRUE(record.Undo());   // the last stroke
    ASSERT_TRUE(record.Undo());   // the background colour
    const QByteArray text = RecordToScript(record);

    Surface again;
    CInkRecord opened(again.canvas);
    Reopen(text, again, opened);
    ASSERT_EQ(again.Bytes(), live.Bytes());
    EXPECT_EQ(RecordToScript(opened), text);

    // What was undone at saving comes back in the same order, and goes again.
    ASSERT_TRUE(opened.Redo() && record.Redo());
    EXPECT_EQ(again.Bytes(), live.Bytes());
    ASSERT_TRUE(opened.Undo() && record.Undo());
    EXPECT_EQ(again.Bytes(), live.Bytes());

    // Undo to the start and redo to the end, alike at every depth.
    std::vector<std::vector<BYTE>> depths{live.Bytes()};
    int undone = 0;
    while (record.CanUndo()) {
        ASSERT_TRUE(opened.CanUndo()) << "the reopened drawing ends its history after " << undone << " steps";
        ASSERT_TRUE(record.Undo() && opened.Undo());
        ++undone;
        ASSERT_EQ(again.Bytes(), live.Bytes()) << "after undoing " << undone << " steps";
        depths.push_back(live.Bytes());
    }
    EXPECT_FALSE(opened.CanUndo());
    EXPECT_EQ(undone, 8);   // 5 drawn, 2 eraser drags, 1 stroke
    EXPECT_EQ(again.Bytes(), FullReplay(opened));
    int redone = 0;
    while (record.CanRedo()) {
        ASSERT_TRUE(opened.CanRedo());
        ASSERT_TRUE(record.Redo() && opened.Redo());
        ++redone;
        ASSERT_EQ(again.Bytes(), live.Bytes()) << "after redoing " << redone << " steps";
    }
    EXPECT_FALSE(opened.CanRedo());
    EXPECT_EQ(redone, undone + 2);   // and the two undone at saving
    EXPECT_EQ(again.Bytes(), FullReplay(opened));
}

// The eraser step's units are named by their operations: a drawing written
// by hand (or by an older program) without history keeps every shown unit
// as a step, and one with a history takes exactly what it names.
TEST(RecordHistoryFile, HistoryLinesNameTheirUnits)
{
    const QByteArray base = "attach 60 40\nbkcolor 0x00FFFFFF\nclear\n"
                            "down 5 5 0\nmove 50 5 0\nup 50 5 0\n"   // operations 3 to 5
                            "hide down 5 20 0\nhide move 50 20 0\nhide up 50 20 0\n";   // 6 to 8
    Surface older, stepped;
    CInkRecord olderRecord(older.canvas), steppedRecord(stepped.canvas);
    Reopen(base, older, olderRecord);
    // Without history: the shown stroke is a step, the hidden one none.
    const std::vector<BYTE> opened = older.Bytes();
    int steps = 0;
    while (olderRecord.Undo())
        ++steps;
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 2);   // the clear that began it, too, in files opened so far
    while (olderRecord.Redo())
        --steps;
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(older.Bytes(), opened);

    Reopen(base + "step 3\nerased 6\n", stepped, steppedRecord);
    const std::vector<BYTE> shown = stepped.Bytes();
    ASSERT_TRUE(steppedRecord.Undo());   // the eraser step: the second stroke comes back
    EXPECT_NE(stepped.Bytes(), shown);
    ASSERT_TRUE(steppedRecord.Undo());   // the first stroke goes
    EXPECT_FALSE(steppedRecord.CanUndo());   // the clear that began it is no step
    Surface blank;
    CInkRecord blankRecord(blank.canvas);
    Reopen("attach 60 40\nbkcolor 0x00FFFFFF\nclear\nhide down 5 5 0\nhide move 50 5 0\nhide up 50 5 0\n"
           "down 5 20 0\nmove 50 20 0\nup 50 20 0\n",
           blank, blankRecord);
    EXPECT_EQ(stepped.Bytes(), blank.Bytes());

    // Names of operations that hold no unit are passed over.
    Surface odd;
    CInkRecord oddRecord(odd.canvas);
    Reopen(base + "step 0\nstep 999\nerased 0 4000000000\nundone step 6\n", odd, oddRecord);
    EXPECT_FALSE(oddRecord.CanUndo());
    ASSERT_TRUE(oddRecord.Redo());   // the hidden stroke shows
    EXPECT_EQ(odd.Bytes(), FullReplay(oddRecord));
}

std::vector<std::string> EnglishNotice()
{
    std::vector<std::string> lines;
    for (int i = 0; i < kBannerLineCount; ++i)
        lines.push_back("Inkora notice line " + std::to_string(i + 1) + ": write with several fingers");
    return lines;
}

QImage ImageOf(const Surface& surface)
{
    return SurfaceImage(surface.canvas.m_hBitmap).convertToFormat(QImage::Format_RGB888);
}

// A drawing made in the English window shows the English notice along every
// road: the render tool and a window in the program's own language.
TEST(RecordNotice, DrawingKeepsTheNoticeItsClearDrew)
{
    Surface live;
    live.canvas.SetBannerLines(EnglishNotice());
    CInkRecord record(live.canvas);
    StartAsTheWindowDoes(record, live);
    Stroke(record, 20, 100, 200, 110);
    record.ChangeBkColor(0xD0E0FF);   // a clear of its own, the same notice
    Stroke(record, 20, 140, 200, 130);
    const QByteArray text = RecordToScript(record);
    EXPECT_EQ(text.count("\nnotice "), 1);

    // The notice is really drawn: the program's own differs.
    Surface chineseLive;
    CInkRecord chineseRecord(chineseLive.canvas);
    StartAsTheWindowDoes(chineseRecord, chineseLive);
    EXPECT_NE(chineseLive.Bytes(), [&] {
        Surface start;
        start.canvas.SetBannerLines(EnglishNotice());
        CInkRecord startRecord(start.canvas);
        StartAsTheWindowDoes(startRecord, start);
        return start.Bytes();
    }());
    EXPECT_FALSE(RecordToScript(chineseRecord).contains("notice"));

    QTemporaryDir dir;
    const QString ink = dir.filePath("english.ink"), out = dir.filePath("english.png");
    {
        QFile file(ink);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString error;
    ASSERT_TRUE(RenderInkScript(ink, out, &error)) << error.toStdString();
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB888), ImageOf(live));

    Surface chinese;   // the program's own notice, as a Chinese window has it
    CInkRecord opened(chinese.canvas);
    Reopen(text, chinese, opened);
    EXPECT_EQ(chinese.Bytes(), live.Bytes());
    while (record.CanUndo()) {
        ASSERT_TRUE(record.Undo() && opened.Undo());
        EXPECT_EQ(chinese.Bytes(), live.Bytes());
    }
    // A clear made in that window afterwards draws its own notice, and says so.
    Surface second;
    CInkRecord openedAgain(second.canvas);
    Reopen(text, second, openedAgain);
    openedAgain.Clear();
    chineseRecord.ChangeBkColor(0xD0E0FF);
    EXPECT_EQ(second.Bytes(), chineseLive.Bytes());
    Surface reread;
    reread.canvas.SetBannerLines(EnglishNotice());
    CInkRecord rereadRecord(reread.canvas);
    Reopen(RecordToScript(openedAgain), reread, rereadRecord);
    EXPECT_EQ(reread.Bytes(), second.Bytes());
}

// Drawings that name no notice keep the program's own, in any window.
TEST(RecordNotice, OlderDrawingsKeepTheProgramsNotice)
{
    const QByteArray text = "attach 200 120\nbkcolor 0x00F0F0F0\nclear\ndot 100 100 0\n";
    Surface english;
    english.canvas.SetBannerLines(EnglishNotice());
    CInkRecord opened(english.canvas);
    Reopen(text, english, opened);

    CInkScriptRunner runner(".");
    QString error;
    int line = 0;
    for (const QByteArray& row : text.split('\n')) {
        InkCommand command;
        bool has = false;
        ASSERT_TRUE(ParseInkLine(row, &command, &has, &error)) << error.toStdString();
        if (has)
            ASSERT_TRUE(runner.Execute(command, ++line, &error)) << error.toStdString();
    }
    EXPECT_EQ(ImageOf(english), runner.Picture().convertToFormat(QImage::Format_RGB888));
    // The English window's own clear differs.
    opened.Clear();
    EXPECT_NE(ImageOf(english), runner.Picture().convertToFormat(QImage::Format_RGB888));
}

} // namespace
