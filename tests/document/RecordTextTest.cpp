#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "RecordTestSupport.h"
#include "document/InkScript.h"
#include "document/RecordText.h"
#include "platform/SurfaceImage.h"
#include "platform/SurfaceLimits.h"

using recordtest::FullReplay;
using recordtest::RandomDrawer;
using recordtest::Surface;

namespace {

// A drawing with every kind of step, some of them undone, and a picture.
void DrawSample(CInkRecord& record, Surface& surface)
{
    record.Attach(&surface.dc, 150, 110);
    record.SetPenType(PENTYPE_BRUSH);
    record.SetWidth(9);
    record.SetBkColor(0xF0F0F0);
    record.SetColor(0);
    record.Clear();
    QImage photo(60, 40, QImage::Format_RGB888);
    photo.fill(QColor(10, 200, 30));
    RecordPicture picture;
    ASSERT_TRUE(RecordPictureFromImage(photo, &picture));
    record.Picture(std::move(picture));
    RandomDrawer drawer(record, 7, 150, 110);
    for (int i = 0; i < 300; ++i)
        drawer.Step();
    drawer.Finish();
    // The last step: a stroke across the middle.
    record.SetPenType(PENTYPE_PEN);
    record.SetColor(0x0000FF);
    record.PenDown(5, 55, 0);
    record.PenMove(POINT{145, 60}, 0);
    record.PenUp(145, 60, 0);
}

// The record written as text, read back and opened into `into`.
void Reopen(const CInkRecord& record, const char* name, Surface& into, CInkRecord& reread)
{
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(RecordToScript(record), name, &parsed, &error)) << error.toStdString();
    reread.Load(&into.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
}

} // namespace

// Text and back: the same operations, the same hidden steps, the same pixels,
// and the steps can still be undone after reading.
TEST(RecordText, ScriptRoundTripKeepsPixelsAndSteps)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    DrawSample(record, surface);
    const QByteArray text = RecordToScript(record);

    Surface again;
    CInkRecord reread(again.canvas);
    Reopen(record, "a.ink", again, reread);
    EXPECT_EQ(again.Bytes(), surface.Bytes());
    EXPECT_EQ(RecordToScript(reread), text);
    // Undo the last stroke in both: the same pixels again.
    const std::vector<BYTE> withStroke = surface.Bytes();
    ASSERT_TRUE(reread.Undo());
    ASSERT_TRUE(record.Undo());
    EXPECT_NE(again.Bytes(), withStroke);
    EXPECT_EQ(again.Bytes(), surface.Bytes());
    EXPECT_EQ(again.Bytes(), FullReplay(reread));
}

// The script runs through the render tool's runner to the same pixels, and a
// PNG saved with the record reopens with the record.
TEST(RecordText, RunnerAndPngAgree)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    DrawSample(record, surface);
    const QByteArray text = RecordToScript(record);
    const QImage shown = SurfaceImage(surface.canvas.m_hBitmap).copy();

    QTemporaryDir dir;
    const QString ink = dir.filePath("a.ink");
    {
        QFile file(ink);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString error;
    const QString out = dir.filePath("out.png");
    ASSERT_TRUE(RenderInkScript(ink, out, &error)) << error.toStdString();
    EXPECT_EQ(QImage(out).convertToFormat(QImage::Format_RGB888), shown.convertToFormat(QImage::Format_RGB888));

    const QString png = dir.filePath("drawing.png");
    ASSERT_TRUE(WriteDrawingPng(png, shown, text, &error)) << error.toStdString();
    QByteArray packed, unpacked;
    ASSERT_TRUE(ReadRecordFromPng(png, &packed));
    ASSERT_TRUE(UnpackRecord(packed, &unpacked));
    EXPECT_EQ(unpacked, text);
    const QString out2 = dir.filePath("out2.png");
    ASSERT_TRUE(RenderInkScript(png, out2, &error)) << error.toStdString();
    EXPECT_EQ(QImage(out2).convertToFormat(QImage::Format_RGB888), shown.convertToFormat(QImage::Format_RGB888));
}

