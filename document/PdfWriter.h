// The PDF library's side of writing a document's PDF, in the media module
// (libinkora_media.so, see MediaModule.h), so that a window that never
// exports a PDF does not load it and the libraries it brings.
//
//   std::unique_ptr<IPdfWriter> writer = OpenPdfWriter(&pdfBytes, &why);   // null: a PDF of its own
//   writer->AddOriginalPage(0, &ink, &why);   // PDF page 1 with ink over it
//   writer->AddPageOfItsOwn(ink, &why);       // a page that is only its picture
//   writer->Write(&out, &why);
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

// A page's ink as a picture: RGB and (when not opaque) an alpha plane,
// each a Flate stream, and the page's size in points.
struct PdfInkPicture {
    int width = 0, height = 0;        // pixels
    const std::string* rgb = nullptr;
    const std::string* alpha = nullptr;   // null or empty: opaque
    double pointsWidth = 0, pointsHeight = 0;
};

class IPdfWriter {
public:
    virtual ~IPdfWriter() = default;
    // The pages of the PDF it was opened on (0 for a PDF of its own).
    virtual int OriginalPageCount() const = 0;
    // Page n of that PDF as it was (a copy when it is added again), with
    // ink laid over the whole visible page when ink is not null.
    virtual bool AddOriginalPage(int n, const PdfInkPicture* ink, QString* why) = 0;
    // A page that is its picture alone, of the picture's size in points.
    virtual bool AddPageOfItsOwn(const PdfInkPicture& ink, QString* why) = 0;
    virtual bool Write(QByteArray* out, QString* why) = 0;
};

// Null with *why for a PDF that cannot be read, or the module's own fault.
// original (null: none) must outlive the writer.
std::unique_ptr<IPdfWriter> OpenPdfWriter(const QByteArray* original, QString* why);

#define INKORA_MEDIA_OPEN_PDF_WRITER "InkoraMediaOpenPdfWriter"
using OpenPdfWriterEntry = IPdfWriter* (*)(const QByteArray* original, QString* why);
