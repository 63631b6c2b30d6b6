/*
 * Starts the program, owns its single document and frame window, and puts its questions to the
 * user. Start-up names the application and settings store, reads the recent files, builds document
 * and frame together, then opens a file named on the command line. Opening by dialog, recent-file
 * command or command line ends in OpenDocumentFile, which asks about unsaved edits before it reads
 * anything. The Afx dialog functions try a replaceable hook first and show the Qt dialog only when
 * that hook is empty. They find their owner window through the current application pointer, which
 * the constructor sets and the destructor clears.
 */
#include "shell/InkoraApp.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>

#include "shell/AboutDlg.h"
#include "shell/Autosave.h"
#include "shell/FileDialog.h"
#include "shell/InkoraDoc.h"
#include "shell/Language.h"
#include "shell/MainFrm.h"
#include "shell/MessageBox.h"
#include "shell/Strings.h"

// An empty std::function tests false, so an unset hook lets the real dialog run. The file-name
// hook serves four prompts; for export, video and PDF it gets false, just as for Save As, so it
// cannot tell those apart.
std::function<BoxAnswer(QWidget*, const QString&, BoxButtons)> g_pfnMessageBox;
std::function<bool(QWidget*, bool, QString&)> g_pfnPromptFileName;
std::function<bool(QWidget*, QPrinter&)> g_pfnPrintDialog;
std::function<void(QWidget*, QPrinter&, const std::function<void(QPrinter&)>&)> g_pfnPrintPreview;
std::function<bool(QWidget*, QPrinter&)> g_pfnPageSetup;

// The pictures are compiled into the shell library, which a program links
// statically: registered by hand, or the linker would leave them out.
static void InitResources()
{
    // Q_INIT_RESOURCE declares an external function, so it must be used outside any namespace;
    // moving this helper into the unnamed namespace below would break the link.
    Q_INIT_RESOURCE(inkora);
}

namespace {

// Not owned. Null before the first CInkoraApp is constructed and after the current one is
// destroyed, so users of AfxGetApp have to expect null.
CInkoraApp* s_pCurrentApp = nullptr;

// Becomes the organization name that QSettings stores under. Changing these bytes would make the
// program look elsewhere and lose sight of the settings users already have.
const char* const kRegistryKey = "应用程序向导生成的本地应用程序";
// Sets both the length of the list and the number of commands mapped for it, so the ids from
// ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE1 + 3 must stay free for this use.
constexpr int kRecentFileCount = 4;
// Longest recent-file name a menu shows before the path is shortened.
constexpr int kMaxDisplayLength = 30;

// Null while there is no application or no frame yet; a dialog shown then simply has no parent.
QWidget* MainWindowWidget()
{
    return AfxGetApp() ? AfxGetApp()->GetMainWnd() : nullptr;
}

// The pictures come from the compiled-in resources, so InitResources has to run first; QIcon then
// picks the best of the five sizes for each use.
QIcon LoadAppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/inkora-%1.png").arg(size), QSize(size, size));
    return icon;
}

BoxAnswer RunMessageBox(QWidget* owner, const QString& text, BoxButtons buttons)
{
    // A box can be needed before any application object exists, in which case the title comes
    // straight from the string table.
    const QString caption = AfxGetApp() ? AfxGetApp()->GetAppName() : LoadString(AFX_IDS_APP_TITLE);
    if (buttons == BoxButtons::Ok) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
        box.button(QMessageBox::Ok)->setText(FrameworkText::Ok());
        FitMessageBox(box);
        box.exec();
        return BoxAnswer::Ok;
    }
    if (buttons == BoxButtons::RestoreDiscard)
        return RunRestoreBox(owner, caption, text);
    const bool withCancel = buttons == BoxButtons::YesNoCancel;
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | (withCancel ? QMessageBox::Cancel : QMessageBox::NoButton),
                    owner);
    box.button(QMessageBox::Yes)->setText(FrameworkText::Yes());
    box.button(QMessageBox::No)->setText(FrameworkText::No());
    if (withCancel) {
        box.button(QMessageBox::Cancel)->setText(FrameworkText::Cancel());
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        // A plain Yes/No question has Yes giving something up, so both Enter and Escape land on
        // No. With a Cancel button, Enter means Yes and Escape backs out.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    FitMessageBox(box);
    // Closing the box without pressing a button reports the escape button: Cancel when there is
    // one, otherwise No. A Yes/No caller therefore gets No, not Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    default:
        return BoxAnswer::Cancel;
    }
}

