// A replay exported as a video, read back by a decoder of its own: the WebM
// (VP9) through ffmpeg, the animated WebP through libwebp's demuxer. Each has
// the frames its plan says, and its last frame is the drawing: at least 40 dB
// PSNR for WebM, byte for byte for the lossless WebP. Targets that cannot be
// written are refused and leave no file; a cancelled export writes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>

#include <webp/demux.h>

#include "RecordTestSupport.h"
#include "document/ReplayVideo.h"

using recordtest::Surface;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A short coloured drawing with a clock: three strokes and a pause point.
struct Clocked {
    int64_t now = 0;
    Surface surface;
    CInkRecord record{surface.canvas};
    Clocked()
    {
        record.m_clock = [this] { return now; };
        recordtest::StartDrawing(record, surface, kWidth, kHeight, true);
        const COLORREF colours[] = {0x000000, 0x2040C0, 0x10A030};
        for (int s = 0; s < 3; ++s) {
            record.SetColor(colours[s]);
            now += 300;
            record.PenDown(30, 40 + 70 * s, 0);
            for (int i = 1; i <= 20; ++i) {
                now += 16;
                record.PenMove(POINT{30 + 13 * i, 40 + 70 * s + (i % 5) * 4}, 0);
            }
            now += 16;
            record.PenUp(290, 50 + 70 * s, 0);
            if (s == 0)
                record.AddPause();
        }
    }
    // The finished drawing, red, green, blue.
    std::vector<uint8_t> Rgb() const
    {
        std::vector<uint8_t> rgb;
        const CInkCanvas& c = surface.canvas;
        for (int y = 0; y < c.m_nHeight; ++y) {
            const BYTE* row = c.m_pBits + size_t(y) * c.m_nStride;
            for (int x = 0; x < c.m_nWidth; ++x) {
                rgb.push_back(row[3 * x + 2]);
                rgb.push_back(row[3 * x + 1]);
                rgb.push_back(row[3 * x]);
            }
        }
        return rgb;
    }
};

double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double squares = 0;
    for (size_t i = 0; i < n; ++i)
        squares += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (squares == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (squares / double(n)));
}

// Every frame of a video as RGB, decoded by ffmpeg; empty when there is none.
QByteArray DecodeWithFfmpeg(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo",
                                            "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QByteArray();
    return ffmpeg.readAllStandardOutput();
}

TEST(ReplayVideo, WebmHasItsFramesAndEndsOnTheDrawing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed (test.sh installs it)";
    Clocked drawing;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("replay.webm"));
    CReplay replay(drawing.record);
    VideoOptions options;
    options.fps = 25;
    options.speed = 2;
    const VideoPlan plan = PlanVideo(replay, VideoKind::WebM, options);
    ASSERT_EQ(plan.width, kWidth);
    ASSERT_EQ(plan.height, kHeight);
    // The play clock at 2x, a frame each 80 ms of it, and the finished drawing.
    EXPECT_EQ(plan.frames, size_t(std::ceil(double(replay.PlayLength()) / 80)) + 1);
    size_t told = 0;
    QString error;
    ASSERT_TRUE(WriteReplayVideo(replay, path, options, [&](size_t done, size_t) { told = done; return true; }, &error))
        << error.toStdString();
    EXPECT_EQ(told, plan.frames);

    const QByteArray frames = DecodeWithFfmpeg(path);
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_EQ(size_t(frames.size()) % frameBytes, 0u);
    EXPECT_EQ(size_t(frames.size()) / frameBytes, plan.frames);
    const std::vector<uint8_t> drawn = drawing.Rgb();
    const auto* last = reinterpret_cast<const uint8_t*>(frames.constData()) + frames.size() - frameBytes;
    EXPECT_GE(Psnr(last, drawn.data(), frameBytes), 40.0);
    // The first frame is the blank paper, far from the drawing.
    EXPECT_LT(Psnr(reinterpret_cast<const uint8_t*>(frames.constData()), drawn.data(), frameBytes),
              Psnr(last, drawn.data(), frameBytes));
}

// Every frame of an animated WebP as RGB, read by libwebp's demuxer, and when
// the last one ends (ms).
struct WebpFrames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rgb;
    int endMs = 0;
};

bool ReadWebp(const QString& path, WebpFrames* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions decoderOptions;
    if (!WebPAnimDecoderOptionsInit(&decoderOptions))
        return false;
    decoderOptions.color_mode = MODE_RGBA;   // the decoder's only kinds carry alpha
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &decoderOptions);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info)) {
        WebPAnimDecoderDelete(decoder);
        return false;
    }
    out->width = int(info.canvas_width);
    out->height = int(info.canvas_height);
    uint8_t* pixels = nullptr;
    bool read = true;
    while (read && WebPAnimDecoderHasMoreFrames(decoder)) {
        read = WebPAnimDecoderGetNext(decoder, &pixels, &out->endMs);
        std::vector<uint8_t> rgb;
        for (size_t i = 0; read && i < size_t(out->width) * size_t(out->height); ++i)
            rgb.insert(rgb.end(), pixels + 4 * i, pixels + 4 * i + 3);
        out->rgb.push_back(std::move(rgb));
    }
    WebPAnimDecoderDelete(decoder);
    return read;
}

