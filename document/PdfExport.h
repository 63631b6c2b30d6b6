// A document's pages as a PDF: every page at its own size and orientation.
// A page that shows a page of the document's PDF is that page itself, as the
// PDF has it (its text still text, its links and fonts kept), with the ink
// laid over it as a picture with coverage; any other page is a page of its
// own holding a picture of the whole page (background, paper and ink).
//
//   std::vector<QByteArray> texts;               // CPages::PageScript of each page
//   QString why;
//   if (!ExportDocumentPdf(texts, pages.Pdf(), "notes.pdf", {}, &why)) ... why
//
// Pixels and points. The ink is the page's record replayed (ReplayAtScale)
// at the export's resolution, 300 dots an inch unless asked otherwise:
//  - a page from the PDF: the canvas's width is the PDF page's width (its
//    visible box, turned as the page is shown), so a canvas pixel is
//    page width / canvas width points; ink beyond the page (a canvas grown
//    past it) is left out;
//  - any other page: its whole canvas, at the points per pixel of the
//    document's first PDF page when it has one (a page inserted among a PDF's
//    pages is as large as they are), else 0.75 points a logical pixel of the
//    screen it was drawn on (96 an inch; a canvas of a screen of two pixels
//    a logical one is 0.375 points a pixel, as its widths' scale says); its
//    size is its picture's, whole dots at the export's resolution.
// A page whose picture would pass kMaxExportPixels or a surface's side at that
// resolution is drawn at the finest that stays within them, on the same paper.
// Pictures are kept losslessly (Flate): the ink of a PDF page as a red,
// green, blue picture with a soft mask of its coverage, a page of its own as
// one opaque picture.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

#include "document/RecordText.h"

class CPdfSource;

constexpr int kPdfExportDpi = 300;
// Pixels a page's picture may have (about A1 at 300 dpi): a larger page is
// drawn at a lower resolution. A page's replay takes about 18 bytes a pixel
// (two canvases with their background layers, the ink layer).
constexpr long long kMaxExportPixels = 64LL << 20;
// Points per canvas pixel of a page that is not a PDF page, without one.
constexpr double kPlainPointsPerPixel = 0.75;

// Where one page of a document goes in the PDF.
struct PdfPagePlan {
    int pdfPage = -1;            // the PDF's page it shows (from 0); -1: a page of its own
    QSize canvas;                // its canvas: the PDF page's part, or all of it grown
    double pointsPerPixel = kPlainPointsPerPixel;
    QSizeF points;               // the page's size (for a PDF page, as it is shown)
};
// The PDF page a page's record shows: the last 'pdfpage' before the last
// erase-all that is not undone; -1 for none.
int ShownPdfPage(const ParsedRecord& page);
// The plan of one page; plainPointsPerPixel is the document's (above; 0:
// the page's screen's).
PdfPagePlan PlanPdfPage(const ParsedRecord& page, const CPdfSource* pdf, double plainPointsPerPixel);
// The document's points per canvas pixel for pages of their own: its first
// PDF page's, else 0 (each page's screen's).
double PlainPointsPerPixel(const std::vector<QByteArray>& pages, const CPdfSource* pdf);

struct PdfExportOptions {
    int dpi = kPdfExportDpi;   // 72 to 1200
    // Told after each page (pages done, all of them); false stops the export.
    std::function<bool(size_t done, size_t total)> progress;
};

// The PDF of the pages (each a page's text as the document keeps it) in
// memory. False with *error when a page's text does not read, a page cannot
// be replayed at the resolution asked, the PDF's own pages cannot be read
// for copying, or the export was stopped ("cancelled").
bool BuildDocumentPdf(const std::vector<QByteArray>& pages, const CPdfSource* pdf, const PdfExportOptions& options,
                      QByteArray* out, QString* error);
// BuildDocumentPdf written to path as every save writes: beside it first,
// renamed over it only when complete (a folder, FIFO, device or read-only
// file refused; a full disk leaves the file that was there, or none).
bool ExportDocumentPdf(const std::vector<QByteArray>& pages, const CPdfSource* pdf, const QString& path,
                       const PdfExportOptions& options, QString* error);

// inkora-render --pdf: the drawing file at drawingPath ('-': standard input;
// an .ink of one or several pages with the PDF it carries, or a PNG saved by
// the program) exported to outputPath. False with
// *error = "DRAWING:LINE: what is wrong" (line 0: the whole file).
bool RenderDrawingPdf(const QString& drawingPath, const QString& outputPath, QString* error);