enum class FileQuestion { Open, Save, Export, Video, Pdf };

// fileName carries the suggestion in and the choice out; it is written only after a file was
// chosen, so a cancelled dialog leaves the caller's text as it was.
bool RunFileDialog(QWidget* owner, FileQuestion question, QString& fileName)
{
    const bool bOpen = question == FileQuestion::Open;
    const bool video = question == FileQuestion::Video;
    const bool pdf = question == FileQuestion::Pdf;
    const QString title = bOpen ? QCoreApplication::translate("FileDialog", "打开")
        : question == FileQuestion::Save ? QCoreApplication::translate("FileDialog", "另存为")
        : video                          ? QCoreApplication::translate("FileDialog", "导出回放")
        : pdf                            ? QCoreApplication::translate("FileDialog", "导出 PDF")
                                         : FrameworkText::ExportTitle();
    const QString filters = bOpen ? FrameworkText::OpenFileFilters()
        : question == FileQuestion::Save ? FrameworkText::SaveFileFilters()
        : video ? QCoreApplication::translate("FileDialog", "WebM 视频 (*.webm);;WebP 动画 (*.webp)")
        : pdf   ? QCoreApplication::translate("FileDialog", "PDF 文档 (*.pdf)")
                : FrameworkText::ExportFileFilters();
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    if (!bOpen) {
        // A name typed without an extension takes the chosen filter's, so the
        // dialog's overwrite question is asked about the file really written.
        dialog.setDefaultSuffix(video ? QStringLiteral("webm") : pdf ? QStringLiteral("pdf") : QStringLiteral("png"));
        // The suffix set above covers the filter the dialog opens with; this follows later
        // changes. For "WebP 动画 (*.webp)" the text after "*." is "webp)", and dropping the bracket
        // leaves "webp". Where a filter lists several patterns, the cut at the first space keeps
        // the first one. A filter without "*." falls back to png.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            const qsizetype star = filter.indexOf(QStringLiteral("*."));
            const QString suffix = star < 0 ? QStringLiteral("png") : filter.mid(star + 2).section(QLatin1Char(' '), 0, 0)
                                                                          .remove(QLatin1Char(')'));
            dialog.setDefaultSuffix(suffix);
        });
    }
    // Restoring comes before selectFile because it may set the folder; the suggested name is then
    // selected in the folder the dialog will really show.
    RestoreFileDialog(dialog, fileName);
    if (!bOpen && !fileName.isEmpty())
        dialog.selectFile(fileName);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    RememberFileDialog(dialog, chosen);
    if (!chosen)
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

// Example with "/" as separator: "/home/user/pictures/garden/summer/rose.png" has 42 characters.
// The tail grows from "rose.png" to "summer/rose.png" and "garden/summer/rose.png", which gives 4
// + 1 + 22 = 27. Adding "pictures" would make 36, over the limit of 30, so the result is
// "/.../garden/summer/rose.png".
QString AbbreviatePath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.size() <= kMaxDisplayLength)
        return native;
    // Root, an ellipsis, and as many of the last folders as fit.
    const QChar sep = QDir::separator();
    const QStringList parts = native.split(sep, Qt::SkipEmptyParts);
    QString tail = parts.isEmpty() ? native : parts.constLast();
    const QString head = QString(sep) + QStringLiteral("...");
    // Works leftwards from the folder next to the file name and stops at the first that does not
    // fit, so the kept folders are always adjacent. With a single part the index starts at -1 and
    // the loop is skipped.
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        const QString longer = parts[i] + sep + tail;
        if (head.size() + 1 + longer.size() > kMaxDisplayLength)
            break;
        tail = longer;
    }
    const QString shortened = head + sep + tail;
    // When even the bare name is too long to follow the ellipsis, the name is returned alone and
    // uncut, so the result can exceed kMaxDisplayLength.
    return shortened.size() <= kMaxDisplayLength ? shortened : parts.value(parts.size() - 1, native);
}

} // namespace

