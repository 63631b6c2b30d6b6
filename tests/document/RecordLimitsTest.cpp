// Limits a drawing's record keeps while it is read and replayed, not only in
// what its headers claim: unpacking stops at the record's limit, pictures
// inside a record open under the limits of pictures opened directly, and a
// replay's memory stays within the canvas, the history budget and a fixed
// allowance whatever the record asks for.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <zlib.h>

#include <random>

#include "RecordTestSupport.h"
#include "document/RecordText.h"
#include "platform/PictureReader.h"
#include "platform/SurfaceLimits.h"
#include "support/HostileFiles.h"
#include "support/PeakMemory.h"

using recordtest::FullReplay;
using recordtest::Surface;

namespace {

constexpr long long kMiB = 1LL << 20;

// A packed record whose first line is a drawing and whose rest is `bytes` of
// comment, claiming to unpack to `claimed` bytes: a few hundred kilobytes
// that would inflate to hundreds of megabytes.
QByteArray PackedBomb(quint32 claimed, size_t bytes)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    QByteArray compressed(4, '\0');
    compressed[0] = char(claimed >> 24);
    compressed[1] = char(claimed >> 16);
    compressed[2] = char(claimed >> 8);
    compressed[3] = char(claimed);
    const QByteArray head = "attach 10 10\n";
    const QByteArray block(1 << 20, '#');
    std::vector<char> out(1 << 16);
    size_t fed = 0;
    bool headDone = false;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const QByteArray* input = headDone ? &block : &head;
        const bool last = headDone && fed + size_t(block.size()) >= bytes;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input->constData()));
        stream.avail_in = uInt(input->size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out.data(), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
        if (headDone)
            fed += size_t(block.size());
        headDone = true;
    }
    deflateEnd(&stream);
    return compressed.toBase64();
}

} // namespace

// A record that unpacks far beyond what it claims, or claims the limit and
// goes past it, is refused once the limit is reached, with no more memory
// than the limit; packed text longer than any record is refused unread.
TEST(RecordLimits, UnpackingStopsAtTheLimitWhileInflating)
{
    constexpr size_t kUnpacked = size_t(256) << 20;
    struct Case {
        const char* what;
        QByteArray packed;
        long long memory;   // at most, while refusing it (with the sanitizer's shadow of it)
    };
    const long long limit = (long long)RecordLimits::kMaxBytes;
    const Case cases[] = {
        {"claims 1000 bytes", PackedBomb(1000, kUnpacked), 16 * kMiB},
        {"claims the limit", PackedBomb(quint32(limit), kUnpacked), limit + 32 * kMiB},
        {"longer than any packed record", QByteArray(qsizetype(limit / 3 * 4 + 4 * kMiB), 'A'), 16 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const peakmemory::Result run = peakmemory::RunInChild([&] {
            QByteArray script;
            return UnpackRecord(c.packed, &script) ? 1 : 0;
        });
        EXPECT_EQ(run.exitCode, 0) << "a bomb was unpacked";
        ASSERT_GE(run.peakGrowth, 0);
        EXPECT_LE(run.peakGrowth, c.memory);
    }
    // The limit itself is no bomb: a record of just under 64 MB unpacks.
    QByteArray large = "attach 10 10\n";
    large += QByteArray(qsizetype(RecordLimits::kMaxBytes) - large.size() - 1, '#') + '\n';
    QByteArray unpacked;
    ASSERT_TRUE(UnpackRecord(PackRecord(large), &unpacked));
    EXPECT_EQ(unpacked, large);
}

// A picture inside a record opens under exactly the limits of a picture
// opened on its own: one as large as a surface may be opens both ways, one
// beyond it neither way.
TEST(RecordLimits, PicturesInARecordHaveThePictureLimits)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"small", hostile::Encoded(hostile::Gradient(40, 30), "PNG")},
        {"a side at the limit", hostile::Encoded(hostile::Gradient(kMaxSurfaceSide, 2), "PNG")},
        {"a side past the limit", hostile::PngClaiming(kMaxSurfaceSide + 1, 2)},
        {"more pixels than a surface holds", hostile::PngClaiming(30000, 30000)},
        {"a JPEG", hostile::Encoded(hostile::Gradient(64, 48), "JPEG")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image;
        QString detail;
        const bool opens = DecodePictureBytes(c.bytes, &image, &detail) == PictureFault::None && !image.isNull();
        RecordPicture picture;
        EXPECT_EQ(DecodeRecordPicture(c.bytes, &picture), opens) << detail.toStdString();
        if (opens) {
            EXPECT_EQ(picture.width, image.width());
            EXPECT_EQ(picture.height, image.height());
        }
    }
}

