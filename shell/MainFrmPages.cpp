// The frame's page strip: a dock beside the view holding the thumbnails of
// the document's pages, shown or hidden from the View menu, as the settings
// remember ("View/PageStrip"; hidden until asked for).
#include <QCoreApplication>
#include <QDockWidget>
#include <QSettings>

#include "shell/InkoraView.h"
#include "shell/MainFrm.h"
#include "shell/PageStrip.h"

namespace {

const char kStripSetting[] = "View/PageStrip";

} // namespace

void CMainFrame::CreatePageStrip()
{
    if (!m_pView)
        return;
    m_pPageDock = new QDockWidget(QCoreApplication::translate("View", "页面"), this);
    m_pPageDock->setObjectName(QStringLiteral("PageStrip"));
    // Hidden from the menu only, so the menu's mark is always the truth.
    m_pPageDock->setFeatures(QDockWidget::DockWidgetMovable);
    m_pPageDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_pPageStrip = new CPageStrip(m_pView->m_pages, m_pPageDock);
    m_pPageDock->setWidget(m_pPageStrip);
    addDockWidget(Qt::LeftDockWidgetArea, m_pPageDock);
    CInkoraView* view = m_pView;
    // As the page commands do: another page in the window leaves a replay first.
    m_pPageStrip->m_onShowPage = [this, view](size_t page) {
        if (page != view->m_pages.Current() && LetRunDuringReplay(ID_PAGE_NEXT))
            view->ShowPage(page);
    };
    m_pPageStrip->m_onMovePage = [this, view](size_t from, size_t to) {
        if (LetRunDuringReplay(ID_PAGE_MOVE_DOWN))
            view->MovePage(from, to);
    };
    m_pPageStrip->m_isBusy = [view] { return view->IsDrawing(); };
    // Told with the status bar's page pane.
    std::function<void()> before = std::move(m_pView->m_onPagesChanged);
    m_pView->m_onPagesChanged = [this, before = std::move(before)] {
        if (before)
            before();
        m_pPageStrip->PagesChanged();
    };
    const bool shown = QSettings().value(QString::fromLatin1(kStripSetting), false).toBool();
    m_pPageDock->setVisible(shown);
    if (QAction* action = GetCommandAction(ID_VIEW_PAGE_STRIP)) {
        action->setCheckable(true);
        action->setChecked(shown);
    }
}

void CMainFrame::OnViewPageStrip()
{
    if (!m_pPageDock)
        return;
    const bool shown = m_pPageDock->isHidden();
    m_pPageDock->setVisible(shown);
    QSettings().setValue(QString::fromLatin1(kStripSetting), shown);
    if (QAction* action = GetCommandAction(ID_VIEW_PAGE_STRIP))
        action->setChecked(shown);
    if (shown)
        m_pPageStrip->PagesChanged();
}
