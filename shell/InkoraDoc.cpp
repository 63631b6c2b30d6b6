#include "shell/InkoraDoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <unistd.h>

#include "document/Pages.h"
#include "platform/PictureEncoder.h"
#include "platform/PictureReader.h"
#include "platform/SafeFile.h"
#include "engine/InkCanvas.h"
#include "shell/InkoraApp.h"
#include "shell/MainFrm.h"
#include "shell/OpenProgress.h"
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

// A picture format that keeps no record: writing one is an export.
bool IsFlatPictureName(const QString& path)
{
    return FormatForName(path) != "png";
}

bool SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

bool ReadPictureFile(const QString& path, QImage* picture, QString* reason)
{
    // Only a regular file is opened (a FIFO or device would block or read
    // as empty), and a picture only if it decodes whole.
    QString detail;
    const PictureFault fault = DecodePictureFile(path, picture, &detail);
    switch (fault) {
    case PictureFault::None:
        return true;
    case PictureFault::CannotOpen:
        *reason = FrameworkText::FileUnreadable();
        break;
    case PictureFault::TooLarge:
        *reason = FrameworkText::PictureTooLarge();
        detail = QStringLiteral("too large (%1)").arg(detail);
        break;
    case PictureFault::Corrupt:
        *reason = FrameworkText::PictureDamaged();
        break;
    case PictureFault::NotAPicture:
        *reason = FrameworkText::NotAPicture();
        break;
    }
    if (!detail.isEmpty())
        *reason += QCoreApplication::translate("FrameworkText", "（%1）").arg(detail);
    return false;
}

bool WriteScriptFile(const QString& path, const QByteArray& script, QString* reason)
{
    return WriteDrawingScript(path, script, reason);
}

bool WritePictureFile(const QString& path, const QImage& picture, QString* reason)
{
    // Written beside the target and renamed over it only after everything is
    // on disk, so a failed save leaves the older file intact; devices, FIFOs
    // and read-only files are refused, symlinks written through.
    const QByteArray format = FormatForName(path);
    return SaveFileAtomically(
        path,
        [&](QIODevice& file, QString* why) {
            QByteArray bytes;
            if (!EncodePicture(picture, format, format == "jpeg" ? 95 : -1, &bytes, why))
                return false;
            return file.write(bytes) == bytes.size();
        },
        reason);
}

CInkoraDoc::CInkoraDoc()
{
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    MapCommand(ID_FILE_EXPORT, [this] { OnFileExport(); });
}

BOOL CInkoraDoc::OnNewDocument()
{
    m_strPathName.clear();
    m_strSourcePicture.clear();
    m_bOpenedPicture = FALSE;
    m_bModified = FALSE;
    if (m_pCanvas)
        m_nSavedRevision = m_pCanvas->Revision();
    SetTitle(FrameworkText::Untitled());
    return TRUE;
}

namespace {

bool IsScriptName(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("ink"), Qt::CaseInsensitive) == 0;
}

} // namespace

BOOL CInkoraDoc::OnOpenDocument(const QString& path)
{
    m_bOpenedPicture = FALSE;
    m_bOpenCancelled = FALSE;
    if (OpenDrawing(path))
        return m_bOpened;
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
    // A picture holds no drawing: it becomes the background of a new one,
    // which Save never writes over the picture unasked. An empty file is a
    // drawing with nothing in it yet, saved under its own name.
    m_bOpenedPicture = picture.isNull() ? FALSE : TRUE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CInkoraDoc::SetSourcePicture(const QString& path)
{
    m_strPathName.clear();
    m_strSourcePicture = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(path).fileName());
}

namespace {

// Opens path only if it is a regular file, in one step (a FIFO or device
// never blocks here); false with *why otherwise.
bool OpenRegularFile(const QString& path, QFile* file, QString* why)
{
    const int fd = OpenForReading(path, ReadableKind::RegularFile, why);
    if (fd < 0)
        return false;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = file->errorString();
        return false;
    }
    return true;
}

} // namespace

