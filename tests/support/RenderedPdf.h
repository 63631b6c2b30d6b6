// PDF pages as a viewer draws them (pdftoppm), and pictures compared the way
// a renderer's output is: a picture laid a fraction of a pixel off moves
// every edge but brings no colour that is not there.
#pragma once

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdlib>

// Page `page` (from 1) of a PDF file drawn by pdftoppm at dpi (red, green,
// blue), written into folder; null when it could not be drawn.
inline QImage RenderedPage(const QString& pdf, int page, int dpi, const QString& folder)
{
    const QString prefix = QDir(folder).filePath(QStringLiteral("p%1-%2").arg(page).arg(dpi));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                                QString::number(page), QStringLiteral("-l"), QString::number(page),
                                                QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, prefix});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QImage();
    // A sheet at 600 dpi is larger than the reader allows by default.
    QImageReader::setAllocationLimit(1024);
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB888);
}

// a against b (both red, green, blue; over the part both cover).
struct PictureDifference {
    int worst = 0;
    double mean = 0;
    // How far channel values lie outside what the other picture has around
    // them (its 3 x 3 neighbours): a renderer that places a picture a
    // fraction of a pixel off moves every edge, but brings no colour that is
    // not there. The most, and the share more than 8 levels outside.
    int outsideNeighbours = 0;
    double farOutside = 0;
};
inline PictureDifference ComparePictures(const QImage& a, const QImage& b)
{
    PictureDifference d;
    size_t all = 0, far = 0;
    double sum = 0;
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    for (int y = 0; y < h; ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < 3 * w; ++x) {
            const int off = std::abs(int(p[x]) - int(q[x]));
            d.worst = std::max(d.worst, off);
            if (off > 8) {
                int low = 255, high = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x / 3 + dx, 0, w - 1);
                        const int v = b.constScanLine(yy)[3 * xx + x % 3];
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                const int outside = std::max(low - int(p[x]), int(p[x]) - high);
                d.outsideNeighbours = std::max(d.outsideNeighbours, outside);
                far += outside > 8;
            }
            sum += off;
            ++all;
        }
    }
    d.mean = all ? sum / double(all) : 0;
    d.farOutside = all ? double(far) / double(all) : 0;
    return d;
}