BoxAnswer AfxMessageBox(const QString& text, BoxButtons buttons)
{
    if (g_pfnMessageBox)
        return g_pfnMessageBox(MainWindowWidget(), text, buttons);
    return RunMessageBox(MainWindowWidget(), text, buttons);
}

bool AfxPromptFileName(bool bOpen, QString& fileName)
{
    if (g_pfnPromptFileName)
        return g_pfnPromptFileName(MainWindowWidget(), bOpen, fileName);
    return RunFileDialog(MainWindowWidget(), bOpen ? FileQuestion::Open : FileQuestion::Save, fileName);
}

bool AfxPromptExportName(QString& fileName)
{
    if (g_pfnPromptFileName)
        return g_pfnPromptFileName(MainWindowWidget(), false, fileName);
    return RunFileDialog(MainWindowWidget(), FileQuestion::Export, fileName);
}

bool AfxPromptVideoName(QString& fileName)
{
    if (g_pfnPromptFileName)
        return g_pfnPromptFileName(MainWindowWidget(), false, fileName);
    return RunFileDialog(MainWindowWidget(), FileQuestion::Video, fileName);
}

bool AfxPromptPdfName(QString& fileName)
{
    if (g_pfnPromptFileName)
        return g_pfnPromptFileName(MainWindowWidget(), false, fileName);
    return RunFileDialog(MainWindowWidget(), FileQuestion::Pdf, fileName);
}

bool AfxPrintDialog(QPrinter& printer)
{
    if (g_pfnPrintDialog)
        return g_pfnPrintDialog(MainWindowWidget(), printer);
    QPrintDialog dialog(&printer, MainWindowWidget());
    // Pages 1 to the document's last, as the caller set them.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    // An unset page range reads as 0, so the maximum is raised to 1 to keep the range valid.
    dialog.setMinMax(1, std::max(1, printer.toPage()));
    return dialog.exec() == QDialog::Accepted;
}

void AfxPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint)
{
    if (g_pfnPrintPreview) {
        g_pfnPrintPreview(MainWindowWidget(), printer, paint);
        return;
    }
    QPrintPreviewDialog dialog(&printer, MainWindowWidget());
    // The preview asks for the pages again whenever its settings change, so paint may run several
    // times. Capturing it by reference works because exec() does not return until the dialog is
    // closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* target) { paint(*target); });
    dialog.exec();
}

bool AfxPageSetup(QPrinter& printer)
{
    if (g_pfnPageSetup)
        return g_pfnPageSetup(MainWindowWidget(), printer);
    QPageSetupDialog dialog(&printer, MainWindowWidget());
    return dialog.exec() == QDialog::Accepted;
}

CRecentFileList::CRecentFileList(int maxSize) : m_nMaxSize(maxSize) {}

void CRecentFileList::Add(const QString& path)
{
    // Made absolute so that one file reached through different relative paths matches its earlier
    // entry. With four places, adding c to a, b, c, d gives c, a, b, d; adding e after that gives
    // e, c, a, b and drops d.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_files.removeAll(absolute);
    m_files.prepend(absolute);
    while (m_files.size() > m_nMaxSize)
        m_files.removeLast();
    WriteList();
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    WriteList();
}