// A drawing on a picture larger than the toolkit's own decoding limit
// (6000 x 6000 pixels: 144 MB as 32-bit pixels) is saved and opened again
// with its picture, its strokes and the eraser's view of the picture.
TEST(RecordLimits, LargePictureRoundTrip)
{
    constexpr int kSide = 6000, kCanvasHeight = 300;
    // The toolkit's limit is one for the whole program, and an earlier
    // picture may have raised it: as in a program that opens this drawing
    // first, it starts at the toolkit's default.
    QImageReader::setAllocationLimit(128);
    QImage photo(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < kSide; ++x)
            row[x] = qRgb((x / 50) * 2 % 256, (y / 40) * 3 % 256, 90);
    }
    Surface surface;
    CInkRecord record(surface.canvas);
    record.Attach(&surface.dc, kSide, kCanvasHeight);
    record.SetBkColor(0xF0F0F0);
    record.StartClear();
    RecordPicture picture;
    ASSERT_TRUE(RecordPictureFromImage(photo, &picture));
    photo = QImage();
    record.Picture(std::move(picture));
    record.SetPenType(PENTYPE_BRUSH);
    record.SetWidth(12);
    record.SetColor(0x00802010);
    record.PenDown(100, 100, 0);
    for (int x = 150; x < 5900; x += 97)
        record.PenMove(POINT{x, 100 + (x / 97) % 120}, 0);
    record.PenUp(5900, 150, 0);
    record.SetWidth(20);
    record.EraseDown(300, 60, 1);
    record.EraseMove(POINT{2000, 200}, 1);
    record.EraseUp(2000, 200, 1);

    QByteArray script;
    ASSERT_TRUE(UnpackRecord(PackRecord(RecordToScript(record)), &script));
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(script, "big.ink", &parsed, &error)) << error.toStdString();
    ASSERT_EQ(parsed.pictures.size(), 1u);
    EXPECT_EQ(parsed.pictures[0].width, kSide);
    EXPECT_EQ(parsed.pictures[0].height, kSide);
    Surface reopened;
    CInkRecord reread(reopened.canvas);
    reread.Load(&reopened.dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures));
    EXPECT_TRUE(reopened.Bytes() == surface.Bytes());
    // Both undo the eraser and the stroke alike.
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(record.Undo());
        ASSERT_TRUE(reread.Undo());
        EXPECT_TRUE(reopened.Bytes() == surface.Bytes()) << "after undo " << step + 1;
    }
}

namespace {

// The record read back from its text, opened on surface.
void Reopen(const QByteArray& text, Surface& surface, CInkRecord& record)
{
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(text, "r.ink", &parsed, &error)) << error.toStdString();
    record.Load(&surface.dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures));
}

} // namespace

// Clears that the next clear paints over are not drawn while a drawing
// opens or replays, and the picture is the same as when every one is: with
// colour changes, settings and undone steps between them, an eraser after
// them (it restores the last clear's background), opened in one piece and
// in two bands, and at every step of undo and redo.
TEST(RecordLimits, ClearsPaintedOverLeaveThePictureAsItWas)
{
    constexpr int kWidth = 180, kHeight = 120;
    Surface live;
    CInkRecord record(live.canvas);
    record.Attach(&live.dc, kWidth, kHeight);
    record.SetBkColor(0xE0E8F0);
    record.StartClear();
    const auto stroke = [&](int y, uint32_t id) {
        record.PenDown(10, y, id);
        record.PenMove(POINT{90, y + 15}, id);
        record.PenMove(POINT{170, y}, id);
        record.PenUp(170, y, id);
    };
    record.SetWidth(7);
    stroke(20, 0);
    record.Clear();
    record.Clear();
    record.SetColor(0x00FF0000);
    record.ChangeBkColor(0x00406080);
    record.Clear();
    record.SetWidth(12);
    record.Clear();
    ASSERT_TRUE(record.Undo());   // a hidden clear between the others
    stroke(60, 1);
    record.SetBkColor(0x00102030);   // the colour of the next clear, not of the eraser's
    record.Clear();
    record.Clear();
    record.ChangeBkColor(0x00A0F0A0);
    stroke(90, 2);
    record.EraseDown(20, 85, 3);
    record.EraseMove(POINT{160, 95}, 3);
    record.EraseUp(160, 95, 3);
    record.Clear();
    record.Dot(30, 30, 0);
    const QByteArray text = RecordToScript(record);
    const std::vector<BYTE> drawn = live.Bytes();
    ASSERT_EQ(drawn, FullReplay(record));

    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "in two bands" : "in one piece");
        Surface surface;
        CInkRecord reread(surface.canvas);
        reread.m_bParallelLoad = split;
        Reopen(text, surface, reread);
        ASSERT_EQ(surface.Bytes(), drawn);
        for (int step = 0; reread.CanUndo(); ++step) {
            ASSERT_TRUE(reread.Undo());
            ASSERT_EQ(surface.Bytes(), FullReplay(reread)) << "undo " << step;
        }
        for (int step = 0; reread.CanRedo(); ++step) {
            ASSERT_TRUE(reread.Redo());
            ASSERT_EQ(surface.Bytes(), FullReplay(reread)) << "redo " << step;
        }
        EXPECT_EQ(surface.Bytes(), drawn);
    }
}

