// A PDF made by the tests: three pages (A4 portrait, A4 landscape, A5), each
// with a black square at its top-left quarter and a line of text.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

inline QByteArray MadePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    const QPageLayout::Orientation orientations[3] = {QPageLayout::Portrait, QPageLayout::Landscape,
                                                      QPageLayout::Portrait};
    for (int page = 0; page < 3; ++page) {
        if (page > 0) {
            writer.setPageSize(QPageSize(page == 2 ? QPageSize::A5 : QPageSize::A4));
            writer.setPageOrientation(orientations[page]);
            writer.newPage();
        }
        const QRect area = painter.viewport();
        painter.fillRect(QRect(area.width() / 8, area.height() / 8, area.width() / 4, area.width() / 4), Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
        painter.drawText(QPoint(area.width() / 8, area.height() * 3 / 4), QStringLiteral("Seite %1").arg(page + 1));
    }
    painter.end();
    return bytes;
}

// A PDF of many A5 pages, each with its number.
inline QByteArray NumberedPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPoint(40, 60), QString::number(page + 1));
    }
    painter.end();
    return bytes;
}
