// A drawing replayed at another resolution: at scale 1 it is the drawing as
// it was drawn, byte for byte; at scale 2 every pen keeps its shape (the
// brush's speed rule and its taper count the drawing's pixels, not the
// replay's), so the ink covers four times the pixels and, shrunk back, is the
// screen's picture; the ink alone on two mattes, laid over the page, is the
// page drawn directly.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <vector>

#include "document/RecordText.h"
#include "document/ScaledReplay.h"
#include "tests/document/RecordTestSupport.h"

namespace {

using recordtest::Surface;

// Every pen, a line, a dot, the area eraser, an undone stroke, paper and a
// colour change: what a page holds.
void DrawPage(CInkRecord& record)
{
    record.SetPaper(1, 32);
    record.Clear();
    const int pens[4] = {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN};
    for (int i = 0; i < 4; ++i) {
        record.SetPenType(pens[i]);
        record.SetWidth(4 + 5 * i);
        record.SetColor(RGB(40 * i, 200 - 40 * i, 90));
        const int y = 40 + 70 * i;
        record.PenDown(20, y, 0);
        // Fast, then slow: the brush's speed rule shows.
        for (int k = 1; k <= 24; ++k)
            record.PenMove(POINT{20 + k * (k < 12 ? 14 : 4), y + int(18 * std::sin(k * 0.5))}, 0);
        record.PenUp(20 + 12 * 14 + 12 * 4, y, 0);
    }
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(7);
    record.Line(300, 20, 380, 300, 0);
    record.Dot(350, 330, 0);
    record.PenDown(30, 320, 1);
    record.PenMove(POINT{200, 340}, 1);
    record.PenUp(260, 330, 1);
    record.Undo();   // hidden: runs for its tip and window only
    record.EraseDown(100, 100, 0);
    record.EraseMove(POINT{140, 120}, 0);
    record.EraseUp(160, 150, 0);
}

ParsedRecord Parsed(const CInkRecord& record)
{
    ParsedRecord parsed;
    QString error;
    EXPECT_TRUE(ParseRecordScript(RecordToScript(record), QStringLiteral("page"), &parsed, &error)) << error.toStdString();
    return parsed;
}

// How much ink a canvas on white holds: every channel's darkness, summed
// (an anti-aliased rim counts by its coverage, as it does at any scale).
double InkMass(const CInkCanvas& canvas)
{
    double mass = 0;
    for (int y = 0; y < canvas.m_nHeight; ++y) {
        const BYTE* p = canvas.m_pBits + size_t(y) * size_t(canvas.m_nStride);
        for (int x = 0; x < 3 * canvas.m_nWidth; ++x)
            mass += 255 - p[x];
    }
    return mass;
}

// A white page without the notice, to draw one pen's ink on.
void StartWhitePage(CInkRecord& record, Surface& surface, int width, int height)
{
    recordtest::StartDrawing(record, surface, width, height);
    record.SetBkColor(0xFFFFFF);
    surface.canvas.SetBannerLines({" "});
    record.Clear();
}

QImage ImageOf(const CInkCanvas& canvas)
{
    return QImage(canvas.m_pBits, canvas.m_nWidth, canvas.m_nHeight, canvas.m_nStride, QImage::Format_BGR888).copy();
}

TEST(ScaledReplayTest, AtScaleOneItIsTheDrawingAsDrawn)
{
    Surface live;
    CInkRecord record(live.canvas);
    recordtest::StartDrawing(record, live, 420, 360);
    DrawPage(record);
    Surface replayed;
    ScaledReplay how;
    QString error;
    ASSERT_TRUE(ReplayAtScale(Parsed(record), nullptr, how, replayed.canvas, replayed.dc, &error)) << error.toStdString();
    EXPECT_EQ(replayed.Bytes(), live.Bytes());
}

TEST(ScaledReplayTest, AtScaleTwoEveryPenKeepsItsShape)
{
    // One pen at a time on white: its ink at scale 2 is four times the ink,
    // and shrunk back to the screen's size is the screen's ink. (The two
    // slanted nibs lay a stamp a pixel, each with the nib's fixed coverage:
    // at scale 2 twice as many stamps cover a pixel and their ink is denser.)
    const int pens[2] = {PENTYPE_PEN, PENTYPE_BRUSH};
    for (int pen : pens) {
        SCOPED_TRACE(pen);
        Surface live;
        CInkRecord record(live.canvas);
        StartWhitePage(record, live, 300, 200);
        record.SetPenType(pen);
        record.SetWidth(12);
        record.SetColor(RGB(0, 0, 160));
        record.PenDown(20, 100, 0);
        for (int k = 1; k <= 20; ++k)
            record.PenMove(POINT{20 + k * (k < 10 ? 16 : 5), 100 + int(40 * std::sin(k * 0.3))}, 0);
        record.PenUp(20 + 9 * 16 + 11 * 5, 100, 0);
        Surface twice;
        ScaledReplay how;
        how.scale = 2;
        ASSERT_TRUE(ReplayAtScale(Parsed(record), nullptr, how, twice.canvas, twice.dc));
        ASSERT_EQ(twice.canvas.m_nWidth, 600);
        ASSERT_EQ(twice.canvas.m_nHeight, 400);
        const double ratio = InkMass(twice.canvas) / InkMass(live.canvas);
        EXPECT_NEAR(ratio, 4.0, 0.4);
        // Shrunk back: the mean difference of the screen's picture is small.
        const QImage small = ImageOf(twice.canvas).scaled(300, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_BGR888);
        const QImage screen = ImageOf(live.canvas);
        double sum = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300 * 3; ++x)
                sum += std::abs(int(small.constScanLine(y)[x]) - int(screen.constScanLine(y)[x]));
        EXPECT_LT(sum / (300.0 * 200 * 3), 2.0);
    }
}

