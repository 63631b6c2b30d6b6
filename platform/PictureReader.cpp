#include "platform/PictureReader.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <cstring>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SafeFile.h"
#include "platform/SurfaceLimits.h"

namespace {

// Anything larger cannot hold a picture that fits a surface (an uncompressed
// 32-bit picture of the largest surface is 4/3 of it).
constexpr qint64 kMaxPictureFileBytes = 2 * kMaxSurfaceBytes;

// While a picture decodes, the messages the decoders send through Qt's
// logging (libjpeg's warnings, Qt's own handlers) are collected from the
// decoding thread instead of reaching stderr: each one means the picture is
// not whole. Messages of other threads pass on as before.
class DecoderMessages {
public:
    DecoderMessages()
    {
        s_mutex.lock();
        s_active = this;
        m_thread = QThread::currentThreadId();
        m_previous = qInstallMessageHandler(&DecoderMessages::Handle);
    }
    ~DecoderMessages()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
        s_mutex.unlock();
    }
    DecoderMessages(const DecoderMessages&) = delete;
    DecoderMessages& operator=(const DecoderMessages&) = delete;

    const QStringList& Messages() const { return m_messages; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        DecoderMessages* active = s_active;
        if (active && QThread::currentThreadId() == active->m_thread) {
            active->m_messages.append(message.trimmed());
            return;
        }
        if (active && active->m_previous)
            active->m_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline DecoderMessages* s_active = nullptr;
    Qt::HANDLE m_thread = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

PictureFault TooLarge(long long width, long long height, QString* detail)
{
    *detail = QStringLiteral("%1 x %2").arg(width).arg(height);
    return PictureFault::TooLarge;
}

bool IsPng(const QByteArray& bytes)
{
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) == 0;
}

// PNG through libpng's own simplified reader: its errors and warnings come
// back as text (libpng's default handlers would print them on stderr), and it
// reads up to the file's end chunk, so a truncated file is an error.
PictureFault DecodePng(const QByteArray& bytes, QImage* picture, QString* detail)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size()))) {
        *detail = QString::fromLatin1(image.message);
        png_image_free(&image);
        return PictureFault::Corrupt;
    }
    if (!SurfaceSizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return TooLarge(image.width, image.height, detail);
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;   // the byte order of QImage's 32-bit formats here
    QImage decoded(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (decoded.isNull()) {
        png_image_free(&image);
        *detail = QStringLiteral("out of memory");
        return PictureFault::TooLarge;
    }
    decoded.fill(0);
    const bool ok = png_image_finish_read(&image, nullptr, decoded.bits(), png_int_32(decoded.bytesPerLine()), nullptr);
    const bool warned = (image.warning_or_error & PNG_IMAGE_WARNING) != 0;
    const QString message = QString::fromLatin1(image.message);
    png_image_free(&image);
    if (!ok || warned) {
        *detail = message;
        return PictureFault::Corrupt;
    }
    if (!alpha)
        decoded.reinterpretAsFormat(QImage::Format_RGB32);   // every alpha byte is 0xFF
    *picture = std::move(decoded);
    return PictureFault::None;
}

quint32 LittleEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Qt's BMP reader takes a file cut short for whole and leaves the missing
// rows as they were: uncompressed pixel data must all be there.
bool BmpComplete(const QByteArray& bytes, QString* detail)
{
    constexpr qsizetype kFileHeader = 14;
    if (bytes.size() < kFileHeader + 16) {
        *detail = QStringLiteral("truncated header");
        return false;
    }
    const qint64 dataStart = LittleEndian(bytes, 10, 4);
    const quint32 infoSize = LittleEndian(bytes, 14, 4);
    qint64 width, height, bitsPerPixel, compression;
    if (infoSize == 12) {
        width = qint16(LittleEndian(bytes, 18, 2));
        height = qint16(LittleEndian(bytes, 20, 2));
        bitsPerPixel = LittleEndian(bytes, 24, 2);
        compression = 0;
    } else {
        if (bytes.size() < kFileHeader + 20) {
            *detail = QStringLiteral("truncated header");
            return false;
        }
        width = qint32(LittleEndian(bytes, 18, 4));
        height = qint32(LittleEndian(bytes, 22, 4));
        bitsPerPixel = LittleEndian(bytes, 28, 2);
        compression = LittleEndian(bytes, 30, 4);
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || width > kMaxSurfaceSide || bitsPerPixel == 0)
        return true;   // the decoder judges these
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const qint64 rows = height < 0 ? -height : height;
    if (dataStart + rowBytes * rows > bytes.size()) {
        *detail = QStringLiteral("truncated: %1 of %2 bytes of pixel data")
                      .arg(qMax<qint64>(0, bytes.size() - dataStart))
                      .arg(rowBytes * rows);
        return false;
    }
    return true;
}

// Qt's GIF reader fills what a file cut short leaves out: the block structure
// must run whole up to the trailer.
bool GifComplete(const QByteArray& bytes, QString* detail)
{
    const auto truncated = [&] {
        *detail = QStringLiteral("truncated");
        return false;
    };
    const qsizetype size = bytes.size();
    qsizetype at = 13;
    if (size < at)
        return truncated();
    const auto colourTable = [&](quint8 packed) { return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0; };
    at += colourTable(quint8(bytes[10]));
    const auto skipSubBlocks = [&] {
        while (at < size) {
            const quint8 length = quint8(bytes[at++]);
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    while (at < size) {
        const quint8 block = quint8(bytes[at++]);
        if (block == 0x3B)
            return true;
        if (block == 0x21) {
            ++at;   // extension label
            if (!skipSubBlocks())
                return truncated();
        } else if (block == 0x2C) {
            if (at + 9 > size)
                return truncated();
            const quint8 packed = quint8(bytes[at + 8]);
            at += 9 + colourTable(packed) + 1;   // descriptor, local colours, LZW code size
            if (!skipSubBlocks())
                return truncated();
        } else {
            *detail = QStringLiteral("unknown block 0x%1 at byte %2").arg(block, 2, 16, QChar('0')).arg(at - 1);
            return false;
        }
    }
    return truncated();
}

} // namespace

PictureFault DecodePictureBytes(const QByteArray& bytes, QImage* picture, QString* detail)
{
    *picture = QImage();
    detail->clear();
    if (bytes.isEmpty())
        return PictureFault::None;
    if (IsPng(bytes))
        return DecodePng(bytes, picture, detail);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Qt's own limit (128 MB) would refuse pictures that fit a surface; ours
    // is checked below, before any decoding. Room for 64-bit formats.
    reader.setAllocationLimit(int((kMaxSurfaceBytes / 3 * 8) >> 20) + 1);

    DecoderMessages messages;
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return PictureFault::NotAPicture;
    const QSize size = reader.size();
    if (size.isValid() && !SurfaceSizeAllowed(size.width(), size.height()))
        return TooLarge(size.width(), size.height(), detail);
    if ((format == "bmp" && !BmpComplete(bytes, detail)) || (format == "gif" && !GifComplete(bytes, detail)))
        return PictureFault::Corrupt;

    // Decoders that fill a picture they are handed get one of zeros, so no
    // row they skip can show what the memory held before.
    QImage decoded;
    const QImage::Format pixelFormat = reader.imageFormat();
    if (size.isValid() && pixelFormat != QImage::Format_Invalid) {
        decoded = QImage(size, pixelFormat);
        if (!decoded.isNull())
            decoded.fill(0);
    }
    const bool ok = reader.read(&decoded);
    if (!messages.Messages().isEmpty()) {
        *detail = messages.Messages().join(QStringLiteral("; "));
        return PictureFault::Corrupt;
    }
    if (!ok || decoded.isNull()) {
        *detail = reader.errorString();
        return PictureFault::Corrupt;
    }
    if (!SurfaceSizeAllowed(decoded.width(), decoded.height()))
        return TooLarge(decoded.width(), decoded.height(), detail);
    *picture = std::move(decoded);
    return PictureFault::None;
}

PictureFault DecodePictureFile(const QString& path, QImage* picture, QString* detail)
{
    *picture = QImage();
    const int fd = OpenForReading(path, ReadableKind::RegularFile, detail);
    if (fd < 0)
        return PictureFault::CannotOpen;
    QByteArray bytes;
    const bool read = ReadToEnd(fd, kMaxPictureFileBytes, &bytes, detail);
    ::close(fd);
    if (!read)
        return PictureFault::CannotOpen;
    return DecodePictureBytes(bytes, picture, detail);
}

QString PictureFaultText(PictureFault fault, const QString& detail)
{
    const QString more = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    switch (fault) {
    case PictureFault::None:
        return QString();
    case PictureFault::CannotOpen:
        return QStringLiteral("cannot be read") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    case PictureFault::NotAPicture:
        return QStringLiteral("is not a picture that can be read") + more;
    case PictureFault::Corrupt:
        return QStringLiteral("is truncated or corrupt") + more;
    case PictureFault::TooLarge:
        return QStringLiteral("is too large") + more
            + QStringLiteral(": a surface has at most %1 pixels a side and %2 MiB")
                  .arg(kMaxSurfaceSide)
                  .arg(kMaxSurfaceBytes >> 20);
    }
    return QString();
}
