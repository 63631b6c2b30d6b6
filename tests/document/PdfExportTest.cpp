// Export PDF: a document of two pages of a PDF made here (with text) and a
// page of its own, written out and read back as a user's tools read it:
// pdftotext finds the PDF's text still text, pdftoppm at 300 dpi draws each
// page as the page's record replayed directly at 300 dpi (the PDF's page
// under it rendered at that size), each page keeps its size and orientation,
// and a write that cannot happen leaves no file behind.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "document/Pages.h"
#include "document/PdfExport.h"
#include "document/PdfSource.h"
#include "document/ScaledReplay.h"
#include "tests/support/RenderedPdf.h"

namespace {

constexpr char kPdfText[] = "Quarterly numbers, second draft";

// Two pages: 8 x 11 inches portrait and 11 x 8 landscape (whole pixels at
// 300 dpi), each with a grey block, a frame and a line of text.
QByteArray TestPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    writer.setPageSize(QPageSize(QSizeF(576, 792), QPageSize::Point));
    QPainter painter(&writer);
    for (int page = 0; page < 2; ++page) {
        if (page > 0) {
            writer.setPageSize(QPageSize(QSizeF(792, 576), QPageSize::Point));
            writer.newPage();
        }
        const QRect area = painter.viewport();
        painter.fillRect(QRect(60, 60, area.width() / 3, 120), QColor(120, 120, 120));
        painter.setPen(QPen(Qt::black, 3));
        painter.drawRect(QRect(40, 40, area.width() - 80, area.height() - 80));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        painter.drawText(QPoint(60, 260), QString::fromLatin1(kPdfText));
    }
    painter.end();
    return bytes;
}

// Ink of every pen over a page's top part (canvas pixels), the highlighter
// across the PDF's text.
QByteArray Ink(int x0, int y0)
{
    QByteArray text;
    const int pens[4] = {2, 3, 4, 5};
    const char* colours[4] = {"0x00C02010", "0x00000000", "0x0000E0FF", "0x00206020"};
    for (int i = 0; i < 4; ++i) {
        text += QStringLiteral("pentype %1\nwidth %2\ncolor %3\n").arg(pens[i]).arg(5 + 4 * i).arg(colours[i]).toLatin1();
        const int y = y0 + 40 * i;
        text += QStringLiteral("down %1 %2 0\n").arg(x0).arg(y).toLatin1();
        for (int k = 1; k <= 20; ++k)
            text += QStringLiteral("move %1 %2 0\n").arg(x0 + k * (k < 10 ? 22 : 8)).arg(y + int(15 * std::sin(k * 0.6))).toLatin1();
        text += QStringLiteral("up %1 %2 0\n").arg(x0 + 9 * 22 + 11 * 8).arg(y).toLatin1();
    }
    text += "pentype 2\nwidth 3\nline 30 30 500 90\n";
    return text;
}

// A document's pages: PDF page 1 with ink, a page of its own (ruled), PDF
// page 2 with ink. The PDF's pages on canvases of half their width at 300
// dpi (576 points are 2,400 dots, 792 are 3,300), so that a replay at scale
// 2 is exactly the rendered page.
std::vector<QByteArray> Pages(const CPdfSource& pdf)
{
    return {PdfPageTexts(pdf, 1200)[0] + Ink(40, 440),
            "attach 900 600\nbkcolor 0x00F0F0F0\npaper 1 32\nclear\n" + Ink(60, 80),
            PdfPageTexts(pdf, 1650)[1] + Ink(700, 300)};
}

ParsedRecord Parsed(const QByteArray& text)
{
    ParsedRecord parsed;
    QString error;
    EXPECT_TRUE(ParseRecordScript(text, QStringLiteral("page"), &parsed, &error)) << error.toStdString();
    return parsed;
}

bool HaveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The page's record replayed directly at 300 dpi, its PDF page under it.
QImage Direct(const QByteArray& text, const CPdfSource* pdf, double scale)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas canvas;
    ScaledReplay how;
    how.scale = scale;
    QString error;
    EXPECT_TRUE(ReplayAtScale(Parsed(text), pdf, how, canvas, dc, &error)) << error.toStdString();
    return QImage(canvas.m_pBits, canvas.m_nWidth, canvas.m_nHeight, canvas.m_nStride, QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB888);
}

class PdfExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QString why;
        pdf = CPdfSource::Open(TestPdf(), &why);
        ASSERT_TRUE(pdf) << why.toStdString();
        texts = Pages(*pdf);
        target = folder.filePath(QStringLiteral("notes.pdf"));
    }
    QTemporaryDir folder;
    std::shared_ptr<const CPdfSource> pdf;
    std::vector<QByteArray> texts;
    QString target;
};

