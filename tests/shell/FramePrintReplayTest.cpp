// Printing by replay: each sheet holds its page's record replayed at the
// printer's resolution (a 1,200 dpi printer gets 600 dpi, the finest a sheet
// is drawn at), kept without loss (pdfimages takes out exactly the replay)
// and drawn so by a viewer (pdftoppm), not the screen's pixels magnified;
// every page or a range, each sheet turned the way its page is shaped.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "AppFixture.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"
#include "document/ScaledReplay.h"
#include "tests/support/MadePdf.h"
#include "tests/support/RenderedPdf.h"

namespace {

using FramePrintReplayTest = AppFixture;

// The pictures of page `page` (from 1) of a PDF, as pdfimages takes them out.
std::vector<QImage> PicturesOf(const QString& pdf, int page, const QString& prefix)
{
    QProcess::execute(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
                                                    QStringLiteral("-l"), QString::number(page), pdf, prefix});
    std::vector<QImage> pictures;
    for (int i = 0;; ++i) {
        const QImage image(prefix + QStringLiteral("-%1.png").arg(i, 3, 10, QLatin1Char('0')));
        if (image.isNull())
            break;
        pictures.push_back(image.convertToFormat(QImage::Format_RGB888));
    }
    return pictures;
}

} // namespace

TEST_F(FramePrintReplayTest, EverySheetIsItsPageReplayedAtThePrintersResolution)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QString slides = Path("slides.pdf");
    WriteFile(slides, MadePdf());
    ASSERT_TRUE(m_app->OpenDocumentFile(slides));
    m_frame->OnCommand(ID_BRUSH);
    DrawStroke({40, 60}, {300, 140});
    m_frame->OnCommand(ID_PAGE_NEXT);
    m_frame->OnCommand(ID_HIGHLIGHTER);
    DrawStroke({100, 300}, {400, 120});
    ASSERT_EQ(m_view->m_pages.Count(), 3u);

    const QString printed = Path("printed.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    ASSERT_EQ(printer.resolution(), 1200);
    ASSERT_TRUE(m_frame->PrintCanvas(printer));
    QString why;
    const std::shared_ptr<const CPdfSource> sheets = CPdfSource::Open(ReadAll(printed), &why);
    ASSERT_TRUE(sheets) << Str(why);
    ASSERT_EQ(sheets->PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ParsedRecord page;
        ASSERT_TRUE(ParseRecordScript(m_view->m_pages.PageScript(size_t(i)), QStringLiteral("page"), &page, &why));
        const QSize canvas = FinalCanvasSize(page);
        const bool landscape = canvas.width() > canvas.height();
        EXPECT_EQ(sheets->PageSize(i).width() > sheets->PageSize(i).height(), landscape);
        // The sheet's printable area in dots, as the frame fitted the page to it.
        printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
        const double fit = std::min(double(area.width()) / canvas.width(), double(area.height()) / canvas.height());
        const double scale = PrintReplayScale(canvas, fit, 1200);
        EXPECT_NEAR(scale, std::min(fit / 2, kMaxReplayScale), 1e-9);   // 600 dpi, within the replay's limits
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CInkCanvas replayed;
        ScaledReplay how;
        how.scale = scale;
        ASSERT_TRUE(ReplayAtScale(page, m_view->m_pages.Pdf(), how, replayed, dc));
        const QImage direct = QImage(replayed.m_pBits, replayed.m_nWidth, replayed.m_nHeight, replayed.m_nStride,
                                     QImage::Format_BGR888)
                                  .convertToFormat(QImage::Format_RGB888);
        // Far finer than the screen's pixels, and the sheet's picture is it.
        EXPECT_GT(direct.width(), 2 * canvas.width());
        const std::vector<QImage> pictures = PicturesOf(printed, i + 1, Path(QStringLiteral("sheet%1").arg(i)));
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_TRUE(pictures[0] == direct);
        // As a viewer draws the sheet at 600 dpi: the replay, at the
        // printable area's corner, within the tolerance of PdfExportTest (a
        // picture laid a fraction of a pixel off).
        // (Not where the replay's scale is held at its limit, and the
        // picture is magnified onto the sheet.)
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() || scale < fit / 2)
            continue;
        const QImage sheet = RenderedPage(printed, i + 1, 600, m_dir.path());
        ASSERT_FALSE(sheet.isNull());
        const QRect corner = printer.pageLayout().paintRectPixels(600);
        const PictureDifference d = ComparePictures(sheet.copy(QRect(corner.topLeft(), direct.size())), direct);
        EXPECT_LE(d.outsideNeighbours, 40);
        EXPECT_LE(d.farOutside, 2e-4);
        EXPECT_LT(d.mean, 2.0);
    }

    // A range: the last two pages.
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    ASSERT_TRUE(m_frame->PrintCanvas(printer));
    const std::shared_ptr<const CPdfSource> range = CPdfSource::Open(ReadAll(printed), &why);
    ASSERT_TRUE(range) << Str(why);
    ASSERT_EQ(range->PageCount(), 2);
    EXPECT_GT(range->PageSize(0).width(), range->PageSize(0).height());
    EXPECT_LT(range->PageSize(1).width(), range->PageSize(1).height());
}

TEST(PrintReplayScaleTest, TheFinestASheetIsDrawnAtAndItsMemory)
{
    // Fits within the printer's resolution, at most 600 dpi, at most 64 Mpixels.
    EXPECT_DOUBLE_EQ(PrintReplayScale(QSize(1000, 700), 3.0, 300), 3.0);
    EXPECT_DOUBLE_EQ(PrintReplayScale(QSize(1000, 700), 6.0, 1200), 3.0);
    const double big = PrintReplayScale(QSize(4000, 3000), 4.0, 600);
    EXPECT_LE(4000 * big * 3000 * big, double(kMaxPrintPixels) * 1.0001);
    EXPECT_GT(4000 * big * 3000 * big, double(kMaxPrintPixels) * 0.99);
}
