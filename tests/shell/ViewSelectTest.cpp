// The selection tool through the view's commands and pointer: a lasso and a
// rectangle select, a drag moves, a corner scales, keys nudge, delete and
// duplicate, a swatch recolours, the clipboard carries ink from one drawing
// to another; each is one step, and the picture is what the same ink drawn
// there shows. The overlay shows the selection and never reaches the surface.
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ViewTestSupport.h"
#include "shell/Clipboard.h"
#include "shell/MessageBox.h"

namespace {

class ViewSelect : public ViewTest {
protected:
    void Stroke(std::vector<POINT> points)
    {
        view.PointerDown(MK_LBUTTON, points[0].x, points[0].y, 0);
        for (size_t i = 1; i < points.size(); ++i)
            view.PointerMove(MK_LBUTTON, points[i].x, points[i].y, 0);
        view.PointerUp(0, points.back().x, points.back().y, 0);
    }
    void Drag(POINT from, POINT to, UINT flags = 0)
    {
        view.PointerDown(MK_LBUTTON | flags, from.x, from.y, 0);
        view.PointerMove(MK_LBUTTON | flags, (from.x + to.x) / 2, (from.y + to.y) / 2, 0);
        view.PointerMove(MK_LBUTTON | flags, to.x, to.y, 0);
        view.PointerUp(flags, to.x, to.y, 0);
    }
    // A lasso drawn around a rectangle, point by point.
    void Lasso(int left, int top, int right, int bottom)
    {
        const std::vector<POINT> around{{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top + 1}};
        Stroke(around);
    }
    // Two strokes, far apart, in the window's start-up pen.
    void DrawTwo()
    {
        Stroke({{30, 40}, {50, 50}, {70, 45}, {90, 60}});
        Stroke({{200, 150}, {220, 170}, {250, 160}});
    }
    const std::vector<POINT> kFirst{{30, 40}, {50, 50}, {70, 45}, {90, 60}};
};

} // namespace

// The lasso takes the stroke it goes round and leaves the other; a click
// outside drops it. Neither the lasso nor the rectangle reaches the surface.
TEST_F(ViewSelect, LassoAndRectangleSelectWithoutTouchingTheSurface)
{
    DrawTwo();
    const QByteArray drawn = Snapshot();
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT));
    EXPECT_EQ(view.m_nTool, TOOL_SELECT);
    EXPECT_FALSE(view.IsCommandEnabled(ID_EDIT_COPY));
    Lasso(10, 20, 120, 90);
    ASSERT_EQ(view.Selection().size(), 1u);
    EXPECT_EQ(Snapshot(), drawn);
    const QRectF box = view.SelectionOverlay().Bounds();
    EXPECT_TRUE(box.contains(QPointF(60, 50)));
    EXPECT_FALSE(box.contains(QPointF(220, 160)));
    EXPECT_TRUE(view.IsCommandEnabled(ID_EDIT_COPY));
    EXPECT_TRUE(view.IsCommandEnabled(ID_EDIT_CUT));
    // A click outside drops it.
    view.PointerDown(MK_LBUTTON, 300, 10, 0);
    view.PointerUp(0, 300, 10, 0);
    EXPECT_FALSE(view.HasSelection());
    EXPECT_TRUE(view.SelectionOverlay().IsEmpty());
    // With Shift a rectangle: from corner to corner around the second.
    Drag({180, 130}, {270, 190}, MK_SHIFT);
    ASSERT_EQ(view.Selection().size(), 1u);
    EXPECT_TRUE(view.SelectionOverlay().Bounds().contains(QPointF(220, 160)));
    // Ctrl+A takes both; Esc (through the command) drops them.
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT_ALL));
    EXPECT_EQ(view.Selection().size(), 2u);
    view.DropSelection();
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(Snapshot(), drawn);
}

