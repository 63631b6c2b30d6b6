// A PDF whose pages are pages of a document: its bytes (kept whole, so a
// drawing file can carry them), its page sizes, and each page rendered as the
// background picture of a canvas of a given size.
//
//   QString why;
//   std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(bytes, &why);
//   if (pdf) pdf->Render(0, 1920, 2716, &picture);   // page 1 at the canvas's size
#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include "document/InkRecord.h"
#include "document/PdfReader.h"

class CPdfSource {
public:
    // A PDF a drawing file can carry (its text is at most 64 MB, in base64).
    static constexpr qint64 kMaxBytes = 40 << 20;

    // Null, with why, for bytes that are not a PDF that can be read, an
    // encrypted one (no password is asked for), one without pages, one of
    // more pages than a document may have, or more than kMaxBytes.
    static std::shared_ptr<const CPdfSource> Open(const QByteArray& bytes, QString* why);
    ~CPdfSource();

    int PageCount() const { return int(m_sizes.size()); }
    // Page index (from 0) in points, as the PDF shows it (its rotation applied).
    QSizeF PageSize(int index) const;
    const QByteArray& Bytes() const { return m_bytes; }

    // Renders page index to exactly width x height pixels (blue, green, red)
    // on white; false when the page cannot be rendered. Any thread: renders
    // one at a time.
    bool Render(int index, int width, int height, RecordPicture* picture) const;

private:
    CPdfSource() = default;
    QByteArray m_bytes;
    std::unique_ptr<IPdfReader> m_document;
    std::vector<QSizeF> m_sizes;
    mutable std::mutex m_lock;
};

// The canvas a PDF page is shown on: as wide as the view at 100 %, as high as
// the page's shape makes it, both within the surface's limits and at most
// kMaxPdfPagePixels (a page far taller than wide is made narrower).
constexpr long long kMaxPdfPagePixels = 16LL << 20;
QSize PdfPageCanvasSize(const QSizeF& points, int viewWidth);

// Renders the background pictures of a page's record ('pdfpage N' lines)
// from pdf at the canvas's size; a page that cannot be rendered keeps an
// empty picture, and its canvas shows the background colour there.
void RenderPdfPictures(std::vector<RecordOp>& ops, std::vector<RecordPicture>& pictures, const CPdfSource* pdf);