void CRecentFileList::ReadList()
{
    // A default QSettings uses the organization and application names, so SetRegistryKey must have
    // run before the list is read or written.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Recent File List"));
    m_files.clear();
    for (int i = 1; i <= m_nMaxSize; ++i) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        // Empty and repeated entries are skipped and the rest close up: File1 = a, File2 empty,
        // File3 = b is read as a, b. The stored keys change only at the next WriteList.
        if (!path.isEmpty() && !m_files.contains(path))
            m_files.append(path);
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Recent File List"));
    for (int i = 1; i <= m_nMaxSize; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Keys count from 1, the list from 0. Keys past the end are deleted, or a removed file
        // would come back at the next ReadList.
        if (i <= m_files.size())
            settings.setValue(key, m_files[i - 1]);
        else
            settings.remove(key);
    }
}

QString CRecentFileList::GetDisplayName(int index) const
{
    const QFileInfo file(m_files.value(index));
    if (file.absolutePath() == QDir::currentPath())
        return file.fileName();
    return AbbreviatePath(file.absoluteFilePath());
}

CInkoraApp::CInkoraApp()
{
    s_pCurrentApp = this;
    MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
    for (int i = 0; i < kRecentFileCount; ++i) {
        // A fresh id for each pass, captured by value, lets every command know its own entry after
        // the loop has ended.
        const UINT id = ID_FILE_MRU_FILE1 + UINT(i);
        MapCommand(id, [this, id] { OnOpenRecentFile(id); });
    }
}

CInkoraApp::~CInkoraApp()
{
    // Qt keeps only a plain pointer to an installed translator, so it is taken out before the
    // member that owns it is destroyed.
    if (m_pTranslator)
        QCoreApplication::removeTranslator(m_pTranslator.get());
    // The frame (and its view) go before the document they show.
    m_pMainWnd.reset();
    m_pDocument.reset();
    // If another application object was constructed later, the pointer belongs to that one and
    // stays.
    if (s_pCurrentApp == this)
        s_pCurrentApp = nullptr;
}

CInkoraApp* AfxGetApp()
{
    return s_pCurrentApp;
}

BOOL CInkoraApp::InitInstance(const QStringList& arguments)
{
    // The framework's own start-up: its resources, and its texts in the
    // program's language.
    InitResources();
    LoadFrameworkTranslations();
    m_strAppName = LoadString(AFX_IDS_APP_TITLE);
    QApplication::setWindowIcon(LoadAppIcon());

    // The name must be loaded before this call, which uses it as the application name, and the
    // recent files can be read only after it.
    SetRegistryKey(QString::fromUtf8(kRegistryKey));
    LoadStdProfileSettings(kRecentFileCount);

    // The command line: the first argument that is not a switch names a file
    // to open; without one the program starts with a new document.
    QString fileName;
    // Starts at 1 because the first argument is the program's own name. Further file names after
    // the first are ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            fileName = arguments[i];
            break;
        }
    }
    if (!ProcessShellCommand(fileName))
        return FALSE;

    m_pMainWnd->show();
    m_pMainWnd->update();
    // Either a board is joined or recovery is offered, not both. Both wait until the window is
    // shown.
    if (m_startBoard)
        m_pMainWnd->JoinBoard(*m_startBoard);
    else
        m_pMainWnd->GetAutosave()->OfferRecovery();
    return TRUE;
}

void CInkoraApp::LoadFrameworkTranslations()
{
    std::unique_ptr<QTranslator> translator = LoadProgramTranslator();
    if (!translator)
        return;
    // installTranslator does not take ownership; the move into the member keeps the object alive
    // at the same address.
    QCoreApplication::installTranslator(translator.get());
    m_pTranslator = std::move(translator);
}

int CInkoraApp::Run()
{
    return QApplication::exec();
}

QPrinter& CInkoraApp::GetPrinter()
{
    // Created on first use and then kept, so choices made in page setup still hold for later
    // printing. The reference stays valid as long as the application object.
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void CInkoraApp::SetRegistryKey(const QString& key)
{
    QCoreApplication::setOrganizationName(key);
    QCoreApplication::setApplicationName(m_strAppName.isEmpty() ? LoadString(AFX_IDS_APP_TITLE) : m_strAppName);
}

void CInkoraApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(int(nMaxMRU));
    m_pRecentFileList->ReadList();
}

