// The selection tool: a lasso or a rectangle selects ink, which then moves,
// scales, recolours, goes, is duplicated or goes to the clipboard and comes
// back. The view only shows and asks: every change is an edit of the drawing
// (CDrawing), one step of its history, and the selection is the units that
// edit appended.
#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>

#include "shell/Clipboard.h"
#include "shell/InkoraView.h"
#include "shell/MessageBox.h"

namespace {

// Pasted ink lands this far from where it was copied when the pointer is
// not over the view.
constexpr int kPasteOffset = 16;
// A lasso smaller than this (surface pixels) is a click: it selects nothing.
constexpr int kLeastLasso = 3;

POINT Rounded(QPointF p)
{
    return POINT{int(std::lround(p.x())), int(std::lround(p.y()))};
}

// Scales about the origin first, then shifts: with originX 100, scale 2 and dx 0, an x of 130
// lands at 160. One factor serves both axes, so the shape of the rectangle is kept.
QRectF Transformed(const QRectF& rect, const InkTransform& t)
{
    const auto place = [&](QPointF p) {
        return QPointF(t.originX + (p.x() - t.originX) * t.scale + t.dx, t.originY + (p.y() - t.originY) * t.scale + t.dy);
    };
    return QRectF(place(rect.topLeft()), place(rect.bottomRight())).normalized();
}

} // namespace

bool CInkoraView::CanEditInk() const
{
    return m_canvas.HasSurface();
}

// The one way the selection tool's edits reach the ink: through the shared board when there is
// one, otherwise straight to the drawing. It returns the units the edit appended. A delete appends
// none, so a caller that must know whether it took effect passes done.
std::vector<uint32_t> CInkoraView::RunInkEdit(const InkEdit& edit, bool* done)
{
    std::vector<uint32_t> added;
    bool changed = false;
    if (m_pSharedUndo) {
        changed = m_pSharedUndo->Edit(edit, &added);
    } else {
        switch (edit.kind) {
        case InkEdit::Kind::Transform: added = m_drawing.TransformUnits(edit.units, edit.transform); break;
        case InkEdit::Kind::Duplicate: added = m_drawing.DuplicateUnits(edit.units, edit.transform); break;
        case InkEdit::Kind::Delete: changed = m_drawing.DeleteUnits(edit.units); break;
        case InkEdit::Kind::Paste: added = m_drawing.Paste(edit.ink, edit.transform); break;
        }
    }
    if (done)
        *done = changed || !added.empty();
    return added;
}

// Runs after the board's changes have been replayed, when the units in m_selected may no longer be
// the ones to show. The board's own answer is preferred; without one, the selection keeps what is
// still editable.
void CInkoraView::RefreshSharedSelection()
{
    if (!m_pSharedUndo || m_selected.empty())
        return;
    std::vector<uint32_t> units;
    if (m_pSharedUndo->SelectionNow(&units)) {
        SelectUnits(units);
        return;
    }
    // Another member's edit or undo took some of it.
    if (std::all_of(m_selected.begin(), m_selected.end(), [&](uint32_t u) { return m_drawing.Record().IsEditable(u); }))
        return;
    // With 3, 5 and 8 selected and 5 no longer editable, 3 and 8 are selected again. The work is
    // done on a copy because SelectUnits empties m_selected before it reads its argument.
    units = m_selected;
    std::erase_if(units, [&](uint32_t u) { return !m_drawing.Record().IsEditable(u); });
    if (units.empty())
        DropSelection();
    else
        SelectUnits(units);
}

// Gives up a line in progress along with its rubber band. Unlike the erasers it leaves the
// selection alone.
void CInkoraView::OnSelectTool()
{
    m_nTool = TOOL_SELECT;
    m_bLinePending = FALSE;
    m_bLineDragging = false;
    MarkOverlayChanged(m_overlay.ClearRubberBand());
    Invalidate();
}

