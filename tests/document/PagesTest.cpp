// The pages of a document: each page a drawing with its own record and
// history, turned to, inserted, deleted and moved as steps of the document,
// written as one file and read back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/RecordText.h"
#include "tests/document/RecordTestSupport.h"

namespace {

using recordtest::Surface;

std::vector<BYTE> PixelsOf(const CDrawing& drawing) { return Surface::BytesOf(drawing.Canvas()); }

// The window's drawing: a context of its own, a new drawing begun on it.
struct Window {
    CDC dc;
    CDrawing drawing;
    Window(int width = 160, int height = 120)
    {
        dc.CreateCompatibleDC(nullptr);
        drawing.Attach(&dc, width, height, ChangeOrigin::Open);
        drawing.SetPenType(PENTYPE_BRUSH, ChangeOrigin::Open);
        drawing.SetWidth(9, ChangeOrigin::Open);
        drawing.SetBkColor(0xF0F0F0, ChangeOrigin::Open);
        drawing.StartClear(ChangeOrigin::Open);
    }
};

// A stroke of its own on each page, so pages can be told apart.
void DrawStroke(CDrawing& drawing, int seed)
{
    std::mt19937 random(unsigned(seed) * 7919u + 1);
    std::uniform_int_distribution<int> x(5, 150), y(5, 110);
    drawing.SetColor(COLORREF(0x102030 * (seed + 1)));
    drawing.PenDown(x(random), y(random), 0);
    for (int i = 0; i < 12; ++i)
        drawing.PenMove(POINT{x(random), y(random)}, 0);
    drawing.PenUp(x(random), y(random), 0);
}

// What a fresh drawing replaying the page's text shows.
std::vector<BYTE> ReplayOfText(const QByteArray& text)
{
    ParsedRecord parsed;
    QString error;
    EXPECT_TRUE(ParseRecordScript(text, QStringLiteral("page"), &parsed, &error)) << error.toStdString();
    Window fresh;
    fresh.drawing.Load(&fresh.dc, parsed.ops, parsed.hidden, parsed.pictures, ChangeOrigin::Open, parsed.notices,
                       parsed.history);
    return PixelsOf(fresh.drawing);
}

TEST(PagesTest, EachPageKeepsItsOwnDrawingAndHistoryThroughManyTurns)
{
    Window window;
    CPages pages(window.drawing);
    constexpr int kPages = 7;   // more than the pages that keep their canvas
    std::vector<std::vector<BYTE>> seen(kPages);
    DrawStroke(window.drawing, 0);
    seen[0] = PixelsOf(window.drawing);
    for (int p = 1; p < kPages; ++p) {
        ASSERT_TRUE(pages.Insert());
        EXPECT_EQ(pages.Current(), size_t(p));
        DrawStroke(window.drawing, p);
        DrawStroke(window.drawing, p + 100);
        seen[size_t(p)] = PixelsOf(window.drawing);
    }
    ASSERT_EQ(pages.Count(), size_t(kPages));
    // Turned to in a scattered order, every page shows what it showed when
    // it was left, which is also a replay of its own record, and keeps its
    // own history.
    for (size_t to : {0u, 6u, 3u, 5u, 1u, 4u, 2u, 6u, 0u, 3u}) {
        ASSERT_TRUE(pages.Show(to));
        EXPECT_EQ(pages.Current(), to);
        EXPECT_EQ(PixelsOf(window.drawing), seen[to]) << "page " << to;
        EXPECT_EQ(PixelsOf(window.drawing), recordtest::FullReplay(window.drawing.Record())) << "page " << to;
        size_t live = 0;
        for (size_t i = 0; i < pages.Count(); ++i)
            live += i != pages.Current() && pages.IsLive(i);
        EXPECT_LE(live, CPages::kLivePages);
        EXPECT_LE(pages.LiveBytes(), CPages::kLiveBytes);
    }
    // Undo on page 3 takes back its own second stroke only, and page 4 keeps both.
    ASSERT_TRUE(pages.Show(3));
    ASSERT_TRUE(pages.Undo());
    const std::vector<BYTE> undone = PixelsOf(window.drawing);
    EXPECT_NE(undone, seen[3]);
    ASSERT_TRUE(pages.Show(4));
    EXPECT_EQ(PixelsOf(window.drawing), seen[4]);
    ASSERT_TRUE(pages.Show(3));
    EXPECT_EQ(PixelsOf(window.drawing), undone);
    ASSERT_TRUE(pages.Redo());
    EXPECT_EQ(PixelsOf(window.drawing), seen[3]);
}

TEST(PagesTest, LeafingOnFindsEachPageReplayedAheadAsItsOwnDrawing)
{
    Window window;
    CPages pages(window.drawing);
    constexpr int kPages = 7;
    std::vector<std::vector<BYTE>> seen(kPages);
    DrawStroke(window.drawing, 0);
    seen[0] = PixelsOf(window.drawing);
    for (int p = 1; p < kPages; ++p) {
        ASSERT_TRUE(pages.Insert());
        DrawStroke(window.drawing, p);
        DrawStroke(window.drawing, p + 100);
        seen[size_t(p)] = PixelsOf(window.drawing);
    }
    // Back to the first page (a jump), then on, page by page, and back.
    ASSERT_TRUE(pages.Show(0));
    std::vector<size_t> order;
    for (size_t p = 1; p < kPages; ++p)
        order.push_back(p);
    for (size_t p = kPages - 1; p-- > 0;)
        order.push_back(p);
    size_t ahead = 0;
    for (size_t to : order) {
        SCOPED_TRACE(to);
        if (!pages.IsLive(to))
            ahead += pages.WaitForPageAhead();
        ASSERT_TRUE(pages.Show(to));
        EXPECT_EQ(PixelsOf(window.drawing), seen[to]);
        EXPECT_EQ(PixelsOf(window.drawing), recordtest::FullReplay(window.drawing.Record()));
        size_t live = 0;
        for (size_t i = 0; i < pages.Count(); ++i)
            live += i != pages.Current() && pages.IsLive(i);
        EXPECT_LE(live, CPages::kLivePages);
    }
    EXPECT_GE(ahead, 6u);
    // Each page replayed ahead undoes its own second stroke.
    ASSERT_TRUE(pages.Show(1));
    ASSERT_TRUE(pages.Show(2));
    ASSERT_TRUE(window.drawing.Undo());
    EXPECT_NE(PixelsOf(window.drawing), seen[2]);
    ASSERT_TRUE(window.drawing.Redo());
    EXPECT_EQ(PixelsOf(window.drawing), seen[2]);
}

TEST(PagesTest, TurningPagesIsNoChangeButDrawingOnAnyPageIs)
{
    Window window;
    CPages pages(window.drawing);
    ASSERT_TRUE(pages.Insert());
    const uint64_t afterInsert = pages.Revision();
    EXPECT_GT(afterInsert, 0u);
    pages.Show(0);
    pages.Show(1);
    EXPECT_EQ(pages.Revision(), afterInsert);
    DrawStroke(window.drawing, 1);
    EXPECT_GT(pages.Revision(), afterInsert);
}

TEST(PagesTest, PageStepsAreUndoneInTheirPlaceAmongTheDrawingsSteps)
{
    Window window;
    CPages pages(window.drawing);
    DrawStroke(window.drawing, 0);
    const std::vector<BYTE> first = PixelsOf(window.drawing);
    ASSERT_TRUE(pages.Insert());                       // page 2, shown
    DrawStroke(window.drawing, 1);
    const std::vector<BYTE> second = PixelsOf(window.drawing);
    ASSERT_TRUE(pages.Insert());                       // page 3, shown
    ASSERT_TRUE(pages.Show(1));
    ASSERT_TRUE(pages.Move(0));                        // page 2 first
    EXPECT_EQ(pages.Current(), 0u);
    EXPECT_EQ(PixelsOf(window.drawing), second);

    // Newest first: the move, the third page, the second page's stroke, the
    // second page, then the first page's stroke.
    ASSERT_TRUE(pages.Undo());
    EXPECT_EQ(pages.Current(), 1u);
    EXPECT_EQ(PixelsOf(window.drawing), second);
    ASSERT_TRUE(pages.Undo());
    EXPECT_EQ(pages.Count(), 2u);
    ASSERT_TRUE(pages.Show(1));
    ASSERT_TRUE(pages.Undo());
    EXPECT_NE(PixelsOf(window.drawing), second);        // its stroke went
    ASSERT_TRUE(pages.Undo());
    EXPECT_EQ(pages.Count(), 1u);
    EXPECT_EQ(PixelsOf(window.drawing), first);
    ASSERT_TRUE(pages.Undo());
    EXPECT_NE(PixelsOf(window.drawing), first);
    EXPECT_FALSE(pages.CanUndo());

    // And all of it comes back in order.
    while (pages.CanRedo())
        ASSERT_TRUE(pages.Redo());
    ASSERT_EQ(pages.Count(), 3u);
    ASSERT_TRUE(pages.Show(0));
    EXPECT_EQ(PixelsOf(window.drawing), second);
    ASSERT_TRUE(pages.Show(1));
    EXPECT_EQ(PixelsOf(window.drawing), first);
}

TEST(PagesTest, DeletingAPageShowsTheNextAndUndoBringsItBackWhole)
{
    Window window;
    CPages pages(window.drawing);
    std::vector<std::vector<BYTE>> seen;
    for (int p = 0; p < 3; ++p) {
        if (p > 0)
            ASSERT_TRUE(pages.Insert());
        DrawStroke(window.drawing, p);
        seen.push_back(PixelsOf(window.drawing));
    }
    ASSERT_TRUE(pages.Show(1));
    ASSERT_TRUE(pages.Delete());
    EXPECT_EQ(pages.Count(), 2u);
    EXPECT_EQ(pages.Current(), 1u);
    EXPECT_EQ(PixelsOf(window.drawing), seen[2]);
    ASSERT_TRUE(pages.Delete());                        // the last: the one before shows
    EXPECT_EQ(pages.Current(), 0u);
    EXPECT_EQ(PixelsOf(window.drawing), seen[0]);
    EXPECT_FALSE(pages.Delete());                       // never the last page left
    ASSERT_TRUE(pages.Undo());
    ASSERT_TRUE(pages.Undo());
    ASSERT_EQ(pages.Count(), 3u);
    EXPECT_EQ(pages.Current(), 1u);
    EXPECT_EQ(PixelsOf(window.drawing), seen[1]);
    // Its history came back with it.
    ASSERT_TRUE(window.drawing.CanUndo());
}

TEST(PagesTest, TheDocumentsTextReadsBackAsTheSamePages)
{
    Window window;
    CPages pages(window.drawing);
    for (int p = 0; p < 5; ++p) {
        if (p > 0)
            ASSERT_TRUE(pages.Insert());
        DrawStroke(window.drawing, p);
    }
    ASSERT_TRUE(pages.Show(2));
    ASSERT_TRUE(pages.Undo());   // an undone step on page 3, kept as history
    const QByteArray text = pages.Script();

    PageTexts read;
    ParsedRecord first;
    QString error;
    ASSERT_TRUE(ParsePages(text, QStringLiteral("doc.ink"), &read, &first, &error)) << error.toStdString();
    ASSERT_EQ(read.texts.size(), 5u);
    Window other;
    other.drawing.Load(&other.dc, first.ops, first.hidden, first.pictures, ChangeOrigin::Open, first.notices,
                       first.history);
    CPages reopened(other.drawing);
    reopened.Adopt(read.texts, 0);
    for (size_t p = 0; p < 5; ++p) {
        ASSERT_TRUE(pages.Show(p));
        ASSERT_TRUE(reopened.Show(p));
        EXPECT_EQ(PixelsOf(other.drawing), PixelsOf(window.drawing)) << "page " << p;
        EXPECT_EQ(PixelsOf(other.drawing), ReplayOfText(pages.PageScript(p))) << "page " << p;
    }
    ASSERT_TRUE(reopened.Show(2));
    EXPECT_TRUE(other.drawing.CanRedo());
    EXPECT_EQ(reopened.Script(), text);
}

TEST(PagesTest, ADrawingOfOnePageIsWrittenAsItAlwaysWas)
{
    Window window;
    CPages pages(window.drawing);
    DrawStroke(window.drawing, 3);
    EXPECT_EQ(pages.Script(), RecordToScript(window.drawing.Record()));
    PageTexts read;
    QString error;
    ASSERT_TRUE(SplitPages(pages.Script(), QStringLiteral("one.ink"), &read, &error));
    ASSERT_EQ(read.texts.size(), 1u);
    EXPECT_EQ(read.texts[0], pages.Script());
}

TEST(PagesTest, ADamagedPageListNamesItsLine)
{
    const QByteArray page = "attach 40 30\nclear\n";
    struct Case {
        const char* what;
        QByteArray text;
        const char* error;
    };
    const Case cases[] = {
        {"page after the drawing began", page + "page\n" + page, "one.ink:3: 'page' after the drawing began"},
        {"a page of comments only", "page\n# nothing\npage\n" + page, "one.ink:1: this page holds no drawing"},
        {"an empty last page", "page\n" + page + "page\n", "one.ink:4: this page holds no drawing"},
        {"page with arguments", "page 2\n" + page, "one.ink:1: too many arguments"},
        {"a page without attach", "page\n" + page + "page\nclear\n", "one.ink:5: a drawing starts with 'attach W H'"},
        {"page inside a page's drawing", "page\nattach 40 30\n  page  # again\n", "one.ink:3: this page holds no drawing"},
    };
    for (const Case& c : cases) {
        PageTexts read;
        ParsedRecord first;
        QString error;
        EXPECT_FALSE(ParsePages(c.text, QStringLiteral("one.ink"), &read, &first, &error)) << c.what;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << c.what << ": " << error.toStdString();
    }
    // Far too many pages is refused at the first one beyond the limit.
    QByteArray many;
    for (size_t i = 0; i <= CPages::kMaxPages; ++i)
        many += "page\nattach 4 4\n";
    PageTexts read;
    QString error;
    EXPECT_FALSE(SplitPages(many, QStringLiteral("many.ink"), &read, &error));
    EXPECT_TRUE(error.contains(QLatin1String("too many pages"))) << error.toStdString();
}

} // namespace