BOOL CInkoraApp::CreateDocumentFrame()
{
    // The document comes first because the frame is given a plain pointer to it and must not
    // outlive it.
    m_pDocument = std::make_unique<CInkoraDoc>();
    auto frame = std::make_unique<CMainFrame>(this, m_pDocument.get());
    if (frame->OnCreate() == -1)
        return FALSE;
    // Stored before OnNewDocument runs, so GetMainWnd, and with it any message box, already finds
    // the window.
    m_pMainWnd = std::move(frame);
    if (!m_pDocument->OnNewDocument())
        return FALSE;
    m_pMainWnd->InitialUpdateFrame();
    return TRUE;
}

BOOL CInkoraApp::ProcessShellCommand(const QString& fileName)
{
    if (!m_pMainWnd && !CreateDocumentFrame())
        return FALSE;
    // A file that cannot be opened has been reported; the program carries on
    // with the new, untitled document rather than ending.
    if (!fileName.isEmpty())
        OpenDocumentFile(fileName);
    return TRUE;
}

void CInkoraApp::OnFileNew()
{
    // Reached only when the view does not take New: the frame has already
    // offered to save the drawing, so this just starts over.
    if (!m_pMainWnd) {
        CreateDocumentFrame();
        return;
    }
    m_pDocument->OnNewDocument();
    m_pMainWnd->InitialUpdateFrame();
}

BOOL CInkoraApp::OpenDocumentFile(const QString& path)
{
    // Cleared on entry so that OnOpenRecentFile reads the outcome of this call and not of an
    // earlier one.
    m_bOpenCancelled = false;
    if (!m_pMainWnd && !CreateDocumentFrame())
        return FALSE;
    // The open document's own file too: it is read again from disk, which
    // brings back the saved drawing (after the usual offer to save edits).
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The save question comes before anything is given up: declining here keeps the drawing and
    // the shared board as they are.
    if (!m_pDocument->SaveModified()) {
        m_bOpenCancelled = true;
        return FALSE;
    }
    // An opened file is this machine's drawing: it leaves a shared board.
    m_pMainWnd->LeaveBoard();
    if (!m_pDocument->OnOpenDocument(absolute)) {
        m_bOpenCancelled = m_pDocument->OpenCancelled();   // stopped by the user: the file is still good
        return FALSE;
    }
    if (m_pDocument->OpenedPicture()) {
        // A new drawing on the picture: the picture file itself stays as it is.
        m_pDocument->SetSourcePicture(absolute);
        AddToRecentFileList(absolute);
    } else {
        m_pDocument->SetPathName(absolute);
    }
    m_pMainWnd->ActivateFrame();
    return TRUE;
}

void CInkoraApp::AddToRecentFileList(const QString& path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

void CInkoraApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}

void CInkoraApp::OnFileOpen()
{
    QString fileName;
    if (AfxPromptFileName(true, fileName))
        OpenDocumentFile(fileName);
}

void CInkoraApp::OnFilePrintSetup()
{
    AfxPageSetup(GetPrinter());
}

void CInkoraApp::OnAppExit()
{
    // close() sends a close event, which the window can refuse; quitting the event loop directly
    // would skip that.
    if (m_pMainWnd)
        m_pMainWnd->close();
}

BOOL CInkoraApp::OnOpenRecentFile(UINT id)
{
    // The third recent command, ID_FILE_MRU_FILE1 + 2, gives index 2. An id with no entry behind
    // it is rejected by the check below.
    const int index = int(id - ID_FILE_MRU_FILE1);
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->GetSize())
        return FALSE;
    // A copy, not a reference into the list: a successful open can reorder the list while the path
    // is still in use.
    const QString path = (*m_pRecentFileList)[index];
    if (OpenDocumentFile(path))
        return TRUE;
    // A file that could not be opened leaves the list; one the user only
    // declined to switch to stays.
    if (!m_bOpenCancelled)
        m_pRecentFileList->Remove(index);
    return FALSE;
}