namespace {

// What reading a file as a drawing came to, away from the window.
struct OpenedFile {
    enum class Kind { Drawing, Picture, ScriptFault, Damaged, Cancelled, PdfFault };
    Kind kind = Kind::Picture;
    QString error;           // ScriptFault: "NAME:LINE: what is wrong"
    ParsedRecord parsed;     // a drawing not replayed yet (no drawing to replay it into)
    PageTexts pages;         // an .ink file's pages, or a PDF's (the first is parsed)
    std::shared_ptr<const CPdfSource> pdf;   // the PDF the pages are written on
    bool fromPdf = false;    // a PDF opened: a new drawing on it
    bool replayed = false;   // a drawing replayed into the one beside the window's
};

// A drawing opened beside the window's, and the context its surface is
// selected into (made first, so it outlives the surface).
struct DrawingBeside {
    CDC dc;
    CDrawing drawing;
};

// Reads path as a drawing: an .ink file's text, or the record a PNG carries
// (a PNG without one, or any other file, is a picture). The record read is
// replayed into beside when there is one. Runs on the open's own thread:
// nothing here touches the window, and each step stops once the user cancels.
bool IsPdf(const QString& path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return true;
    QFile file;
    QString why;
    return OpenRegularFile(path, &file, &why) && file.peek(5) == "%PDF-";
}

OpenedFile ReadDrawingFile(const QString& path, const QString& shown, DrawingBeside* beside, COpenProgress& progress,
                           int viewWidth)
{
    using Kind = OpenedFile::Kind;
    OpenedFile opened;
    const auto stop = [&](Kind kind) {
        opened.kind = kind;
        return opened;
    };
    QByteArray text;
    // An empty file opens as a new drawing, whatever its name.
    if (QFileInfo(path).size() > 0 && IsPdf(path)) {
        // Each PDF page a page of a new drawing, its background that page;
        // only the first is rendered now, the others when first shown.
        QFile file;
        QString why;
        if (!OpenRegularFile(path, &file, &why)) {
            opened.error = why;
            return stop(Kind::PdfFault);
        }
        const QByteArray bytes = file.read(CPdfSource::kMaxBytes + 1);
        opened.pdf = CPdfSource::Open(bytes, &why);
        if (!opened.pdf) {
            opened.error = why;
            return stop(Kind::PdfFault);
        }
        if (progress.Cancelled())
            return stop(Kind::Cancelled);
        opened.pages.texts = PdfPageTexts(*opened.pdf, viewWidth);
        if (!ParseRecordScript(opened.pages.texts.front(), shown, &opened.parsed, &opened.error))
            return stop(Kind::ScriptFault);
        RenderPdfPictures(opened.parsed.ops, opened.parsed.pictures, opened.pdf.get());
        opened.fromPdf = true;
    } else if (IsScriptName(path) && QFileInfo(path).size() > 0) {
        {
            QFile file;
            QString why;
            if (!OpenRegularFile(path, &file, &why)) {
                opened.error = QStringLiteral("%1:0: %2").arg(shown, why);
                return stop(Kind::ScriptFault);
            }
            text = file.read(qint64(RecordLimits::kMaxBytes) + 1);
        }
        if (progress.Cancelled())
            return stop(Kind::Cancelled);
        if (!ParsePages(text, shown, &opened.pages, &opened.parsed, &opened.error, &opened.pdf))
            return stop(Kind::ScriptFault);
    } else {
        // Anything else is a picture (or refused as one, with its reason):
        // only a regular file that is a PNG may carry a drawing.
        QByteArray packed;
        {
            QFile file;
            QString why;
            if (!OpenRegularFile(path, &file, &why) || !PeekPngSignature(file) || !ReadRecordFromPngDevice(file, &packed))
                return stop(Kind::Picture);
        }
        if (progress.Cancelled())
            return stop(Kind::Cancelled);
        // The picture is still good: it opens as one, and the user is told
        // the strokes are lost.
        if (!UnpackRecord(packed, &text) || !ParseRecordScript(text, shown, &opened.parsed, &opened.error))
            return stop(Kind::Damaged);
    }
    if (progress.Cancelled())
        return stop(Kind::Cancelled);
    if (beside) {
        beside->dc.CreateCompatibleDC(nullptr);
        CInkRecord& record = beside->drawing.Tuning();
        record.SetLoadProgress([&progress](size_t done, size_t total) { return progress.Report(done, total); });
        ParsedRecord& parsed = opened.parsed;
        beside->drawing.Load(&beside->dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures),
                             ChangeOrigin::Open, std::move(parsed.notices), parsed.history);
        record.SetLoadProgress(nullptr);
        if (record.LoadStopped())
            return stop(Kind::Cancelled);
        opened.replayed = true;
    }
    return stop(Kind::Drawing);
}

QWidget* OpenOwner()
{
    return AfxGetApp() ? AfxGetApp()->GetMainWnd() : nullptr;
}

} // namespace

