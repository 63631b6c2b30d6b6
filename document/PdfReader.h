// The PDF library's side of reading a PDF, in the media module
// (libinkora_media.so, see MediaModule.h), so that a window that never opens
// a PDF does not load it and what it brings.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

class IPdfReader {
public:
    virtual ~IPdfReader() = default;
    virtual int PageCount() const = 0;
    // Page index in points with its rotation applied; an empty size when the
    // page or its size cannot be read.
    virtual QSizeF PageSize(int index) const = 0;
    // Page index at xres x yres dots an inch, cut to width x height pixels;
    // null when it cannot be rendered. One call at a time.
    virtual QImage Render(int index, double xres, double yres, int width, int height) const = 0;
};

// Null with *why ("the PDF is damaged or cut short", "... protected by a
// password", or the module's own fault). The reader may keep a reference to
// bytes, which must outlive it.
std::unique_ptr<IPdfReader> OpenPdfReader(const QByteArray& bytes, QString* why);

#define INKORA_MEDIA_OPEN_PDF_READER "InkoraMediaOpenPdfReader"
using OpenPdfReaderEntry = IPdfReader* (*)(const QByteArray* bytes, QString* why);