TEST_F(PdfExportTest, EachPageAtItsOwnSizeAndOrientation)
{
    QString error;
    ASSERT_TRUE(ExportDocumentPdf(texts, pdf.get(), target, {}, &error)) << error.toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::shared_ptr<const CPdfSource> out = CPdfSource::Open(file.readAll(), &error);
    ASSERT_TRUE(out) << error.toStdString();
    ASSERT_EQ(out->PageCount(), 3);
    EXPECT_NEAR(out->PageSize(0).width(), 576, 0.01);
    EXPECT_NEAR(out->PageSize(0).height(), 792, 0.01);
    // A page of its own: its canvas at the points per pixel of the PDF's
    // pages (576 / 1,200), landscape as it is.
    EXPECT_NEAR(out->PageSize(1).width(), 900 * 0.48, 0.01);
    EXPECT_NEAR(out->PageSize(1).height(), 600 * 0.48, 0.01);
    EXPECT_NEAR(out->PageSize(2).width(), 792, 0.01);
    EXPECT_NEAR(out->PageSize(2).height(), 576, 0.01);
}

TEST(PdfExportPlainTest, APageOfItsOwnIs96LogicalPixelsAnInchOfTheScreenItWasDrawnOn)
{
    // The same drawing on a screen of one pixel a logical pixel and on one of
    // two (its canvas twice as many pixels, its widths in units of two): the
    // same paper, 600 x 375 points (a page without a PDF's: 0.75 points a
    // logical pixel).
    const std::vector<QByteArray> pages{"attach 800 500\nclear\nwidth 9\ndot 100 100\n",
                                        "attach 1600 1000\nclear\nwidth 9 2000\ndot 200 200\n"};
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(BuildDocumentPdf(pages, nullptr, {}, &bytes, &error)) << error.toStdString();
    const std::shared_ptr<const CPdfSource> out = CPdfSource::Open(bytes, &error);
    ASSERT_TRUE(out) << error.toStdString();
    ASSERT_EQ(out->PageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // Whole dots at 300 dpi: within one dot.
        EXPECT_NEAR(out->PageSize(i).width(), 600, 72.0 / 300) << i;
        EXPECT_NEAR(out->PageSize(i).height(), 375, 72.0 / 300) << i;
    }
}

TEST(PdfExportPlainTest, APageTooLargeForItsResolutionIsDrawnFinerThanItCanBeNotRefused)
{
    // 12,000 pixels wide: 37,500 dots at 300 dpi, past a surface's side. The
    // page keeps its size on paper, its picture as wide as a surface can be.
    const std::vector<QByteArray> pages{"attach 12000 200\nclear\nwidth 9\nline 100 100 11900 120\n"};
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(BuildDocumentPdf(pages, nullptr, {}, &bytes, &error)) << error.toStdString();
    const std::shared_ptr<const CPdfSource> out = CPdfSource::Open(bytes, &error);
    ASSERT_TRUE(out) << error.toStdString();
    ASSERT_EQ(out->PageCount(), 1);
    EXPECT_NEAR(out->PageSize(0).width(), 12000 * 0.75, 0.5);
    EXPECT_NEAR(out->PageSize(0).height(), 200 * 0.75, 0.5);
    const double scale = ReplayScaleWithin(QSize(12000, 200), 3.125, kMaxExportPixels);
    EXPECT_LT(scale, 3.125);
    EXPECT_LE(ScaledSide(12000, scale), 32767);
    // And a page of more pixels than the budget allows.
    const double budget = ReplayScaleWithin(QSize(6000, 6000), 3.125, kMaxExportPixels);
    EXPECT_LE(double(ScaledSide(6000, budget)) * ScaledSide(6000, budget), double(kMaxExportPixels) * 1.001);
}

TEST_F(PdfExportTest, ThePdfsTextStaysTextAndEveryPageIsItsRecordAt300Dpi)
{
    if (!HaveTool("pdftoppm") || !HaveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are not installed";
    QString error;
    ASSERT_TRUE(ExportDocumentPdf(texts, pdf.get(), target, {}, &error)) << error.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {target, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QByteArray words = text.readAllStandardOutput();
    EXPECT_EQ(words.count(kPdfText), 2) << words.toStdString();

    // Every page against its record replayed directly at 300 dpi (a PDF page
    // over that page rendered at 300 dpi). pdftoppm resamples a picture even
    // at its own resolution, a fraction of a pixel off, so edges are compared
    // with their neighbours; and the engine rounds each stamp's blend down,
    // so pixels under many faint highlighter stamps are a few levels darker
    // than the ink laid over the page. Tolerance: at most 1 channel value in
    // 5,000 more than 8 levels outside its 3 x 3 neighbours in the direct
    // replay and none more than 40; a mean difference under 2 levels.
    for (int page : {1, 3, 2}) {
        SCOPED_TRACE(page);
        const QImage exported = RenderedPage(target, page, 300, folder.path());
        ASSERT_FALSE(exported.isNull());
        const QImage direct = Direct(texts[size_t(page - 1)], pdf.get(), 2.0);
        ASSERT_EQ(exported.size(), direct.size());
        const PictureDifference d = ComparePictures(exported, direct);
        EXPECT_LE(d.outsideNeighbours, 40);
        EXPECT_LE(d.farOutside, 2e-4);
        EXPECT_LT(d.mean, 2.0);
    }
    // The page of its own is its picture, kept losslessly: exactly the replay.
    if (!HaveTool("pdfimages"))
        return;
    const QString prefix = QDir(folder.path()).filePath(QStringLiteral("own"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("2"),
                                                              QStringLiteral("-l"), QStringLiteral("2"), target, prefix}),
              0);
    const QImage own = QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB888);
    const QImage direct = Direct(texts[1], pdf.get(), 2.0);
    ASSERT_EQ(own.size(), QSize(1800, 1200));
    EXPECT_EQ(ComparePictures(own, direct).worst, 0);
}

