// The frame's replay commands: pause points, the replay bar over the view,
// and a video of the replay.
#include <QCoreApplication>
#include <QLabel>

#include "shell/InkoraView.h"
#include "shell/MainFrm.h"
#include "shell/ReplayBar.h"

void CMainFrame::MapReplayCommands()
{
    MapCommand(ID_EDIT_INSERT_PAUSE, [this] { OnEditInsertPause(); });
    MapCommand(ID_VIEW_REPLAY, [this] { OnViewReplay(); });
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