bool CInkoraDoc::OpenDrawing(const QString& path)
{
    using Kind = OpenedFile::Kind;
    const QString shown = QDir::toNativeSeparators(path);
    // Read and replayed beside the window's drawing, on a thread of its own:
    // the window goes on answering, and until the drawing is whole nothing of
    // the document changes, so a cancel leaves it as it was.
    const CDrawing* window = m_pCanvas ? m_pCanvas->Drawing() : nullptr;
    std::unique_ptr<DrawingBeside> beside;
    if (window) {
        beside = std::make_unique<DrawingBeside>();
        beside->drawing.TuneLike(*window);
    }
    OpenedFile opened;
    COpenProgress progress(OpenOwner(), QFileInfo(path).fileName());
    // A PDF's pages fit the window's width at 100 %.
    const int viewWidth = window ? window->Canvas().m_nWidth : 1240;
    progress.Run([&] { opened = ReadDrawingFile(path, shown, beside.get(), progress, viewWidth); });

    switch (opened.kind) {
    case Kind::Picture:
        return false;
    case Kind::Damaged:
        AfxMessageBox(FrameworkText::DrawingDamaged(shown));
        return false;
    case Kind::Cancelled:
        m_bOpenCancelled = TRUE;
        m_bOpened = FALSE;
        return true;
    case Kind::Drawing:
        if (!m_pCanvas)
            break;
        if (opened.replayed)
            m_pCanvas->TakeDrawing(beside->drawing);
        else
            m_pCanvas->LoadRecord(opened.parsed);
        // The first page is in view; the others wait as their text.
        if (opened.pages.texts.size() > 1 || opened.pdf)
            m_pCanvas->AdoptPages(std::move(opened.pages.texts), 0, opened.pdf);
        // A PDF is the ground of a new drawing, which Save never writes over it.
        m_bOpenedPicture = opened.fromPdf ? TRUE : FALSE;
        SetModifiedFlag(FALSE);
        m_bOpened = TRUE;
        return true;
    case Kind::ScriptFault:
        break;
    case Kind::PdfFault:
        AfxMessageBox(FrameworkText::PdfFailed(shown, opened.error));
        m_bOpened = FALSE;
        return true;
    }
    AfxMessageBox(FrameworkText::ScriptFailed(opened.error));
    m_bOpened = FALSE;
    return true;
}

