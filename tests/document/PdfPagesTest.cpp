// PDF pages: a PDF made here (text and shapes) opened as the pages of a
// document, each rendered as its page's background when first shown, written
// on, saved with the PDF inside once and read back; and hostile PDFs refused
// with a reason or rendered within the limits.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>
#include <vector>

#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"
#include "platform/SurfaceLimits.h"
#include "tests/document/RecordTestSupport.h"
#include "tests/support/MadePdf.h"
#include "tests/support/PdfPages.h"

namespace {

using recordtest::Surface;

// Starts with no canvas attached; opening a PDF or loading a record does that. The device context
// comes first so that it is destroyed after the drawing that uses it.
struct Window {
    CDC dc;
    CDrawing drawing;
    Window() { dc.CreateCompatibleDC(nullptr); }
    std::vector<BYTE> Pixels() const { return Surface::BytesOf(drawing.Canvas()); }
    // What the page at (x, y) shows (0x00BBGGRR).
    COLORREF At(int x, int y) const
    {
        const CInkCanvas& c = drawing.Canvas();
        // Blue is stored first, so the bytes are put together in reverse to give a COLORREF.
        const BYTE* p = c.m_pBits + size_t(y) * size_t(c.m_nStride) + 3 * size_t(x);
        return COLORREF(p[2]) | (COLORREF(p[1]) << 8) | (COLORREF(p[0]) << 16);
    }
};

// The first page of a PDF in the window, the others as text.
void OpenPdf(Window& window, CPages& pages, const std::shared_ptr<const CPdfSource>& pdf, int viewWidth)
{
    OpenPdfPages(window.dc, window.drawing, pages, pdf, viewWidth);
}

void Stroke(CDrawing& drawing, int x, int y)
{
    // Pen, width and colour are set on every call, so the stroke does not depend on what the shown
    // page used last. It reaches 130 pixels right and 40 down from its start, which has to fit the
    // page.
    drawing.SetPenType(PENTYPE_PEN);
    drawing.SetWidth(6);
    drawing.SetColor(0x0000FF);
    drawing.PenDown(x, y, 0);
    drawing.PenMove(POINT{x + 60, y + 20}, 0);
    drawing.PenMove(POINT{x + 120, y + 10}, 0);
    drawing.PenUp(x + 130, y + 40, 0);
}

TEST(PdfPagesTest, EachPageIsItsPdfPageAtTheViewsWidthRenderedWhenShown)
{
    QString why;
    const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(MadePdf(), &why);
    ASSERT_TRUE(pdf) << why.toStdString();
    ASSERT_EQ(pdf->PageCount(), 3);
    // A4 is 210 x 297 mm, which at 72 points an inch is about 595.3 x 841.9. One point of slack
    // allows for rounding in the made PDF.
    EXPECT_NEAR(pdf->PageSize(0).width(), 595.3, 1.0);
    EXPECT_NEAR(pdf->PageSize(1).width(), 841.9, 1.0);   // landscape
    Window window;
    CPages pages(window.drawing);
    OpenPdf(window, pages, pdf, 400);
    ASSERT_EQ(pages.Count(), 3u);
    // Page 1: 400 pixels wide, A4's shape; the square dark, the margin white,
    // and no notice drawn over it.
    const CInkCanvas& canvas = window.drawing.Canvas();
    EXPECT_EQ(canvas.m_nWidth, 400);
    // The height follows from the page's shape: 400 x 841.9 / 595.3 is about 566.
    EXPECT_NEAR(canvas.m_nHeight, 566, 1);
    EXPECT_EQ(window.At(100, 100), COLORREF(0));
    EXPECT_EQ(window.At(20, 20), COLORREF(0xFFFFFF));
    EXPECT_EQ(window.At(5, 5), COLORREF(0xFFFFFF));
    // Only the pages shown have pixels.
    EXPECT_FALSE(pages.IsLive(1));
    EXPECT_FALSE(pages.IsLive(2));
    // The canvas reference taken above stays in use: the same drawing now holds page 2, so its
    // sizes are read anew. Turned on its side, A4 gives 400 x 595.3 / 841.9, about 283.
    ASSERT_TRUE(pages.Show(1));
    EXPECT_EQ(canvas.m_nWidth, 400);
    EXPECT_NEAR(canvas.m_nHeight, 283, 1);                // landscape
    EXPECT_EQ(window.At(75, 75), COLORREF(0));
    // Erase all keeps the PDF; the eraser gives it back.
    const std::vector<BYTE> page2 = window.Pixels();
    Stroke(window.drawing, 40, 60);
    // Makes sure the stroke left a mark, as otherwise the comparison after Clear would hold
    // without Clear doing anything.
    ASSERT_NE(window.Pixels(), page2);
    window.drawing.Clear();
    EXPECT_EQ(window.Pixels(), page2);
}

TEST(PdfPagesTest, WrittenOnSavedAndReadBackWithThePdfInsideOnce)
{
    const QByteArray bytes = MadePdf();
    QString why;
    const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(bytes, &why);
    ASSERT_TRUE(pdf) << why.toStdString();
    Window window;
    CPages pages(window.drawing);
    OpenPdf(window, pages, pdf, 360);
    Stroke(window.drawing, 30, 40);
    ASSERT_TRUE(pages.Show(2));
    Stroke(window.drawing, 60, 90);
    // Page index 2 is shown, so the new page becomes index 3 and the count 4.
    ASSERT_TRUE(pages.Insert());                            // a page of its own after the PDF's
    Stroke(window.drawing, 10, 10);
    std::vector<std::vector<BYTE>> shown;
    // Pictures are taken by showing each page in turn, the same way the reopened document is read
    // below.
    for (size_t p = 0; p < pages.Count(); ++p) {
        ASSERT_TRUE(pages.Show(p));
        shown.push_back(window.Pixels());
    }
    const QByteArray text = pages.Script();
    // The newline and the space in the pattern keep "pdfpage" lines out of the count of "pdf"
    // lines. The inserted page adds no "pdfpage" line, so three remain.
    EXPECT_EQ(text.count("\npdf "), 1);
    EXPECT_EQ(text.count("\npdfpage "), 3);

    PageTexts read;
    ParsedRecord first;
    QString error;
    std::shared_ptr<const CPdfSource> carried;
    ASSERT_TRUE(ParsePages(text, QStringLiteral("lesson.ink"), &read, &first, &error, &carried)) << error.toStdString();
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->Bytes(), bytes);
    Window other;
    // The first page comes back parsed and is loaded directly. Adopt then takes the texts of all
    // pages, told that index 0 is the one shown, with the PDF the others are rendered from.
    other.drawing.Load(&other.dc, first.ops, first.hidden, first.pictures, ChangeOrigin::Open, first.notices,
                       first.history);
    CPages reopened(other.drawing);
    reopened.Adopt(read.texts, 0, carried);
    ASSERT_EQ(reopened.Count(), 4u);
    for (size_t p = 0; p < 4; ++p) {
        ASSERT_TRUE(reopened.Show(p));
        EXPECT_EQ(other.Pixels(), shown[p]) << "page " << p;
        // Index 1 was never written on, so it alone may have nothing to undo; the strokes on the
        // others must have kept their history.
        EXPECT_TRUE(other.drawing.CanUndo() || p == 1) << "page " << p;
    }
}

