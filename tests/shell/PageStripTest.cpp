// The page strip beside the view: hidden until asked for from the View menu,
// remembered; a thumbnail of each page in sight, the same whether it was
// scaled from a page's canvas or replayed from its text; a click turns to a
// page, a drag moves it as one step Undo takes back; the shown page's
// thumbnail follows its ink but never while the pen is down; and a PDF of
// 500 pages costs only the thumbnails in sight.
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>

#include "AppFixture.h"
#include "document/Pages.h"
#include "shell/PageStrip.h"
#include "tests/support/MadePdf.h"

namespace {

constexpr int kWaitMs = 10000;

std::vector<BYTE> Bytes(const CInkCanvas& c)
{
    return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
}

class PageStripTest : public AppFixture {
protected:
    CPageStrip& Strip() const { return *m_frame->GetPageStrip(); }

    void ShowStrip()
    {
        if (m_frame->GetPageDock()->isHidden())
            m_frame->OnCommand(ID_VIEW_PAGE_STRIP);
        ASSERT_TRUE(m_frame->GetPageDock()->isVisible());
        QCoreApplication::processEvents();
    }

    // Every thumbnail in sight made.
    void Thumbnails()
    {
        Strip().LookNow();
        Strip().WaitForThumbnails();
    }

    // Three pages, each with strokes of its own.
    std::vector<std::vector<BYTE>> ThreePages()
    {
        std::vector<std::vector<BYTE>> drawn;
        for (int p = 0; p < 3; ++p) {
            if (p > 0)
                m_frame->OnCommand(ID_PAGE_INSERT);
            DrawStroke({40 + 60 * p, 50}, {300, 100 + 60 * p});
            drawn.push_back(Bytes(m_view->m_canvas));
        }
        return drawn;
    }

