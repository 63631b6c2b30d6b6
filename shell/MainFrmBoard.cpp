// The main frame's side of a shared board: the File menu's board command, the
// status-bar pane with the board's state, and telling the user when the
// server refuses us.
#include <QCoreApplication>
#include <QLabel>
#include <QSettings>

#include "shell/Autosave.h"
#include "shell/BoardSession.h"
#include "shell/DlgBoard.h"
#include "shell/InkoraApp.h"
#include "shell/InkoraDoc.h"
#include "shell/InkoraView.h"
#include "shell/MainFrm.h"

namespace {

const char* const kBoardSetting = "Board/Address";

// A refusal outranks the connection state, so a refused board reads 拒绝访问 even while reconnecting.
// Offline leaves the switch for the final return.
QString StateText(BoardState state, bool refused)
{
    if (refused)
        return QCoreApplication::translate("Board", "拒绝访问");
    switch (state) {
    case BoardState::Connected: return QCoreApplication::translate("Board", "已连接");
    case BoardState::Reconnecting: return QCoreApplication::translate("Board", "正在重连");
    case BoardState::Offline: break;
    }
    return QCoreApplication::translate("Board", "离线");
}

} // namespace

QString CMainFrame::BoardStatusText() const
{
    if (!m_pBoard)
        return QString();
    // Both values go into one arg call, so a board name that itself contains %2 is not substituted
    // again.
    return QCoreApplication::translate("Board", "画板 %1：%2")
        .arg(QString::fromStdString(m_pBoard->Address().name), StateText(m_pBoard->State(), m_pBoard->Refused()));
}

bool CMainFrame::JoinBoard(const BoardAddress& address)
{
    if (!m_pView)
        return false;
    // This runs before anything is torn down or stored, so cancelling the save leaves the frame as
    // it was.
    if (!m_pBoard) {
        if (!m_pDoc->SaveModified())
            return false;
        // Saved or given up, as on closing the window: nothing left to recover.
        m_pAutosave->Discard();
    }
    // The old session must go first: assigning over m_pBoard would build the new one while the old
    // still held the same view.
    LeaveBoard();
    // Stored before connecting, so OnFileBoard offers this address again even if the server
    // refuses it.
    QSettings().setValue(QString::fromLatin1(kBoardSetting), RememberedBoardAddress(address));
    m_bRefusalShown = false;
    m_pBoard = std::make_unique<CBoardSession>(*m_pView, address);
    // Set before Start so that a state change during Start is not missed.
    m_pBoard->m_onStateChanged = [this] { BoardStateChanged(); };
    m_pBoard->Start();
    m_pBoardPane->show();
    OnUpdateFrameTitle();
    BoardStateChanged();
    return true;
}

void CMainFrame::LeaveBoard()
{
    if (!m_pBoard)
        return;
    // reset nulls the pointer before destroying the session, so a late callback into
    // BoardStateChanged returns early.
    m_pBoard.reset();
    m_pBoardPane->clear();
    m_pBoardPane->hide();
    OnUpdateFrameTitle();
    OnUpdateCmdUI();
}

void CMainFrame::BoardStateChanged()
{
    if (!m_pBoard)
        return;
    m_pBoardPane->setText(BoardStatusText());
    // The flag is set before the box opens, so another state change arriving meanwhile cannot open
    // a second one.
    if (m_pBoard->Refused() && !m_bRefusalShown) {
        // Once per join: the pane keeps saying it afterwards.
        m_bRefusalShown = true;
        AfxMessageBox(QCoreApplication::translate("Board", "服务器拒绝加入画板“%1”：%2\n请检查地址中的用户名和密码。")
                          .arg(QString::fromStdString(DisplayAddress(m_pBoard->Address())), m_pBoard->LastError()));
    }
    OnUpdateCmdUI();
}

void CMainFrame::OnFileBoard()
{
    CDlgBoard dlg(m_pBoard ? QString::fromStdString(DisplayAddress(m_pBoard->Address())) : QString(), this);
    dlg.m_strAddress = QSettings().value(QString::fromLatin1(kBoardSetting)).toString();
    // Any other result, such as cancelling, leaves the current board joined.
    switch (dlg.DoModal()) {
    case IDOK: JoinBoard(dlg.m_address); break;
    case IDLEAVE: LeaveBoard(); break;
    default: break;
    }
}