BOOL CInkoraDoc::OnSaveDocument(const QString& path)
{
    const QImage picture = m_pCanvas ? m_pCanvas->GetCanvasPicture() : QImage();
    // An .ink file keeps every page; a PNG the shown page (DoSave asked).
    const bool ink = IsScriptName(path);
    const QByteArray script = !m_pCanvas ? QByteArray() : ink ? m_pCanvas->GetDocumentScript() : m_pCanvas->GetRecordScript();
    QString reason;
    if (picture.isNull())
        reason = FrameworkText::NoCanvas();
    else if (ink && !script.isEmpty() ? WriteScriptFile(path, script, &reason)
             : FormatForName(path) == "png" && !script.isEmpty() ? WriteDrawingPng(path, picture, script, &reason)
                                                              : WritePictureFile(path, picture, &reason)) {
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

QString CInkoraDoc::SuggestedSaveName() const
{
    // A drawing begun on a picture is proposed beside it, as a PNG drawing;
    // one of several pages (a PDF's) as .ink.
    const bool pages = m_pCanvas && m_pCanvas->PageCount() > 1;
    if (!m_strSourcePicture.isEmpty()) {
        const QFileInfo source(m_strSourcePicture);
        const bool ink = pages || source.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
        return source.dir().filePath(source.completeBaseName() + (ink ? QStringLiteral(".ink") : QStringLiteral(".png")));
    }
    if (pages)
        return QFileInfo(m_strTitle).completeBaseName() + QStringLiteral(".ink");
    return WithPictureSuffix(m_strTitle);
}

BOOL CInkoraDoc::DoSave(const QString& path, BOOL bReplace, const QString& suggested)
{
    QString target = path;
    if (target.isEmpty()) {
        target = suggested.isEmpty() ? SuggestedSaveName() : suggested;
        if (!AfxPromptFileName(false, target) || target.isEmpty())
            return FALSE;
        target = WithPictureSuffix(target);
        // A flat picture loses the strokes: that is an export, done only when
        // the user says so, and the drawing keeps its own name.
        if (IsFlatPictureName(target)) {
            if (AfxMessageBox(FrameworkText::AskToExport(QFileInfo(target).fileName()), BoxButtons::YesNo)
                != BoxAnswer::Yes)
                return FALSE;
            return ExportPicture(target);
        }
    }
    if (!MayWriteOver(target, false))
        return FALSE;
    // A PNG holds one page: of a document of several, the shown page alone
    // (the document keeps its name and its changes), or all of them as .ink.
    const size_t pages = m_pCanvas ? m_pCanvas->PageCount() : 1;
    if (pages > 1 && !IsScriptName(target)) {
        const QFileInfo info(target);
        switch (AfxMessageBox(FrameworkText::AskToSavePageAsPng(info.fileName(), m_pCanvas->CurrentPage() + 1, pages),
                              BoxButtons::YesNoCancel)) {
        case BoxAnswer::Yes: {
            const QImage picture = m_pCanvas->GetCanvasPicture();
            QString reason;
            if (!picture.isNull() && WriteDrawingPng(target, picture, m_pCanvas->GetRecordScript(), &reason))
                return TRUE;
            AfxMessageBox(FrameworkText::SaveFailed(QDir::toNativeSeparators(target),
                                                    picture.isNull() ? FrameworkText::NoCanvas() : reason));
            return FALSE;
        }
        case BoxAnswer::No:
            return DoSave(QString(), bReplace, info.dir().filePath(info.completeBaseName() + QStringLiteral(".ink")));
        default:
            return FALSE;
        }
    }
    if (!OnSaveDocument(target))
        return FALSE;
    if (bReplace) {
        SetPathName(target);
        m_strSourcePicture.clear();
    }
    return TRUE;
}

bool CInkoraDoc::MayWriteOver(const QString& target, bool flat) const
{
    // The picture the drawing began on is the user's own: replaced only when
    // they say so. So is the drawing's own file, when a flat picture (which
    // keeps no strokes) would take its place.
    QString question;
    if (SamePath(target, m_strSourcePicture))
        question = FrameworkText::AskToReplacePicture(QFileInfo(target).fileName());
    else if (flat && SamePath(target, m_strPathName))
        question = FrameworkText::AskToExportOverDrawing(QFileInfo(target).fileName());
    return question.isEmpty() || AfxMessageBox(question, BoxButtons::YesNo) == BoxAnswer::Yes;
}

BOOL CInkoraDoc::ExportPicture(const QString& path)
{
    if (!MayWriteOver(path, true))
        return FALSE;
    const QImage picture = m_pCanvas ? m_pCanvas->GetCanvasPicture() : QImage();
    QString reason;
    if (picture.isNull())
        reason = FrameworkText::NoCanvas();
    else if (WritePictureFile(path, picture, &reason))
        return TRUE;
    AfxMessageBox(FrameworkText::SaveFailed(QDir::toNativeSeparators(path), reason));
    return FALSE;
}

void CInkoraDoc::OnFileExport()
{
    // A PNG named after the drawing, beside its file (or the picture it began
    // on); never the drawing's own name, which may be an .ink.
    const QString from = m_strPathName.isEmpty() ? m_strSourcePicture : m_strPathName;
    const QString base = QFileInfo(from.isEmpty() ? m_strTitle : from).completeBaseName() + QStringLiteral(".png");
    QString target = from.isEmpty() ? base : QFileInfo(from).dir().filePath(base);
    if (!AfxPromptExportName(target) || target.isEmpty())
        return;
    // What is written is a picture: a name that says otherwise gets .png.
    target = WithPictureSuffix(target);
    if (!IsFlatPictureName(target) && QFileInfo(target).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
        target += QStringLiteral(".png");
    ExportPicture(target);
}

BOOL CInkoraDoc::SaveModified()
{
    if (!IsModified())
        return TRUE;
    // Named by its title, as the title bar names it.
    switch (AfxMessageBox(FrameworkText::AskToSave(m_strTitle), BoxButtons::YesNoCancel)) {
    case BoxAnswer::Cancel:
        return FALSE;
    case BoxAnswer::Yes:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CInkoraDoc::IsModified() const
{
    return m_bModified || (m_pCanvas && m_pCanvas->Revision() != m_nSavedRevision);
}

void CInkoraDoc::SetModifiedFlag(BOOL bModified)
{
    m_bModified = bModified ? TRUE : FALSE;
    if (!bModified && m_pCanvas)
        m_nSavedRevision = m_pCanvas->Revision();
    if (m_bShownModified != bool(IsModified()))
        NotifyChanged();
}

void CInkoraDoc::DrawingChanged(bool startedOver)
{
    if (startedOver && !m_bModified && m_pCanvas)
        m_nSavedRevision = m_pCanvas->Revision();
    if (m_bShownModified != bool(IsModified()))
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
    m_bShownModified = IsModified();
    if (m_onChanged)
        m_onChanged();
}
