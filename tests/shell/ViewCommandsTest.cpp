// The view's commands: tools and their settings, width and colour dialogs,
// erasing, and the initial update.
#include <QColorDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "DialogTestSupport.h"
#include "ViewTestSupport.h"
#include "shell/DlgSetWidth.h"

namespace {

// One command and the state it must leave. The colour is a COLORREF, with blue in the high byte
// and red in the low one: 0xFFFF00 is cyan, 0x00FF00 green and 0xFF0000 blue.
struct ToolRow {
    UINT command;
    int tool;
    int penType;
    COLORREF color;
    int width;
};

// The settings each tool command leaves.
const ToolRow kToolRows[] = {
    {ID_PEN, TOOL_FREEHAND, PENTYPE_PEN, 0xFFFF00, 4},
    {ID_BRUSH, TOOL_FREEHAND, PENTYPE_BRUSH, 0x000000, 9},
    {ID_HIGHLIGHTER, TOOL_FREEHAND, PENTYPE_HIGHLIGHTER, 0x00FF00, 12},
    {ID_WATERPEN, TOOL_FREEHAND, PENTYPE_WATERPEN, 0xFF0000, 15},
    {ID_LINE, TOOL_LINE, PENTYPE_PEN, 0xFF0000, 4},
};

// ViewTest with helpers to draw as a given contact, to read one colour for all tips and to answer
// the modal colour dialog, so that a test can compare settings before and after a command.
class ViewCommands : public ViewTest {
protected:
    // One whole stroke through the points (x, y), (x + 30, y + 10) and (x + 60, y + 30). It leaves
    // a tip for this contact id in m_tips, which later code looks up with at(). Tests that probe
    // pixels rely on these offsets.
    void Stroke(DWORD id, int x, int y)
    {
        view.PointerDown(0, x, y, id);
        view.PointerMove(MK_LBUTTON, x + 30, y + 10, id);
        view.PointerMove(MK_LBUTTON, x + 60, y + 30, id);
        view.PointerUp(0, x + 60, y + 30, id);
    }
    // Every tip's colour, or 0xFFFFFFFF when they differ.
    COLORREF TipColor() const
    {
        // Stands both for "no tip seen yet" and for "tips differ". No real colour collides with
        // it, since a COLORREF made of three bytes has a zero top byte. With no tips at all it is
        // also what comes back.
        COLORREF color = 0xFFFFFFFF;
        for (const auto& [id, tip] : view.m_canvas.m_tips) {
            // The first tip only sets the reference; each later one is compared with the tip
            // before it. Tips of 0x0000FF and 0x00FF00 fail at the second.
            if (color != 0xFFFFFFFF && tip->GetColor() != color)
                return 0xFFFFFFFF;
            color = tip->GetColor();
        }
        return color;
    }
    // Runs a colour command, picking `choice` (an invalid colour cancels);
    // returns the colour the dialog opened on. tipsWhileOpen, if given, gets
    // the tips' colour as it was while the dialog was open.
    QColor RunColorCommand(UINT command, QColor choice, COLORREF* tipsWhileOpen = nullptr)
    {
        QColor opened;
        // Set up before the command, because OnCmdMsg does not return until the modal dialog
        // closes. The callback answers true for a modal that is not the colour dialog, and false
        // once it has dealt with the right one.
        ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            if (!dialog)
                return true;
            opened = dialog->currentColor();
            // Read before the dialog is closed: the command gives the tips their final colour
            // afterwards.
            if (tipsWhileOpen)
                *tipsWhileOpen = TipColor();
            if (choice.isValid()) {
                dialog->setCurrentColor(choice);
                dialog->accept();
            } else {
                dialog->reject();
            }
            return false;
        });
        EXPECT_TRUE(view.OnCmdMsg(command));
        EXPECT_FALSE(driver.TimedOut());
        return opened;
    }
    void ExpectStartUpSettings()
    {
        EXPECT_EQ(view.m_nTool, TOOL_FREEHAND);
        EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_BRUSH);
        EXPECT_EQ(view.m_canvas.GetWidth(), 9);
        EXPECT_EQ(view.m_canvas.m_crBack, COLORREF(0xF0F0F0));
        // Also proves that at least one tip exists, since an empty map would give 0xFFFFFFFF and
        // not black.
        EXPECT_EQ(TipColor(), COLORREF(0));
    }
};