// A PDF written by hand: pages of one size, an exact cross-reference table.
QByteArray HandMadePdf(int pages, double width, double height)
{
    QByteArray out = "%PDF-1.4\n";
    // Entry k holds the byte offset of object k + 1. The offset is stored before the object is
    // appended, because the table must point at its first byte; the new size then serves as its
    // number.
    std::vector<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Order matters here: the catalogue must become object 1 and the page tree object 2, since
    // both numbers are written into the text. Pages follow from 3 on, so two pages give the kids
    // "3 0 R 4 0 R".
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(i + 3) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    // QByteArray::number writes a double with six significant digits, so 14400 stays as it is,
    // while a size of a million would turn into exponent form, which PDF does not allow.
    for (int i = 0; i < pages; ++i)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " +
               QByteArray::number(height) + "] >>");
    // Taken before the table is appended, so that startxref points at the word xref.
    const qsizetype xref = out.size();
    // The size counts the free entry 0 as well: one page makes three objects and a size of 4.
    // Every entry must be exactly 20 bytes, hence the padding to ten digits and the space before
    // each newline.
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype at : offsets)
        out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Returns an empty array when qpdf is absent or any step fails, which the caller takes as a case
// that could not be made.
QByteArray Encrypted(const QByteArray& pdf, const QTemporaryDir& dir)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return QByteArray();
    QFile in(dir.filePath(QStringLiteral("plain.pdf")));
    if (!in.open(QIODevice::WriteOnly) || in.write(pdf) != pdf.size())
        return QByteArray();
    // Closing writes out what is still buffered before qpdf reads the file.
    in.close();
    const QString out = dir.filePath(QStringLiteral("locked.pdf"));
    QProcess process;
    process.start(qpdf, {QStringLiteral("--encrypt"), QStringLiteral("secret"), QStringLiteral("owner"), QStringLiteral("256"),
                         QStringLiteral("--"), in.fileName(), out});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    QFile locked(out);
    return locked.open(QIODevice::ReadOnly) ? locked.readAll() : QByteArray();
}

