#include "document/PdfExport.h"

// Only qpdf's own smart pointers (std::shared_ptr) are used here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <QFileInfo>
#include <QIODevice>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "document/InkScript.h"
#include "document/Pages.h"
#include "document/PdfSource.h"
#include "document/ScaledReplay.h"
#include "platform/SafeFile.h"

namespace {

// One page made ready for the PDF: its plan and its picture, compressed.
struct PageInk {
    PdfPagePlan plan;
    bool any = false;              // any ink at all (a PDF page without is left as it is)
    int width = 0, height = 0;     // the picture's pixels
    std::string rgb, alpha;        // Flate streams; alpha empty for an opaque picture
};

std::string Deflate(const uint8_t* data, size_t size)
{
    // Fast rather than small: pages of ink are mostly runs of one value.
    std::string out(compressBound(uLong(size)), '\0');
    uLongf length = uLongf(out.size());
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, data, uLong(size), 3) != Z_OK)
        return std::string();
    out.resize(length);
    return out;
}

// The picture's rows (blue, green, red, stride apart) as red, green, blue.
std::vector<uint8_t> RgbRows(const uint8_t* bits, int stride, int x0, int y0, int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = bits + size_t(y0 + y) * size_t(stride) + size_t(x0) * 3;
        uint8_t* to = rgb.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return rgb;
}

// Replays a page at the export's resolution and keeps its picture.
bool MakePageInk(const ParsedRecord& page, const CPdfSource* pdf, double plainPointsPerPixel, int dpi, PageInk* ink,
                 QString* error)
{
    ink->plan = PlanPdfPage(page, pdf, plainPointsPerPixel);
    const PdfPagePlan& plan = ink->plan;
    // The export's resolution, or what the page's size leaves of it.
    const double scale = ReplayScaleWithin(FinalCanvasSize(page), plan.pointsPerPixel * dpi / 72.0, kMaxExportPixels);
    if (plan.pdfPage < 0) {
        // A page of its own: everything it shows, opaque.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CInkCanvas canvas;
        ScaledReplay how;
        how.scale = scale;
        if (!ReplayAtScale(page, pdf, how, canvas, dc, error))
            return false;
        ink->width = canvas.m_nWidth;
        ink->height = canvas.m_nHeight;
        const std::vector<uint8_t> rgb = RgbRows(canvas.m_pBits, canvas.m_nStride, 0, 0, ink->width, ink->height);
        ink->rgb = Deflate(rgb.data(), rgb.size());
        ink->any = true;
        // Whole pixels of the picture, each pointsPerPixel / scale points.
        ink->plan.points = QSizeF(ink->width, ink->height) * (plan.pointsPerPixel / scale);
        return !ink->rgb.empty() || (*error = QStringLiteral("out of memory"), false);
    }
    // A PDF page: the ink alone, from replays on black and on white (at
    // once, on two threads), cut to the page's part of the canvas.
    CDC dcBlack, dcWhite;
    dcBlack.CreateCompatibleDC(nullptr);
    dcWhite.CreateCompatibleDC(nullptr);
    CInkCanvas black, white;
    ScaledReplay how;
    how.scale = scale;
    how.inkOnly = true;
    ScaledReplay onWhite = how;
    onWhite.matte = RGB(255, 255, 255);
    bool whiteDone = false;
    QString whiteError;
    std::thread second([&] { whiteDone = ReplayAtScale(page, pdf, onWhite, white, dcWhite, &whiteError); });
    const bool blackDone = ReplayAtScale(page, pdf, how, black, dcBlack, error);
    second.join();
    if (!blackDone)
        return false;
    if (!whiteDone) {
        *error = whiteError;
        return false;
    }
    const QSize part = ScaledCanvasSize(plan.canvas.width(), plan.canvas.height(), scale);
    ink->width = std::min(part.width(), black.m_nWidth);
    ink->height = std::min(part.height(), black.m_nHeight);
    std::vector<uint8_t> rgb, alpha;
    ink->any = InkLayerFromMattes(black.m_pBits, white.m_pBits, ink->width, ink->height, black.m_nStride, &rgb, &alpha);
    if (ink->any) {
        ink->rgb = Deflate(rgb.data(), rgb.size());
        ink->alpha = Deflate(alpha.data(), alpha.size());
        if (ink->rgb.empty() || ink->alpha.empty()) {
            *error = QStringLiteral("out of memory");
            return false;
        }
    }
    return true;
}

