#include "shell/InkoraDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include "engine/InkCanvas.h"
#include "shell/InkoraApp.h"
#include "shell/Strings.h"

namespace {

// The format a file name asks for; PNG for anything that names no other
// picture format we write.
QByteArray FormatForName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        return "bmp";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpeg";
    return "png";
}

// A name without an extension gets .png, the format saved for it.
QString WithPictureSuffix(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".png") : path;
}

} // namespace

bool ReadPictureFile(const QString& path, QImage* picture, QString* reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = FrameworkText::FileUnreadable();
        return false;
    }
    *picture = QImage();
    if (file.size() == 0)
        return true;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Refused before decoding when the header already says it cannot fit.
    const QSize announced = reader.size();
    if (announced.isValid() && !CInkCanvas::CanHoldSurface(announced.width(), announced.height())) {
        *reason = FrameworkText::PictureTooLarge(announced.width(), announced.height());
        return false;
    }
    // Whatever a canvas can hold may be decoded (4 bytes a pixel while decoding).
    reader.setAllocationLimit(int((kMaxDibBytes / 3 * 4) >> 20) + 1);
    QImage image = reader.read();
    if (image.isNull()) {
        *reason = FrameworkText::NotAPicture();
        const QString detail = reader.errorString();
        if (!detail.isEmpty())
            *reason += QStringLiteral("（%1）").arg(detail);
        return false;
    }
    if (!CInkCanvas::CanHoldSurface(image.width(), image.height())) {
        *reason = FrameworkText::PictureTooLarge(image.width(), image.height());
        return false;
    }
    *picture = std::move(image);
    return true;
}

bool WritePictureFile(const QString& path, const QImage& picture, QString* reason)
{
    // QSaveFile writes beside the target and renames over it only after
    // everything is on disk, so a failed save leaves the older file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    const QByteArray format = FormatForName(path);
    QImageWriter writer(&file, format);
    if (format == "jpeg")
        writer.setQuality(95);
    if (!writer.write(picture)) {
        *reason = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

CInkoraDoc::CInkoraDoc()
{
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

BOOL CInkoraDoc::OnNewDocument()
{
    m_strPathName.clear();
    m_bModified = FALSE;
    SetTitle(FrameworkText::Untitled());
    return TRUE;
}

BOOL CInkoraDoc::OnOpenDocument(const QString& path)
{
    QImage picture;
    QString reason;
    // Decode first: a file we cannot use must leave the drawing untouched.
    if (!ReadPictureFile(path, &picture, &reason)) {
        AfxMessageBox(FrameworkText::OpenFailed(QDir::toNativeSeparators(path), reason));
        return FALSE;
    }
    if (m_pCanvas) {
        m_pCanvas->ResetCanvas();
        if (!picture.isNull() && !m_pCanvas->PutPicture(picture)) {
            // Only memory running out gets here: the size was checked.
            AfxMessageBox(FrameworkText::OpenFailed(QDir::toNativeSeparators(path),
                                                    FrameworkText::PictureTooLarge(picture.width(), picture.height())));
            return FALSE;
        }
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CInkoraDoc::OnSaveDocument(const QString& path)
{
    const QImage picture = m_pCanvas ? m_pCanvas->GetCanvasPicture() : QImage();
    QString reason;
    if (picture.isNull())
        reason = FrameworkText::NoCanvas();
    else if (WritePictureFile(path, picture, &reason)) {
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    AfxMessageBox(FrameworkText::SaveFailed(QDir::toNativeSeparators(path), reason));
    return FALSE;
}

BOOL CInkoraDoc::DoFileSave()
{
    return DoSave(m_strPathName);
}

BOOL CInkoraDoc::DoSave(const QString& path, BOOL bReplace)
{
    QString target = path;
    if (target.isEmpty()) {
        // Suggest the title as the name, with the picture extension.
        target = WithPictureSuffix(m_strTitle);
        if (!AfxPromptFileName(false, target) || target.isEmpty())
            return FALSE;
        target = WithPictureSuffix(target);
    }
    if (!OnSaveDocument(target))
        return FALSE;
    if (bReplace)
        SetPathName(target);
    return TRUE;
}

BOOL CInkoraDoc::SaveModified()
{
    if (!IsModified())
        return TRUE;
    const QString name = m_strPathName.isEmpty() ? m_strTitle : QDir::toNativeSeparators(m_strPathName);
    switch (AfxMessageBox(FrameworkText::AskToSave(name), BoxButtons::YesNoCancel)) {
    case BoxAnswer::Cancel:
        return FALSE;
    case BoxAnswer::Yes:
        return DoFileSave();
    default:
        return TRUE;
    }
}

void CInkoraDoc::SetModifiedFlag(BOOL bModified)
{
    const BOOL changed = (m_bModified != 0) != (bModified != 0);
    m_bModified = bModified ? TRUE : FALSE;
    if (changed)
        NotifyChanged();
}

void CInkoraDoc::SetTitle(const QString& title)
{
    m_strTitle = title;
    NotifyChanged();
}

void CInkoraDoc::SetPathName(const QString& path, BOOL bAddToMRU)
{
    m_strPathName = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CInkoraDoc::NotifyChanged()
{
    if (m_onChanged)
        m_onChanged();
}