    // The thumbnail a page's pixels make, as the view shows them now.
    QImage FittedCanvas() const
    {
        const CInkCanvas& c = m_view->m_canvas;
        const QImage surface(c.m_pBits, c.m_nWidth, c.m_nHeight, c.m_nStride, QImage::Format_BGR888);
        const int box = CPageStrip::kBox * std::max(1, int(std::ceil(Strip().devicePixelRatioF())));
        return surface.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

TEST_F(PageStripTest, HiddenUntilAskedForAndRememberedAtTheNextStart)
{
    ASSERT_NE(m_frame->GetPageDock(), nullptr);
    EXPECT_TRUE(m_frame->GetPageDock()->isHidden());
    QAction* item = m_frame->GetCommandAction(ID_VIEW_PAGE_STRIP);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(m_frame->GetPageDock()->isVisible());
    EXPECT_TRUE(item->isChecked());
    StartApp({});
    EXPECT_TRUE(m_frame->GetPageDock()->isVisible());
    EXPECT_TRUE(m_frame->GetCommandAction(ID_VIEW_PAGE_STRIP)->isChecked());
    m_frame->OnCommand(ID_VIEW_PAGE_STRIP);
    EXPECT_TRUE(m_frame->GetPageDock()->isHidden());
    EXPECT_FALSE(m_frame->GetCommandAction(ID_VIEW_PAGE_STRIP)->isChecked());
    StartApp({});
    EXPECT_TRUE(m_frame->GetPageDock()->isHidden());
}

TEST_F(PageStripTest, AClickTurnsToThePageAndADragMovesItAsOneStep)
{
    ShowStrip();
    const std::vector<std::vector<BYTE>> drawn = ThreePages();
    ASSERT_EQ(m_view->m_pages.Current(), 2u);
    QWidget* cells = Strip().viewport();
    QTest::mouseClick(cells, Qt::LeftButton, {}, Strip().CellRect(0).center());
    EXPECT_EQ(m_view->m_pages.Current(), 0u);
    EXPECT_EQ(Bytes(m_view->m_canvas), drawn[0]);
    EXPECT_EQ(Str(m_frame->GetPagePane()->text()), "第 1 / 3 页");

    // Page 1 dragged below page 3: it is third, shown, and one Undo puts it back.
    const QPoint from = Strip().CellRect(0).center();
    const QPoint to(from.x(), Strip().CellRect(2).bottom() - 2);
    QTest::mousePress(cells, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(cells, from + (to - from) * i / 8);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, to);
    ASSERT_EQ(m_view->m_pages.Current(), 2u);
    EXPECT_EQ(Bytes(m_view->m_canvas), drawn[0]);
    const std::vector<size_t> order = {1, 2, 0};
    for (size_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(p == m_view->m_pages.Current() || m_view->ShowPage(p));
        EXPECT_EQ(Bytes(m_view->m_canvas), drawn[order[p]]) << "place " << p;
    }
    m_frame->OnCommand(ID_EDIT_UNDO);
    for (size_t p = 0; p < 3; ++p) {
        ASSERT_TRUE(p == m_view->m_pages.Current() || m_view->ShowPage(p));
        EXPECT_EQ(Bytes(m_view->m_canvas), drawn[p]) << "place " << p << " after Undo";
    }
    // A press and release on one thumbnail without moving is a click, never a move.
    QTest::mouseClick(cells, Qt::LeftButton, {}, Strip().CellRect(1).center() + QPoint(0, 2));
    EXPECT_EQ(m_view->m_pages.Current(), 1u);
    EXPECT_EQ(Bytes(m_view->m_canvas), drawn[1]);
}

TEST_F(PageStripTest, AThumbnailReplayedFromTextIsTheOneScaledFromTheCanvas)
{
    ShowStrip();
    // Six pages: the first ones drawn keep only their text.
    std::vector<QImage> fitted;
    for (int p = 0; p < 6; ++p) {
        if (p > 0)
            m_frame->OnCommand(ID_PAGE_INSERT);
        DrawStroke({30 + 40 * p, 40}, {320 - 20 * p, 90 + 40 * p});
        fitted.push_back(FittedCanvas());
    }
    ASSERT_FALSE(m_view->m_pages.IsLive(0));
    ASSERT_TRUE(m_view->m_pages.IsLive(5));
    Strip().verticalScrollBar()->setValue(0);
    Thumbnails();
    const size_t replays = Strip().Replays();
    EXPECT_GT(replays, 0u);
    for (size_t p = 0; p < 6; ++p) {
        if (Strip().CellRect(p).top() >= Strip().viewport()->height())
            break;
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        ASSERT_TRUE(Strip().HasThumbnail(p));
        EXPECT_EQ(Strip().Thumbnail(p), fitted[p]) << (m_view->m_pages.IsLive(p) ? "scaled" : "replayed");
    }
}

TEST_F(PageStripTest, TheShownPagesThumbnailFollowsItsInkButNotWhileThePenIsDown)
{
    ShowStrip();
    DrawStroke();
    ASSERT_TRUE(QTest::qWaitFor([&] { Thumbnails(); return Strip().HasThumbnail(0); }, kWaitMs));
    const QImage before = Strip().Thumbnail(0);
    // The pen down and moving: the page changed, and waits.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(50, 300));
    QTest::mouseMove(m_view, QPoint(200, 320));
    QTest::mouseMove(m_view, QPoint(400, 360));
    QTest::qWait(CPageStrip::kShownEveryMs + 100);
    Thumbnails();
    EXPECT_FALSE(Strip().HasThumbnail(0));
    EXPECT_EQ(Strip().Thumbnail(0), before);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(400, 360));
    ASSERT_TRUE(QTest::qWaitFor([&] { Thumbnails(); return Strip().HasThumbnail(0); }, kWaitMs));
    EXPECT_NE(Strip().Thumbnail(0), before);
    EXPECT_EQ(Strip().Thumbnail(0), FittedCanvas());
}

TEST_F(PageStripTest, APdfOf500PagesMakesOnlyTheThumbnailsInSight)
{
    const QString pdf = Path(QStringLiteral("long.pdf"));
    WriteFile(pdf, NumberedPdf(500));
    ASSERT_TRUE(m_app->OpenDocumentFile(pdf));
    ASSERT_EQ(m_view->m_pages.Count(), 500u);
    ShowStrip();
    Thumbnails();
    const int inSight = Strip().viewport()->height() / Strip().CellRect(0).height() + 2;
    EXPECT_LE(Strip().Replays(), size_t(inSight));
    EXPECT_TRUE(Strip().HasThumbnail(0));
    EXPECT_TRUE(Strip().HasThumbnail(1));
    EXPECT_FALSE(Strip().HasThumbnail(499));
    // Scrolled to the end: the last pages, and still only what was in sight.
    Strip().verticalScrollBar()->setValue(Strip().verticalScrollBar()->maximum());
    Thumbnails();
    EXPECT_TRUE(Strip().HasThumbnail(499));
    EXPECT_FALSE(Strip().HasThumbnail(250));
    EXPECT_LE(Strip().Replays(), size_t(2 * inSight));
    // A page far down, turned to: the strip brings it into sight.
    ASSERT_TRUE(m_view->ShowPage(250));
    const QRect cell = Strip().CellRect(250);
    EXPECT_GE(cell.top(), 0);
    EXPECT_LE(cell.bottom(), Strip().viewport()->height());
    Thumbnails();
    EXPECT_TRUE(Strip().HasThumbnail(250));
}
