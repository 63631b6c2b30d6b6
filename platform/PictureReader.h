// Reading a picture file completely or not at all: the file is opened only if
// it is a regular file, decoded whole, and refused when it is truncated,
// corrupt, decodes only with a warning, or would not fit a surface
// (platform/SurfaceLimits.h). A decoded picture never carries memory the
// decoder did not write, and the picture libraries' own messages are kept
// off stderr (they become the reason instead).
//
//   QImage picture;
//   QString detail;
//   switch (DecodePictureFile(path, &picture, &detail)) {
//   case PictureFault::None: ...                  // picture null for an empty file
//   case PictureFault::CannotOpen: ...            // detail: "it is a FIFO, not a regular file"
//   case PictureFault::TooLarge: ...              // detail: "7000 x 70000"
//   ...
//   }
#pragma once

#include <QImage>
#include <QString>

enum class PictureFault {
    None,
    CannotOpen,    // missing, unreadable, or not a regular file
    NotAPicture,   // no picture format recognised
    Corrupt,       // truncated, damaged, or decoded with a warning
    TooLarge,      // larger than a surface may be
};

// Decodes the file at path. A zero-byte file gives a null picture and None.
PictureFault DecodePictureFile(const QString& path, QImage* picture, QString* detail);

// The same for bytes already read (the format is told from the content).
PictureFault DecodePictureBytes(const QByteArray& bytes, QImage* picture, QString* detail);

// The fault as the end of an English sentence about the file: "is truncated
// or corrupt (Premature end of JPEG file)", "is too large (7000 x 70000)".
QString PictureFaultText(PictureFault fault, const QString& detail);