TEST(PdfPagesTest, HostilePdfsAreRefusedWithAReasonOrRenderedWithinTheLimits)
{
    const QByteArray good = MadePdf();
    // The fixed seed gives the same noise and the same changed bytes on each run, so a failure can
    // be repeated.
    std::mt19937 random(26);
    QByteArray noise(20000, '\0');
    for (char& c : noise)
        c = char(random());
    QByteArray mangled = good;
    for (int i = 0; i < 400; ++i)
        mangled[qsizetype(random() % quint32(mangled.size()))] = char(random());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray locked = Encrypted(good, dir);

    struct Case {
        const char* what;
        QByteArray bytes;
        const char* refusal;   // null: may open, then every page renders within the limits
    };
    // The last sizes strain the fit to a 1920 pixel view: 10 x 14400 points at full width would be
    // 2,764,800 pixels high, so the canvas has to come out narrower.
    std::vector<Case> cases = {
        {"empty", QByteArray(), "not a PDF"},
        {"random bytes", noise, "not a PDF"},
        {"random bytes after a header", "%PDF-1.7\n" + noise, nullptr},
        {"cut short", good.left(good.size() / 2), nullptr},
        {"cut to its header", good.left(40), nullptr},
        {"bytes changed", mangled, nullptr},
        {"100,000 pages", HandMadePdf(100000, 200, 200), "100000 pages"},
        {"a page 20000 pt square", HandMadePdf(1, 20000, 20000), nullptr},
        {"a page 14400 x 10 pt", HandMadePdf(1, 14400, 10), nullptr},
        {"a page 10 x 14400 pt", HandMadePdf(1, 10, 14400), nullptr},
    };
    if (!locked.isEmpty())
        cases.push_back({"encrypted, no password", locked, "password"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(c.bytes, &why);
        if (c.refusal) {
            EXPECT_FALSE(pdf);
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << why.toStdString();
            continue;
        }
        // A damaged file may open or not, but a refusal has to come with a reason.
        if (!pdf) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        // Four pages at most are rendered, which bounds the time a case can take.
        for (int i = 0; i < std::min(pdf->PageCount(), 4); ++i) {
            const QSize size = PdfPageCanvasSize(pdf->PageSize(i), 1920);
            // Widened before multiplying, so that a large size cannot overflow an int and slip
            // under the limit.
            EXPECT_LE(qint64(size.width()) * size.height(), kMaxPdfPagePixels);
            EXPECT_LE(size.height(), kMaxSurfaceSide);
            RecordPicture picture;
            // A page that cannot be rendered is accepted. One that can must fill its rows without
            // padding, three bytes a pixel.
            if (pdf->Render(i, size.width(), size.height(), &picture))
                EXPECT_EQ(picture.pixels.size(), size_t(size.width()) * size_t(size.height()) * 3);
        }
    }
    // Stands at the end so that the other cases have already run when the test reports itself
    // skipped.
    if (locked.isEmpty())
        GTEST_SKIP() << "qpdf is not installed: the encrypted case was not made";
}

TEST(PdfPagesTest, ADrawingFileWithADamagedPdfOrPageNamesItsLine)
{
    const QByteArray page = "attach 40 30\nbkcolor 0x00FFFFFF\npdfpage 4\nclear\n";
    InkCommand pdf;
    pdf.op = OpKind::Pdf;
    pdf.data = MadePdf();
    QByteArray carried;
    AppendOpLine(carried, pdf, OpNumbers::Drawing);
    struct Case {
        const char* what;
        QByteArray text;
        const char* error;
    };
    const Case cases[] = {
        {"a page of the PDF it has not", carried + "page\n" + page, "x.ink:3: pdfpage 4: the PDF has 3 pages"},
        {"pdfpage without a PDF", "page\n" + page, "x.ink:2: pdfpage 4: the drawing carries no PDF"},
        {"a PDF that is none", "pdf bm9uZQ==\npage\n" + page, "x.ink:1: the PDF it carries cannot be read"},
        {"a PDF after the first page", "page\nattach 4 4\npdf bm9uZQ==\n", "x.ink:3: a drawing carries one 'pdf'"},
        {"a PDF without pages", carried + page, "x.ink:1: a drawing that carries a PDF"},
        {"pdfpage 0", carried + "page\nattach 4 4\npdfpage 0\n", "x.ink:4: pdfpage 0: the PDF's pages count from 1"},
    };
    for (const Case& c : cases) {
        PageTexts read;
        ParsedRecord first;
        QString error;
        EXPECT_FALSE(ParsePages(c.text, QStringLiteral("x.ink"), &read, &first, &error)) << c.what;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << c.what << ": " << error.toStdString();
    }
}

} // namespace
