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
