// The application object: start-up, the one document with its frame and
// view, the recent-file list, the printer settings and the framework's
// questions to the user (message boxes, file names, print dialog), which go
// through replaceable hooks so tests can answer them.
//
//   QApplication qt(argc, argv);
//   CInkoraApp app;
//   if (!app.InitInstance(qt.arguments()))   // a file name in it opens that file
//       return 1;
//   return app.Run();
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "board/BoardAddress.h"
#include "shell/Commands.h"

class CInkoraDoc;
class CMainFrame;
class QPrinter;
class QTranslator;
class QWidget;

// Answers and button sets of the framework's message boxes.
// YesNo: a question whose Yes gives something up; No is its default.
// RestoreDiscard: the recovery question, Restore (the default) answering Yes
// and Discard No (shell/Autosave.h).
enum class BoxButtons { Ok, YesNoCancel, YesNo, RestoreDiscard };
enum class BoxAnswer { Ok, Yes, No, Cancel };

// Shows a message box under the application's title with the given buttons
// (through g_pfnMessageBox when set).
BoxAnswer AfxMessageBox(const QString& text, BoxButtons buttons = BoxButtons::Ok);

// The framework's dialogs: file name (true for Open; in: a suggested name,
// out: the chosen one), print, print preview (paint draws the pages) and page
// setup. False when the user cancels.
bool AfxPromptFileName(bool bOpen, QString& fileName);
// The same for Export Picture (flat picture formats; the test seam sees it as
// a Save As question).
bool AfxPromptExportName(QString& fileName);
// The name of a replay video to write (.webm or .webp).
bool AfxPromptVideoName(QString& fileName);
// The name of a PDF to export the document's pages to.
bool AfxPromptPdfName(QString& fileName);
bool AfxPrintDialog(QPrinter& printer);
void AfxPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint);
bool AfxPageSetup(QPrinter& printer);

// Test seams. Each, when set, replaces the real dialog.
// Message box: owner window, text, buttons; returns the answer.
extern std::function<BoxAnswer(QWidget*, const QString&, BoxButtons)> g_pfnMessageBox;
// File name: owner, true for Open (false for Save As), in: a suggested name,
// out: the chosen name; false when cancelled.
extern std::function<bool(QWidget*, bool, QString&)> g_pfnPromptFileName;
// Print dialog: owner and the printer to set up; false when cancelled.
extern std::function<bool(QWidget*, QPrinter&)> g_pfnPrintDialog;
// Print preview: owner, the printer, and the function that paints the pages.
extern std::function<void(QWidget*, QPrinter&, const std::function<void(QPrinter&)>&)> g_pfnPrintPreview;
// Page setup: owner and printer; false when cancelled.
extern std::function<bool(QWidget*, QPrinter&)> g_pfnPageSetup;

// The recent-file list: most recent first, at most a fixed number, kept in the
// settings under "Recent File List" as File1, File2, ...
class CRecentFileList {
public:
    explicit CRecentFileList(int maxSize);

    void Add(const QString& path);
    void Remove(int index);
    int GetSize() const { return int(m_files.size()); }
    int GetMaxSize() const { return m_nMaxSize; }
    const QString& operator[](int index) const { return m_files[index]; }

    void ReadList();
    void WriteList() const;
    // The name a menu shows: the bare file name for a file in the current
    // folder, else the path shortened to about 30 characters.
    QString GetDisplayName(int index) const;

private:
    int m_nMaxSize;
    QStringList m_files;
};

class CInkoraApp : public CCmdTarget {
public:
    CInkoraApp();
    ~CInkoraApp() override;
    CInkoraApp(const CInkoraApp&) = delete;
    CInkoraApp& operator=(const CInkoraApp&) = delete;

    // Start-up; needs the QApplication. arguments as QCoreApplication gives
    // them (program name first). False: the program should end.
    BOOL InitInstance(const QStringList& arguments);
    // A shared board InitInstance joins once the window is up (--board).
    void JoinBoardAtStart(const BoardAddress& address) { m_startBoard = address; }
    // The message loop until the main window closes.
    int Run();

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
    CInkoraDoc* GetDocument() const { return m_pDocument.get(); }
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    // The printer settings print setup changes and printing uses.
    QPrinter& GetPrinter();
    const QString& GetAppName() const { return m_strAppName; }

    // Opens path as the document; the open document's own path reloads it
    // from disk. A modified drawing is offered for saving first. False when
    // the open failed or was cancelled.
    BOOL OpenDocumentFile(const QString& path);
    void AddToRecentFileList(const QString& path);

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    BOOL OnOpenRecentFile(UINT id);

    // The framework's registry settings, here QSettings.
    void SetRegistryKey(const QString& key);
    void LoadStdProfileSettings(UINT nMaxMRU);

private:
    void LoadFrameworkTranslations();
    BOOL ProcessShellCommand(const QString& fileName);
    BOOL CreateDocumentFrame();

    QString m_strAppName;
    bool m_bOpenCancelled = false;   // the last open stopped at the save question
    std::unique_ptr<CInkoraDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<QTranslator> m_pTranslator;
    std::optional<BoardAddress> m_startBoard;
};

// The application object running now (the one constructed last), or null.
CInkoraApp* AfxGetApp();
