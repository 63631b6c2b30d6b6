// PDFs made by the tests with Qt's PDF writer (at 72 dpi: a point a pixel).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

// pages pages, the first of size first; paint(writer, painter, page) draws
// page (from 0) and, before drawing any page after the first, may set the
// writer's page size and orientation for it.
template <class Paint>
QByteArray PdfOfPages(int pages, QPageSize::PageSizeId first, Paint&& paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(first));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page)
        paint(writer, painter, page);
    painter.end();
    return bytes;
}

// Three pages (A4 portrait, A4 landscape, A5), each with a black square at
// its top-left quarter and a line of text.
inline QByteArray MadePdf()
{
    return PdfOfPages(3, QPageSize::A4, [](QPdfWriter& writer, QPainter& painter, int page) {
        const QPageLayout::Orientation orientations[3] = {QPageLayout::Portrait, QPageLayout::Landscape,
                                                          QPageLayout::Portrait};
        if (page > 0) {
            writer.setPageSize(QPageSize(page == 2 ? QPageSize::A5 : QPageSize::A4));
            writer.setPageOrientation(orientations[page]);
            writer.newPage();
        }
        const QRect area = painter.viewport();
        painter.fillRect(QRect(area.width() / 8, area.height() / 8, area.width() / 4, area.width() / 4), Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
        painter.drawText(QPoint(area.width() / 8, area.height() * 3 / 4), QStringLiteral("Seite %1").arg(page + 1));
    });
}

// Many A5 pages, each with its number.
inline QByteArray NumberedPdf(int pages)
{
    return PdfOfPages(pages, QPageSize::A5, [](QPdfWriter& writer, QPainter& painter, int page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPoint(40, 60), QString::number(page + 1));
    });
}
