/*
 * Turns a QImage into file bytes in two ways. EncodePicture has Qt's writer fill a byte array,
 * while WriteSurfacePicture brings the pixels to BGR888 and hands them to a PNG, BMP or PPM writer
 * that sends them to a device as it goes. PNG failures travel by longjmp from the libpng callbacks
 * back to WritePngRows, with the text kept in a PngSink. The BMP and PPM writers return false
 * without setting *reason, so after a failed write the explanation has to come from the device.
 */
#include "platform/PictureEncoder.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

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
        // Drops whatever the writer produced before failing, so a caller never finds half a
        // picture.
        bytes->clear();
        return false;
    }
    return true;
}

namespace {

// Shared by the write and error callbacks, which reach it through libpng's io and error pointers.
// The message is a plain array because a longjmp runs no destructors.
struct PngSink {
    QIODevice* out = nullptr;
    char message[200] = {};
};

void PngWrite(png_structp png, png_bytep data, size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // A short write counts as a failure too. png_error does not return: it goes through PngError
    // and lands at the setjmp in WritePngRows.
    if (sink->out->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "the file could not be written");
}

// Does nothing, but has to exist: given a null flush function, libpng falls back to its own, which
// treats the io pointer as a FILE*.
void PngFlush(png_structp) {}

// libpng's messages come back as the reason instead of going to stderr.
void PngError(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    // The text is copied before the jump and cut to 199 characters if longer.
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    // libpng requires that an error handler never returns.
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Only plain data between setjmp and the jumps back to it.
bool WritePngRows(png_structp png, png_infop info, const uchar* bits, int width, int height, qsizetype stride)
{
    // Returns 0 when first called and nonzero when PngError jumps back. The jump needs this frame
    // to be live, so the encoding calls stay inside this function.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Compressed data is gathered in a 1 MiB buffer, so the device sees fewer, larger writes.
    png_set_compression_buffer_size(png, 1 << 20);
    png_write_info(png, info);
    png_set_bgr(png);   // the surface's byte order
    for (int y = 0; y < height; ++y)
        png_write_row(png, bits + qsizetype(y) * stride);
    png_write_end(png, info);
    return true;
}

bool WritePng(QIODevice& out, const QImage& picture, QString* reason)
{
    PngSink sink;
    sink.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If either creation fails, info is null, so one test covers both; png itself may be null or
    // valid here.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *reason = QStringLiteral("out of memory");
        return false;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    const bool written = WritePngRows(png, info, picture.constBits(), picture.width(), picture.height(),
                                      picture.bytesPerLine());
    // Reached after success and after a jump alike, so the libpng structures are released on both
    // paths.
    png_destroy_write_struct(&png, &info);
    if (!written)
        *reason = QString::fromLatin1(sink.message);
    return written;
}

// Stores the low byte first: 54 in four bytes becomes 36 00 00 00 in hex. The caller must have
// sized the array to hold at + size bytes.
void PutLittleEndian(QByteArray& bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// 24 bits, rows bottom-up and padded to four bytes: the surface's own rows
// in the other order.
bool WriteBmp(QIODevice& out, const QImage& picture)
{
    const qsizetype rowBytes = qsizetype(picture.width()) * 3;
    // Rounds up to a multiple of four: width 5 has 15 pixel bytes and takes 16 in the file.
    const qsizetype padded = (rowBytes + 3) / 4 * 4;
    constexpr int kHeaders = 14 + 40;
    const qint64 image = qint64(padded) * picture.height();
    QByteArray header(kHeaders, '\0');
    header[0] = 'B';
    header[1] = 'M';
    // The size fields have 32 bits; a larger total is held at the maximum instead of wrapping
    // round to a small number.
    PutLittleEndian(header, 2, quint32(std::min<qint64>(kHeaders + image, 0xFFFFFFFF)), 4);
    PutLittleEndian(header, 10, kHeaders, 4);
    PutLittleEndian(header, 14, 40, 4);
    PutLittleEndian(header, 18, quint32(picture.width()), 4);
    // A positive height declares the rows bottom-up, which is why the loop below starts at the
    // last one.
    PutLittleEndian(header, 22, quint32(picture.height()), 4);
    PutLittleEndian(header, 26, 1, 2);    // planes
    PutLittleEndian(header, 28, 24, 2);   // bits per pixel, no compression
    PutLittleEndian(header, 34, quint32(std::min<qint64>(image, 0xFFFFFFFF)), 4);
    PutLittleEndian(header, 38, quint32(picture.dotsPerMeterX()), 4);
    PutLittleEndian(header, 42, quint32(picture.dotsPerMeterY()), 4);
    if (out.write(header) != header.size())
        return false;
    // The buffer starts as zeros and the copy touches just the first rowBytes, so the padding
    // stays zero in each row.
    std::vector<char> row(size_t(padded), 0);
    for (int y = picture.height() - 1; y >= 0; --y) {
        std::memcpy(row.data(), picture.constScanLine(y), size_t(rowBytes));
        if (out.write(row.data(), padded) != padded)
            return false;
    }
    return true;
}

// PPM wants red first and unpadded rows from the top, so the bytes of each pixel are swapped into
// a row buffer and the source is left unchanged.
bool WritePpm(QIODevice& out, const QImage& picture)
{
    const QByteArray header = QByteArray("P6\n") + QByteArray::number(picture.width()) + ' '
        + QByteArray::number(picture.height()) + "\n255\n";
    if (out.write(header) != header.size())
        return false;
    const qsizetype rowBytes = qsizetype(picture.width()) * 3;
    std::vector<char> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* from = picture.constScanLine(y);
        for (qsizetype x = 0; x < rowBytes; x += 3) {
            row[size_t(x)] = char(from[x + 2]);
            row[size_t(x) + 1] = char(from[x + 1]);
            row[size_t(x) + 2] = char(from[x]);
        }
        if (out.write(row.data(), rowBytes) != rowBytes)
            return false;
    }
    return true;
}

} // namespace

bool WriteSurfacePicture(QIODevice& out, const QImage& picture, const QByteArray& format, QString* reason)
{
    if (picture.isNull()) {
        *reason = QStringLiteral("there is no picture");
        return false;
    }
    // The second call sees BGR888 and goes no deeper. If the conversion fails, it yields a null
    // image, which the check above reports.
    if (picture.format() != QImage::Format_BGR888)
        return WriteSurfacePicture(out, picture.convertToFormat(QImage::Format_BGR888), format, reason);
    if (format == "png")
        return WritePng(out, picture, reason);
    if (format == "bmp")
        return WriteBmp(out, picture);
    if (format == "ppm")
        return WritePpm(out, picture);
    *reason = QStringLiteral("unknown picture type '%1'").arg(QString::fromLatin1(format));
    return false;
}