void CInkoraView::ShowSelection()
{
    // Surface pixels covered by one widget unit, from which the overlay can keep its marks the
    // same size on screen: a device scale of 1.5 at zoom 2 gives 0.75. The lower limit on the zoom
    // prevents a division by zero.
    const qreal surfacePerWidget = m_dScale / std::max(m_transform.Zoom(), 1e-6);
    m_selection.SetSurfacePerWidget(surfacePerWidget);
    const RECT bounds = m_drawing.Record().InkBounds(m_selected);
    QRectF shown;
    if (!m_selected.empty() && bounds.right > bounds.left)
        shown = QRectF(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    // A preview left over from a drag goes here, and the areas of both overlay changes are joined
    // so that the old place and the new are repainted together.
    QRect dirty = m_selection.SetPreview(QImage(), QRectF());
    dirty |= m_selection.SetBounds(shown);
    MarkOverlayChanged(dirty);
    Invalidate();
    if (m_onHistoryChanged)
        m_onHistoryChanged();   // Cut and Copy follow the selection
}

// Replaces the selection with those of the units that can be edited. Never pass m_selected itself:
// it is cleared before the argument is read.
void CInkoraView::SelectUnits(const std::vector<uint32_t>& units)
{
    m_selected.clear();
    for (uint32_t u : units) {
        if (m_drawing.Record().IsEditable(u))
            m_selected.push_back(u);
    }
    if (m_pSharedUndo)
        m_selected = m_pSharedUndo->Shareable(m_selected);   // ink of the board's own, by its names
    // SelectDown reuses this picture when only its rectangle matches, so it must be dropped here,
    // or other ink with the same bounds would be dragged under the old image.
    m_selectedImage = QImage();
    ShowSelection();
}

void CInkoraView::DropSelection()
{
    // Comes before the early return so that a lasso under way, with nothing selected yet, is ended
    // too.
    m_selectDrag = SelectDrag::None;
    if (m_selected.empty() && m_selection.IsEmpty())
        return;
    m_selected.clear();
    m_selectedImage = QImage();
    MarkOverlayChanged(m_selection.Clear());
    Invalidate();
    if (m_onHistoryChanged)
        m_onHistoryChanged();
}

// Runs an edit that appends units, shows the result and selects what was appended. An edit that
// appends nothing therefore leaves nothing selected, which OnEditPaste takes as its sign of
// failure.
void CInkoraView::EditSelection(const std::function<std::vector<uint32_t>()>& edit)
{
    if (!CanEditInk())
        return;
    const std::vector<uint32_t> added = edit();
    ShowDrawn();
    ShowRecordChanges();
    SelectUnits(added);
}

void CInkoraView::OnSelectAll()
{
    if (!CanEditInk())
        return;
    OnSelectTool();
    SelectUnits(m_drawing.Record().EditableUnits());
}

void CInkoraView::OnDeleteSelection()
{
    if (!HasSelection() || !CanEditInk())
        return;
    // Copied first, because DropSelection empties m_selected.
    const std::vector<uint32_t> units = m_selected;
    DropSelection();
    bool deleted = false;
    RunInkEdit(InkEdit{InkEdit::Kind::Delete, units, {}, {}}, &deleted);
    if (deleted)
        ShowRecordChanges();
    // DropSelection has already called this, but before the edit; it is called again so that the
    // listener sees the history as it is after the delete.
    if (m_onHistoryChanged)
        m_onHistoryChanged();
}

void CInkoraView::OnDuplicateSelection()
{
    if (!HasSelection())
        return;
    // The copy becomes the selection, so repeating the command walks on: ink at 100, 100 is
    // duplicated at 116, 116 and then at 132, 132.
    const std::vector<uint32_t> units = m_selected;
    EditSelection([&] {
        return RunInkEdit(InkEdit{InkEdit::Kind::Duplicate, units, {1, 0, 0, kPasteOffset, kPasteOffset}, {}});
    });
}

void CInkoraView::OnNudge(int dx, int dy)
{
    if (!HasSelection())
        return;
    const std::vector<uint32_t> units = m_selected;
    EditSelection([&] { return RunInkEdit(InkEdit{InkEdit::Kind::Transform, units, {1, 0, 0, dx, dy}, {}}); });
}

// The result says whether there was a selection to give the colour to, not whether any unit
// changed.
bool CInkoraView::RecolorSelection(COLORREF color)
{
    if (!HasSelection() || !CanEditInk())
        return false;
    InkTransform recolour;
    recolour.recolor = true;
    recolour.color = color;
    const std::vector<uint32_t> units = m_selected;
    EditSelection([&] { return RunInkEdit(InkEdit{InkEdit::Kind::Transform, units, recolour, {}}); });
    return true;
}

// A picture index means something only within this record, so each piece is given its own copy of
// the picture and can be used away from the drawing. An index out of range leaves the piece
// without one.
std::vector<EditInk> CInkoraView::SelectedInk() const
{
    std::vector<EditInk> ink = m_drawing.Record().InkOf(m_selected);
    const std::vector<RecordPicture>& pictures = m_drawing.Record().Pictures();
    for (EditInk& piece : ink) {
        if (piece.pictureIndex >= 0 && size_t(piece.pictureIndex) < pictures.size())
            piece.picture = std::make_shared<const RecordPicture>(pictures[size_t(piece.pictureIndex)]);
    }
    return ink;
}

void CInkoraView::OnEditCopy()
{
    if (!HasSelection())
        return;
    const std::vector<EditInk> ink = SelectedInk();
    const RECT bounds = m_drawing.Record().InkBounds(m_selected);
    const QRect source = QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    PutInkOnClipboard(ink, InkImage(ink, source));
    if (m_onHistoryChanged)
        m_onHistoryChanged();   // Paste can take it now
}

void CInkoraView::OnEditCut()
{
    if (!HasSelection() || !CanEditInk())
        return;
    // The order matters: deleting drops the selection that the copy reads.
    OnEditCopy();
    OnDeleteSelection();
}

void CInkoraView::OnEditPaste()
{
    if (!CanEditInk())
        return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // An image is taken only when the clipboard has no ink format. OnEditCopy puts both there, and
    // without this test copied ink would come back as a flat picture.
    if (data && !data->hasFormat(QString::fromLatin1(kInkMimeType)) && data->hasImage()) {
        PastePicture(qvariant_cast<QImage>(data->imageData()));
        return;
    }
    if (!data || !data->hasFormat(QString::fromLatin1(kInkMimeType)))
        return;
    std::vector<EditInk> ink;
    QString error;
    if (!ParseInkText(data->data(QString::fromLatin1(kInkMimeType)), &ink, &error)) {
        ShowMessageBox(this, QCoreApplication::translate("View", "剪贴板中的墨迹无法粘贴：%1").arg(error),
                       QStringLiteral("Inkora"));
        return;
    }
    // Where it lands: its middle under the pointer, or a little beside where
    // it was copied when the pointer is elsewhere.
    InkTransform place{1, 0, 0, kPasteOffset, kPasteOffset};
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    if (rect().contains(pointer)) {
        // The box around the first coordinate pair of each op, in 64 bits so that adding two edges
        // cannot overflow. Points at x 100 and 300 have their middle at 200; with the pointer at
        // 500, dx becomes 300.
        int64_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (const EditInk& piece : ink) {
            for (const RecordOp& op : piece.ops) {
                left = std::min<int64_t>(left, op.a[0]);
                right = std::max<int64_t>(right, op.a[0]);
                top = std::min<int64_t>(top, op.a[1]);
                bottom = std::max<int64_t>(bottom, op.a[1]);
            }
        }
        const POINT at = SurfacePoint(QPointF(pointer));
        place.dx = int(at.x - (left + right) / 2);
        place.dy = int(at.y - (top + bottom) / 2);
    }
    OnSelectTool();
    EditSelection([&] { return RunInkEdit(InkEdit{InkEdit::Kind::Paste, {}, place, ink}); });
    // EditSelection selects what the edit appended, so an empty selection here means that no ink
    // was pasted.
    if (m_selected.empty())
        ShowMessageBox(this, QCoreApplication::translate("View", "剪贴板中的墨迹无法粘贴：%1")
                                 .arg(QCoreApplication::translate("View", "没有可以画出的墨迹")),
                       QStringLiteral("Inkora"));
}

void CInkoraView::PastePicture(const QImage& image)
{
    auto picture = std::make_shared<RecordPicture>();
    if (image.isNull() || image.width() > kMaxImageSide || image.height() > kMaxImageSide ||
        !InkPictureFromImage(image, picture.get())) {
        ShowMessageBox(this, QCoreApplication::translate("View", "剪贴板中的图片无法粘贴：图片是空的或超出了大小限制"),
                       QStringLiteral("Inkora"));
        return;
    }
    // Its middle under the pointer; the pointer elsewhere, a little inside
    // the top-left of what the view shows.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    POINT at;
    if (rect().contains(pointer)) {
        const POINT centre = SurfacePoint(QPointF(pointer));
        at = POINT{centre.x - picture->width / 2, centre.y - picture->height / 2};
    } else {
        const POINT corner = SurfacePoint(QPointF(0, 0));
        at = POINT{corner.x + kPasteOffset, corner.y + kPasteOffset};
    }
    EditInk piece;
    piece.ops.push_back(RecordOp{OpKind::Image, {at.x, at.y, picture->width, picture->height}, 0, kNoUnit});
    // Moved only after the op above has read the width and height; the pointer is empty from here
    // on.
    piece.picture = std::move(picture);
    OnSelectTool();
    EditSelection([&] { return RunInkEdit(InkEdit{InkEdit::Kind::Paste, {}, InkTransform(), {piece}}); });
}

// ---------------------------------------------------------------- the drag

InkTransform CInkoraView::DragTransform(int x, int y) const
{
    // Stays unchanged when no drag moves or scales the selection, or when the box is too small to
    // scale.
    InkTransform t;
    if (m_selectDrag == SelectDrag::Move) {
        t.dx = x - m_dragFrom.x;
        t.dy = y - m_dragFrom.y;
        return t;
    }
    if (m_selectDrag != SelectDrag::Scale)
        return t;
    // About the handle opposite the one held: a corner's projection onto
    // the diagonal keeps the aspect ratio, an edge's onto its axis.
    const QRectF& bounds = m_dragBounds;
    const QPointF held = CSelectionOverlay::HandleAt(bounds, m_scaleHandle);
    // Handles are numbered round the box, so the opposite one is four further on: 6 pairs with 2.
    // Odd numbers are the edges.
    const QPointF origin = CSelectionOverlay::HandleAt(bounds, SelectionHandle((int(m_scaleHandle) + 4) % 8));
    QPointF along = held - origin;
    if (int(m_scaleHandle) % 2 == 1)   // an edge: only its axis counts
        along = std::abs(along.x()) > std::abs(along.y()) ? QPointF(along.x(), 0) : QPointF(0, along.y());
    const qreal length = QPointF::dotProduct(along, along);
    if (length < 1)
        return t;
    // With the origin at 0, 0 and the held corner at 200, 100, a pointer at 300, 150 gives 75000 /
    // 50000, a scale of 1.5. An edge handle yields a single factor too, so dragging it resizes
    // both axes.
    const qreal scale = QPointF::dotProduct(QPointF(x, y) - origin, along) / length;
    t.scale = std::clamp<double>(scale, kMinEditScale, kMaxEditScale);
    t.originX = origin.x();
    t.originY = origin.y();
    return t;
}

void CInkoraView::SelectDown(UINT flags, int x, int y)
{
    if (!CanEditInk())
        return;
    const QPointF at(x, y);
    if (HasSelection()) {
        // The handle size turned into surface pixels, so a handle is as easy to hit at every zoom.
        const qreal reach = CSelectionOverlay::kHandleSize * m_dScale / std::max(m_transform.Zoom(), 1e-6);
        const SelectionHandle handle = m_selection.HandleNear(at, reach);
        const QRectF& bounds = m_selection.Bounds();
        // Handles are tried before the inside of the box, so where the two overlap the press
        // scales rather than moves.
        if (handle != SelectionHandle::None || bounds.contains(at)) {
            m_selectDrag = handle != SelectionHandle::None ? SelectDrag::Scale : SelectDrag::Move;
            m_scaleHandle = handle;
            m_dragFrom = POINT{x, y};
            // The box as it was at the press. SelectMove overwrites the overlay's bounds, and
            // working from this copy keeps successive moves from adding up.
            m_dragBounds = bounds;
            // The selected ink's picture, shown where it would land until the release.
            const QRect source = bounds.toAlignedRect();
            if (m_selectedImage.isNull() || m_selectedImageRect != source) {
                m_selectedImage = InkImage(SelectedInk(), source);
                m_selectedImageRect = source;
            }
            return;
        }
        DropSelection();   // a press outside drops it, and may begin a new lasso
    }
    m_selectDrag = flags & MK_SHIFT ? SelectDrag::Rectangle : SelectDrag::Lasso;
    m_dragFrom = POINT{x, y};
    m_lasso = {at};
}

void CInkoraView::SelectMove(int x, int y)
{
    switch (m_selectDrag) {
    case SelectDrag::Lasso:
        if (m_lasso.empty() || m_lasso.back() != QPointF(x, y))
            m_lasso.push_back(QPointF(x, y));
        MarkOverlayChanged(m_selection.SetLasso(m_lasso, false));
        break;
    case SelectDrag::Rectangle: {
        const qreal x0 = m_dragFrom.x, y0 = m_dragFrom.y;
        // Four corners in order round the rectangle, so SelectUp can treat it as a polygon just
        // like a lasso.
        m_lasso = {QPointF(x0, y0), QPointF(x, y0), QPointF(x, y), QPointF(x0, y)};
        MarkOverlayChanged(m_selection.SetLasso(m_lasso, true));
        break;
    }
    case SelectDrag::Move:
    case SelectDrag::Scale: {
        const InkTransform t = DragTransform(x, y);
        // Only the overlay changes while dragging; the drawing is edited once, on release, which
        // makes the whole drag one step.
        QRect dirty = m_selection.SetPreview(m_selectedImage, Transformed(QRectF(m_selectedImageRect), t));
        dirty |= m_selection.SetBounds(Transformed(m_dragBounds, t));   // the rectangle follows
        MarkOverlayChanged(dirty);
        break;
    }
    default:
        break;
    }
}

void CInkoraView::SelectUp(int x, int y)
{
    // Worked out before the drag is reset on the next line, since DragTransform reads m_selectDrag
    // and would otherwise report no movement.
    const InkTransform t = DragTransform(x, y);
    const SelectDrag drag = std::exchange(m_selectDrag, SelectDrag::None);
    if (drag == SelectDrag::Lasso || drag == SelectDrag::Rectangle) {
        SelectMove(x, y);
        std::vector<POINT> polygon;
        QRectF extent;
        for (const QPointF& p : m_lasso) {
            polygon.push_back(Rounded(p));
            // The tiny size is needed because uniting with a null rectangle ignores it, and a bare
            // point would not count.
            extent |= QRectF(p, QSizeF(0.001, 0.001));
        }
        MarkOverlayChanged(m_selection.SetLasso({}, false));
        m_lasso.clear();
        // Both sides must be short for a click: a lasso 2 wide and 10 high still selects.
        if (extent.width() < kLeastLasso && extent.height() < kLeastLasso) {
            Invalidate();
            return;
        }
        SelectUnits(m_drawing.UnitsInside(polygon));
        return;
    }
    if (drag != SelectDrag::Move && drag != SelectDrag::Scale)
        return;
    if (t.dx == 0 && t.dy == 0 && t.scale == 1) {
        MarkOverlayChanged(m_selection.SetBounds(m_dragBounds));
        ShowSelection();   // nothing moved: the picture goes, the selection stays
        return;
    }
    const std::vector<uint32_t> units = m_selected;
    EditSelection([&] { return RunInkEdit(InkEdit{InkEdit::Kind::Transform, units, t, {}}); });
}

bool CInkoraView::IsSelectCommandEnabled(UINT id) const
{
    switch (id) {
    case ID_SELECT:
    case ID_SELECT_ALL:
        return CanEditInk();
    case ID_EDIT_COPY:
        return HasSelection();
    case ID_EDIT_CUT:
    case ID_SELECTION_DELETE:
    case ID_SELECTION_DUPLICATE:
        return HasSelection() && CanEditInk();
    case ID_EDIT_PASTE:
        // Matches the two kinds of content OnEditPaste accepts.
        return CanEditInk() && (ClipboardHasInk() || ClipboardHasPicture());
    default:
        break;
    }
    // Relies on the nudge ids being consecutive, with the four far ones last.
    if (id >= ID_NUDGE_LEFT && id < ID_NUDGE_FAR_FIRST + 4)
        return HasSelection() && CanEditInk();
    return true;
}
