// Pages in the window: inserting, turning, deleting and moving pages from the
// menu and the keys, the page pane, the pen kept from page to page, the
// document's changes, and a document of several pages saved, reopened with
// every page editable, and saved as a PNG of one page.
#include <QFileInfo>
#include <QLabel>

#include "AppFixture.h"
#include "document/Pages.h"
#include "engine/Paper.h"
#include "tests/support/MadePdf.h"

namespace {

using AppPagesTest = AppFixture;

QString PagePane(CMainFrame* frame)
{
    return frame->GetPagePane() ? frame->GetPagePane()->text() : QString();
}

} // namespace

TEST_F(AppPagesTest, InsertTurnAndDeletePagesFromTheMenuAndKeys)
{
    EXPECT_EQ(Str(PagePane(m_frame)), "第 1 / 1 页");
    EXPECT_FALSE(m_view->IsCommandEnabled(ID_PAGE_NEXT));
    EXPECT_FALSE(m_view->IsCommandEnabled(ID_PAGE_DELETE));
    DrawStroke();
    const QImage first = Canvas();

    ASSERT_TRUE(ActivateFrame());
    QTest::keyClick(m_frame, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_view->m_pages.Count(), 2u);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 2 / 2 页");
    // A new page of the same size, as a new drawing starts: nothing on it.
    EXPECT_EQ(Canvas(), m_fresh);
    DrawStroke({100, 300}, {500, 120});
    const QImage second = Canvas();

    QTest::keyClick(m_frame, Qt::Key_PageUp);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 1 / 2 页");
    EXPECT_EQ(Canvas(), first);
    QTest::keyClick(m_frame, Qt::Key_PageDown);
    EXPECT_EQ(Canvas(), second);
    QTest::keyClick(m_frame, Qt::Key_PageDown);   // the last page: stays
    EXPECT_EQ(Str(PagePane(m_frame)), "第 2 / 2 页");

    // Inserted after the shown page, not at the end.
    m_frame->OnCommand(ID_PAGE_PREV);
    m_frame->OnCommand(ID_PAGE_INSERT);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 2 / 3 页");
    m_frame->OnCommand(ID_PAGE_NEXT);
    EXPECT_EQ(Canvas(), second);

    // Deleting shows the next page; Undo brings the deleted one back.
    m_frame->OnCommand(ID_PAGE_PREV);
    m_frame->OnCommand(ID_PAGE_DELETE);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 2 / 2 页");
    EXPECT_EQ(Canvas(), second);
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 2 / 3 页");
    EXPECT_EQ(Canvas(), m_fresh);

    // Moving the first page to the end, a step at a time.
    m_frame->OnCommand(ID_PAGE_PREV);
    m_frame->OnCommand(ID_PAGE_MOVE_DOWN);
    m_frame->OnCommand(ID_PAGE_MOVE_DOWN);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 3 / 3 页");
    EXPECT_EQ(Canvas(), first);
    EXPECT_FALSE(m_view->IsCommandEnabled(ID_PAGE_MOVE_DOWN));
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 2 / 3 页");
    EXPECT_EQ(Canvas(), first);

    // A new drawing is one page again.
    m_answers.push_back(BoxAnswer::No);   // unsaved: not saved
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(m_view->m_pages.Count(), 1u);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 1 / 1 页");
}

TEST_F(AppPagesTest, ThePenStaysAsChosenOnEveryPage)
{
    m_frame->OnCommand(ID_BRUSH);
    DrawStroke();
    m_frame->OnCommand(ID_PAGE_INSERT);
    m_frame->OnCommand(ID_HIGHLIGHTER);
    m_view->SetPenColor(0x00A0F0);
    m_view->SetPenWidth(14);
    m_frame->OnCommand(ID_PAGE_PREV);
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(m_view->GetPenColor(), COLORREF(0x00A0F0));
    EXPECT_EQ(m_view->GetPenWidth(), 14);
    EXPECT_EQ(Str(m_view->ToolName()), "荧光笔");
}

TEST_F(AppPagesTest, SavedAsInkEveryPageReopensEditable)
{
    DrawStroke();
    std::vector<QImage> drawn{Canvas()};
    for (int p = 1; p < 3; ++p) {
        m_frame->OnCommand(ID_PAGE_INSERT);
        DrawStroke({80 + 40 * p, 100}, {300, 150 + 30 * p});
        drawn.push_back(Canvas());
    }
    EXPECT_TRUE(m_doc->IsModified());
    const QString path = Path("lesson.ink");
    m_fileAnswers.push_back(path);
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(m_doc->IsModified());
    // Turning pages changes nothing to save.
    m_frame->OnCommand(ID_PAGE_PREV);
    m_frame->OnCommand(ID_PAGE_NEXT);
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_TRUE(ReadAll(path).startsWith("# Inkora drawing of several pages"));

    StartApp({path});
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_EQ(m_view->m_pages.Count(), 3u);
    EXPECT_EQ(Str(PagePane(m_frame)), "第 1 / 3 页");
    EXPECT_FALSE(m_doc->IsModified());
    for (size_t p = 0; p < 3; ++p) {
        if (p > 0)
            m_frame->OnCommand(ID_PAGE_NEXT);
        EXPECT_EQ(Canvas(), drawn[p]) << "page " << p;
        // Its own stroke is its own step.
        ASSERT_TRUE(m_view->IsCommandEnabled(ID_EDIT_UNDO));
    }
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_NE(Canvas(), drawn[2]);
    EXPECT_TRUE(m_doc->IsModified());
    m_frame->OnCommand(ID_PAGE_PREV);
    EXPECT_EQ(Canvas(), drawn[1]);
}