TEST(ScaledReplayTest, TheBrushReadsItsSpeedInTheDrawingsPixels)
{
    // Without the speed rule following the scale, moves twice as long read
    // as twice as fast, and the stroke is thinner: its ink at scale 3 would
    // be far less than nine times the screen's.
    Surface live;
    CInkRecord record(live.canvas);
    StartWhitePage(record, live, 400, 120);
    record.SetPenType(PENTYPE_BRUSH);
    record.SetWidth(14);
    record.PenDown(10, 60, 0);
    for (int k = 1; k <= 40; ++k)
        record.PenMove(POINT{10 + 9 * k, 60}, 0);
    record.PenUp(370, 60, 0);
    Surface thrice;
    ScaledReplay how;
    how.scale = 3;
    ASSERT_TRUE(ReplayAtScale(Parsed(record), nullptr, how, thrice.canvas, thrice.dc));
    const double ratio = InkMass(thrice.canvas) / InkMass(live.canvas);
    EXPECT_NEAR(ratio, 9.0, 0.9);
}

TEST(ScaledReplayTest, InkOnTwoMattesLaidOverThePageIsThePageDrawnDirectly)
{
    Surface live;
    CInkRecord record(live.canvas);
    recordtest::StartDrawing(record, live, 420, 360);
    DrawPage(record);
    const ParsedRecord parsed = Parsed(record);
    Surface black, white;
    ScaledReplay how;
    how.inkOnly = true;
    ASSERT_TRUE(ReplayAtScale(parsed, nullptr, how, black.canvas, black.dc));
    how.matte = RGB(255, 255, 255);
    ASSERT_TRUE(ReplayAtScale(parsed, nullptr, how, white.canvas, white.dc));
    std::vector<uint8_t> rgb, alpha;
    ASSERT_TRUE(InkLayerFromMattes(black.canvas.m_pBits, white.canvas.m_pBits, 420, 360, black.canvas.m_nStride, &rgb,
                                   &alpha));
    // The page's background without ink: the drawing up to its first clear.
    Surface back;
    CInkRecord bare(back.canvas);
    recordtest::StartDrawing(bare, back, 420, 360);
    bare.SetPaper(1, 32);
    bare.Clear();
    int worst = 0;
    size_t inked = 0, near = 0;
    for (int y = 0; y < 360; ++y) {
        const BYTE* under = back.canvas.m_pBits + size_t(y) * size_t(back.canvas.m_nStride);
        const BYTE* drawn = live.canvas.m_pBits + size_t(y) * size_t(live.canvas.m_nStride);
        for (int x = 0; x < 420; ++x) {
            const size_t i = size_t(y) * 420 + size_t(x);
            const int a = alpha[i];
            inked += a > 0;
            for (int c = 0; c < 3; ++c) {
                const int over = (int(under[3 * x + c]) * (255 - a) + int(rgb[3 * i + 2 - c]) * a + 127) / 255;
                const int off = std::abs(over - int(drawn[3 * x + c]));
                worst = std::max(worst, off);
                near += off <= 2;
            }
        }
    }
    // The engine rounds every stamp's blend down, so many faint stamps over
    // a mid-grey (the highlighter's) stay a few levels darker than "over"
    // gives: rare, and never more than 8 levels.
    EXPECT_GT(inked, 5000u);
    EXPECT_LE(worst, 8);
    EXPECT_GE(double(near) / (420.0 * 360 * 3), 0.995);
}

} // namespace