// A small record that asks for many clears of a large canvas is opened, and
// its last steps undone (each a replay of the whole drawing: no copy of such
// a canvas fits the history), within the canvas (its surface and background
// layer), the history budget and the replay's allowance.
TEST(RecordLimits, ManyClearsOfALargeCanvasStayWithinMemory)
{
    constexpr int kSide = 6000;
    QByteArray text = "attach " + QByteArray::number(kSide) + ' ' + QByteArray::number(kSide) + "\n";
    for (int i = 0; i < 200; ++i)
        text += i % 50 == 0 ? "bkcolor 0x00" + QByteArray::number(0x203040 + i, 16) + "\nclear\n" : "clear\n";
    text += "dot 10 10 0\n";
    constexpr size_t kBudget = size_t(64) << 20;
    const long long surface = SurfaceStride(kSide) * kSide;
    const peakmemory::Result run = peakmemory::RunInChild([&] {
        Surface drawing;
        CInkRecord record(drawing.canvas);
        record.m_nHistoryBudget = kBudget;
        Reopen(text, drawing, record);
        if (!record.Undo() || !record.Undo())   // the dot, the last clear
            return 2;
        // What the clear before the last one drew: its colour is the last set.
        const BYTE* corner = drawing.canvas.m_pBits + size_t(drawing.canvas.m_nStride) * (kSide - 1) + 3 * (kSide - 1);
        return corner[0] == 0x20 && corner[1] == 0x30 && corner[2] == 0x40 + 150 ? 0 : 3;
    });
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(run.peakGrowth, 0);
    EXPECT_LE(run.peakGrowth, 2 * surface + (long long)kBudget + (long long)RecordLimits::kMaxReplayBytes
                                  + peakmemory::kSanitizerBytes);
}

namespace {

// A PNG of a small picture carrying text under the record's key as chunk
// type (tEXt or zTXt), its checksum right or not.
QByteArray PngWithText(const char* type, const QByteArray& data, bool rightChecksum = true)
{
    QByteArray png = hostile::Encoded(hostile::Gradient(4, 3), "PNG");
    const qsizetype end = png.indexOf("IEND") - 4;
    QByteArray chunk(4, '\0');
    const quint32 length = quint32(data.size());
    for (int i = 0; i < 4; ++i)
        chunk[i] = char(length >> (24 - 8 * i));
    chunk += type;
    chunk += data;
    quint32 sum = quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4)));
    if (!rightChecksum)
        sum ^= 1;
    for (int i = 0; i < 4; ++i)
        chunk += char(sum >> (24 - 8 * i));
    return png.left(end) + chunk + png.mid(end);
}

} // namespace

// A long drawing's record, packed to more than the picture library reads
// from a text chunk (a few megabytes), is read back whole from its PNG; a
// damaged text chunk is no record, and one that inflates past any record's
// size is refused in bounded memory.
TEST(RecordLimits, LongRecordsReadBackFromTheirPng)
{
    // Comments of letters at random: they hardly compress, as a long
    // drawing's numbers do not much either.
    QByteArray script = "attach 100 100\ndot 5 5\n";
    std::mt19937 random(5);
    QByteArray line(80, '#');
    line[79] = '\n';
    while (script.size() < 12'000'000) {
        for (int i = 2; i < 79; ++i)
            line[i] = char('a' + random() % 26);
        script += line;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("long.png");
    QString why;
    ASSERT_TRUE(WriteDrawingPng(path, hostile::Gradient(100, 100), script, &why)) << why.toStdString();
    QByteArray packed, unpacked;
    ASSERT_TRUE(ReadRecordFromPng(path, &packed));
    EXPECT_GT(packed.size(), 8 << 20);
    ASSERT_TRUE(UnpackRecord(packed, &unpacked));
    EXPECT_TRUE(unpacked == script);

    const QByteArray key = QByteArray(kRecordPngKey) + '\0';
    const QByteArray small = PackRecord("attach 10 10\nclear\n");
    EXPECT_TRUE(ReadRecordFromPngBytes(PngWithText("tEXt", key + small), &packed));
    EXPECT_EQ(packed, small);
    EXPECT_TRUE(ReadRecordFromPngBytes(PngWithText("zTXt", key + '\0' + qCompress(small).mid(4)), &packed));
    EXPECT_EQ(packed, small);
    EXPECT_FALSE(ReadRecordFromPngBytes(PngWithText("tEXt", key + small, false), &packed)) << "a damaged chunk";
    EXPECT_FALSE(ReadRecordFromPngBytes(PngWithText("tEXt", "Other\0" + small), &packed)) << "another key";

    const QByteArray bomb = PngWithText("zTXt", key + '\0' + qCompress(QByteArray(160 << 20, 'A')).mid(4));
    const peakmemory::Result run = peakmemory::RunInChild([&] {
        QByteArray text;
        return ReadRecordFromPngBytes(bomb, &text) ? 1 : 0;
    });
    EXPECT_EQ(run.exitCode, 0) << "the text chunk was inflated whole";
    EXPECT_LE(run.peakGrowth, (long long)(RecordLimits::kMaxBytes / 3 * 4) + 64 * kMiB + peakmemory::kSanitizerBytes);
}
