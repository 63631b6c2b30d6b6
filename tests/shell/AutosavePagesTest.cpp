// Autosave of a document of several pages: every page's unsaved work is in
// the recovery file, and the recovery offered at the next start brings back
// every page in its order with the page that was in view shown; each page's
// Undo and Redo then go as they went in the window that was lost.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>

#include "AppFixture.h"
#include "document/Pages.h"
#include "document/RecoveryFile.h"
#include "shell/Autosave.h"
#include "tests/support/MadePdf.h"

namespace {

std::vector<BYTE> Bytes(const CInkCanvas& c)
{
    return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
}

// One page as the window showed it: drawn, then after each Undo.
struct PageSeen {
    std::vector<BYTE> drawn;
    std::vector<std::vector<BYTE>> undone;   // after 1, 2, ... undos
    int width = 0, height = 0;
};

class AutosavePagesTest : public AppFixture, public ::testing::WithParamInterface<bool> {
protected:
    CAutosave& Autosave() const { return *m_frame->GetAutosave(); }
    QString Folder() const { return m_stateDir.path() + QStringLiteral("/inkora"); }

    // Looks at the document now, as its timer does now and then.
    void Look()
    {
        if (GetParam())
            Autosave().Check();
    }

    // Two strokes on the shown page, each its own step; a look between them
    // leaves the second to go over with the page when it leaves the view.
    void DrawTwo(int seed)
    {
        DrawStroke({40 + 30 * seed, 60}, {260, 120 + 25 * seed});
        Look();
        DrawStroke({300 - 20 * seed, 40}, {80, 200 + 10 * seed});
    }

    // Every page as the window shows it now: drawn, then undone twice, then
    // redone twice (which must give the drawing back).
    std::vector<PageSeen> SeeEveryPage(size_t undos)
    {
        std::vector<PageSeen> pages;
        const size_t shown = m_view->m_pages.Current();
        for (size_t p = 0; p < m_view->m_pages.Count(); ++p) {
            EXPECT_TRUE(p == m_view->m_pages.Current() || m_view->ShowPage(p));
            PageSeen seen;
            seen.drawn = Bytes(m_view->m_canvas);
            seen.width = m_view->m_canvas.m_nWidth;
            seen.height = m_view->m_canvas.m_nHeight;
            for (size_t u = 0; u < undos; ++u) {
                m_frame->OnCommand(ID_EDIT_UNDO);
                seen.undone.push_back(Bytes(m_view->m_canvas));
            }
            for (size_t u = 0; u < undos; ++u)
                m_frame->OnCommand(ID_EDIT_REDO);
            EXPECT_EQ(Bytes(m_view->m_canvas), seen.drawn) << "page " << p << ": Redo did not bring it back";
            pages.push_back(std::move(seen));
        }
        m_view->ShowPage(shown);
        return pages;
    }
};

// A PDF of three pages written on, a blank page inserted and written on, and
// the pages moved: the window is lost with page 2 in view.
TEST_P(AutosavePagesTest, EveryPageComesBackAsItWasWithItsOwnUndo)
{
    const QString pdf = Path(QStringLiteral("slides.pdf"));
    WriteFile(pdf, MadePdf());
    ASSERT_TRUE(m_app->OpenDocumentFile(pdf));
    ASSERT_EQ(m_view->m_pages.Count(), 3u);
    // Page steps first, so that every Undo below is a page's own.
    m_frame->OnCommand(ID_PAGE_INSERT);        // a blank page 2 of 4
    m_frame->OnCommand(ID_PAGE_MOVE_DOWN);     // ... moved to 3 of 4
    ASSERT_EQ(m_view->m_pages.Current(), 2u);
    // Strokes on four pages, turning between them without a look (GetParam()
    // false) or with one after each page's first stroke (true).
    for (const size_t p : {size_t(2), size_t(0), size_t(3), size_t(1)}) {
        if (p != m_view->m_pages.Current())
            ASSERT_TRUE(m_view->ShowPage(p));
        DrawTwo(int(p));
    }
    m_frame->OnCommand(ID_PAGE_PREV);          // page 1, and back to 2: turned, not changed
    m_frame->OnCommand(ID_PAGE_NEXT);
    ASSERT_EQ(m_view->m_pages.Current(), 1u);
    const std::vector<PageSeen> live = SeeEveryPage(2);
    ASSERT_EQ(m_view->m_pages.Current(), 1u);
    ASSERT_TRUE(m_doc->IsModified());
    Autosave().Check();
    Autosave().Flush();
    const QString recovery = Autosave().FilePath();
    ASSERT_FALSE(recovery.isEmpty());
    // The PDF goes into the file once.
    const QByteArray text = ReadAll(recovery);
    EXPECT_EQ(text.count("\npdf "), 1);
    EXPECT_EQ(text.count("\npage\n"), 4);

    // The window is gone without a word; the next start offers its work.
    m_bKeepRecoveryFiles = true;
    m_answers.assign({BoxAnswer::Yes});
    m_boxes.clear();
    StartApp({});
    m_bKeepRecoveryFiles = false;
    ASSERT_TRUE(m_answers.empty());
    ASSERT_EQ(m_boxes.size(), 1u);
    ASSERT_EQ(m_view->m_pages.Count(), live.size());
    EXPECT_EQ(m_view->m_pages.Current(), 1u);
    EXPECT_EQ(Str(m_frame->GetPagePane()->text()), "第 2 / 4 页");
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->GetSourcePicture(), QFileInfo(pdf).absoluteFilePath());
    EXPECT_EQ(QFileInfo(m_doc->SuggestedSaveName()).fileName(), QStringLiteral("slides.ink"));
    // Page by page, first the one in view: its pixels, and each Undo's.
    for (const size_t p : {size_t(1), size_t(0), size_t(2), size_t(3)}) {
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        if (p != m_view->m_pages.Current())
            ASSERT_TRUE(m_view->ShowPage(p));
        ASSERT_EQ(m_view->m_canvas.m_nWidth, live[p].width);
        ASSERT_EQ(m_view->m_canvas.m_nHeight, live[p].height);
        EXPECT_TRUE(Bytes(m_view->m_canvas) == live[p].drawn);
        for (size_t u = 0; u < live[p].undone.size(); ++u) {
            ASSERT_TRUE(m_view->IsCommandEnabled(ID_EDIT_UNDO));
            m_frame->OnCommand(ID_EDIT_UNDO);
            EXPECT_TRUE(Bytes(m_view->m_canvas) == live[p].undone[u]) << "after undo " << u + 1;
        }
        m_frame->OnCommand(ID_EDIT_REDO);
        m_frame->OnCommand(ID_EDIT_REDO);
        EXPECT_TRUE(Bytes(m_view->m_canvas) == live[p].drawn) << "after redo";
    }
    // The restored document goes on in the same file, and saves whole.
    Autosave().Check();
    Autosave().Flush();
    EXPECT_EQ(Autosave().FilePath(), recovery);
    const QString ink = Path(QStringLiteral("slides.ink"));
    m_fileAnswers.push_back(ink);
    m_frame->OnCommand(ID_FILE_SAVE);
    EXPECT_FALSE(m_doc->IsModified());
    PageTexts saved;
    ParsedRecord first;
    QString error;
    ASSERT_TRUE(ParsePages(ReadAll(ink), ink, &saved, &first, &error)) << Str(error);
    EXPECT_EQ(saved.texts.size(), 4u);
    EXPECT_FALSE(saved.pdf.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Looks, AutosavePagesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LookedAtBetweenStrokes" : "LookedAtOnceAtTheEnd"; });

} // namespace
