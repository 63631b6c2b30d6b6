/*
 * Opens a PDF held in memory, renders its pages as packed three-byte pixels and picks the canvas
 * size for a page. Open checks the bytes, hands them to the PDF library's reader and stores a size
 * for each page; the size getters work from that list alone, while Render goes back to the reader
 * under a lock. RenderPdfPictures walks a page's record and fills the pictures its PDF page
 * operations refer to.
 */
#include "document/PdfSource.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "document/Pages.h"
#include "platform/SurfaceLimits.h"

std::shared_ptr<const CPdfSource> CPdfSource::Open(const QByteArray& bytes, QString* why)
{
    if (bytes.size() > kMaxBytes) {
        *why = QStringLiteral("the PDF is larger than %1 MB").arg(kMaxBytes >> 20);
        return nullptr;
    }
    // The marker may begin anywhere in the first 1024 bytes, so a PDF with other data in front of
    // it is still accepted.
    if (!bytes.startsWith("%PDF-") && bytes.left(1024).indexOf("%PDF-") < 0) {
        *why = QStringLiteral("it is not a PDF");
        return nullptr;
    }
    std::shared_ptr<CPdfSource> pdf(new CPdfSource);
    // The reader is opened on the member, not the argument, because it may keep a reference to the
    // bytes. The member is declared before the reader, so it is also destroyed after it.
    pdf->m_bytes = bytes;
    pdf->m_document = OpenPdfReader(pdf->m_bytes, why);
    if (!pdf->m_document)
        return nullptr;
    const int pages = pdf->m_document->PageCount();
    if (pages <= 0) {
        *why = QStringLiteral("the PDF has no pages that can be read");
        return nullptr;
    }
    if (size_t(pages) > CPages::kMaxPages) {
        *why = QStringLiteral("the PDF has %1 pages; a document has at most %2").arg(pages).arg(CPages::kMaxPages);
        return nullptr;
    }
    pdf->m_sizes.reserve(size_t(pages));
    // Each size kept is finite and at least one point a side, so Render can divide by it. The test
    // below is negated so that NaN fails it too.
    for (int i = 0; i < pages; ++i) {
        QSizeF size = pdf->m_document->PageSize(i);
        // A page without a usable size is shown as A4.
        if (!(size.width() >= 1 && size.height() >= 1) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
            size = QSizeF(595.276, 841.89);
        pdf->m_sizes.push_back(size);
    }
    return pdf;
}

CPdfSource::~CPdfSource() = default;

QSizeF CPdfSource::PageSize(int index) const
{
    return index >= 0 && size_t(index) < m_sizes.size() ? m_sizes[size_t(index)] : QSizeF();
}

bool CPdfSource::Render(int index, int width, int height, RecordPicture* picture) const
{
    if (index < 0 || index >= PageCount() || !SurfaceSizeAllowed(width, height))
        return false;
    // Held to the end, as the reader takes one call at a time; the sizes need no lock, being fixed
    // once Open returns.
    const std::lock_guard<std::mutex> lock(m_lock);
    const QSizeF points = m_sizes[size_t(index)];
    // Dots per inch that make the page exactly the canvas's size.
    const double xres = 72.0 * width / points.width(), yres = 72.0 * height / points.height();
    // A4 at 1920 x 2715 gives about 232.23 by 232.19 dots an inch: each axis has its own, since
    // the canvas is rounded to whole pixels.
    QImage image = m_document->Render(index, xres, yres, width, height);
    if (image.isNull())
        return false;
    // The copy at the end reads width x height pixels, so a picture of another size is cut or
    // filled out with white first.
    if (image.size() != QSize(width, height)) {
        QImage whole(width, height, QImage::Format_RGB32);
        whole.fill(Qt::white);
        for (int y = 0; y < std::min(height, image.height()); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(image.convertToFormat(QImage::Format_RGB32).constScanLine(y)),
                        std::min(width, image.width()), reinterpret_cast<QRgb*>(whole.scanLine(y)));
        image = whole;
    }
    // Transparent parts are the paper's white.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    } else {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    // Written only from here on, so a failed render leaves the caller's picture untouched.
    picture->width = width;
    picture->height = height;
    picture->encoded.clear();
    picture->pixels.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uchar* from = image.constScanLine(y);   // blue, green, red, alpha
        BYTE* to = picture->pixels.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[4 * x];
            to[3 * x + 1] = from[4 * x + 1];
            to[3 * x + 2] = from[4 * x + 2];
        }
    }
    return true;
}

QSize PdfPageCanvasSize(const QSizeF& points, int viewWidth)
{
    const double ratio = points.height() / points.width();
    double width = std::clamp(viewWidth, 16, kMaxSurfaceSide);
    double height = width * ratio;
    // Within a side's limit and the pixel budget, keeping the page's shape.
    const double tallest = kMaxSurfaceSide;
    if (height > tallest) {
        width = std::max(1.0, width * tallest / height);
        height = tallest;
    }
    const double pixels = width * height, most = double(kMaxPdfPagePixels);
    // Area goes with the square of a side, hence the root: four times the budget halves both
    // sides.
    if (pixels > most) {
        const double shrink = std::sqrt(most / pixels);
        width *= shrink;
        height *= shrink;
    }
    return QSize(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(height))));
}

void RenderPdfPictures(std::vector<RecordOp>& ops, std::vector<RecordPicture>& pictures, const CPdfSource* pdf)
{
    if (ops.empty() || ops.front().kind != OpKind::Attach)
        return;
    const int width = ops.front().a[0], height = ops.front().a[1];
    for (const RecordOp& op : ops) {
        if (op.kind != OpKind::PdfPage || op.id >= pictures.size())
            continue;
        RecordPicture& picture = pictures[op.id];
        // Records count PDF pages from 1, Render from 0.
        if (!pdf || !pdf->Render(op.a[0] - 1, width, height, &picture))
            picture = RecordPicture();
    }
}
