/*
 * Encodes a picture into a byte array through Qt's image writer, handing back the writer's error
 * text on failure.
 */
#include "platform/PictureEncoder.h"

#include <QBuffer>
#include <QImageWriter>

bool EncodePicture(const QImage& picture, const QByteArray& format, int quality, QByteArray* bytes, QString* reason)
{
    bytes->clear();
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(picture)) {
        *reason = writer.errorString();
        // A failed write may leave partial output behind.
        bytes->clear();
        return false;
    }
    return true;
}
