// Paper: ruled, squared and dotted backgrounds drawn by the canvas's clears
// and growths from a line of the record, so that the eraser restores them,
// replays and reopened files draw them alike, and a new page takes them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/RecordText.h"
#include "engine/Paper.h"
#include "tests/document/RecordTestSupport.h"

namespace {

using recordtest::Surface;

// COLORREF holds blue, green and red from the high byte down, here E0, F0 and F8. All three
// differ, so swapped channels would show up in the comparisons.
constexpr COLORREF kBack = 0xE0F0F8;
constexpr int kSpacing = 16;

// The device context is declared before the drawing and so outlives it, as the drawing is attached
// to its address.
struct Page {
    CDC dc;
    CDrawing drawing;
    // A page of this paper; its clears draw a notice of one blank line, so
    // every pixel is background.
    Page(int kind, int width = 96, int height = 64)
    {
        dc.CreateCompatibleDC(nullptr);
        drawing.Canvas().SetBannerLines({" "});
        drawing.Attach(&dc, width, height, ChangeOrigin::Open);
        // Background and paper are set before StartClear, since the clear paints with the values
        // in force when it runs.
        drawing.SetBkColor(kBack, ChangeOrigin::Open);
        drawing.SetPaper(kind, kSpacing, ChangeOrigin::Open);
        drawing.StartClear(ChangeOrigin::Open);
    }
    COLORREF At(int x, int y) const
    {
        const CInkCanvas& c = drawing.Canvas();
        // Rows lie m_nStride bytes apart and a pixel is three bytes, blue first: At(2, 1) reads
        // from byte m_nStride + 6. The return then reverses the order to match COLORREF.
        const BYTE* p = c.m_pBits + size_t(y) * size_t(c.m_nStride) + 3 * size_t(x);
        return COLORREF(p[2]) | (COLORREF(p[1]) << 8) | (COLORREF(p[0]) << 16);
    }
    std::vector<BYTE> Pixels() const { return Surface::BytesOf(drawing.Canvas()); }
};

int MaxDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    // 256 is more than two bytes can differ by, so pictures of unequal size fail every tolerance.
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

bool OnLine(int kind, int x, int y)
{
    // The last row or column of each 16 pixels carries the line: 15, 31, 47 and so on. A dot
    // covers remainders 14 and 15 in both directions, a block of 2 x 2 pixels.
    const int line = kSpacing - 1;
    switch (kind) {
    case PAPER_RULED: return y % kSpacing == line;
    case PAPER_SQUARED: return y % kSpacing == line || x % kSpacing == line;
    case PAPER_DOTTED: return y % kSpacing >= line - 1 && x % kSpacing >= line - 1;
    default: return false;
    }
}

std::vector<BYTE> ReopenedPixels(const CDrawing& drawing)
{
    // The record passes through its text form into a canvas that shares nothing with the live one,
    // so equal pixels mean the text carries all the picture needs. EXPECT is used because ASSERT
    // cannot return from a function that has a result.
    ParsedRecord parsed;
    QString error;
    EXPECT_TRUE(ParseRecordScript(RecordToScript(drawing.Record()), QStringLiteral("paper.ink"), &parsed, &error))
        << error.toStdString();
    Surface fresh;
    CInkRecord record(fresh.canvas);
    record.Load(&fresh.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
    return fresh.Bytes();
}

TEST(PaperTest, EveryKindDrawsItsLinesInATintOfTheBackground)
{
    const COLORREF line = PaperLineColor(kBack);
    EXPECT_NE(line, kBack);
    // A dark background gets lighter lines.
    EXPECT_GT(PaperLineColor(0x202020) & 0xFF, 0x20u);
    for (int kind : {PAPER_PLAIN, PAPER_RULED, PAPER_SQUARED, PAPER_DOTTED}) {
        Page page(kind);
        size_t lines = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                const bool on = OnLine(kind, x, y);
                lines += on;
                ASSERT_EQ(page.At(x, y), on ? line : kBack) << "kind " << kind << " at " << x << "," << y;
            }
        }
        // Guards the check itself: if OnLine never answered true, a page drawn without lines would
        // pass the loop. Ruled paper should count 4 rows of 96 pixels, 384, and plain paper none.
        EXPECT_EQ(lines > 0, kind != PAPER_PLAIN) << kind;
        EXPECT_EQ(page.Pixels(), ReopenedPixels(page.drawing)) << kind;
    }
}

