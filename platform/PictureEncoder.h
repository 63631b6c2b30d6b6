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
#include <QIODevice>
#include <QImage>
#include <QString>

// format: a Qt writer format ("png", "bmp", "jpeg"); quality -1 for its default.
bool EncodePicture(const QImage& picture, const QByteArray& format, int quality, QByteArray* bytes, QString* reason);

// Writes a picture straight to out, a row at a time, as "png", "bmp" (24
// bits) or "ppm" (binary P6): a surface's own pixels (Format_BGR888, as
// SurfaceImage gives them) are read where they lie, so no copy of the picture
// is made however large it is; other formats are converted first. False with
// *reason when the format is unknown or the encoder fails; a failed write
// shows in the device (and makes the encoder stop).
bool WriteSurfacePicture(QIODevice& out, const QImage& picture, const QByteArray& format, QString* reason);
