// Printing: a sheet with the whole canvas fitted to the printable area, and
// the print, preview and setup commands going through their dialogs.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "AppFixture.h"

namespace {

using FramePrintTest = AppFixture;

// Counts page objects in the raw bytes of the file. The lookahead keeps out the page tree's own
// "/Type /Pages", so a file with one tree node and one page gives 1. It works only while the page
// objects are stored as plain text and not in compressed streams.
int PdfPageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    // Latin-1 maps each byte to one character, so binary data in the file cannot upset the
    // conversion.
    return int(QString::fromLatin1(pdf).count(page));
}

// Turns the given printer itself towards a file, so a dialog hook can call it on the printer the
// frame is about to use.
void UsePdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

// The smallest rectangle holding every pixel that is not paper white.
QRect InkedArea(const QImage& page)
{
    // Starts as a null rectangle, which a union ignores, so the first inked pixel sets the area by
    // itself. A blank page returns it unchanged, and isValid() is then false.
    QRect area;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            // One channel below 250 is enough: (255, 255, 240) counts as ink, while (252, 252,
            // 252) still passes for paper.
            if (qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

TEST_F(FramePrintTest, PdfHoldsOnePageShowingTheWholeCanvas)
{
    m_frame->OnCommand(ID_HIGHLIGHTER);
    DrawStroke({40, 300}, {500, 320});
    m_frame->OnCommand(ID_BRUSH);
    DrawStroke({100, 100}, {350, 400});
    const QImage canvas = Canvas();

    const QString pdf = Path("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    UsePdf(printer, pdf);
    ASSERT_TRUE(m_frame->PrintCanvas(printer));
    const QByteArray bytes = ReadAll(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(PdfPageCount(bytes), 1);

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // Only the picture check needs the tool; the header and page count have been checked by then.
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed: the page's picture is not checked";
    QProcess render;
    // Renders at 50 dpi, and -singlefile keeps the page number out of the name, so the result is
    // page.png.
    render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, Path(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0);
    const QImage page = QImage(Path(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());

    // A canvas wider than tall is printed on a landscape sheet, as large as
    // the printable area allows with its shape kept, starting at that
    // area's top-left corner.
    const QRect inked = InkedArea(page);
    ASSERT_TRUE(inked.isValid());
    // Read after printing, because PrintCanvas chooses the sheet's orientation and the printable
    // area turns with it.
    const QRectF printable = printer.pageLayout().paintRectPoints();
    EXPECT_EQ(canvas.width() > canvas.height(), printable.width() > printable.height());
    // Points are 1/72 inch and the picture has 50 pixels to the inch, so 72 points become 50
    // pixels.
    const double scale = 50.0 / 72.0;
    // The largest size of the canvas's shape that fits: a 1000 x 700 canvas in a 500 x 400 area
    // gives 500 x 350.
    const QSizeF fitted = QSizeF(canvas.size()).scaled(printable.size() * scale, Qt::KeepAspectRatio);
    // The strokes do not reach the canvas's corners, so these bounds match only if its background
    // counts as ink too. Two pixels are allowed for rounding.
    EXPECT_NEAR(inked.left(), printable.left() * scale, 2.0);
    EXPECT_NEAR(inked.top(), printable.top() * scale, 2.0);
    EXPECT_NEAR(inked.width(), fitted.width(), 2.0);
    EXPECT_NEAR(inked.height(), fitted.height(), 2.0);
    EXPECT_NEAR(double(inked.width()) / inked.height(), double(canvas.width()) / canvas.height(), 0.03);
    // Stretched to exactly the area found, since that may be a pixel or two off the ideal shape
    // and the two pictures must be equal in size to be compared.
    const QImage expected = canvas.scaled(inked.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(MeanDifference(page.copy(inked), expected), 8.0);
}

TEST_F(FramePrintTest, PrinterThatCannotStartIsReported)
{
    QPrinter printer(QPrinter::HighResolution);
    // The folder does not exist, so the output file cannot be created and printing fails at its
    // start.
    UsePdf(printer, Path(QStringLiteral("no/such/folder/page.pdf")));
    EXPECT_FALSE(m_frame->PrintCanvas(printer));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(Str(m_boxes[0]), "无法开始打印：打印机或输出文件不可用。");
}

class FramePrintCommandTest : public AppFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FramePrintCommandTest, PrintRunsTheDialogAndPrintsOnlyWhenAccepted)
{
    const bool accept = GetParam();
    const QString pdf = Path("printed.pdf");
    int asked = 0;
    QString docName;
    // Takes the place of the print dialog; its return value is the user's answer. It captures
    // locals by reference, so it may only be called while this test runs.
    g_pfnPrintDialog = [&](QWidget*, QPrinter& printer) {
        ++asked;
        docName = printer.docName();
        // Set even when the answer is no, so a print made in spite of it would leave a file where
        // the test looks.
        UsePdf(printer, pdf);
        return accept;
    };
    m_frame->GetCommandAction(ID_FILE_PRINT)->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Str(docName), "无标题");
    EXPECT_EQ(QFileInfo::exists(pdf), accept);
    if (accept) {
        EXPECT_EQ(PdfPageCount(ReadAll(pdf)), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FramePrintCommandTest, ::testing::Bool());

TEST_F(FramePrintTest, PreviewPaintsTheSamePage)
{
    const QString pdf = Path("preview.pdf");
    int shown = 0;
    // Paints on a PDF printer of its own instead of the one passed in, so the preview's output can
    // be read back from a file.
    g_pfnPrintPreview = [&](QWidget*, QPrinter&, const std::function<void(QPrinter&)>& paint) {
        ++shown;
        QPrinter target(QPrinter::HighResolution);
        UsePdf(target, pdf);
        paint(target);
    };
    m_frame->GetCommandAction(ID_FILE_PRINT_PREVIEW)->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(PdfPageCount(ReadAll(pdf)), 1);
}

TEST_F(FramePrintTest, PrintSetupChangesTheSharedPrinter)
{
    QPrinter* seen = nullptr;
    g_pfnPageSetup = [&](QWidget*, QPrinter& printer) {
        seen = &printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    m_frame->GetCommandAction(ID_FILE_PRINT_SETUP)->trigger();
    // Compares addresses: setup must work on the application's own printer, as changes to a copy
    // would be lost before the next print.
    ASSERT_EQ(seen, &m_app->GetPrinter());
    // Printing afterwards uses that orientation.
    QPageLayout::Orientation used = QPageLayout::Portrait;
    g_pfnPrintDialog = [&](QWidget*, QPrinter& printer) {
        used = printer.pageLayout().orientation();
        // Declines, so nothing is printed; the orientation has already been noted as the dialog
        // opened.
        return false;
    };
    m_frame->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(used, QPageLayout::Landscape);
}

} // namespace