TEST(PaperTest, TheEraserGivesThePaperBack)
{
    for (int kind : {PAPER_RULED, PAPER_SQUARED, PAPER_DOTTED}) {
        Page page(kind);
        const std::vector<BYTE> blank = page.Pixels();
        CDrawing& d = page.drawing;
        d.SetPenType(PENTYPE_PEN);
        d.SetWidth(2);
        d.SetColor(0x0000C0);
        const POINT path[] = {{10, 12}, {40, 20}, {70, 40}, {85, 50}};
        d.PenDown(path[0].x, path[0].y, 0);
        for (const POINT& p : path)
            d.PenMove(p, 0);
        d.PenUp(path[3].x, path[3].y, 0);
        // Without visible ink the eraser would have nothing to remove, and matching the blank page
        // would prove nothing.
        ASSERT_NE(page.Pixels(), blank);
        // A wide eraser along the same path, twice.
        d.SetWidth(20);
        // Each pass is an erasing stroke of its own in the history, hence the two undos further
        // down.
        for (int pass = 0; pass < 2; ++pass) {
            d.EraseDown(path[0].x, path[0].y, 1);
            for (const POINT& p : path)
                d.EraseMove(p, 1);
            d.EraseUp(path[3].x, path[3].y, 1);
        }
        // The eraser blends through the tips' alpha table, whose full
        // strength leaves a pixel within one level of what it restores.
        EXPECT_LE(MaxDifference(page.Pixels(), blank), 1) << "kind " << kind;
        // Replayed from its record, and reopened from its text, alike.
        EXPECT_EQ(page.Pixels(), recordtest::FullReplay(d.Record())) << kind;
        EXPECT_EQ(page.Pixels(), ReopenedPixels(d)) << kind;
        // Undoing the eraser brings the stroke back over the lines.
        ASSERT_TRUE(d.Undo());
        ASSERT_TRUE(d.Undo());
        EXPECT_NE(page.Pixels(), blank);
        EXPECT_EQ(page.Pixels(), recordtest::FullReplay(d.Record())) << kind;
    }
}

TEST(PaperTest, AGrownCanvasCarriesThePaperOnAndTheEraserRestoresItThere)
{
    Page page(PAPER_SQUARED);
    CDrawing& d = page.drawing;
    // Lines must keep counting from the canvas origin: the added part has them at columns 111,
    // 127, 143 and 159 and at rows 79 and 95. The loop checks the old part too.
    ASSERT_TRUE(d.Grow(160, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(page.At(x, y), OnLine(PAPER_SQUARED, x, y) ? PaperLineColor(kBack) : kBack) << x << "," << y;
    const std::vector<BYTE> blank = page.Pixels();
    d.SetPenType(PENTYPE_PEN);
    d.SetWidth(2);
    // The whole stroke lies outside the old 96 x 64 area and crosses added lines, so the eraser
    // has to restore paper that came from the growth, not from the first clear.
    d.PenDown(110, 70, 0);
    d.PenMove(POINT{140, 80}, 0);
    d.PenUp(150, 90, 0);
    d.SetWidth(20);
    d.EraseDown(110, 70, 1);
    d.EraseMove(POINT{140, 80}, 1);
    d.EraseUp(150, 90, 1);
    EXPECT_LE(MaxDifference(page.Pixels(), blank), 1);
    EXPECT_EQ(page.Pixels(), recordtest::FullReplay(d.Record()));
    EXPECT_EQ(page.Pixels(), ReopenedPixels(d));
}

TEST(PaperTest, ANewPageTakesThePaperOfTheShownOne)
{
    Page page(PAPER_RULED);
    // Taken before any ink, as the picture the new page has to match.
    const std::vector<BYTE> blank = page.Pixels();
    CPages pages(page.drawing);
    page.drawing.PenDown(20, 20, 0);
    page.drawing.PenUp(60, 30, 0);
    // Insert shows the new page in the same drawing, so the pixels read below are the new page's
    // and no longer the inked one's.
    ASSERT_TRUE(pages.Insert());
    EXPECT_EQ(page.drawing.Canvas().m_nPaperKind, PAPER_RULED);
    EXPECT_EQ(page.Pixels(), blank);
}

TEST(PaperTest, APaperLineOutsideTheKindsOrSpacingsIsAFault)
{
    for (const char* bad : {"paper 4 16", "paper -1 16", "paper 1 7", "paper 1 513", "paper 1"}) {
        const QByteArray text = QByteArray("attach 40 30\n") + bad + "\nclear\n";
        ParsedRecord parsed;
        QString error;
        EXPECT_FALSE(ParseRecordScript(text, QStringLiteral("p.ink"), &parsed, &error)) << bad;
        EXPECT_TRUE(error.startsWith(QLatin1String("p.ink:2: "))) << bad << ": " << error.toStdString();
    }
}

} // namespace
