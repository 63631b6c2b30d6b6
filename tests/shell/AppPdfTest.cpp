// A PDF in the window: opened as the pages of a new drawing, written on,
// saved as .ink beside it and reopened; printed sheet by sheet in each page's
// orientation; a damaged PDF refused with its name.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "AppFixture.h"
#include "document/PdfSource.h"
#include "tests/support/MadePdf.h"

namespace {

using AppPdfTest = AppFixture;

} // namespace

TEST_F(AppPdfTest, APdfOpensAsPagesWrittenOnSavedAndReopened)
{
    const int viewWidth = m_view->m_canvas.m_nWidth;
    const QString pdf = Path("slides.pdf");
    // Made once: the PDF's writer stamps the second it was made.
    const QByteArray made = MadePdf();
    WriteFile(pdf, made);
    ASSERT_TRUE(m_app->OpenDocumentFile(pdf));
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_EQ(m_view->m_pages.Count(), 3u);
    EXPECT_EQ(Str(m_frame->GetPagePane()->text()), "第 1 / 3 页");
    EXPECT_EQ(Str(m_doc->GetTitle()), "slides.pdf");
    EXPECT_FALSE(m_doc->IsModified());
    // The page fits the window's width at 100 %.
    EXPECT_EQ(m_view->m_canvas.m_nWidth, viewWidth);
    EXPECT_GT(m_view->m_canvas.m_nHeight, viewWidth);
    DrawStroke();
    std::vector<QImage> drawn{Canvas()};
    m_frame->OnCommand(ID_PAGE_NEXT);
    drawn.push_back(Canvas());
    m_frame->OnCommand(ID_PAGE_NEXT);
    DrawStroke({100, 300}, {400, 120});
    drawn.push_back(Canvas());
    EXPECT_TRUE(m_doc->IsModified());

    // Save proposes NAME.ink beside the PDF, which stays as it was.
    const QString ink = Path("slides.ink");
    m_fileAnswers.push_back(ink);
    m_frame->OnCommand(ID_FILE_SAVE);
    ASSERT_FALSE(m_fileQuestions.empty());
    EXPECT_EQ(QFileInfo(m_fileQuestions.back().suggested).fileName(), QStringLiteral("slides.ink"));
    EXPECT_EQ(ReadAll(pdf), made);
    EXPECT_FALSE(m_doc->IsModified());

    StartApp({ink});
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_EQ(m_view->m_pages.Count(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        if (p > 0)
            m_frame->OnCommand(ID_PAGE_NEXT);
        EXPECT_EQ(Canvas(), drawn[p]) << "page " << p;
    }
    EXPECT_TRUE(m_view->IsCommandEnabled(ID_EDIT_UNDO));
}

TEST_F(AppPdfTest, PrintingGivesEveryPageASheetTurnedItsWay)
{
    const QString pdf = Path("slides.pdf");
    WriteFile(pdf, MadePdf());
    ASSERT_TRUE(m_app->OpenDocumentFile(pdf));
    const QString printed = Path("printed.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    ASSERT_TRUE(m_frame->PrintCanvas(printer));
    QString why;
    std::shared_ptr<const CPdfSource> sheets = CPdfSource::Open(ReadAll(printed), &why);
    ASSERT_TRUE(sheets) << Str(why);
    ASSERT_EQ(sheets->PageCount(), 3);
    EXPECT_LT(sheets->PageSize(0).width(), sheets->PageSize(0).height());
    EXPECT_GT(sheets->PageSize(1).width(), sheets->PageSize(1).height());
    EXPECT_LT(sheets->PageSize(2).width(), sheets->PageSize(2).height());

    // A range: pages 2 and 3 only.
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    ASSERT_TRUE(m_frame->PrintCanvas(printer));
    sheets = CPdfSource::Open(ReadAll(printed), &why);
    ASSERT_TRUE(sheets) << Str(why);
    ASSERT_EQ(sheets->PageCount(), 2);
    EXPECT_GT(sheets->PageSize(0).width(), sheets->PageSize(0).height());

    // The preview is given every page.
    int previewPages = -1;
    g_pfnPrintPreview = [&](QWidget*, QPrinter& target, const std::function<void(QPrinter&)>& paint) {
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(Path("preview.pdf"));
        paint(target);
        QString reason;
        const auto shown = CPdfSource::Open(ReadAll(Path("preview.pdf")), &reason);
        previewPages = shown ? shown->PageCount() : 0;
    };
    m_frame->OnCommand(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(previewPages, 3);
}

TEST_F(AppPdfTest, ADamagedPdfIsRefusedByNameAndTheDrawingStays)
{
    DrawStroke();
    const QImage drawn = Canvas();
    const QString pdf = Path("broken.pdf");
    WriteFile(pdf, MadePdf().left(300));
    m_answers.push_back(BoxAnswer::No);   // the drawing is not saved first
    EXPECT_FALSE(m_app->OpenDocumentFile(pdf));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(m_boxes[1].contains(QStringLiteral("broken.pdf"))) << Str(m_boxes[1]);
    EXPECT_EQ(Canvas(), drawn);
    EXPECT_EQ(m_view->m_pages.Count(), 1u);
}

TEST_F(AppPdfTest, ExportPdfWritesEveryPageBesideTheDrawing)
{
    const QString pdf = Path("slides.pdf");
    WriteFile(pdf, MadePdf());
    ASSERT_TRUE(m_app->OpenDocumentFile(pdf));
    DrawStroke();
    m_frame->OnCommand(ID_PAGE_INSERT);   // a page of its own after the first
    DrawStroke({100, 300}, {400, 120});
    ASSERT_EQ(m_view->m_pages.Count(), 4u);

    // Named after the drawing, beside it, but not the PDF it came from; a
    // name without .pdf gets it.
    m_fileAnswers.push_back(Path("handout"));
    m_frame->OnCommand(ID_FILE_EXPORT_PDF);
    ASSERT_FALSE(m_fileQuestions.empty());
    EXPECT_EQ(QFileInfo(m_fileQuestions.back().suggested).fileName(), QStringLiteral("slides-ink.pdf"));
    EXPECT_TRUE(m_boxes.empty());
    QString why;
    const std::shared_ptr<const CPdfSource> out = CPdfSource::Open(ReadAll(Path("handout.pdf")), &why);
    ASSERT_TRUE(out) << Str(why);
    ASSERT_EQ(out->PageCount(), 4);
    // The PDF's pages at their sizes (A4, A4 landscape, A5) and the inserted
    // page as large as the first, which it was made like.
    const std::shared_ptr<const CPdfSource> source = CPdfSource::Open(MadePdf(), &why);
    ASSERT_TRUE(source);
    const int order[4] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out->PageSize(i).width(), source->PageSize(order[i]).width(), 0.5) << i;
        EXPECT_NEAR(out->PageSize(i).height(), source->PageSize(order[i]).height(), 0.5) << i;
    }

    // A folder where the file would go: a message naming it, nothing written.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken.pdf")));
    m_fileAnswers.push_back(Path("taken.pdf"));
    m_frame->OnCommand(ID_FILE_EXPORT_PDF);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains(QStringLiteral("taken.pdf"))) << Str(m_boxes[0]);
}
