// Encoding a picture in memory before it goes to a file: a file write that
// fails (a full disk) inside the picture library would print the library's
// own message on stderr and leak; in memory nothing can fail but the
// encoding, and the file's errors come from the system.
//
//   QByteArray bytes;
//   QString why;
//   if (EncodePicture(image, "png", -1, &bytes, &why)) ... write bytes
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// format: a Qt writer format ("png", "bmp", "jpeg"); quality -1 for its default.
bool EncodePicture(const QImage& picture, const QByteArray& format, int quality, QByteArray* bytes, QString* reason);