QPDFObjectHandle ImageStream(QPDF& qpdf, int width, int height, const std::string& data, bool gray)
{
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&qpdf);
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(gray ? "/DeviceGray" : "/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return image;
}

QPDFObjectHandle InkImage(QPDF& qpdf, const PageInk& ink)
{
    QPDFObjectHandle image = ImageStream(qpdf, ink.width, ink.height, ink.rgb, false);
    if (!ink.alpha.empty())
        image.getDict().replaceKey("/SMask", ImageStream(qpdf, ink.width, ink.height, ink.alpha, true));
    return image;
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string s = text;
    // Trailing zeros say nothing.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// The matrix from the page as it is shown (origin bottom-left, its shown
// width and height) to its own space: its visible box, turned by /Rotate
// (degrees clockwise as it is shown).
std::string ShownToPageSpace(const QPDFObjectHandle::Rectangle& box, int rotate)
{
    const double w = box.urx - box.llx, h = box.ury - box.lly;
    double m[6] = {1, 0, 0, 1, box.llx, box.lly};
    switch (rotate) {
    case 90: m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0, m[4] = box.llx + w, m[5] = box.lly; break;
    case 180: m[0] = -1, m[1] = 0, m[2] = 0, m[3] = -1, m[4] = box.llx + w, m[5] = box.lly + h; break;
    case 270: m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[4] = box.llx, m[5] = box.lly + h; break;
    default: break;
    }
    std::string out;
    for (double v : m)
        out += Number(v) + " ";
    return out + "cm\n";
}

QPDFObjectHandle::Rectangle VisibleBox(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle box = page.getCropBox(false, false);
    QPDFObjectHandle::Rectangle r = box.isRectangle() ? box.getArrayAsRectangle() : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    // Corners in any order.
    return QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                       std::max(r.lly, r.ury));
}

int PageRotation(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    int degrees = rotate.isInteger() ? int(rotate.getIntValue() % 360) : 0;
    if (degrees < 0)
        degrees += 360;
    return degrees % 90 == 0 ? degrees : 0;
}

// A name for the ink among the page's pictures that none of them has.
std::string FreeName(QPDFObjectHandle xobjects)
{
    for (int n = 0;; ++n) {
        const std::string name = "/InkoraInk" + (n ? std::to_string(n) : std::string());
        if (!xobjects.isDictionary() || !xobjects.hasKey(name))
            return name;
    }
}

// Lays the ink over a page of the PDF: its contents kept whole (inside a
// saved graphics state, so nothing they set reaches the ink), then the ink
// over the whole visible page.
void LayInkOver(QPDF& qpdf, QPDFPageObjectHelper& page, const PageInk& ink)
{
    QPDFObjectHandle object = page.getObjectHandle();
    // The page's own resources, so that pages sharing them get no ink of ours.
    QPDFObjectHandle resources = object.getKey("/Resources");
    resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
    const std::string name = FreeName(xobjects);
    xobjects.replaceKey(name, qpdf.makeIndirectObject(InkImage(qpdf, ink)));
    resources.replaceKey("/XObject", xobjects);
    object.replaceKey("/Resources", resources);

    const QPDFObjectHandle::Rectangle box = VisibleBox(page);
    const int rotate = PageRotation(page);
    const bool turned = rotate == 90 || rotate == 270;
    const double shownWidth = turned ? box.ury - box.lly : box.urx - box.llx;
    const double shownHeight = turned ? box.urx - box.llx : box.ury - box.lly;
    const std::string overlay = "\nQ\nq\n" + ShownToPageSpace(box, rotate) + Number(shownWidth) + " 0 0 " +
                                Number(shownHeight) + " 0 0 cm\n" + name + " Do\nQ\n";
    // A contents array of the page's own (one shared with another page
    // would take the ink there too).
    QPDFObjectHandle contents = object.getKey("/Contents");
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    array.appendItem(qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, "q\n")));
    if (contents.isStream())
        array.appendItem(contents);
    else if (contents.isArray())
        for (const QPDFObjectHandle& item : contents.getArrayAsVector())
            array.appendItem(item);
    array.appendItem(qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, overlay)));
    object.replaceKey("/Contents", array);
}

