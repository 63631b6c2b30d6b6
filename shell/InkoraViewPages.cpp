// The document's pages in the view: turning to a page, inserting, deleting
// and moving it, each a change of m_pages that may put another drawing in
// view. The pen stays as the user chose it whatever page is shown.
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "engine/Paper.h"

#include "shell/InkoraView.h"

bool CInkoraView::IsDrawing() const
{
    return m_bCapture || m_touchContacts.OpenCount() > 0 || m_bStrokeErasing;
}

CInkoraView::ChosenPen CInkoraView::GetChosenPen() const
{
    return {m_canvas.m_nPenType, GetPenWidth(), m_canvas.m_fPixelsPerUnit, GetPenColor()};
}

void CInkoraView::KeepPen(const ChosenPen& pen)
{
    if (m_canvas.m_nPenType != pen.type)
        m_drawing.SetPenType(pen.type);
    if (GetPenWidth() != pen.width || m_canvas.m_fPixelsPerUnit != pen.pixelsPerUnit)
        SetPenWidth(pen.width);
    if (GetPenColor() != pen.color)
        SetPenColor(pen.color);
    m_drawing.TakeChanged();
}

template <class Change>
bool CInkoraView::ChangePages(Change&& change)
{
    const ChosenPen pen = GetChosenPen();
    const uint64_t turns = m_pages.Turns();
    if (!change())
        return false;
    if (m_pages.Turns() == turns) {
        ShowRecordChanges();
    } else {
        // Another drawing in view: never started over by the window's first
        // sizing, shown from its top-left, drawn on with the same pen.
        m_bCanvasInUse = true;
        m_bLinePending = FALSE;
        m_drawing.TakeChanged();
        MarkOverlayChanged(m_overlay.Clear());
        KeepPen(pen);
        ResetScreen();
        MarkChanged(QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight));
        UpdateScrollState();
        ScrollTo(QPoint(0, 0));
        update();
    }
    if (m_onPagesChanged)
        m_onPagesChanged();
    return true;
}

bool CInkoraView::ShowPage(size_t index)
{
    if (IsDrawing() || index == m_pages.Current())
        return false;
    return ChangePages([&] { return m_pages.Show(index); });
}

void CInkoraView::OnPageInsert()
{
    if (!IsDrawing())
        ChangePages([&] { return m_pages.Insert(); });
}

void CInkoraView::OnPageDelete()
{
    if (!IsDrawing())
        ChangePages([&] { return m_pages.Delete(); });
}

void CInkoraView::OnPageMove(int by)
{
    const size_t current = m_pages.Current();
    if (IsDrawing() || (by < 0 && current == 0))
        return;
    ChangePages([&] { return m_pages.Move(by < 0 ? current - 1 : current + 1); });
}

void CInkoraView::MovePage(size_t from, size_t to)
{
    // A shared board is one page.
    if (IsDrawing() || m_pSharedUndo || from >= m_pages.Count() || to >= m_pages.Count() || from == to)
        return;
    if (from != m_pages.Current() && !ShowPage(from))
        return;
    ChangePages([&] { return m_pages.Move(to); });
}

void CInkoraView::AdoptPages(std::vector<QByteArray> pages, size_t current, std::shared_ptr<const CPdfSource> pdf)
{
    m_pages.Adopt(std::move(pages), current, std::move(pdf));
    if (m_onPagesChanged)
        m_onPagesChanged();
}

QString CInkoraView::PageText() const
{
    return QCoreApplication::translate("CInkoraView", "第 %1 / %2 页").arg(m_pages.Current() + 1).arg(m_pages.Count());
}

bool CInkoraView::PageCommandEnabled(UINT id) const
{
    // A shared board is one page.
    if (m_pSharedUndo || IsDrawing())
        return false;
    const size_t current = m_pages.Current(), count = m_pages.Count();
    switch (id) {
    case ID_PAGE_NEXT:
    case ID_PAGE_MOVE_DOWN:
        return current + 1 < count;
    case ID_PAGE_PREV:
    case ID_PAGE_MOVE_UP:
        return current > 0;
    case ID_PAGE_INSERT:
        return count < CPages::kMaxPages;
    case ID_PAGE_DELETE:
        return count > 1;
    case ID_PAPER_FIRST:
    case ID_PAPER_FIRST + 1:
    case ID_PAPER_FIRST + 2:
    case ID_PAPER_FIRST + 3:
        return true;
    default:
        return true;
    }
}

void CInkoraView::OnEditUndo()
{
    if (m_pSharedUndo) {
        m_pSharedUndo->Undo();
        return;
    }
    if (m_pages.UndoTakesPageStep() ? !IsDrawing() && ChangePages([&] { return m_pages.Undo(); }) : m_drawing.Undo())
        ShowRecordChanges();
}

void CInkoraView::OnEditRedo()
{
    if (m_pSharedUndo)
        return;
    if (m_pages.RedoTakesPageStep() ? !IsDrawing() && ChangePages([&] { return m_pages.Redo(); }) : m_drawing.Redo())
        ShowRecordChanges();
}

void CInkoraView::OnPaper(int kind)
{
    // Lines as far apart on every screen: the spacing counts logical pixels.
    const int spacing = std::clamp(int(std::lround(kPaperSpacing * m_dScale)), kMinPaperSpacing, kMaxPaperSpacing);
    if (IsDrawing() || m_pSharedUndo || (kind == m_canvas.m_nPaperKind && spacing == m_canvas.m_nPaperSpacing))
        return;
    // The paper of the clears to come, and one now, which the user undoes as
    // a change of background: as a new background colour does, it starts
    // the page afresh on the new paper.
    m_drawing.SetPaper(kind, spacing);
    m_drawing.ChangeBkColor(m_canvas.m_crBack);
    MarkOverlayChanged(m_overlay.Clear());
    MarkChanged(QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight));
    Invalidate();
}

void CInkoraView::MapPageCommands()
{
    for (int kind = 0; kind < kPaperKinds; ++kind)
        MapCommand(ID_PAPER_FIRST + UINT(kind), [this, kind] { OnPaper(kind); });
    MapCommand(ID_PAGE_NEXT, [this] { ShowPage(m_pages.Current() + 1); });
    MapCommand(ID_PAGE_PREV, [this] {
        if (m_pages.Current() > 0)
            ShowPage(m_pages.Current() - 1);
    });
    MapCommand(ID_PAGE_INSERT, [this] { OnPageInsert(); });
    MapCommand(ID_PAGE_DELETE, [this] { OnPageDelete(); });
    MapCommand(ID_PAGE_MOVE_UP, [this] { OnPageMove(-1); });
    MapCommand(ID_PAGE_MOVE_DOWN, [this] { OnPageMove(+1); });
}