TEST_F(ViewCommands, StartUpSettingsAndCanvas)
{
    ExpectStartUpSettings();
    EXPECT_EQ(view.m_cxClient, kWidth);
    EXPECT_EQ(view.m_cyClient, kHeight);
    EXPECT_EQ(view.m_canvas.m_nWidth, kWidth);
    EXPECT_EQ(view.m_canvas.m_nHeight, kHeight);
    // Light grey away from the banner at the top left.
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), COLORREF(0xF0F0F0));
    EXPECT_FALSE(view.m_bLinePending);
}

TEST_F(ViewCommands, BeforeTheInitialUpdateInputIsIgnored)
{
    // Built without OnInitialUpdate, so it has neither a tool nor a surface, and a press must not
    // take the capture either.
    CInkoraView fresh;
    EXPECT_EQ(fresh.m_nTool, TOOL_NONE);
    fresh.PointerDown(0, 5, 5, 0);
    fresh.PointerMove(MK_LBUTTON, 9, 9, 0);
    fresh.PointerUp(0, 9, 9, 0);
    EXPECT_FALSE(fresh.HasCapture());
    EXPECT_FALSE(fresh.m_canvas.HasSurface());
}

TEST_F(ViewCommands, AViewWithNoRoomGetsNoCanvasAndTakesInputSafely)
{
    view.resize(0, 0);
    // The fixture has already run one initial update at full size, so this one must also drop the
    // canvas that exists.
    view.OnInitialUpdate();
    EXPECT_FALSE(view.m_canvas.HasSurface());
    EXPECT_EQ(view.m_nTool, TOOL_FREEHAND);
    // The freehand and line tools handle a press differently. For the line tool the second press
    // below closes the line; for the brush it arrives while a stroke is still open.
    for (UINT tool : {UINT(ID_BRUSH), UINT(ID_LINE)}) {
        view.OnCmdMsg(tool);
        view.PointerDown(0, 5, 5, 0);
        view.PointerMove(MK_LBUTTON, 50, 40, 0);
        view.PointerDown(0, 60, 45, 0);
        view.PointerUp(0, 60, 45, 0);
    }
    view.OnEraseAll();
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    // Called directly with a painter on an image, since a widget of size zero has nothing to
    // paint. Without a canvas, every point counts as beyond it.
    view.OnDraw(painter, QRegion(image.rect()));
    painter.end();
    EXPECT_EQ(image.pixel(5, 5), CInkoraView::kBeyondCanvas);
}

TEST_F(ViewCommands, EachToolCommandLeavesItsRowWhateverCameBefore)
{
    CCommandRouter router;
    router.SetTargets({&view});
    // All 25 ordered pairs, including each command after itself, so no setting can survive from
    // the tool before.
    for (const ToolRow& before : kToolRows) {
        for (const ToolRow& row : kToolRows) {
            SCOPED_TRACE(testing::Message() << "after " << before.command << ": " << row.command);
            ASSERT_TRUE(router.Execute(before.command));
            // Several contacts' tips, another width and colour, a pending point.
            Stroke(0, 20, 150);
            // Contact ids out of order and with gaps: the command must recolour every tip, not
            // just contact 0's or the latest one.
            Stroke(7, 120, 150);
            Stroke(3, 200, 150);
            // Neither 17 nor 0x123456 appears in any row, so a setting the command fails to write
            // shows up below.
            view.m_canvas.SetWidth(17);
            view.m_canvas.SetColor(0x123456);
            view.m_bLinePending = TRUE;
            // Lets the strokes' pending repaints run before the counters are reset, so that what
            // is counted comes from the command alone.
            QCoreApplication::processEvents();
            ResetCounts();
            const QByteArray surface = Snapshot();

            ASSERT_TRUE(router.Execute(row.command));
            EXPECT_EQ(view.m_nTool, row.tool);
            EXPECT_EQ(view.m_canvas.m_nPenType, row.penType);
            EXPECT_EQ(TipColor(), row.color);
            EXPECT_EQ(view.m_canvas.GetWidth(), row.width);
            EXPECT_FALSE(view.m_bLinePending);
            // No repaint: the surface is not touched.
            EXPECT_EQ(view.invalidates, 0);
            EXPECT_EQ(Snapshot(), surface);
        }
    }
}

TEST_F(ViewCommands, MapsEveryDrawingCommand)
{
    for (UINT id : {ID_PEN, ID_BRUSH, ID_HIGHLIGHTER, ID_WATERPEN, ID_LINE, ID_SET_WIDTH, ID_SET_COLOR,
                    ID_SET_BKCOLOR, ID_ERASE_ALL, ID_FILE_NEW, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_SELECT,
                    ID_SELECT_ALL})
        EXPECT_TRUE(view.HandlesCommand(id)) << id;
    // Guards against a map that simply accepts every id.
    EXPECT_FALSE(view.HandlesCommand(ID_NEXT_PANE));
}