TEST(ReplayVideo, AnimatedWebpIsLosslessAndLastsItsFrames)
{
    Clocked drawing;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("replay.webp"));
    CReplay replay(drawing.record);
    VideoOptions options;
    options.fps = 10;
    const VideoPlan plan = PlanVideo(replay, VideoKind::WebP, options);
    QString error;
    ASSERT_TRUE(WriteReplayVideo(replay, path, options, {}, &error)) << error.toStdString();

    WebpFrames video;
    ASSERT_TRUE(ReadWebp(path, &video));
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    // Still frames run together into one, so the frames' time tells: the
    // whole video lasts every frame's tenth of a second.
    EXPECT_LE(video.rgb.size(), plan.frames);
    EXPECT_GT(video.rgb.size(), 3u);
    EXPECT_EQ(video.endMs, int(plan.frames * 100));
    EXPECT_EQ(video.rgb.back(), drawing.Rgb());
    EXPECT_NE(video.rgb.front(), drawing.Rgb());
}

// A canvas that grew while it was drawn: the frames from before show the
// smaller canvas at its own scale at the top-left, the rest grey, as the
// window shows what lies beyond a canvas; not the smaller canvas stretched.
TEST(ReplayVideo, FramesFromBeforeAGrowthShowTheSmallerCanvasUnstretched)
{
    int64_t now = 0;
    Surface surface;
    CInkRecord record(surface.canvas);
    record.m_clock = [&] { return now; };
    recordtest::StartDrawing(record, surface, 160, 100, true);
    now += 200;
    record.Line(10, 10, 150, 90, 0);
    now += 500;
    ASSERT_TRUE(record.Grow(kWidth, kHeight));
    now += 500;
    record.Line(10, 200, 300, 20, 0);
    const std::vector<BYTE> finished = surface.Bytes();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grown.webp"));
    CReplay replay(record);
    VideoOptions options;
    options.fps = 10;
    options.fit = false;
    QString error;
    ASSERT_TRUE(WriteReplayVideo(replay, path, options, {}, &error)) << error.toStdString();
    // The picture of the first frame: the small canvas with its line.
    CReplay small(record);
    small.ShowAt(small.Steps()[0]);
    ASSERT_EQ(small.Canvas().m_nWidth, 160);

    WebpFrames video;
    ASSERT_TRUE(ReadWebp(path, &video));
    ASSERT_EQ(video.width, kWidth);
    bool sawSmall = false;
    const CInkCanvas& c = small.Canvas();
    for (const std::vector<uint8_t>& frame : video.rgb) {
        // A frame whose top-left is the small canvas after its line, pixel
        // for pixel, and grey beyond it.
        bool same = true;
        for (int y = 0; y < kHeight && same; ++y) {
            for (int x = 0; x < kWidth && same; ++x) {
                const uint8_t* p = frame.data() + (size_t(y) * kWidth + x) * 3;
                if (x < c.m_nWidth && y < c.m_nHeight) {
                    const BYTE* s = c.m_pBits + size_t(y) * c.m_nStride + 3 * x;
                    same = p[0] == s[2] && p[1] == s[1] && p[2] == s[0];
                } else {
                    same = p[0] == 0x7A && p[1] == 0x7A && p[2] == 0x7A;
                }
            }
        }
        sawSmall = sawSmall || same;
    }
    EXPECT_TRUE(sawSmall);
    // And the last frame is the grown drawing.
    ASSERT_FALSE(video.rgb.empty());
    bool lastIsDrawing = true;
    for (int y = 0; y < kHeight && lastIsDrawing; ++y) {
        for (int x = 0; x < kWidth && lastIsDrawing; ++x) {
            const uint8_t* p = video.rgb.back().data() + (size_t(y) * kWidth + x) * 3;
            const BYTE* s = finished.data() + size_t(y) * surface.canvas.m_nStride + 3 * x;
            lastIsDrawing = p[0] == s[2] && p[1] == s[1] && p[2] == s[0];
        }
    }
    EXPECT_TRUE(lastIsDrawing);
}

TEST(ReplayVideo, AnEnormousCanvasIsFittedAndSidesAreEven)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    recordtest::StartDrawing(record, surface, 5001, 3001, true);
    record.Dot(100, 100, 0);
    CReplay replay(record);
    VideoOptions options;
    options.fit = false;   // beyond 3840 x 2160 the canvas's own size is not kept
    const VideoPlan webm = PlanVideo(replay, VideoKind::WebM, options);
    EXPECT_LE(webm.width, VideoOptions::kFitWidth);
    EXPECT_LE(webm.height, VideoOptions::kFitHeight);
    EXPECT_EQ(webm.width % 2, 0);
    EXPECT_EQ(webm.height % 2, 0);
    EXPECT_NEAR(double(webm.width) / webm.height, 5001.0 / 3001, 0.01);
}

TEST(ReplayVideo, TargetsThatCannotBeWrittenAreRefusedAndLeaveNoFile)
{
    Clocked drawing;
    QTemporaryDir dir;
    CReplay replay(drawing.record);
    QString error;
    const QString folder = dir.filePath(QStringLiteral("folder.webm"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString readOnly = dir.filePath(QStringLiteral("kept.webp"));
    {
        QFile kept(readOnly);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("older");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString fifo = dir.filePath(QStringLiteral("pipe.webm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& target : {folder, readOnly, fifo, dir.filePath("a.gif"),
                                  dir.filePath("missing/folder/a.webm")}) {
        EXPECT_FALSE(WriteReplayVideo(replay, target, {}, {}, &error)) << target.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write '%1': ").arg(target))) << error.toStdString();
    }
    QFile kept(readOnly);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("older"));
    // Cancelled halfway: nothing is written.
    const QString cancelled = dir.filePath(QStringLiteral("cancelled.webm"));
    EXPECT_FALSE(WriteReplayVideo(replay, cancelled, {}, [](size_t done, size_t) { return done < 3; }, &error));
    EXPECT_EQ(error, QStringLiteral("cancelled"));
    // Only what was there before: no temporary file left either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System).size(), 3);
}

} // namespace