TEST_F(PdfExportTest, InkIsSharpAt300DpiNotTheScreensPixelsMagnified)
{
    if (!HaveTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils are not installed";
    QString error;
    ASSERT_TRUE(ExportDocumentPdf(texts, pdf.get(), target, {}, &error)) << error.toStdString();
    const QImage exported = RenderedPage(target, 2, 300, folder.path());
    // The screen's pixels magnified twice differ from it along every edge.
    const QImage screen = Direct(texts[1], pdf.get(), 1.0);
    const QImage magnified = screen.scaled(screen.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_GT(ComparePictures(exported, magnified).worst, 40);
}

TEST_F(PdfExportTest, ATurnedPdfPageTakesItsInkTurnedWithIt)
{
    if (!HaveTool("pdftoppm") || !HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf and poppler-utils are not installed";
    // The first page turned a quarter clockwise: shown landscape.
    const QString source = folder.filePath(QStringLiteral("source.pdf"));
    const QString turned = folder.filePath(QStringLiteral("turned.pdf"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf->Bytes());
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--rotate=+90:1"), source, turned}), 0);
    QFile file(turned);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const std::shared_ptr<const CPdfSource> rotated = CPdfSource::Open(file.readAll(), &error);
    ASSERT_TRUE(rotated) << error.toStdString();
    ASSERT_NEAR(rotated->PageSize(0).width(), 792, 0.01);
    const std::vector<QByteArray> page{PdfPageTexts(*rotated, 1650)[0] + Ink(40, 300)};
    ASSERT_TRUE(ExportDocumentPdf(page, rotated.get(), target, {}, &error)) << error.toStdString();
    const QImage exported = RenderedPage(target, 1, 300, folder.path());
    const QImage direct = Direct(page[0], rotated.get(), 2.0);
    ASSERT_EQ(exported.size(), QSize(3300, 2400));
    ASSERT_EQ(exported.size(), direct.size());
    const PictureDifference d = ComparePictures(exported, direct);
    EXPECT_LE(d.outsideNeighbours, 40);
    EXPECT_LE(d.farOutside, 2e-4);
    EXPECT_LT(d.mean, 2.0);
}

TEST_F(PdfExportTest, AWriteThatCannotHappenLeavesNoFile)
{
    QString error;
    // A folder where the file would be, a folder that does not exist, a
    // read-only file, a stopped export, a device.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.pdf")));
    EXPECT_FALSE(ExportDocumentPdf(texts, pdf.get(), folder.filePath(QStringLiteral("taken.pdf")), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ExportDocumentPdf(texts, pdf.get(), folder.filePath(QStringLiteral("none/notes.pdf")), {}, &error));
    const QString readOnly = folder.filePath(QStringLiteral("kept.pdf"));
    {
        QFile file(readOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the older file");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    if (::geteuid() != 0) {
        error.clear();
        EXPECT_FALSE(ExportDocumentPdf(texts, pdf.get(), readOnly, {}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    PdfExportOptions stop;
    stop.progress = [](size_t done, size_t) { return done < 2; };
    EXPECT_FALSE(ExportDocumentPdf(texts, pdf.get(), target, stop, &error));
    EXPECT_EQ(error, QStringLiteral("cancelled"));
    EXPECT_FALSE(ExportDocumentPdf(texts, pdf.get(), QStringLiteral("/dev/full"), {}, &error));
    // Nothing but what was there: no export, no temporary file.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("kept.pdf")});
    QFile kept(readOnly);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the older file"));
}

TEST_F(PdfExportTest, APageOfADamagedRecordIsRefusedNamingIt)
{
    std::vector<QByteArray> broken = texts;
    broken[1] = "attach 900 600\nclear\nmove x\n";
    QByteArray out;
    QString error;
    EXPECT_FALSE(BuildDocumentPdf(broken, pdf.get(), {}, &out, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("page 2:"))) << error.toStdString();
}

} // namespace