TEST_F(ViewCommands, SetWidthDialogOpensOnTheWidthAndSetsIt)
{
    struct Case {
        const char* typed;   // nullptr: cancel
        int shown;           // the width the dialog opened with
        int expected;
    };
    // Each case starts where the one before left off.
    // (The dialog itself refuses widths beyond 1-20: shell/DialogSetWidthTest.)
    const Case cases[] = {{"20", 9, 20}, {"1", 20, 1}, {"12", 1, 12}, {nullptr, 12, 12}};
    // Sets width 9, which the first case expects the dialog to show.
    view.OnBrush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        QString shown;
        ModalDriver driver([&](QWidget* modal) {
            auto* dlg = qobject_cast<CDlgSetWidth*>(modal);
            if (!dlg)
                return true;
            shown = dlg->WidthEdit()->text();
            if (!c.typed) {
                dlg->CancelButton()->click();
                return false;
            }
            // Typing then replaces the old number; without the selection, "20" would be added to
            // the 9 already there.
            dlg->WidthEdit()->selectAll();
            QTest::keyClicks(dlg->WidthEdit(), QString::fromUtf8(c.typed));
            QTest::keyClick(dlg->WidthEdit(), Qt::Key_Return);
            return false;
        });
        ResetCounts();
        view.OnCmdMsg(ID_SET_WIDTH);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(shown, QString::number(c.shown));
        EXPECT_EQ(view.m_canvas.GetWidth(), c.expected);
        // Pen type, colour and tool stay; nothing is repainted.
        EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_BRUSH);
        EXPECT_EQ(view.m_nTool, TOOL_FREEHAND);
        EXPECT_EQ(TipColor(), COLORREF(0));
        EXPECT_EQ(view.invalidates, 0);
    }
}

TEST_F(ViewCommands, SetColorCancelGivesEveryTipTheColourItOpenedWith)
{
    Stroke(0, 20, 100);
    Stroke(5, 100, 100);
    Stroke(9, 200, 100);
    // The three strokes above created these tips; at() would throw for a contact that has not
    // drawn.
    view.m_canvas.m_tips.at(0)->SetColor(0x0000FF);
    view.m_canvas.m_tips.at(5)->SetColor(0x00FF00);
    view.m_canvas.m_tips.at(9)->SetColor(0xFF0000);   // the greatest contact id
    view.m_nTool = TOOL_LINE;
    view.m_bLinePending = TRUE;

    // Starts at a value the test does not expect, so the check for 0 below also proves that the
    // callback wrote it.
    COLORREF whileOpen = 1;
    ResetCounts();
    const QColor opened = RunColorCommand(ID_SET_COLOR, QColor(), &whileOpen);
    EXPECT_EQ(opened.rgb(), QColor(0, 0, 255).rgb());   // 0xFF0000 is blue
    // The tips turn black while the dialog is open and take its opening colour on cancel. That
    // colour is contact 9's, so the red and green of contacts 0 and 5 are lost.
    EXPECT_EQ(whileOpen, COLORREF(0));
    EXPECT_EQ(TipColor(), COLORREF(0xFF0000));
    EXPECT_EQ(view.m_nTool, TOOL_LINE);
    EXPECT_TRUE(view.m_bLinePending);
    EXPECT_EQ(view.invalidates, 0);
}

TEST_F(ViewCommands, SetColorOkGivesEveryTipTheChoice)
{
    Stroke(0, 20, 100);
    Stroke(4, 100, 100);
    view.OnPen();
    RunColorCommand(ID_SET_COLOR, QColor(0x11, 0x22, 0x33));
    // The bytes swap ends: red 0x11 becomes the low byte and blue 0x33 the high one.
    EXPECT_EQ(TipColor(), COLORREF(0x332211));
    EXPECT_EQ(view.m_canvas.GetWidth(), 4);
    EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_PEN);
}

