// Undo, redo, the two erasers and starting or opening a drawing: the view's
// side of the record it keeps of the canvas.
#include <algorithm>
#include <cmath>

#include "shell/InkoraView.h"

void CInkoraView::ShowRecordChanges()
{
    const RECT changed = m_drawing.TakeChanged();
    if (changed.right > changed.left && changed.bottom > changed.top)
        MarkChanged(QRect(QPoint(changed.left, changed.top), QPoint(changed.right - 1, changed.bottom - 1)));
    Invalidate();
}

void CInkoraView::ShowBoardChanges()
{
    // What the board's entries drew, then what replays of the record put back.
    ShowDrawn();
    ShowRecordChanges();
    RefreshSharedSelection();
}

bool CInkoraView::IsCommandEnabled(UINT id) const
{
    if (id == ID_EDIT_UNDO)
        return m_pSharedUndo ? m_pSharedUndo->CanUndo() : m_pages.CanUndo();
    if (id == ID_EDIT_REDO)
        return !m_pSharedUndo && m_pages.CanRedo();
    if ((id >= ID_PAGE_NEXT && id <= ID_PAGE_MOVE_DOWN) || (id >= ID_PAPER_FIRST && id < ID_PAPER_FIRST + 4))
        return PageCommandEnabled(id);
    return IsSelectCommandEnabled(id);
}

void CInkoraView::OnEraser()
{
    // The round tip of the current width; colour and width stay as they are.
    DropSelection();
    m_nTool = TOOL_ERASER;
    m_bLinePending = FALSE;
    m_drawing.SetPenType(PENTYPE_PEN);
}

void CInkoraView::OnStrokeEraser()
{
    DropSelection();
    m_nTool = TOOL_STROKE_ERASER;
    m_bLinePending = FALSE;
}

namespace {

// How near the pointer must pass a stroke's ink to take it: half the pen
// width, and at least a few pixels so thin strokes can be hit.
int StrokeEraserRadius(int penWidth)
{
    return std::max(std::max(penWidth, 1) / 2, 4);
}

} // namespace

void CInkoraView::StrokeEraseDown(int x, int y)
{
    m_drawing.BeginStrokeErase();
    m_bStrokeErasing = true;
    m_ptStrokeErase = POINT{x, y};
    if (m_drawing.StrokeEraseAt(x, y, StrokeEraserRadius(m_canvas.m_nPenWidth)))
        ShowRecordChanges();
}

void CInkoraView::StrokeEraseMove(int x, int y)
{
    if (!m_bStrokeErasing)
        return;
    // Test along the way, not only at the events, so a quick drag misses nothing.
    const int radius = StrokeEraserRadius(m_canvas.m_nPenWidth);
    const double dx = double(x) - m_ptStrokeErase.x, dy = double(y) - m_ptStrokeErase.y;
    const int steps = std::clamp(int(std::ceil(std::hypot(dx, dy) / radius)), 1, 4096);
    bool any = false;
    for (int i = 1; i <= steps; ++i) {
        const int px = int(std::lround(m_ptStrokeErase.x + dx * i / steps));
        const int py = int(std::lround(m_ptStrokeErase.y + dy * i / steps));
        any = m_drawing.StrokeEraseAt(px, py, radius) || any;
    }
    m_ptStrokeErase = POINT{x, y};
    if (any)
        ShowRecordChanges();
}

void CInkoraView::StrokeEraseUp()
{
    if (!m_bStrokeErasing)
        return;
    m_bStrokeErasing = false;
    m_drawing.EndStrokeErase();
}

void CInkoraView::StartDrawing(int penType, int width, COLORREF background, COLORREF color)
{
    // The start of a document, not a change to it: the settings, then the
    // clear that paints the background (not a step to undo).
    constexpr ChangeOrigin kNew = ChangeOrigin::Open;
    m_pages.Reset();
    m_drawing.Attach(&m_memDC, m_cxClient, m_cyClient, kNew);
    m_drawing.SetPenType(penType, kNew);
    SetPenWidth(width, kNew);
    m_drawing.SetBkColor(background, kNew);
    m_drawing.SetColor(color, kNew);
    m_drawing.StartClear(kNew);
}

void CInkoraView::RestartDrawing(std::optional<COLORREF> background)
{
    const int penType = m_canvas.m_nPenType;
    const int width = GetPenWidth();
    const COLORREF back = background.value_or(m_canvas.m_crBack);
    const COLORREF color = m_canvas.m_tips.empty() ? 0 : m_canvas.m_tips.rbegin()->second->GetColor();
    // A line's first point survives, as it does an erase-all.
    m_bStrokeErasing = false;
    DropSelection();
    StartDrawing(penType, width, back, color);
    m_drawing.TakeChanged();
    MarkChanged(QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight));
    Invalidate();
}

template <class Replace>
void CInkoraView::ReplaceDrawing(Replace&& replace)
{
    // An opened drawing is never started over by the window's first sizing.
    m_bCanvasInUse = true;
    m_bStrokeErasing = false;
    m_bLinePending = FALSE;
    DropSelection();
    m_pages.Reset();
    const ChosenPen pen = GetChosenPen();
    replace();
    // A drawing that names no pen (a PDF's page) is drawn on with the user's.
    const std::vector<RecordOp>& ops = m_drawing.Record().Ops();
    if (std::none_of(ops.begin(), ops.end(), [](const RecordOp& op) {
            return op.kind == OpKind::PenType || op.kind == OpKind::Width || op.kind == OpKind::Color;
        }))
        KeepPen(pen);
    m_drawing.TakeChanged();
    ResetScreen();
    MarkChanged(QRect(0, 0, m_canvas.m_nWidth, m_canvas.m_nHeight));
    update();
}

void CInkoraView::LoadDrawing(const ParsedRecord& parsed)
{
    ReplaceDrawing([&] { m_drawing.Load(&m_memDC, parsed.ops, parsed.hidden, parsed.pictures, ChangeOrigin::Open, parsed.notices, parsed.history); });
}

void CInkoraView::TakeDrawing(CDrawing& opened)
{
    ReplaceDrawing([&] { m_drawing.TakeOver(opened, ChangeOrigin::Open); });
}