// A page of its own: the picture filling it.
QPDFObjectHandle PageOfItsOwn(QPDF& qpdf, const PageInk& ink)
{
    const double w = ink.plan.points.width(), h = ink.plan.points.height();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/InkoraPage", qpdf.makeIndirectObject(InkImage(qpdf, ink)));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, w, h)));
    page.replaceKey("/Resources", resources);
    const std::string content = "q\n" + Number(w) + " 0 0 " + Number(h) + " 0 0 cm\n/InkoraPage Do\nQ\n";
    page.replaceKey("/Contents", qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, content)));
    return qpdf.makeIndirectObject(page);
}

// Canvas pixels a logical pixel of the screen a page was drawn on: the
// scale its first width of several pixels a unit names (1 when none does).
double ScreenPixelsPerUnit(const ParsedRecord& page)
{
    for (const RecordOp& op : page.ops) {
        if (op.kind == OpKind::Width && op.a[1] > 0)
            return std::clamp(op.a[1] / 1000.0, double(kMinPixelsPerUnit), double(kMaxPixelsPerUnit));
    }
    return 1;
}

bool ParsePage(const QByteArray& text, size_t index, ParsedRecord* page, QString* error)
{
    const QString name = QStringLiteral("page %1").arg(index + 1);
    return ParseRecordScript(text, name, page, error);
}

} // namespace

int ShownPdfPage(const ParsedRecord& page)
{
    int shown = -1, pending = -1;
    for (size_t i = 0; i < page.ops.size(); ++i) {
        const RecordOp& op = page.ops[i];
        const bool hidden = i < page.hidden.size() && page.hidden[i];
        if (op.kind == OpKind::PdfPage)
            pending = op.a[0] - 1;
        else if (op.kind == OpKind::Clear && !hidden)
            shown = pending;
    }
    return shown;
}

PdfPagePlan PlanPdfPage(const ParsedRecord& page, const CPdfSource* pdf, double plainPointsPerPixel)
{
    PdfPagePlan plan;
    if (page.ops.empty() || page.ops.front().kind != OpKind::Attach)
        return plan;
    const int pdfPage = pdf ? ShownPdfPage(page) : -1;
    plan.canvas = QSize(page.ops.front().a[0], page.ops.front().a[1]);
    if (pdfPage >= 0 && pdfPage < pdf->PageCount()) {
        plan.pdfPage = pdfPage;
        plan.points = pdf->PageSize(pdfPage);
        plan.pointsPerPixel = plan.points.width() / std::max(1, plan.canvas.width());
        return plan;
    }
    // All of a page of its own, as large as it grew.
    plan.canvas = FinalCanvasSize(page);
    plan.pointsPerPixel = plainPointsPerPixel > 0 ? plainPointsPerPixel : kPlainPointsPerPixel / ScreenPixelsPerUnit(page);
    plan.points = QSizeF(plan.canvas) * plan.pointsPerPixel;
    return plan;
}

double PlainPointsPerPixel(const std::vector<QByteArray>& pages, const CPdfSource* pdf)
{
    if (!pdf)
        return 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        ParsedRecord page;
        QString ignored;
        if (!ParsePage(pages[i], i, &page, &ignored))
            continue;
        const PdfPagePlan plan = PlanPdfPage(page, pdf, kPlainPointsPerPixel);
        if (plan.pdfPage >= 0)
            return plan.pointsPerPixel;
    }
    return 0;
}

