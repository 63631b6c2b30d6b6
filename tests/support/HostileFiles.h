// Files an attacker would hand the program: pictures cut short or with lying
// headers, FIFOs, devices, folders, symlink loops, and a tiny full filesystem.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <zlib.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

// A picture with a gradient, so a missing part cannot pass for a plain fill.
inline QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

inline QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A 2 x 2 GIF (Qt writes no GIF): colours white, red, green, blue.
inline QByteArray SmallGif()
{
    static const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0,           // screen, 4-colour table
        0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF,            // colour table
        0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0,                                 // image descriptor
        2, 3, 0x44, 0x34, 0x05, 0,                                       // LZW: clear 0 1 2 3 end
        0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A PNG whose header claims width x height (its data is that of a 1 x 1 one).
inline QByteArray PngClaiming(quint32 width, quint32 height)
{
    QByteArray png = Encoded(Gradient(1, 1), "PNG");
    // IHDR: length 4 bytes at 8, type at 12, width at 16, height at 20, CRC at 29.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

// A BMP whose header claims width x height, without the pixels.
inline QByteArray BmpClaiming(qint32 width, qint32 height)
{
    QByteArray bmp = Encoded(Gradient(4, 4), "BMP");
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = char(width >> (8 * i));
        bmp[22 + i] = char(height >> (8 * i));
    }
    return bmp;
}

// The complete pictures the truncated ones are cut from.
inline QByteArray WholePicture(const QString& format)
{
    if (format == QLatin1String("gif"))
        return SmallGif();
    return Encoded(Gradient(64, 48), format.toLatin1().toUpper().constData());
}

// The picture cut to a part: where the pixel data breaks off.
inline QByteArray Truncated(const QString& format)
{
    const QByteArray whole = WholePicture(format);
    if (format == QLatin1String("gif"))
        return whole.left(whole.size() - 3);
    return whole.left(whole.size() * 2 / 3);
}

inline bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool MakeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }

inline bool MakeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

inline mode_t ModeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// A filesystem of a few KiB mounted on a fresh folder, for "no space left";
// IsMounted() false where mounting is not allowed (not root, no privilege).
class TinyFilesystem {
public:
    TinyFilesystem()
    {
        if (!m_dir.isValid())
            return;
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=64k,mode=0777")
            == 0;
    }
    ~TinyFilesystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TinyFilesystem(const TinyFilesystem&) = delete;
    TinyFilesystem& operator=(const TinyFilesystem&) = delete;

    bool IsMounted() const { return m_mounted; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace hostile