// A drag inside the selection moves it at the release, as one step: the
// picture is the same stroke drawn where it landed; undo gives it back.
TEST_F(ViewSelect, DragMovesAsOneStepToWhereTheSameInkWouldBe)
{
    const QByteArray blank = Snapshot();
    Stroke(kFirst);
    const QByteArray drawn = Snapshot();
    // The same stroke drawn 40 px right and 30 down, in a drawing of its own.
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_NEW));
    std::vector<POINT> moved = kFirst;
    for (POINT& p : moved) {
        p.x += 40;
        p.y += 30;
    }
    Stroke(moved);
    const QByteArray there = Snapshot();
    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_NEW));
    EXPECT_EQ(Snapshot(), blank);

    Stroke(kFirst);
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT));
    Lasso(10, 20, 120, 90);
    ASSERT_TRUE(view.HasSelection());
    // While dragging only the overlay moves.
    view.PointerDown(MK_LBUTTON, 60, 50, 0);
    view.PointerMove(MK_LBUTTON, 80, 65, 0);
    EXPECT_EQ(Snapshot(), drawn);
    EXPECT_FALSE(view.SelectionOverlay().IsEmpty());
    view.PointerMove(MK_LBUTTON, 100, 80, 0);
    view.PointerUp(0, 100, 80, 0);
    EXPECT_EQ(Snapshot(), there);
    EXPECT_TRUE(view.HasSelection());   // the moved ink stays selected
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Snapshot(), drawn);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_REDO));
    EXPECT_EQ(Snapshot(), there);
}

// A corner handle scales about the opposite corner keeping the aspect
// ratio; arrows nudge by one pixel, with Shift by ten.
TEST_F(ViewSelect, CornerScalesAndArrowsNudge)
{
    Stroke(kFirst);
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT_ALL));
    const QRectF before = view.SelectionOverlay().Bounds();
    const QPointF corner = before.bottomRight();
    Drag(POINT{int(corner.x()), int(corner.y())},
         POINT{int(before.left() + 2 * before.width()), int(before.top() + 2 * before.height())});
    ASSERT_TRUE(view.HasSelection());
    const QRectF after = view.SelectionOverlay().Bounds();
    EXPECT_NEAR(after.left(), before.left(), 4);
    EXPECT_NEAR(after.top(), before.top(), 4);
    EXPECT_NEAR(after.width() / before.width(), after.height() / before.height(), 0.15);
    EXPECT_GT(after.width(), 1.6 * before.width());
    const QByteArray scaled = Snapshot();

    const QRectF at = view.SelectionOverlay().Bounds();
    ASSERT_TRUE(view.OnCmdMsg(ID_NUDGE_RIGHT));
    EXPECT_DOUBLE_EQ(view.SelectionOverlay().Bounds().left(), at.left() + 1);
    ASSERT_TRUE(view.OnCmdMsg(ID_NUDGE_FAR_FIRST + 3));   // Shift+Down
    EXPECT_DOUBLE_EQ(view.SelectionOverlay().Bounds().top(), at.top() + 10);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Snapshot(), scaled);
}

// Delete removes, Ctrl+D duplicates beside, a swatch recolours the selection
// and not the pen.
TEST_F(ViewSelect, DeleteDuplicateAndRecolour)
{
    const QByteArray blank = Snapshot();
    Stroke(kFirst);
    const QByteArray drawn = Snapshot();
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT_ALL));
    const COLORREF pen = view.GetPenColor();
    view.SetPenColor(0x0000FF);   // what a swatch does
    EXPECT_EQ(view.GetPenColor(), pen);
    EXPECT_EQ(view.m_drawing.Record().InkOf(view.Selection())[0].color, 0x0000FFu);
    const QByteArray red = Snapshot();
    EXPECT_NE(red, drawn);
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECTION_DUPLICATE));
    EXPECT_EQ(view.m_drawing.Record().EditableUnits().size(), 2u);
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECTION_DELETE));   // the copy, which is selected
    EXPECT_EQ(Snapshot(), red);
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT_ALL));
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECTION_DELETE));
    EXPECT_EQ(Snapshot(), blank);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Snapshot(), red);
}

