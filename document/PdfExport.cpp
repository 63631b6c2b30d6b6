#include "document/PdfExport.h"

#include <zlib.h>

#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "document/InkScript.h"
#include "document/Pages.h"
#include "document/PdfSource.h"
#include "document/PdfWriter.h"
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
    // A page's picture that does not fit in memory fails the export, not the program.
    try {
        std::unique_ptr<IPdfWriter> writer = OpenPdfWriter(pdf ? &pdf->Bytes() : nullptr, error);
        if (!writer)
            return false;
        const int originals = writer->OriginalPageCount();
        for (size_t i = 0; i < pages.size(); ++i) {
            ParsedRecord page;
            if (!ParsePage(pages[i], i, &page, error))
                return false;
            PageInk ink;
            if (!MakePageInk(page, pdf, plainPointsPerPixel, dpi, &ink, error)) {
                *error = QStringLiteral("page %1: %2").arg(i + 1).arg(*error);
                return false;
            }
            PdfInkPicture picture;
            picture.width = ink.width;
            picture.height = ink.height;
            picture.rgb = &ink.rgb;
            picture.alpha = &ink.alpha;
            picture.pointsWidth = ink.plan.points.width();
            picture.pointsHeight = ink.plan.points.height();
            const int n = ink.plan.pdfPage;
            bool added = false;
            if (n >= 0 && n < originals) {
                added = writer->AddOriginalPage(n, ink.any ? &picture : nullptr, error);
            } else if (n >= 0) {
                *error = QStringLiteral("page %1 shows page %2 of the PDF, which has %3").arg(i + 1).arg(n + 1).arg(originals);
                return false;
            } else {
                added = writer->AddPageOfItsOwn(picture, error);
            }
            if (!added)
                return false;
            if (options.progress && !options.progress(i + 1, pages.size())) {
                *error = QStringLiteral("cancelled");
                return false;
            }
        }
        return writer->Write(out, error);
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("out of memory");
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
    QByteArray text;
    if (!ReadDrawingText(drawingPath, &text, &why))
        return fail(why);
    PageTexts pages;
    ParsedRecord first;
    std::shared_ptr<const CPdfSource> pdf;
    if (!ParsePages(text, name, &pages, &first, error, &pdf))
        return false;
    if (!ExportDocumentPdf(pages.texts, pdf.get(), outputPath, {}, &why))
        return fail(QStringLiteral("cannot write '%1': %2").arg(outputPath, why));
    return true;
}
