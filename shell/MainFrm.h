// The main frame: the window around the view, with the menu, the toolbar, the
// accelerators and the status bar. Every menu item, toolbar button and key
// issues a command id through OnCommand, which the router offers to the
// view, the document, the frame and the application in that order; a command
// nobody handles is shown disabled.
//
//   CMainFrame frame(&app, &doc);
//   frame.OnCreate();             // view, bars, shown maximised
//   frame.InitialUpdateFrame();   // the view binds its canvas
//   frame.OnCommand(ID_PEN);      // as the menu would
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "shell/Commands.h"

struct BoardAddress;
class CAutosave;
class CBoardSession;
class CCanvasAccess;
class CInkoraApp;
class CInkoraDoc;
class CInkoraView;
class CPageStrip;
class CPenToolBar;
class CReplayBar;
class CToolStatusPane;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QPrinter;
class QStatusBar;
class QToolBar;

// Status-bar panes after the message pane, in order.
extern const UINT indicators[4];

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    CMainFrame(CInkoraApp* app, CInkoraDoc* doc);
    ~CMainFrame() override;

    // Creates the view, menu, toolbar and status bar and shows the frame
    // maximised; -1 when a part cannot be made.
    int OnCreate();
    // The view's initial update (once the frame has its size), then activation.
    void InitialUpdateFrame();
    void ActivateFrame();

    CInkoraView* GetActiveView() const { return m_pView; }
    CInkoraDoc* GetActiveDocument() const { return m_pDoc; }

    // Where the menu, the toolbar and the accelerators send their commands.
    void OnCommand(UINT id);
    // Brings enabled states, check marks, the recent files and the lock-key
    // indicators up to date (the framework's idle update).
    void OnUpdateCmdUI();
    // Caption: document title, modified marker, a spaced hyphen, "Inkora".
    void OnUpdateFrameTitle();

    // Paints the document's pages (all, or the printer's page range) onto
    // the printer's sheets: each sheet turned the way its page is shaped,
    // the whole page as large as the printable area allows with its aspect
    // ratio kept, its record replayed at the printer's resolution (at most
    // 600 dpi and 64 Mpixels a sheet). False (after telling the user) when
    // the printer cannot be started.
    bool PrintCanvas(QPrinter& printer);

    // The action of a command (the one the menu, toolbar and keys share).
    QAction* GetCommandAction(UINT id) const;
    // The recent-file entries the File menu shows now.
    const std::vector<QAction*>& GetRecentFileActions() const { return m_recentActions; }
    QMenu* GetMenu(int index) const;
    QLabel* GetMessagePane() const { return m_pMessagePane; }
    QLabel* GetIndicatorPane(int index) const { return m_pIndicators[index]; }
    QLabel* GetZoomPane() const { return m_pZoomPane; }
    // "第 3 / 12 页": the page shown and the document's pages.
    QLabel* GetPagePane() const { return m_pPagePane; }
    // The colour and width toolbar and the tool pane of the status bar.
    CPenToolBar* GetPenToolBar() const { return m_pPenToolBar; }
    CToolStatusPane* GetToolPane() const { return m_pToolPane; }
    bool IsCommandEnabled(UINT id) const override;

    // The shared board (shell/MainFrmBoard.cpp). Joining starts the drawing
    // over as the board's picture; leaving keeps the picture as a drawing of
    // this machine's own. The address is remembered without its password.
    // A drawing of this machine's own with unsaved changes is offered for
    // saving first (false: the user cancelled, nothing changed); the picture
    // of a board already joined is the board's, kept on its server.
    bool JoinBoard(const BoardAddress& address);
    void LeaveBoard();
    CBoardSession* GetBoard() const { return m_pBoard.get(); }
    QLabel* GetBoardPane() const { return m_pBoardPane; }
    // The recovery file kept while the drawing has unsaved changes.
    CAutosave* GetAutosave() const { return m_pAutosave.get(); }
    // "画板 NAME：已连接" and the like.
    QString BoardStatusText() const;

    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;

protected:
    void OnViewToolbar();
    void OnViewStatusBar();
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFileBoard();
    // F11 and Esc: the frame fills the screen, menu and toolbars still there.
    void OnViewFullScreen(bool on);
    // Pause points, the replay bar and exporting a replay (shell/MainFrmReplay.cpp).
    void MapReplayCommands();
    void OnEditInsertPause();
    void OnViewReplay();
    void OnFileExportReplay();
    // A command while the replay is open: whether it runs (leaving the
    // replay first when it puts another drawing in the window), and whether
    // it waits, greyed, until the replay is left.
    bool LetRunDuringReplay(UINT id);
    bool HeldByReplay(UINT id) const;
    // Every page as a PDF (shell/MainFrmPdf.cpp).
    void OnFileExportPdf();
public:
    // The replay over the view, while it shows (null otherwise).
    CReplayBar* GetReplayBar() const;
    // What a command does while a replay is open.
    enum class DuringReplay { Runs, LeavesFirst, Waits };
    static DuringReplay RuleDuringReplay(UINT id);
    // The page strip beside the view (shell/MainFrmPages.cpp), shown or
    // hidden by its View menu item, as the settings remember.
    CPageStrip* GetPageStrip() const { return m_pPageStrip; }
    QDockWidget* GetPageDock() const { return m_pPageDock; }
protected:
    void CreatePageStrip();
    void OnViewPageStrip();

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(UINT id, const QString& text);
    void CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    void UpdateRecentFileMenu();
    void UpdateIndicators();
    // The swatch and preset shown selected, the tool pane's text.
    void UpdateToolsAtHand();
    void BoardStateChanged();

    CInkoraApp* m_pApp;
    CInkoraDoc* m_pDoc;
    CInkoraView* m_pView = nullptr;
    std::unique_ptr<CCanvasAccess> m_pCanvasAccess;
    CCommandRouter m_router;
    std::map<UINT, QAction*> m_actions;
    std::vector<QMenu*> m_menus;
    QAction* m_pRecentPlaceholder = nullptr;
    std::vector<QAction*> m_recentActions;
    QStringList m_recentShown;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pZoomPane = nullptr;
    QLabel* m_pPagePane = nullptr;
    CPenToolBar* m_pPenToolBar = nullptr;
    CToolStatusPane* m_pToolPane = nullptr;
    bool m_bMaximisedBeforeFullScreen = true;
    QLabel* m_pBoardPane = nullptr;
    std::unique_ptr<CBoardSession> m_pBoard;
    std::unique_ptr<CAutosave> m_pAutosave;
    bool m_bRefusalShown = false;
    QLabel* m_pIndicators[3] = {nullptr, nullptr, nullptr};
    QTimer m_idleTimer;
    QPointer<CReplayBar> m_pReplayBar;
    QDockWidget* m_pPageDock = nullptr;
    CPageStrip* m_pPageStrip = nullptr;
};
