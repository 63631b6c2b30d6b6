/*
 * Checks the canvas's surface set-up, pen settings, clearing and background picture through its
 * public members and single pixels. Surface tests bind a canvas to a memory context with
 * TestCanvas, while tests that only look at settings use a bare CInkCanvas with no surface.
 * Colours go in as COLORREF, with red in the low byte, but are read back from the surface as blue,
 * green, red, so 0x0000FF is found as {0, 0, 255}. Pictures for the background tests are written
 * to a temporary directory and loaded by path, and they reach the surface only when Clear is
 * called.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <climits>
#include <string>

#include "CanvasFixture.h"
#include "engine/Banner.h"
#include "platform/Picture.h"

namespace {

TEST(CanvasSurface, StrideIsThreeBytesPerPixelRoundedUpToFour)
{
    // Width 4 needs exactly 12 bytes and gets no padding; width 5 needs 15 and gets 16; width 101
    // needs 303 and gets 304.
    const std::pair<int, int> cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {101, 304}};
    for (auto [width, stride] : cases) {
        TestCanvas t(width, 3);
        EXPECT_EQ(t.canvas.m_nStride, stride) << "width " << width;
        EXPECT_NE(t.canvas.m_pBits, nullptr);
        // The context must have the canvas's own bitmap selected, or text drawn through the
        // context would miss the pixels that the stamps write.
        EXPECT_EQ(t.dc.GetCurrentBitmap(), t.canvas.m_hBitmap);
    }
}

TEST(CanvasSurface, NewCanvasHasDefaultsAndNoSurface)
{
    CInkCanvas canvas;
    EXPECT_EQ(canvas.m_nPenType, PENTYPE_PEN);
    EXPECT_EQ(canvas.GetWidth(), 8);
    EXPECT_EQ(canvas.m_crBack, 0u);
    ASSERT_EQ(canvas.m_tips.size(), 1u);
    ASSERT_EQ(canvas.m_windows.size(), 1u);
    EXPECT_EQ(canvas.m_pTip, canvas.m_tips.at(0));
    EXPECT_EQ(canvas.m_pWindow, canvas.m_windows.at(0));
    // The default width 8 gives radius 4.
    EXPECT_EQ(canvas.m_pTip->m_fRadius, 4.0f);
    EXPECT_EQ(canvas.m_pTip->GetColor(), 0u);
    EXPECT_EQ(canvas.m_pBits, nullptr);
    canvas.Clear();   // nothing bound: does nothing
    canvas.PenDown(1, 1, 0);
    canvas.PenMove(POINT{30, 30}, 0);
    canvas.PenUp(30, 30, 0);
    canvas.Line(0, 0, 50, 50, 0);
    EXPECT_EQ(canvas.m_pBits, nullptr);
}

TEST(CanvasSurface, ImpossibleSizesLeaveNoSurfaceAndDrawingDoesNothing)
{
    // Beside zero and negative sides, these include sizes whose byte counts overflow: 3 * INT_MAX
    // does not fit an int, and 100000 x 100000 needs 300000 * 100000 bytes, far beyond 32 bits.
    const std::pair<int, int> sizes[] = {{0, 10}, {10, 0}, {-5, 10}, {10, -5}, {INT_MIN, INT_MIN},
                                         {INT_MAX, INT_MAX}, {INT_MAX, 1}, {1, INT_MAX}, {100000, 100000}};
    for (auto [w, h] : sizes) {
        TestCanvas t(20, 20);
        // The canvas already holds a 20 x 20 surface here, so a refused Attach must also let go of
        // the old one.
        t.canvas.Attach(&t.dc, w, h);
        EXPECT_EQ(t.canvas.m_pBits, nullptr) << w << " x " << h;
        EXPECT_EQ(t.canvas.m_hBitmap, nullptr);
        // Only the sign is checked: a row size computed by wrapping arithmetic could come out
        // negative.
        EXPECT_GE(t.canvas.m_nStride, 0);
        EXPECT_EQ(t.dc.GetCurrentBitmap(), nullptr);   // the freed surface is not left selected
        t.canvas.Clear();
        t.canvas.Stamp(0, 0, 255);
        t.canvas.DrawLine(0, 0, 10, 10);
        t.canvas.Dot(1, 1, 0);
        t.canvas.PenDown(1, 1, 0);
        t.canvas.PenMove(POINT{9, 9}, 0);
        t.canvas.PenUp(9, 9, 0);
        // A later good size works again.
        t.canvas.Attach(&t.dc, 8, 8);
        ASSERT_NE(t.canvas.m_pBits, nullptr);
        t.canvas.Dot(4, 4, 0);
        EXPECT_EQ(t.Bgr(4, 4)[0], 0);
    }
}

TEST(CanvasSurface, ReattachKeepsTipsWindowsAndSettings)
{
    TestCanvas t(10, 10);
    t.canvas.SetPenType(PENTYPE_HIGHLIGHTER);
    t.canvas.SetWidth(12);
    t.canvas.SetColor(0x00FF00);
    t.canvas.SelectTip(5);
    t.canvas.SelectWindow(5);
    t.canvas.Attach(&t.dc, 33, 7);
    EXPECT_EQ(t.canvas.m_nWidth, 33);
    EXPECT_EQ(t.canvas.m_nHeight, 7);
    // 33 pixels take 99 bytes, rounded up to 100.
    EXPECT_EQ(t.canvas.m_nStride, 100);
    // Contact 0 exists from construction and SelectTip(5) added the second; the windows are
    // counted the same way.
    EXPECT_EQ(t.canvas.m_tips.size(), 2u);
    EXPECT_EQ(t.canvas.m_windows.size(), 2u);
    EXPECT_EQ(t.canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(t.canvas.GetWidth(), 12);
    EXPECT_EQ(t.canvas.m_tips.at(0)->GetColor(), 0x00FF00u);
}

TEST(CanvasSettings, WidthIsLimitedToTwentyAndRebuildsEveryTip)
{
    // Only the upper limit changes the stored width. Zero and negative widths are stored as given,
    // and the limit of 1 applies only when the mask is built: -3 stays -3 in GetWidth but builds a
    // tip of radius 0.5.
    const std::pair<int, int> cases[] = {{25, 20}, {20, 20}, {9, 9}, {0, 0}, {-3, -3}, {INT_MAX, 20}};
    for (auto [asked, stored] : cases) {
        CInkCanvas canvas;
        canvas.SelectTip(3);
        canvas.SetWidth(asked);
        EXPECT_EQ(canvas.GetWidth(), stored);
        const float built = stored < 1 ? 1.0f : float(stored);
        for (auto& [id, tip] : canvas.m_tips)
            EXPECT_EQ(tip->m_fRadius * 2, built) << "tip " << id << ", width " << asked;
    }
}

TEST(CanvasSettings, NibPensBuildWidthTwoAtZero)
{
    for (int type : {PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        CInkCanvas canvas;
        canvas.SetPenType(type);
        canvas.SetWidth(0);
        // Width 0 builds as width 2, so half the nib is 1. A nib tip keeps radius 0, which is why
        // its size is checked through m_nNibHalf.
        EXPECT_EQ(canvas.m_pTip->m_nNibHalf, 1);
        EXPECT_EQ(canvas.m_pTip->m_fRadius, 0.0f);
        const BYTE level = type == PENTYPE_HIGHLIGHTER ? kHighlighterLevel : kWaterPenLevel;
        const CPenTip& tip = *canvas.m_pTip;
        EXPECT_EQ(tip.m_pMask[tip.m_nCenter * tip.m_nSize + tip.m_nCenter], level);
    }
}

TEST(CanvasSettings, UnknownPenTypeKeepsEveryMask)
{
    CInkCanvas canvas;
    canvas.SetWidth(6);
    canvas.SetPenType(7);
    EXPECT_EQ(canvas.m_nPenType, 7);
    canvas.SetWidth(15);
    EXPECT_EQ(canvas.GetWidth(), 15);
    // Still the radius from width 6: with type 7 the new width 15 is stored, but no mask is
    // rebuilt from it.
    EXPECT_EQ(canvas.m_pTip->m_fRadius, 3.0f);
}

TEST(CanvasSettings, BrushSettingsResetGrowth)
{
    CInkCanvas canvas;
    canvas.SetPenType(PENTYPE_BRUSH);
    // Set by hand, so that the reset by SetWidth can be seen without drawing a stroke.
    canvas.m_pTip->m_nGrowth = 5;
    canvas.SetWidth(9);
    EXPECT_EQ(canvas.m_pTip->m_nGrowth, 0);
}

TEST(CanvasSettings, SettingsLeaveTheGreatestContactCurrent)
{
    CInkCanvas canvas;
    canvas.SelectTip(5);
    // The greatest id when contacts are ordered as unsigned; ordered as signed it would be -1 and
    // come first.
    canvas.SelectTip(0xFFFFFFFF);
    // Moves the current tip away from the greatest contact before the setting, so the check fails
    // if the setting leaves m_pTip alone.
    canvas.SelectTip(0);
    canvas.SetWidth(4);
    EXPECT_EQ(canvas.m_pTip, canvas.m_tips.at(0xFFFFFFFF));
    canvas.SelectTip(0);
    canvas.SetPenType(PENTYPE_WATERPEN);
    EXPECT_EQ(canvas.m_pTip, canvas.m_tips.at(0xFFFFFFFF));
    canvas.SelectTip(5);
    canvas.SetColor(0x123456);
    EXPECT_EQ(canvas.m_pTip, canvas.m_tips.at(0xFFFFFFFF));
}

TEST(CanvasSettings, SetColorReturnsThePreviousColourOfTheGreatestContact)
{
    CInkCanvas canvas;
    canvas.SelectTip(5);
    // The colours are set on the tips directly, because the canvas's SetColor would give both the
    // same one and hide whose colour is returned.
    canvas.m_tips.at(0)->SetColor(0x0000FF);
    canvas.m_tips.at(5)->SetColor(0x00FF00);
    EXPECT_EQ(canvas.SetColor(0xFF0000), 0x00FF00u);
    EXPECT_EQ(canvas.m_tips.at(0)->GetColor(), 0xFF0000u);
    EXPECT_EQ(canvas.m_tips.at(5)->GetColor(), 0xFF0000u);
    EXPECT_EQ(canvas.m_pTip, canvas.m_tips.at(5));
}

TEST(CanvasSettings, ANewContactDrawsInTheChosenColour)
{
    CInkCanvas canvas;
    EXPECT_EQ(canvas.m_tips.at(0)->GetColor(), 0u);   // the first tip starts black
    canvas.SelectTip(5);
    canvas.SetColor(0xFF0000);
    // Contact 9 is created after SetColor, so it can only get blue from what the canvas or its
    // existing tips remember.
    canvas.SelectTip(9);
    EXPECT_EQ(canvas.m_pTip, canvas.m_tips.at(9));
    EXPECT_EQ(canvas.m_tips.at(9)->GetColor(), 0xFF0000u);
    EXPECT_EQ(canvas.m_tips.at(0)->GetColor(), 0xFF0000u);
    EXPECT_EQ(canvas.m_tips.at(5)->GetColor(), 0xFF0000u);
}

TEST(CanvasSettings, ANewContactRestartsABrushStrokesTaper)
{
    TestCanvas t;
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.SetWidth(9);
    t.canvas.PenDown(10, 10, 1);
    // Growth rises by one with each of these moves, reaching 4.
    for (int i = 1; i <= 4; ++i)
        t.canvas.PenMove(POINT{10 + 3 * i, 10}, 1);
    EXPECT_EQ(t.canvas.m_tips.at(1)->m_nGrowth, 4);
    // Creating contact 2 sets the growth of contact 1 back to 0 and its radius to the full 9 / 2 =
    // 4.5, even though its stroke has not ended.
    t.canvas.SelectTip(2);
    EXPECT_EQ(t.canvas.m_tips.at(1)->m_nGrowth, 0);
    EXPECT_EQ(t.canvas.m_tips.at(1)->m_fRadius, 4.5f);
}

TEST(CanvasSettings, SetBkColorAloneLeavesTheSurface)
{
    TestCanvas t(8, 8);
    t.Fill(77);
    t.canvas.SetBkColor(0x00FFFF);
    EXPECT_EQ(t.canvas.m_crBack, 0x00FFFFu);
    EXPECT_EQ(t.CountPixelsNot(77), 0);
}

// Whether any pixel of the row band [top, top + height) has the colour.
bool BandHasColour(const TestCanvas& t, int top, int height, BYTE b, BYTE g, BYTE r)
{
    // Rows past the bottom of the surface are skipped. Only exact matches count, so a blended
    // glyph edge is not enough; at least one fully inked pixel is needed.
    for (int y = top; y < top + height && y < t.canvas.m_nHeight; ++y)
        for (int x = 0; x < t.canvas.m_nWidth; ++x) {
            const auto p = t.Bgr(x, y);
            if (p[0] == b && p[1] == g && p[2] == r)
                return true;
        }
    return false;
}

TEST(CanvasClear, FillsTheBackgroundAndDrawsTheBanner)
{
    TestCanvas t(700, 300);
    t.canvas.SetBkColor(0xF0F0F0);
    t.canvas.Clear();
    // Below the banner and right of it: background only.
    for (int y = 245; y < 300; ++y)
        for (int x = 0; x < 700; x += 7)
            ASSERT_EQ(t.Bgr(x, y), (std::array<BYTE, 3>{0xF0, 0xF0, 0xF0})) << x << ", " << y;
    for (int line = 0; line < kBannerLineCount; ++line) {
        // Lines before kBannerFirstRedLine are blue and the rest red. Each is looked for in its
        // own 20 rows, so index 3 covers rows 60 to 79, and the other colour must be absent there.
        const bool red = line >= kBannerFirstRedLine;
        EXPECT_TRUE(BandHasColour(t, 20 * line, 20, red ? 0 : 255, 0, red ? 255 : 0)) << "line " << line + 1;
        EXPECT_FALSE(BandHasColour(t, 20 * line, 20, red ? 255 : 0, 0, red ? 0 : 255)) << "line " << line + 1;
    }
    EXPECT_EQ(t.dc.GetBkMode(), TRANSPARENT);
    // Red stays set in the context because the red lines are drawn last.
    EXPECT_EQ(t.dc.GetTextColor(), 0x0000FFu);
}

TEST(CanvasClear, TheLastBannerLineIsTheMouseModeHint)
{
    // Compared byte for byte, so this file and the banner's source must keep the same text
    // encoding. The leading 10 is part of the text and does not follow the index.
    EXPECT_EQ(std::string(kBannerLines[11]), "10如果鼠标书写无反应,请在菜单中点击鼠标模式");
}

// Writes picture files for the tests; the directory and its files are removed when the fixture is
// destroyed after each test.
class BackgroundPicture : public ::testing::Test {
protected:
    QTemporaryDir dir;

    std::wstring WritePicture(const char* name, int w, int h, QColor color)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(QString::fromUtf8(name));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns one.
        EXPECT_TRUE(image.save(path));
        return path.toStdWString();
    }
    std::wstring WriteBytes(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope on return, so the caller finds
        // the bytes on disk.
        file.write(bytes);
        return path.toStdWString();
    }
};

TEST_F(BackgroundPicture, SameSizePictureIsDrawnWithoutFillOrBanner)
{
    TestCanvas t(40, 30);
    // The temporary path string lives until the end of the full expression, so c_str() stays valid
    // during the load.
    ASSERT_TRUE(t.canvas.LoadBackground(WritePicture("red.png", 40, 30, Qt::red).c_str()));
    t.canvas.SetBkColor(0x00FF00);
    t.canvas.Clear();
    // A green pixel would show the fill and a blue one the banner.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(t.Bgr(x, y), (std::array<BYTE, 3>{0, 0, 255}));
}

TEST_F(BackgroundPicture, OtherSizesAreStretchedOverTheSurface)
{
    for (const char* format : {"png", "bmp", "jpg"}) {
        TestCanvas t(64, 48);
        const std::string name = std::string("blue.") + format;
        ASSERT_TRUE(t.canvas.LoadBackground(WritePicture(name.c_str(), 5, 3, Qt::blue).c_str())) << format;
        t.canvas.Clear();
        // The background colour is still the default black, so a pixel the stretched picture
        // missed would count as 0.
        EXPECT_EQ(t.CountPixelsNot(0), 64 * 48) << format;
        const auto corner = t.Bgr(63, 47);
        // The limits leave room for the losses of JPEG compression.
        EXPECT_GT(corner[0], 240) << format;
        EXPECT_LT(corner[2], 15) << format;
    }
}

TEST_F(BackgroundPicture, BadFilesAreRefusedAndTheOldPictureStays)
{
    TestCanvas t(10, 10);
    ASSERT_TRUE(t.canvas.LoadBackground(WritePicture("good.png", 10, 10, Qt::green).c_str()));
    Gdiplus::Bitmap* good = t.canvas.m_pBackground;
    const std::wstring missing = dir.filePath("missing.png").toStdWString();
    const std::wstring empty = WriteBytes("empty.png", QByteArray());
    const std::wstring text = WriteBytes("notes.png", "this is not a picture");
    const std::wstring folder = dir.path().toStdWString();
    // A null path, a missing file, an empty file, text under a picture's name, and a directory.
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), missing.c_str(), empty.c_str(),
                                text.c_str(), folder.c_str()}) {
        EXPECT_FALSE(t.canvas.LoadBackground(path));
        EXPECT_EQ(t.canvas.m_pBackground, good);
    }
    // The same pointer alone does not show that the picture is intact, so it is drawn as well.
    t.canvas.Clear();
    EXPECT_EQ(t.Bgr(5, 5), (std::array<BYTE, 3>{0, 255, 0}));
}

TEST(CanvasCapture, EmptyRectangleIsRefused)
{
    CInkCanvas canvas;
    // First a rectangle of zero width, then one whose bottom lies above its top.
    EXPECT_FALSE(canvas.CaptureBackground(RECT{10, 10, 10, 20}, nullptr));
    EXPECT_FALSE(canvas.CaptureBackground(RECT{10, 10, 20, 5}, nullptr));
    EXPECT_EQ(canvas.m_pBackground, nullptr);
}

TEST(CanvasCapture, ScreenAreaBecomesTheBackground)
{
    // The offscreen platform has a screen (black); where none exists the
    // capture returns false and keeps the old picture.
    TestCanvas t(16, 16);
    t.Fill(200);
    if (!t.canvas.CaptureBackground(RECT{0, 0, 16, 16}, nullptr)) {
        EXPECT_EQ(t.canvas.m_pBackground, nullptr);
        return;
    }
    ASSERT_NE(t.canvas.m_pBackground, nullptr);
    EXPECT_EQ(t.canvas.m_pBackground->GetWidth(), 16u);
    t.canvas.Clear();
    // Asks only that something was drawn over the 200s, not what the screen showed.
    EXPECT_NE(t.CountPixelsNot(200), 0);
}

} // namespace