bool BuildDocumentPdf(const std::vector<QByteArray>& pages, const CPdfSource* pdf, const PdfExportOptions& options,
                      QByteArray* out, QString* error)
{
    const int dpi = std::clamp(options.dpi, 72, 1200);
    const double plainPointsPerPixel = PlainPointsPerPixel(pages, pdf);
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        if (pdf)
            qpdf.processMemoryFile("the document's PDF", pdf->Bytes().constData(), size_t(pdf->Bytes().size()));
        else
            qpdf.emptyPDF();
        QPDFPageDocumentHelper tree(qpdf);
        tree.pushInheritedAttributesToPage();
        // The document's pages in their order take the PDF's place; a PDF
        // page shown twice is copied for its second showing.
        std::vector<QPDFPageObjectHelper> original = tree.getAllPages();
        for (QPDFPageObjectHelper& page : original)
            tree.removePage(page);
        std::vector<bool> used(original.size(), false);
        for (size_t i = 0; i < pages.size(); ++i) {
            ParsedRecord page;
            if (!ParsePage(pages[i], i, &page, error))
                return false;
            PageInk ink;
            if (!MakePageInk(page, pdf, plainPointsPerPixel, dpi, &ink, error)) {
                *error = QStringLiteral("page %1: %2").arg(i + 1).arg(*error);
                return false;
            }
            const int n = ink.plan.pdfPage;
            if (n >= 0 && size_t(n) < original.size()) {
                QPDFPageObjectHelper shown = used[size_t(n)] ? original[size_t(n)].shallowCopyPage() : original[size_t(n)];
                used[size_t(n)] = true;
                if (ink.any)
                    LayInkOver(qpdf, shown, ink);
                tree.addPage(shown, false);
            } else if (n >= 0) {
                *error = QStringLiteral("page %1 shows page %2 of the PDF, which has %3").arg(i + 1).arg(n + 1).arg(original.size());
                return false;
            } else {
                qpdf.addPage(PageOfItsOwn(qpdf, ink), false);
            }
            if (options.progress && !options.progress(i + 1, pages.size())) {
                *error = QStringLiteral("cancelled");
                return false;
            }
        }
        QPDFWriter writer(qpdf);
        writer.setOutputMemory();
        writer.setCompressStreams(true);
        writer.setDecodeLevel(qpdf_dl_none);   // the PDF's own streams as they were
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        *out = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        return true;
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("out of memory");
    } catch (const std::exception& e) {
        *error = QStringLiteral("the PDF's pages could not be copied: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool ExportDocumentPdf(const std::vector<QByteArray>& pages, const CPdfSource* pdf, const QString& path,
                       const PdfExportOptions& options, QString* error)
{
    // Refused before the pages are drawn, when it would be refused after.
    if (const QString refusal = WriteRefusal(path); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QByteArray bytes;
    if (!BuildDocumentPdf(pages, pdf, options, &bytes, error))
        return false;
    return SaveFileAtomically(
        path, [&](QIODevice& file, QString*) { return file.write(bytes) == bytes.size(); }, error);
}

bool RenderDrawingPdf(const QString& drawingPath, const QString& outputPath, QString* error)
{
    const bool fromStdin = drawingPath == QLatin1String("-");
    const QString name = fromStdin ? QString::fromLatin1(kStdinScriptName) : drawingPath;
    const auto fail = [&](const QString& what) {
        *error = QStringLiteral("%1:%2: %3").arg(name).arg(kWholeScriptLine).arg(what);
        return false;
    };
    // Checked first: pages take a while to draw, only to find they cannot be saved.
    if (QFileInfo(outputPath).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("cannot write '%1': the file to write is a .pdf").arg(outputPath));
    if (const QString refusal = WriteRefusal(outputPath); !refusal.isEmpty())
        return fail(QStringLiteral("cannot write '%1': %2").arg(outputPath, refusal));
    QString why;
    const int fd = fromStdin ? ::dup(0) : OpenForReading(drawingPath, ReadableKind::RegularFileOrPipe, &why);
    if (fd < 0)
        return fail(QStringLiteral("cannot read the drawing: %1").arg(why.isEmpty() ? QStringLiteral("no input") : why));
    QByteArray text;
    const bool read = ReadToEnd(fd, qint64(2 * RecordLimits::kMaxBytes), &text, &why);
    ::close(fd);
    if (!read)
        return fail(QStringLiteral("cannot read the drawing: %1").arg(why));
    if (text.startsWith("\x89PNG\r\n\x1a\n")) {
        QByteArray packed;
        if (!ReadRecordFromPngBytes(text, &packed) || !UnpackRecord(packed, &text))
            return fail(QStringLiteral("a PNG without an Inkora drawing in it (or a damaged one)"));
    }
    PageTexts pages;
    ParsedRecord first;
    std::shared_ptr<const CPdfSource> pdf;
    if (!ParsePages(text, name, &pages, &first, error, &pdf))
        return false;
    if (!ExportDocumentPdf(pages.texts, pdf.get(), outputPath, {}, &why))
        return fail(QStringLiteral("cannot write '%1': %2").arg(outputPath, why));
    return true;
}
