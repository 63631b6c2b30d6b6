// Growing the surface in place: pixels keep their places, the new area is
// filled as Clear fills it, strokes in progress carry on, and sizes the
// surface cannot have are refused without harm.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <string>

#include "CanvasFixture.h"
#include "platform/Picture.h"

namespace {

using Bgr = std::array<BYTE, 3>;

// A stroke drawn in three parts, with a call between the parts.
template <class Between>
void BrushStroke(CInkCanvas& canvas, Between between)
{
    canvas.PenDown(10, 12, 0);
    canvas.PenDown(50, 20, 7);
    for (int i = 1; i <= 6; ++i) {
        canvas.PenMove(POINT{10 + 6 * i, 12 + 3 * i}, 0);
        canvas.PenMove(POINT{50 - 4 * i, 20 + 2 * i}, 7);
    }
    between();
    for (int i = 7; i <= 14; ++i) {
        canvas.PenMove(POINT{10 + 6 * i, 12 + 3 * i}, 0);
        canvas.PenMove(POINT{50 - 4 * i, 20 + 2 * i}, 7);
    }
    canvas.PenUp(94, 54, 0);
    canvas.PenUp(-6, 48, 7);
}

void Prepare(TestCanvas& t)
{
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.SetWidth(9);
    t.canvas.SetBkColor(0xF0F0F0);
    t.canvas.Clear();
}

TEST(CanvasGrow, KeepsEveryPixelAndFillsTheNewAreaWithTheBackground)
{
    TestCanvas t(61, 47);
    Prepare(t);
    BrushStroke(t.canvas, [] {});
    const std::vector<BYTE> before = t.Bytes();
    auto beforeAt = [&](int x, int y) {
        const BYTE* p = before.data() + size_t(y) * DibStride(61) + 3 * size_t(x);
        return Bgr{p[0], p[1], p[2]};
    };
    HBITMAP handle = t.canvas.m_hBitmap;

    ASSERT_TRUE(t.canvas.Grow(130, 90));
    EXPECT_EQ(t.canvas.m_nWidth, 130);
    EXPECT_EQ(t.canvas.m_nHeight, 90);
    EXPECT_EQ(t.canvas.m_nStride, 392);
    EXPECT_EQ(t.canvas.m_hBitmap, handle);   // the context keeps its surface
    EXPECT_EQ(t.dc.GetCurrentBitmap(), handle);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 130; ++x) {
            const Bgr expected = x < 61 && y < 47 ? beforeAt(x, y) : Bgr{0xF0, 0xF0, 0xF0};
            ASSERT_EQ(t.Bgr(x, y), expected) << x << "," << y;
        }
}