// Copy puts Inkora's own ink and a picture on the clipboard; paste in a new
// drawing gives editable ink, the same pixels where it came from when the
// pointer is away (16 pixels beside it), selected. Cut takes it away.
TEST_F(ViewSelect, ClipboardCarriesInkToAnotherDrawing)
{
    Stroke(kFirst);
    const QByteArray drawn = Snapshot();
    ASSERT_TRUE(view.OnCmdMsg(ID_SELECT_ALL));
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_CUT));
    EXPECT_FALSE(view.HasSelection());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat(QString::fromLatin1(kInkMimeType)));
    // Other programs get a picture: the ink on a transparent background.
    ASSERT_TRUE(data->hasImage());
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    bool inked = false;
    for (int y = 0; y < picture.height() && !inked; ++y)
        for (int x = 0; x < picture.width() && !inked; ++x)
            inked = qAlpha(picture.pixel(x, y)) > 100;   // a quick brush stroke is pale
    EXPECT_TRUE(inked);

    ASSERT_TRUE(view.OnCmdMsg(ID_FILE_NEW));
    QCursor::setPos(view.mapToGlobal(QPoint(-500, -500)));   // away from the view
    EXPECT_TRUE(view.IsCommandEnabled(ID_EDIT_PASTE));
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_PASTE));
    ASSERT_EQ(view.Selection().size(), 1u);
    EXPECT_EQ(view.m_nTool, TOOL_SELECT);
    const std::vector<EditInk> pasted = view.m_drawing.Record().InkOf(view.Selection());
    EXPECT_EQ(pasted[0].ops.front().a[0], kFirst.front().x + 16);
    // Moved back by 16 it is the stroke as first drawn.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(view.OnCmdMsg(ID_NUDGE_LEFT));
        ASSERT_TRUE(view.OnCmdMsg(ID_NUDGE_UP));
    }
    EXPECT_EQ(Snapshot(), drawn);
}

// Ink on the clipboard that is malformed or beyond the limits is refused
// with a message, and nothing changes.
TEST_F(ViewSelect, MalformedClipboardInkIsRefused)
{
    Stroke(kFirst);
    const QByteArray drawn = Snapshot();
    std::vector<QString> boxes;
    const MessageBoxHook previous =
        SetMessageBoxHook([&](QWidget*, const QString& text, const QString&) { boxes.push_back(text); });
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"not a command", "pentype 3\nscribble 1 2\n"},
        {"a move outside a stroke", "move 10 10 0\n"},
        {"a stroke without its end", "down 10 10 0\nmove 20 20 0\n"},
        {"a pen that does not exist", "pentype 9\ndot 10 10 0\n"},
        {"far beyond the canvas", "dot 99999 10 0\n"},
        {"not ink", "clear\n"},
        {"nothing", "# empty\n"},
        {"too long", QByteArray(kMaxInkTextBytes + 1, '#')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kInkMimeType), c.text);
        QGuiApplication::clipboard()->setMimeData(data);
        ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_PASTE));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_FALSE(view.HasSelection());
        EXPECT_EQ(Snapshot(), drawn);
    }
    SetMessageBoxHook(previous);
    EXPECT_EQ(view.m_drawing.Record().EditableUnits().size(), 1u);
}

// A picture another program put on the clipboard pastes as a picture unit
// with its middle under the pointer, selected, and moves like ink.
TEST_F(ViewSelect, APictureFromElsewherePastesSelectedAndMoves)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 40));
    QGuiApplication::clipboard()->setImage(image);
    ASSERT_TRUE(view.IsCommandEnabled(ID_EDIT_PASTE));
    QCursor::setPos(view.mapToGlobal(QPoint(160, 120)));
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_PASTE));
    ASSERT_EQ(view.Selection().size(), 1u);
    const QPoint pointer = view.mapFromGlobal(QCursor::pos());
    if (view.rect().contains(pointer)) {   // where the platform moves the pointer at all
        EXPECT_EQ(Pixel(pointer.x(), pointer.y()), RGB(10, 200, 40));
    }
    const QRectF box = view.SelectionOverlay().Bounds();
    EXPECT_EQ(box.width(), 40);
    const QByteArray pasted = Snapshot();
    ASSERT_TRUE(view.OnCmdMsg(ID_NUDGE_FAR_FIRST + 1));   // 10 right
    EXPECT_EQ(view.SelectionOverlay().Bounds().left(), box.left() + 10);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_UNDO));
    EXPECT_EQ(Snapshot(), pasted);
}