TEST_F(ViewCommands, BackgroundColourOkClearsToItAndCancelChangesNothing)
{
    view.OnPen();
    Stroke(0, 100, 150);
    // The middle point of the stroke above: 100 + 30, 150 + 10.
    const QPoint inked(130, 160);
    ASSERT_NE(Pixel(inked.x(), inked.y()), COLORREF(0xF0F0F0));

    // Cancel: drawing and background stay.
    {
        const QByteArray before = Snapshot();
        ResetCounts();
        const QColor opened = RunColorCommand(ID_SET_BKCOLOR, QColor());
        EXPECT_EQ(opened.rgb(), QColor(0xF0, 0xF0, 0xF0).rgb());   // on the background as it is
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(view.m_canvas.m_crBack, COLORREF(0xF0F0F0));
        EXPECT_EQ(view.invalidates, 0);
    }
    // OK with yellow: the drawing is wiped to yellow and the whole canvas repainted.
    {
        ResetCounts();
        const QColor opened = RunColorCommand(ID_SET_BKCOLOR, QColor(255, 255, 0));
        EXPECT_EQ(opened.rgb(), QColor(0xF0, 0xF0, 0xF0).rgb());
        // Yellow, 255, 255, 0 in RGB, is 0x00FFFF as a COLORREF. The pen's 0xFFFF00 checked below
        // is cyan, not the same colour.
        EXPECT_EQ(view.m_canvas.m_crBack, COLORREF(0x00FFFF));
        EXPECT_EQ(Pixel(inked.x(), inked.y()), COLORREF(0x00FFFF));
        EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), COLORREF(0x00FFFF));
        EXPECT_EQ(view.invalidates, 1);
        EXPECT_EQ(view.requested, QRegion(0, 0, kWidth, kHeight));
        // Pen settings stay.
        EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_PEN);
        EXPECT_EQ(TipColor(), COLORREF(0xFFFF00));
    }
}

TEST_F(ViewCommands, EraseAndNewClearButKeepSettingsAndThePendingPoint)
{
    for (UINT command : {UINT(ID_ERASE_ALL), UINT(ID_FILE_NEW)}) {
        SCOPED_TRACE(command);
        // Gives each pass the start-up background and no pending line. The snapshot that follows
        // is the exact picture the erase must restore.
        view.OnInitialUpdate();
        const QByteArray cleared = Snapshot();
        view.OnLine();
        view.m_canvas.SetWidth(6);
        view.m_canvas.SetColor(0x0080FF);
        view.PointerDown(0, 60, 120, 0);
        // One press and release of the line tool leaves a dot and a pending first point.
        view.PointerUp(0, 60, 120, 0);
        // Makes sure there is something to erase; otherwise the comparison after the command would
        // prove nothing.
        ASSERT_NE(Snapshot(), cleared);

        ResetCounts();
        ASSERT_TRUE(view.OnCmdMsg(command));
        EXPECT_EQ(Snapshot(), cleared);
        EXPECT_EQ(view.invalidates, 1);
        EXPECT_EQ(view.requested, QRegion(0, 0, kWidth, kHeight));
        EXPECT_EQ(view.m_nTool, TOOL_LINE);
        EXPECT_EQ(view.m_canvas.m_nPenType, PENTYPE_PEN);
        EXPECT_EQ(view.m_canvas.GetWidth(), 6);
        EXPECT_EQ(TipColor(), COLORREF(0x0080FF));
        EXPECT_TRUE(view.m_bLinePending);

        // The line started before the erase can be finished after it: it runs
        // through the middle between the two points.
        view.PointerDown(0, 260, 120, 0);
        EXPECT_FALSE(view.m_bLinePending);
        // Halfway along x, (60 + 260) / 2 = 160, on the row both points share.
        EXPECT_TRUE(NearColor(Pixel(160, 120), 0x0080FF)) << Pixel(160, 120);
    }
}

TEST_F(ViewCommands, AnotherInitialUpdateResetsToStartUpAtTheNewSize)
{
    // The tool, width, background, contact and size are all moved away from their start-up values,
    // so each check below needs a real reset.
    view.OnWaterPen();
    view.m_canvas.SetWidth(3);
    view.m_canvas.SetBkColor(0x00FFFF);
    view.m_canvas.Clear();
    Stroke(2, 30, 30);
    view.resize(400, 300);
    QCoreApplication::processEvents();

    view.OnInitialUpdate();
    ExpectStartUpSettings();
    EXPECT_EQ(view.m_cxClient, 400);
    EXPECT_EQ(view.m_cyClient, 300);
    EXPECT_EQ(view.m_canvas.m_nWidth, 400);
    EXPECT_EQ(Pixel(399, 299), COLORREF(0xF0F0F0));
    // Where the stroke ended: 30 + 60, 30 + 30.
    EXPECT_EQ(Pixel(90, 60), COLORREF(0xF0F0F0));   // the old stroke is gone
}

} // namespace
