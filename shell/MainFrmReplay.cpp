// The frame's replay commands: pause points, the replay bar over the view,
// and a video of the replay.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"
#include "shell/InkoraView.h"
#include "shell/ReplayExport.h"
#include "shell/MainFrm.h"
#include "shell/ReplayBar.h"
#include "shell/PenChoices.h"

void CMainFrame::MapReplayCommands()
{
    MapCommand(ID_EDIT_INSERT_PAUSE, [this] { OnEditInsertPause(); });
    MapCommand(ID_VIEW_REPLAY, [this] { OnViewReplay(); });
    MapCommand(ID_FILE_EXPORT_REPLAY, [this] { OnFileExportReplay(); });
}

void CMainFrame::OnFileExportReplay()
{
    if (!m_pView || !m_pDoc)
        return;
    // A WebM named after the drawing, beside its file; .webp for an animated picture.
    const QString from = m_pDoc->GetPathName();
    const QString base = QFileInfo(from.isEmpty() ? m_pDoc->GetTitle() : from).completeBaseName() + QStringLiteral(".webm");
    QString target = from.isEmpty() ? base : QFileInfo(from).dir().filePath(base);
    if (!AfxPromptVideoName(target) || target.isEmpty())
        return;
    VideoKind kind;
    if (!VideoKindOf(target, &kind))
        target += QStringLiteral(".webm");
    VideoOptions options;
    if (!AskVideoOptions(this, options))
        return;
    // As the replay bar shows it, when it is open.
    ReplayOptions replayOptions;
    if (m_pReplayBar)
        replayOptions = m_pReplayBar->Replay().Options();
    QString error;
    if (!ExportReplayWithProgress(this, m_pView->m_drawing.Record(), replayOptions, target, options, &error)
        && error != QLatin1String("cancelled"))
        AfxMessageBox(error);
}

CReplayBar* CMainFrame::GetReplayBar() const { return m_pReplayBar; }

void CMainFrame::OnViewReplay()
{
    if (m_pReplayBar) {
        m_pReplayBar->Leave();
        return;
    }
    if (!m_pView)
        return;
    m_pReplayBar = new CReplayBar(m_pView);
    // Left (Esc, its button, Ctrl+R again, a command that leaves it): the
    // commands it held run again at once.
    connect(m_pReplayBar, &CReplayBar::Left, this, [this] {
        m_pReplayBar = nullptr;
        OnUpdateCmdUI();
    });
}

// The replay shows the drawing as it was, from a copy; a command that changed
// the drawing meanwhile (an undo, an erase, a paste, a paper, a pause point)
// would change it unseen under the replay, so those wait, greyed, until the
// replay is left (Esc). A command that puts another drawing or page in the
// window leaves the replay first, as it would leave any view of the old one.
// What changes nothing of the drawing runs: saving, printing and exporting
// it, the view (zoom, bars, full screen), and the pen and tool for the next
// stroke. A command not named here waits: a new one is held until it says
// otherwise.
CMainFrame::DuringReplay CMainFrame::RuleDuringReplay(UINT id)
{
    static const UINT kRuns[] = {
        ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_EXPORT, ID_FILE_EXPORT_REPLAY, ID_FILE_EXPORT_PDF, ID_FILE_PRINT, ID_FILE_PRINT_DIRECT,
        ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_FILE_PAGE_SETUP, ID_APP_EXIT, ID_APP_ABOUT, ID_EDIT_COPY,
        ID_VIEW_TOOLBAR, ID_VIEW_PEN_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_FIT,
        ID_VIEW_ZOOM_100, ID_VIEW_FULL_SCREEN, ID_VIEW_LEAVE_FULL_SCREEN, ID_VIEW_REPLAY, ID_VIEW_PAGE_STRIP, ID_NEXT_PANE,
        ID_PREV_PANE,
        ID_TOUCH_ALL_DRAW, ID_TOUCH_TWO_FINGER_NAV, ID_TOUCH_PEN_DRAWS, ID_MOUSE_MODE, ID_PEN, ID_BRUSH,
        ID_HIGHLIGHTER, ID_WATERPEN, ID_LINE, ID_ERASER, ID_STROKE_ERASER, ID_SELECT, ID_SET_WIDTH, ID_SET_COLOR,
        ID_WIDTH_DOWN, ID_WIDTH_UP,
    };
    static const UINT kLeavesFirst[] = {
        ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_BOARD, ID_PAGE_NEXT, ID_PAGE_PREV, ID_PAGE_INSERT,
        ID_PAGE_DELETE, ID_PAGE_MOVE_UP, ID_PAGE_MOVE_DOWN,
    };
    const auto within = [id](UINT first, int count) { return id >= first && id < first + UINT(count); };
    if (std::find(std::begin(kRuns), std::end(kRuns), id) != std::end(kRuns)
        || within(ID_COLOR_SWATCH_FIRST, kSwatchCount) || within(ID_WIDTH_PRESET_FIRST, kPresetCount))
        return DuringReplay::Runs;
    if (std::find(std::begin(kLeavesFirst), std::end(kLeavesFirst), id) != std::end(kLeavesFirst)
        || within(ID_FILE_MRU_FILE1, 16))   // the recent files' ids
        return DuringReplay::LeavesFirst;
    return DuringReplay::Waits;
}

bool CMainFrame::HeldByReplay(UINT id) const
{
    return m_pReplayBar && RuleDuringReplay(id) == DuringReplay::Waits;
}

bool CMainFrame::LetRunDuringReplay(UINT id)
{
    if (!m_pReplayBar)
        return true;
    switch (RuleDuringReplay(id)) {
    case DuringReplay::Runs:
        return true;
    case DuringReplay::LeavesFirst:
        m_pReplayBar->Leave();
        return true;
    case DuringReplay::Waits:
        break;
    }
    return false;
}

void CMainFrame::OnEditInsertPause()
{
    if (!m_pView)
        return;
    const bool added = m_pView->m_drawing.InsertPause();
    if (m_pMessagePane)
        m_pMessagePane->setText(added ? QCoreApplication::translate("Replay", "已插入暂停点")
                                      : QCoreApplication::translate("Replay", "这里已有暂停点"));
}