TEST(CanvasGrow, NeverShrinksAndGrowsEachSideOnItsOwn)
{
    struct Case {
        int width, height;    // asked for
        int wantW, wantH;     // surface afterwards, from 40 x 30
    };
    const Case cases[] = {
        {40, 30, 40, 30}, {10, 10, 40, 30}, {0, -5, 40, 30}, {41, 5, 41, 30}, {3, 31, 40, 31}, {90, 80, 90, 80},
    };
    for (const Case& c : cases) {
        TestCanvas t(40, 30);
        Prepare(t);
        t.canvas.Dot(20, 15, 0);
        const std::vector<BYTE> before = t.Bytes();
        ASSERT_TRUE(t.canvas.Grow(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(t.canvas.m_nWidth, c.wantW);
        EXPECT_EQ(t.canvas.m_nHeight, c.wantH);
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(0, std::memcmp(t.Pixel(0, y), before.data() + size_t(y) * DibStride(40), 120)) << y;
    }
}

TEST(CanvasGrow, StrokesInProgressCarryOnAsIfTheSurfaceHadBeenLargeFromTheStart)
{
    // The same strokes on a surface grown before them, and on one that grows
    // halfway through them: the pictures are the same byte for byte.
    TestCanvas grown(60, 50);
    Prepare(grown);
    TestCanvas reference(60, 50);
    Prepare(reference);
    ASSERT_TRUE(reference.canvas.Grow(100, 80));
    BrushStroke(reference.canvas, [] {});

    size_t tipsBefore = 0;
    BrushStroke(grown.canvas, [&] {
        tipsBefore = grown.canvas.m_tips.size();
        ASSERT_TRUE(grown.canvas.Grow(100, 80));
    });
    EXPECT_EQ(grown.canvas.m_tips.size(), tipsBefore);
    EXPECT_EQ(grown.Bytes(), reference.Bytes());
    // The part of the strokes drawn after the growth reaches the new area.
    int inked = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            inked += grown.Bgr(x, y) != Bgr{0xF0, 0xF0, 0xF0};
    EXPECT_GT(inked, 50);
}

TEST(CanvasGrow, RefusesWhatAttachRefusesAndKeepsTheSurface)
{
    TestCanvas t(32, 16);
    Prepare(t);
    t.canvas.Dot(5, 5, 0);
    const std::vector<BYTE> before = t.Bytes();
    const BYTE* bits = t.canvas.m_pBits;
    struct Case {
        int width, height;
    };
    const Case refused[] = {{1 << 29, 16}, {32, (1 << 28) + 1}, {40000, 40000}, {2147483647, 2147483647}};
    for (const Case& c : refused) {
        EXPECT_FALSE(CInkCanvas::CanHoldSurface(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_FALSE(t.canvas.Grow(c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(t.canvas.m_nWidth, 32);
        EXPECT_EQ(t.canvas.m_nHeight, 16);
        EXPECT_EQ(t.canvas.m_pBits, bits);
        EXPECT_EQ(t.Bytes(), before);
    }
    // The same check decides for Attach.
    for (const Case& c : refused) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CInkCanvas other;
        other.Attach(&dc, c.width, c.height);
        EXPECT_FALSE(other.HasSurface());
    }
    EXPECT_TRUE(CInkCanvas::CanHoldSurface(32, 16));
    // Without a surface there is nothing to grow.
    CInkCanvas unattached;
    EXPECT_FALSE(unattached.Grow(10, 10));
    EXPECT_FALSE(unattached.HasSurface());
}

TEST(CanvasGrow, TheBackgroundPictureFillsTheNewAreaWhereItReaches)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Left half red, right half blue, 80 x 40.
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < 40; ++y)
        for (int x = 40; x < 80; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    const QString path = dir.filePath(QStringLiteral("halves.png"));
    ASSERT_TRUE(picture.save(path));

    TestCanvas t(50, 30);
    ASSERT_TRUE(t.canvas.LoadBackground(path.toStdWString().c_str()));
    t.canvas.SetBkColor(0x00FF00);   // green
    t.canvas.Clear();                // the picture stretched to 50 x 30
    t.canvas.Dot(45, 25, 0);
    const std::vector<BYTE> before = t.Bytes();
    ASSERT_TRUE(t.canvas.Grow(100, 60));
    for (int y = 0; y < 30; ++y)
        ASSERT_EQ(0, std::memcmp(t.Pixel(0, y), before.data() + size_t(y) * DibStride(50), 150)) << y;
    // The picture at its own size where it reaches; green beyond it.
    EXPECT_EQ(t.Bgr(60, 10), (Bgr{255, 0, 0}));    // blue half, right strip
    EXPECT_EQ(t.Bgr(79, 39), (Bgr{255, 0, 0}));
    EXPECT_EQ(t.Bgr(10, 35), (Bgr{0, 0, 255}));    // red half, band below
    EXPECT_EQ(t.Bgr(80, 10), (Bgr{0, 255, 0}));
    EXPECT_EQ(t.Bgr(10, 40), (Bgr{0, 255, 0}));
    EXPECT_EQ(t.Bgr(99, 59), (Bgr{0, 255, 0}));
}

} // namespace