TEST_F(AppPagesTest, APngOfSeveralPagesAsksAndHoldsTheShownPage)
{
    DrawStroke();
    m_frame->OnCommand(ID_PAGE_INSERT);
    DrawStroke({100, 300}, {500, 120});
    const QImage second = Canvas();
    DrawStroke({40, 40}, {60, 300});
    const QImage shown = Canvas();

    // Yes: the shown page alone, as a PNG drawing; the document keeps its
    // name and its changes.
    const QString png = Path("page.png");
    m_fileAnswers.push_back(png);
    m_answers.push_back(BoxAnswer::Yes);
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QString::fromUtf8("2 页"))) << Str(m_boxes[0]);
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB888), shown);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(Str(m_doc->GetTitle()), "无标题");
    EXPECT_NE(shown, second);

    // No: every page, as .ink, under a name asked for (NAME.ink proposed).
    const QString ink = Path("page.ink");
    m_fileAnswers.push_back(png);
    m_fileAnswers.push_back(ink);
    m_answers.push_back(BoxAnswer::No);
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_fileQuestions.size(), 3u);
    EXPECT_EQ(QFileInfo(m_fileQuestions[2].suggested).fileName(), QStringLiteral("page.ink"));
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(Str(m_doc->GetTitle()), "page.ink");
    PageTexts read;
    ParsedRecord first;
    QString error;
    ASSERT_TRUE(ParsePages(ReadAll(ink), QStringLiteral("page.ink"), &read, &first, &error)) << Str(error);
    EXPECT_EQ(read.texts.size(), 2u);
}

TEST_F(AppPagesTest, PaperFromTheMenuIsAStepAndNewPagesTakeIt)
{
    DrawStroke();
    const QImage drawn = Canvas();
    m_frame->OnCommand(ID_PAPER_FIRST + PAPER_RULED);
    m_frame->OnUpdateCmdUI();
    EXPECT_TRUE(m_frame->GetCommandAction(ID_PAPER_FIRST + PAPER_RULED)->isChecked());
    const QImage ruled = Canvas();
    EXPECT_NE(ruled, m_fresh);
    // A line of the paper, in a tint of the background, across the page.
    const int y = 32 * int(m_view->SurfaceScale()) - 1;
    const QColor line = ruled.pixelColor(ruled.width() - 3, y);
    EXPECT_EQ(line.rgb() & 0xFFFFFF, qRgb(GetRValue(PaperLineColor(kStartBkColor)), GetGValue(PaperLineColor(kStartBkColor)),
                                          GetBValue(PaperLineColor(kStartBkColor))) & 0xFFFFFF);
    m_frame->OnCommand(ID_PAGE_INSERT);
    EXPECT_EQ(Canvas(), ruled);
    // Undo: the page inserted, then the paper (the stroke comes back).
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(m_view->m_pages.Count(), 1u);
    EXPECT_EQ(Canvas(), ruled);
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Canvas(), drawn);
}

TEST_F(AppPagesTest, APdfOpensWithThePenTheUserChose)
{
    m_frame->OnCommand(ID_HIGHLIGHTER);
    m_view->SetPenColor(0x00A0F0);
    m_view->SetPenWidth(14);
    const QString pdf = Path(QStringLiteral("slides.pdf"));
    WriteFile(pdf, MadePdf());
    ASSERT_TRUE(m_app->OpenDocumentFile(pdf));
    ASSERT_EQ(m_view->m_pages.Count(), 3u);
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(m_view->GetPenColor(), COLORREF(0x00A0F0));
    EXPECT_EQ(m_view->GetPenWidth(), 14);
    EXPECT_EQ(Str(m_view->ToolName()), "荧光笔");
    EXPECT_FALSE(m_doc->IsModified());
    // A drawing that names its pen opens with it, as it always did.
    DrawStroke();
    const QString ink = Path(QStringLiteral("slides.ink"));
    m_fileAnswers.push_back(ink);
    m_frame->OnCommand(ID_FILE_SAVE);
    StartApp({ink});
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(m_view->GetPenWidth(), 14);
}
