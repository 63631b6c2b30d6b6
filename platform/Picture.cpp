/*
 * Loads pictures from files, surfaces and the screen, and draws them onto the surface selected in
 * a drawing context. Loading a file records its outcome for the current thread, and
 * DescribeLastPictureFailure later turns that record into a sentence, so ask on the same thread
 * and before the next load replaces it. The pixels sit in a QImage owned by the Bitmap, which
 * drawing only reads.
 */
#include "platform/Picture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/DeviceContext.h"
#include "platform/GuiSession.h"
#include "platform/PictureReader.h"
#include "platform/SurfaceImage.h"
#include "platform/Wnd.h"

struct Gdiplus::Bitmap::Impl {
    QImage image;
};

namespace {

thread_local PictureFault t_lastFault = PictureFault::None;
thread_local QString t_lastDetail;

void NoteFailure(PictureFault fault, const QString& detail)
{
    t_lastFault = fault;
    t_lastDetail = detail;
}

QString PathFromWide(const wchar_t* path)
{
    return path ? QString::fromWCharArray(path) : QString();
}

// The caller owns the result. Two null pointers choose the surface constructor, because nullptr
// does not convert implicitly to bool, so no file is decoded and the recorded fault stays as it
// was.
Gdiplus::Bitmap* PictureFromImage(const QImage& image)
{
    auto* picture = new Gdiplus::Bitmap(nullptr, nullptr);
    picture->m_pImpl->image = image;
    return picture;
}

} // namespace

namespace Gdiplus {

Bitmap::Bitmap(const wchar_t* fileName, bool) : m_pImpl(new Impl)
{
    QString detail;
    PictureFault fault = DecodePictureFile(PathFromWide(fileName), &m_pImpl->image, &detail);
    if (fault == PictureFault::None && m_pImpl->image.isNull())
        fault = PictureFault::NotAPicture;   // an empty file
    // Recorded on success too, so None wipes out the fault of an earlier load.
    NoteFailure(fault, detail);
    switch (fault) {
    case PictureFault::None:
        break;
    case PictureFault::CannotOpen:
        m_status = FileNotFound;
        break;
    case PictureFault::TooLarge:
        m_status = OutOfMemory;
        break;
    // NotAPicture and Corrupt share this status; only the recorded fault tells them apart.
    default:
        m_status = UnknownImageFormat;
        break;
    }
}

Bitmap::Bitmap(HBITMAP bitmap, void*) : m_pImpl(new Impl)
{
    const QImage surface = SurfaceImage(bitmap);
    // A deep copy, so the picture outlives the surface and later drawing on the surface does not
    // change it.
    if (!surface.isNull())
        m_pImpl->image = surface.copy();
}

Bitmap::~Bitmap() { delete m_pImpl; }

UINT Bitmap::GetWidth() const { return UINT(m_pImpl->image.width()); }
UINT Bitmap::GetHeight() const { return UINT(m_pImpl->image.height()); }

Status Graphics::SetClip(const RECT& rect)
{
    m_clip = rect;
    m_bClipped = true;
    return Ok;
}

Status Graphics::DrawImage(Bitmap* image, int x, int y)
{
    if (!image)
        return InvalidParameter;
    return DrawImage(image, x, y, int(image->GetWidth()), int(image->GetHeight()));
}

Status Graphics::DrawImage(Bitmap* image, int x, int y, int width, int height)
{
    if (!image || !m_pDC)
        return InvalidParameter;
    QImage target = SurfaceImage(m_pDC->GetCurrentBitmap());
    const QImage& source = image->m_pImpl->image;
    if (target.isNull() || source.isNull() || width <= 0 || height <= 0)
        return Ok;   // nothing to draw: the surface keeps its pixels
    QPainter painter(&target);
    if (m_bClipped) {
        if (IsRectEmpty(m_clip))
            return Ok;
        painter.setClipRect(QRect(QPoint(m_clip.left, m_clip.top), QPoint(m_clip.right - 1, m_clip.bottom - 1)));
    }
    const QRect rect(x, y, width, height);
    // At its own size the picture is drawn unscaled; smoothing is set only when it is stretched.
    if (rect.size() == source.size()) {
        painter.drawImage(rect.topLeft(), source);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, source);
    }
    return Ok;
}

} // namespace Gdiplus

bool IsFileReadable(const wchar_t* path)
{
    if (!path)
        return false;
    const QByteArray local = QFile::encodeName(PathFromWide(path));
    // An empty name never reaches access, so errno would be stale; ENOENT takes its place.
    if (local.isEmpty() || ::access(local.constData(), R_OK) != 0) {
        NoteFailure(PictureFault::CannotOpen, QString::fromLocal8Bit(std::strerror(local.isEmpty() ? ENOENT : errno)));
        return false;
    }
    return true;
}

std::string DescribeLastPictureFailure(const std::string& what)
{
    const QString subject = QString::fromStdString(what);
    switch (t_lastFault) {
    case PictureFault::None:
        return std::string();
    case PictureFault::CannotOpen:
        // Both values go into one arg call, which replaces the markers in a single pass, so a "%2"
        // inside a file name stays as it is.
        return QStringLiteral("cannot read %1: %2").arg(subject, t_lastDetail).toStdString();
    default:
        return (subject + QLatin1Char(' ') + PictureFaultText(t_lastFault, t_lastDetail)).toStdString();
    }
}

Gdiplus::Bitmap* CaptureScreenArea(RECT rect, CWnd* window)
{
    // The order matters: the application has to exist before its primary screen is asked for.
    if (IsRectEmpty(rect) || !EnsureGuiApplication() || !QGuiApplication::primaryScreen())
        return nullptr;
    if (window && window->GetSafeWidget()) {
        // The rectangle is taken in the window's client coordinates and limited
        // to its client area.
        RECT client;
        window->GetClientRect(&client);
        rect.right = std::min(rect.right, client.right);
        rect.bottom = std::min(rect.bottom, client.bottom);
        // Tested again because the limits can empty the rectangle: with a client width of 640, one
        // from 600 to 700 shrinks to 40 columns, while one starting at 650 has none left.
        if (IsRectEmpty(rect))
            return nullptr;
        const QPixmap pixmap = window->GetSafeWidget()->grab(
            QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
        return pixmap.isNull() ? nullptr : PictureFromImage(pixmap.toImage());
    }
    // Window id 0 stands for the whole screen. A window without a widget also ends up here, its
    // rectangle then read as screen coordinates.
    const QPixmap pixmap = QGuiApplication::primaryScreen()->grabWindow(
        0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return pixmap.isNull() ? nullptr : PictureFromImage(pixmap.toImage());
}