// Damaged drawings are refused with the line at fault, never half-read.
TEST(RecordText, DamagedScriptsAreRefused)
{
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"", 0, "attach"},
        {"clear\n", 1, "starts with"},
        {"attach 10 10\nattach 20 20\n", 2, "one 'attach'"},
        {"attach 0 10\n", 1, "outside"},
        {"attach 32768 10\n", 1, "outside"},
        {"attach 20000 20000\n", 1, "outside"},
        {"attach 10 10\ngrow 10 40000\n", 2, "outside"},
        {"attach 10 10\nbackground x.png\n", 2, "pictures inside"},
        {"attach 10 10\npicture @@@@\n", 2, "base64"},
        {"attach 10 10\npicture AAAA\n", 2, "not a picture"},
        {"attach 10 10\nhide width 3\n", 2, "cannot be hidden"},
        {"attach 10 10\ndown 1 2\n", 2, "missing argument"},
        {"attach 10 10\nhide\n", 2, "missing command"},
    };
    for (const Case& c : cases) {
        ParsedRecord parsed;
        QString error;
        EXPECT_FALSE(ParseRecordScript(c.text, "d.ink", &parsed, &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QStringLiteral("d.ink:%1:").arg(c.line))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // Too many contacts.
    QByteArray many = "attach 10 10\n";
    for (size_t id = 0; id <= RecordLimits::kMaxContacts; ++id)
        many += "dot 1 1 " + QByteArray::number(qulonglong(id)) + "\n";
    ParsedRecord parsed;
    QString error;
    EXPECT_FALSE(ParseRecordScript(many, "m.ink", &parsed, &error));
    EXPECT_TRUE(error.contains(QLatin1String("too many contacts"))) << error.toStdString();
}

// Packed records that are cut short, altered or claim a huge size unpack to
// nothing rather than to something wrong.
TEST(RecordText, DamagedPackedRecordsAreRefused)
{
    const QByteArray good = PackRecord("attach 10 10\nclear\n");
    QByteArray script;
    ASSERT_TRUE(UnpackRecord(good, &script));
    QByteArray bomb = qCompress(QByteArray("x"));
    bomb[0] = char(0x7F);   // claims about 2 GB unpacked
    const QByteArray damaged[] = {
        QByteArray(),
        good.left(good.size() / 2),
        QByteArray("!!!not base64!!!"),
        QByteArray("AAAA"),
        bomb.toBase64(),
    };
    for (const QByteArray& packed : damaged) {
        QByteArray out;
        EXPECT_FALSE(UnpackRecord(packed, &out)) << packed.left(40).toStdString();
    }
}

// A canvas beyond the sizes a record once allowed, but within the surface's
// own limits, is saved and opened again; a copy of its pixels larger than
// half the history budget is taken once, and edits still match a replay.
TEST(RecordText, WideCanvasesRoundTripWithBoundedHistory)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    constexpr int kWidth = 20000, kHeight = 24;
    const size_t bytes = size_t(SurfaceStride(kWidth)) * kHeight;
    record.m_nHistoryBudget = bytes + bytes / 2;
    record.m_nCheckpointEvery = 4;
    record.Attach(&surface.dc, kWidth, kHeight);
    record.SetBkColor(0xF0F0F0);
    record.StartClear();
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(5);
    for (int s = 0; s < 12; ++s) {
        record.PenDown(100 + 1600 * s, 4, 0);
        for (int x = 1; x <= 6; ++x)
            record.PenMove(POINT{100 + 1600 * s + 150 * x, 4 + 3 * (x % 5)}, 0);
        record.PenUp(100 + 1600 * s + 900, 10, 0);
    }
    // One copy and the background layer, however many operations came since.
    EXPECT_LE(record.HistoryBytes(), 2 * bytes + (size_t(1) << 20));
    ASSERT_TRUE(record.Undo());
    ASSERT_EQ(surface.Bytes(), FullReplay(record));

    Surface reopened;
    CInkRecord again(reopened.canvas);
    Reopen(record, "wide.ink", reopened, again);
    EXPECT_EQ(reopened.Bytes(), surface.Bytes());
    // The undone stroke stays hidden; the others go on being undone alike.
    ASSERT_TRUE(again.Undo());
    ASSERT_TRUE(record.Undo());
    EXPECT_EQ(reopened.Bytes(), surface.Bytes());
}
