// Tools at hand in the main frame: the colour and width toolbar, the tool
// pane of the status bar, the one-key shortcuts, zoom and full screen.
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QToolBar>

#include "AppFixture.h"
#include "DialogTestSupport.h"
#include "document/RecordText.h"
#include "shell/DlgSetWidth.h"
#include "shell/PenToolBar.h"
#include "shell/ToolStatusPane.h"

namespace {

// Sends commands, key presses and dialog answers to a running frame and checks what reaches the
// view, the pen toolbar, the status panes and the stored settings. Colour and width tests make one
// change by two routes, dialog and toolbar; Run captures the result of each and ExpectSame
// compares them. The dialog helpers set up a ModalDriver before issuing the command that opens the
// dialog. Several tests walk a table whose rows start from the state the row before left, so the
// order of rows matters. Tests that change stored settings remove their key at the end.
class FrameToolsTest : public AppFixture {
protected:
    // Two fingers and the mouse leave three tips, so a colour change has
    // several tips to reach.
    void DrawWithSeveralTips()
    {
        // Pointers 5 and 9 go down before either moves and are moved in turn, so both strokes are
        // open at the same time and each needs a tip of its own.
        m_view->PointerDown(0, 30, 40, 5);
        m_view->PointerDown(0, 30, 90, 9);
        m_view->PointerMove(MK_LBUTTON, 120, 40, 5);
        m_view->PointerMove(MK_LBUTTON, 120, 90, 9);
        m_view->PointerUp(0, 120, 40, 5);
        m_view->PointerUp(0, 120, 90, 9);
        DrawStroke({40, 150}, {200, 160});
    }
    // What a command did to the drawing: the record's lines it added, and
    // every tip's colour and the width afterwards.
    struct Effect {
        // Only the text appended by the command, not the whole record, so two runs made one after
        // the other on the same growing record can be compared.
        std::string added;
        std::vector<COLORREF> tipColors;
        int width;
    };
    // Takes the record as script text before and after the command; what follows the old text is
    // the command's own contribution.
    Effect Run(const std::function<void()>& command) const
    {
        const QByteArray before = RecordToScript(m_view->m_drawing.Record());
        command();
        const QByteArray after = RecordToScript(m_view->m_drawing.Record());
        // Cutting at before.size() is meaningful only if the command appended and left earlier
        // lines alone. EXPECT is used since an ASSERT cannot return from a function that yields a
        // value.
        EXPECT_TRUE(after.startsWith(before));
        Effect e{after.mid(before.size()).toStdString(), {}, m_view->GetPenWidth()};
        for (const auto& [id, tip] : m_view->m_canvas.m_tips)
            e.tipColors.push_back(tip->GetColor());
        return e;
    }
    // Colours are compared position by position, so a tip that one route missed shows up as a
    // difference even when the current pen colour agrees.
    static void ExpectSame(const Effect& a, const Effect& b)
    {
        EXPECT_EQ(a.added, b.added);
        // Two commands that both did nothing would have equal effects; this keeps such a pair from
        // passing.
        EXPECT_FALSE(a.added.empty());
        EXPECT_EQ(a.tipColors, b.tipColors);
        EXPECT_EQ(a.width, b.width);
    }
    void ChooseColorInDialog(COLORREF color)
    {
        // The driver has to exist before OnCommand, which opens the dialog. The callback returns
        // true for a modal widget of another type and false once it has answered the right one.
        ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            if (!dialog)
                return true;
            // A COLORREF keeps red in its low byte and blue in its third: 0x123456 gives red 0x56,
            // green 0x34, blue 0x12.
            dialog->setCurrentColor(QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
            dialog->accept();
            return false;
        });
        m_frame->OnCommand(ID_SET_COLOR);
        EXPECT_FALSE(driver.TimedOut());
    }
    void TypeWidthInDialog(int width)
    {
        ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgSetWidth*>(modal);
            if (!dialog)
                return true;
            dialog->WidthEdit()->setText(QString::number(width));
            // Clicks the button instead of calling accept(), so the width passes through whatever
            // the dialog does on OK.
            dialog->OkButton()->click();
            return false;
        });
        m_frame->OnCommand(ID_SET_WIDTH);
        EXPECT_FALSE(driver.TimedOut());
    }
    CPenToolBar* Bar() const { return m_frame->GetPenToolBar(); }
    // The one button of count shown selected (-1: none).
    static int CheckedOf(int count, const std::function<QAction*(int)>& button)
    {
        // Stays -1 when no button is checked, which callers compare with directly. A second
        // checked button fails the expectation, but the loop still runs to its end.
        int checked = -1;
        for (int i = 0; i < count; ++i) {
            if (button(i)->isChecked()) {
                EXPECT_EQ(checked, -1) << "two buttons selected";
                checked = i;
            }
        }
        return checked;
    }
    int CheckedSwatch() const { return CheckedOf(kSwatchCount, [this](int i) { return Bar()->SwatchAction(i); }); }
    int CheckedPreset() const { return CheckedOf(kPresetCount, [this](int i) { return Bar()->PresetAction(i); }); }
};

TEST_F(FrameToolsTest, ToolbarIsShownWithTwelveSwatchesMoreColoursAndFivePresets)
{
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(m_frame->toolBarArea(Bar()), Qt::TopToolBarArea);
    const SwatchList& swatches = Bar()->Swatches();
    // The pen commands' own colours are among them, and the greys.
    for (COLORREF c : {0x000000u, 0xFFFFFFu, 0x808080u, 0xFFFF00u, 0x00FF00u, 0xFF0000u, 0x0000FFu})
        EXPECT_NE(std::find(swatches.begin(), swatches.end(), COLORREF(c)), swatches.end()) << std::hex << c;
    // The action carries the command's number as its data, so this button is tied to the same
    // command as the menu's colour dialog.
    EXPECT_EQ(Bar()->MoreColorsAction()->data().toUInt(), ID_SET_COLOR);
    // Dots of their size: a wider preset covers more dark pixels.
    int previous = 0;
    // previous starts at 0, so the first dot must have at least one dark pixel and each later one
    // strictly more than its neighbour. A pixel counts as dark when its alpha is above 128, which
    // leaves out the faint rim of smoothed edges.
    for (int i = 0; i < kPresetCount; ++i) {
        const QImage dot = Bar()->PresetAction(i)->icon().pixmap(Bar()->iconSize()).toImage();
        int dark = 0;
        for (int y = 0; y < dot.height(); ++y)
            for (int x = 0; x < dot.width(); ++x)
                dark += qAlpha(dot.pixel(x, y)) > 128;
        EXPECT_GT(dark, previous) << "preset " << WidthPresets()[size_t(i)];
        previous = dark;
    }
    // 视图 hides and shows it, with its check mark.
    QAction* toggle = m_frame->GetCommandAction(ID_VIEW_PEN_TOOLBAR);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    // The same command is sent twice, first to hide and then to show; the check mark has to agree
    // with the bar after both.
    m_frame->OnCommand(ID_VIEW_PEN_TOOLBAR);
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    m_frame->OnCommand(ID_VIEW_PEN_TOOLBAR);
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(FrameToolsTest, SwatchSetsWhatTheColourDialogsOkSets)
{
    DrawWithSeveralTips();
    for (int i : {0, 4, 6, 11}) {
        SCOPED_TRACE(i);
        const COLORREF color = Bar()->Swatches()[size_t(i)];
        // Choosing the pen puts colour and width back to the pen's own values. Without it before
        // each route, the second would start with the wanted colour already set and the two
        // effects would not be comparable.
        m_frame->OnCommand(ID_PEN);
        const Effect byDialog = Run([&] { ChooseColorInDialog(color); });
        m_frame->OnCommand(ID_PEN);
        const Effect bySwatch = Run([&] { Bar()->SwatchAction(i)->trigger(); });
        ExpectSame(bySwatch, byDialog);
        EXPECT_EQ(m_view->GetPenColor(), color);
        EXPECT_EQ(CheckedSwatch(), i);
    }
    // Ink drawn afterwards has the colour.
    const QImage before = Canvas();
    Bar()->SwatchAction(4)->trigger();
    DrawStroke({40, 300}, {300, 300});
    // QRgb has red in the high byte, the reverse of COLORREF, so red is 0xFF0000 here but 0x0000FF
    // as a pen colour. The mask drops alpha, and x = 170 is the middle of the stroke from 40 to
    // 300.
    EXPECT_EQ(Canvas().pixel(170, 300) & 0xFFFFFF, 0xFF0000u);
    // Shows that the pixel was not red before, so the colour comes from the new stroke.
    EXPECT_NE(before.pixel(170, 300), Canvas().pixel(170, 300));
}

TEST_F(FrameToolsTest, PresetSetsWhatTheWidthDialogSets)
{
    DrawWithSeveralTips();
    for (int i = 0; i < kPresetCount; ++i) {
        const int width = WidthPresets()[size_t(i)];
        SCOPED_TRACE(width);
        // The highlighter returns the width to 12, which matches no preset, so both the dialog and
        // the preset button make a real change for each width tried.
        m_frame->OnCommand(ID_HIGHLIGHTER);
        const Effect byDialog = Run([&] { TypeWidthInDialog(width); });
        m_frame->OnCommand(ID_HIGHLIGHTER);
        const Effect byPreset = Run([&] { Bar()->PresetAction(i)->trigger(); });
        ExpectSame(byPreset, byDialog);
        EXPECT_EQ(m_view->GetPenWidth(), width);
        EXPECT_EQ(CheckedPreset(), i);
    }
}

TEST_F(FrameToolsTest, SelectedSwatchAndPresetFollowEveryChange)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        int swatch;   // -1: none matches
        int preset;
    };
    const SwatchList& s = Bar()->Swatches();
    // A colour missing from the list gives the list's size, an index that CheckedSwatch cannot
    // return, so the step fails instead of passing as "none".
    auto indexOf = [&](COLORREF c) { return int(std::find(s.begin(), s.end(), c) - s.begin()); };
    // Steps build on each other. The dialog colour leaves the width at 13, so neither row has a
    // match; width 15 then selects preset 3 while the swatch stays at -1. Colours are COLORREFs,
    // hence 0xFFFF00 for cyan and 0xFF0000 for blue.
    const Step steps[] = {
        {"start: black brush at 9", [] {}, indexOf(0x000000), 2},
        {"pen: cyan at 4", [&] { m_frame->OnCommand(ID_PEN); }, indexOf(0xFFFF00), 1},
        {"highlighter: green at 12", [&] { m_frame->OnCommand(ID_HIGHLIGHTER); }, indexOf(0x00FF00), -1},
        {"] to 13", [&] { m_frame->OnCommand(ID_WIDTH_UP); }, indexOf(0x00FF00), -1},
        {"dialog colour not a swatch", [&] { ChooseColorInDialog(0x123456); }, -1, -1},
        {"dialog width 15", [&] { TypeWidthInDialog(15); }, -1, 3},
        {"water pen: blue at 15", [&] { m_frame->OnCommand(ID_WATERPEN); }, indexOf(0xFF0000), 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(CheckedSwatch(), step.swatch);
        EXPECT_EQ(CheckedPreset(), step.preset);
    }
}

TEST_F(FrameToolsTest, ToolPaneNamesToolColourAndWidthAfterEveryCommand)
{
    struct Case {
        UINT command;
        const char* text;
        COLORREF color;
    };
    // Rows are cumulative and show what each command leaves alone. The line tool sets width 4 but
    // keeps the water pen's blue, and both erasers keep the two values. The swatch then changes
    // only the colour and the preset only the width, until the brush brings back its own black and
    // 9.
    const Case cases[] = {
        {0, "毛笔 · 9", 0x000000},
        {ID_PEN, "画笔 · 4", 0xFFFF00},
        {ID_WIDTH_UP, "画笔 · 5", 0xFFFF00},
        {ID_WIDTH_DOWN, "画笔 · 4", 0xFFFF00},
        {ID_HIGHLIGHTER, "荧光笔 · 12", 0x00FF00},
        {ID_WATERPEN, "水笔 · 15", 0xFF0000},
        {ID_LINE, "直线 · 4", 0xFF0000},
        {ID_ERASER, "橡皮擦 · 4", 0xFF0000},
        {ID_STROKE_ERASER, "笔画橡皮擦 · 4", 0xFF0000},
        {ID_COLOR_SWATCH_FIRST + 4, "笔画橡皮擦 · 4", 0x0000FF},
        {ID_WIDTH_PRESET_FIRST + 4, "笔画橡皮擦 · 20", 0x0000FF},
        {ID_BRUSH, "毛笔 · 9", 0x000000},
    };
    CToolStatusPane* pane = m_frame->GetToolPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Command 0 stands for no command: the first row checks the pane as it is at the start.
        if (c.command)
            m_frame->OnCommand(c.command);
        EXPECT_EQ(Str(pane->Text()), c.text);
        EXPECT_EQ(pane->Color(), c.color);
    }
}

TEST_F(FrameToolsTest, EveryShortcutRunsItsCommand)
{
    // Qt delivers a window's shortcuts only while that window is active, so without this the key
    // presses below would reach no command.
    ASSERT_TRUE(ActivateFrame());
    struct Case {
        const char* what;
        QKeyCombination key;
        // Looks at the state after the key press; it is called only once events have been
        // processed.
        std::function<bool()> done;
    };
    // The order carries the state: P leaves width 4, ] makes it 5 and [ brings it back to 4.
    // Ctrl+1 needs the zoom made before it, Esc needs F11, and Ctrl+Q comes last because it hides
    // the frame.
    const Case cases[] = {
        {"P pen", QKeyCombination(Qt::Key_P), [&] { return m_view->m_canvas.m_nPenType == PENTYPE_PEN && m_view->m_nTool == TOOL_FREEHAND; }},
        {"] thicker", QKeyCombination(Qt::Key_BracketRight), [&] { return m_view->GetPenWidth() == 5; }},
        {"[ thinner", QKeyCombination(Qt::Key_BracketLeft), [&] { return m_view->GetPenWidth() == 4; }},
        {"B brush", QKeyCombination(Qt::Key_B), [&] { return m_view->m_canvas.m_nPenType == PENTYPE_BRUSH; }},
        {"H highlighter", QKeyCombination(Qt::Key_H), [&] { return m_view->m_canvas.m_nPenType == PENTYPE_HIGHLIGHTER; }},
        {"W water pen", QKeyCombination(Qt::Key_W), [&] { return m_view->m_canvas.m_nPenType == PENTYPE_WATERPEN; }},
        {"L line", QKeyCombination(Qt::Key_L), [&] { return m_view->m_nTool == TOOL_LINE; }},
        {"E eraser", QKeyCombination(Qt::Key_E), [&] { return m_view->m_nTool == TOOL_ERASER; }},
        {"Shift+E stroke eraser", Qt::SHIFT | Qt::Key_E, [&] { return m_view->m_nTool == TOOL_STROKE_ERASER; }},
        {"Ctrl+= zoom in", Qt::CTRL | Qt::Key_Equal, [&] { return m_view->Transform().Zoom() > 1; }},
        {"Ctrl+1 100 %", Qt::CTRL | Qt::Key_1, [&] { return m_view->Transform().Zoom() == 1; }},
        {"F11 full screen", QKeyCombination(Qt::Key_F11), [&] { return m_frame->isFullScreen(); }},
        {"Esc leaves full screen", QKeyCombination(Qt::Key_Escape), [&] { return !m_frame->isFullScreen(); }},
        {"Esc again does nothing", QKeyCombination(Qt::Key_Escape), [&] { return !m_frame->isFullScreen() && m_frame->isVisible(); }},
        {"Ctrl+Q exits", Qt::CTRL | Qt::Key_Q, [&] { return !m_frame->isVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(m_view, c.key.key(), c.key.keyboardModifiers());
        // Lets queued window changes, such as entering or leaving full screen, take effect before
        // the state is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.done());
    }
    // [ and ] stop at 1 and 20.
    m_view->SetPenWidth(20);
    // Ctrl+Q has hidden the frame by now, so the limits are tried through OnCommand, which does
    // not depend on an active window.
    m_frame->OnCommand(ID_WIDTH_UP);
    EXPECT_EQ(m_view->GetPenWidth(), 20);
    m_view->SetPenWidth(1);
    m_frame->OnCommand(ID_WIDTH_DOWN);
    EXPECT_EQ(m_view->GetPenWidth(), 1);
}

TEST_F(FrameToolsTest, FullScreenKeepsMenuAndToolbarsAndComesBackMaximised)
{
    // The last checks expect a return to the maximised state, which means something only if the
    // frame was maximised to begin with.
    ASSERT_TRUE(m_frame->isMaximized());
    m_frame->OnCommand(ID_VIEW_FULL_SCREEN);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_frame->isFullScreen());
    EXPECT_TRUE(m_frame->GetCommandAction(ID_VIEW_FULL_SCREEN)->isChecked());
    EXPECT_TRUE(m_frame->menuBar()->isVisible());
    EXPECT_TRUE(m_frame->m_wndToolBar->isVisible());
    EXPECT_TRUE(Bar()->isVisible());
    // The leave command is enabled only during full screen, as the check at the end confirms;
    // otherwise Esc would have something to run in the normal window.
    EXPECT_TRUE(m_frame->GetCommandAction(ID_VIEW_LEAVE_FULL_SCREEN)->isEnabled());
    m_frame->OnCommand(ID_VIEW_LEAVE_FULL_SCREEN);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_frame->isFullScreen());
    EXPECT_TRUE(m_frame->isMaximized());
    EXPECT_FALSE(m_frame->GetCommandAction(ID_VIEW_LEAVE_FULL_SCREEN)->isEnabled());
}

TEST_F(FrameToolsTest, TouchModeItemsMarkTheModeAndRememberIt)
{
    // items and modes run in parallel: the same index names a menu command and the mode it must
    // set.
    const UINT items[] = {ID_TOUCH_ALL_DRAW, ID_TOUCH_TWO_FINGER_NAV, ID_TOUCH_PEN_DRAWS};
    const TouchMode modes[] = {TouchMode::AllFingersDraw, TouchMode::TwoFingersNavigate, TouchMode::PenDraws};
    EXPECT_EQ(m_view->GetTouchMode(), TouchMode::AllFingersDraw);
    // Starts with 2 because mode 0 is already in force; in the order 2, 1, 0 each choice is a real
    // change. After each one all three items are checked, so a mark left on the old mode is found.
    for (int chosen : {2, 1, 0}) {
        m_frame->OnCommand(items[chosen]);
        EXPECT_EQ(m_view->GetTouchMode(), modes[chosen]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_frame->GetCommandAction(items[i])->isChecked(), i == chosen) << chosen << " " << i;
    }
    // Remembered for the next start.
    m_frame->OnCommand(ID_TOUCH_TWO_FINGER_NAV);
    // Starting the program again shows that the mode came from the settings and not from the view
    // used so far.
    StartApp({});
    EXPECT_EQ(m_view->GetTouchMode(), TouchMode::TwoFingersNavigate);
    EXPECT_TRUE(m_frame->GetCommandAction(ID_TOUCH_TWO_FINGER_NAV)->isChecked());
    // A stored mode would otherwise be read by a later start. The checks above are EXPECTs, so a
    // failed one does not skip this line.
    QSettings().remove(QStringLiteral("Touch/Mode"));
}

TEST_F(FrameToolsTest, NewAndOpenStartAtHundredPercentOrTheWholeCanvas)
{
    // Moves zoom and scroll away from their starting values and confirms it, since a reset that
    // did nothing would otherwise go unnoticed.
    auto zoomedAway = [&] {
        m_frame->OnCommand(ID_VIEW_ZOOM_IN);
        m_frame->OnCommand(ID_VIEW_ZOOM_IN);
        m_view->ScrollTo(QPoint(150, 90));
        ASSERT_GT(m_view->Transform().Zoom(), 1);
        ASSERT_NE(m_view->Transform().Scroll(), QPoint());
    };
    // A drawing of the view's size, saved for opening below.
    DrawStroke();
    // The file name is queued first because the command asks for it while it runs.
    m_fileAnswers.push_back(Path(QStringLiteral("small.png")));
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("small.png"))));
    // A picture larger than the view.
    QImage large(m_view->width() * 3, m_view->height() * 2, QImage::Format_RGB888);
    large.fill(QColor(200, 120, 40));
    ASSERT_TRUE(large.save(Path(QStringLiteral("large.png"))));

    zoomedAway();
    m_answers.push_back(BoxAnswer::No);
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_DOUBLE_EQ(m_view->Transform().Zoom(), 1);
    EXPECT_EQ(m_view->Transform().Scroll(), QPoint());
    EXPECT_EQ(Str(m_frame->GetZoomPane()->text()), "100%");

    zoomedAway();
    ASSERT_TRUE(m_app->OpenDocumentFile(Path(QStringLiteral("large.png"))));
    const CViewTransform& t = m_view->Transform();
    // The picture is three times as wide and twice as high as the view, so showing all of it takes
    // a zoom of about 1/3, with the width deciding.
    EXPECT_LT(t.Zoom(), 1);
    EXPECT_EQ(t.Scroll(), QPoint());
    // All of it in view.
    EXPECT_LE(t.ContentSize().width(), t.ViewportSize().width());
    EXPECT_LE(t.ContentSize().height(), t.ViewportSize().height());

    m_answers.push_back(BoxAnswer::No);
    ASSERT_TRUE(m_app->OpenDocumentFile(Path(QStringLiteral("small.png"))));
    EXPECT_DOUBLE_EQ(m_view->Transform().Zoom(), 1);
    EXPECT_EQ(m_view->Transform().Scroll(), QPoint());
    zoomedAway();
    m_answers.push_back(BoxAnswer::No);
    ASSERT_TRUE(m_app->OpenDocumentFile(Path(QStringLiteral("large.png"))));
    // Comes straight from the large picture, so this covers going back up to 1 from a reduced
    // zoom, where the earlier case came down from an enlarged one.
    ASSERT_TRUE(m_app->OpenDocumentFile(Path(QStringLiteral("small.png"))));
    EXPECT_DOUBLE_EQ(m_view->Transform().Zoom(), 1);
}

TEST_F(FrameToolsTest, DamagedSwatchSettingsFallBackToTheDefaults)
{
    // One bad entry or a wrong type discards the whole list. QColor would understand the name
    // "red", but the setting is expected to hold colours in # form only.
    const QVariant damaged[] = {
        QStringList{QStringLiteral("#FF0000")},                       // too few
        QStringList(12, QStringLiteral("red")),                       // not colours
        QStringList(12, QStringLiteral("#12345G")),
        QVariant(42),
    };
    for (const QVariant& value : damaged) {
        QSettings settings;
        settings.setValue(QStringLiteral("Tools/Swatches"), value);
        EXPECT_EQ(LoadSwatches(settings), DefaultSwatches());
    }
    // Twelve good ones are used as they are.
    QStringList own;
    // Gives twelve different greys: i = 0 makes 5, padded to "05", and i = 3 makes 53, hex 35, so
    // "#353535". With equal channels the text and the COLORREF read the same in either byte order.
    for (int i = 0; i < kSwatchCount; ++i)
        own << QStringLiteral("#%1%1%1").arg(i * 16 + 5, 2, 16, QLatin1Char('0'));
    QSettings().setValue(QStringLiteral("Tools/Swatches"), own);
    // The toolbar has to be built anew to pick up the stored swatches.
    StartApp({});
    EXPECT_EQ(Str(ColorText(Bar()->Swatches()[3])), "#353535");
    Bar()->SwatchAction(3)->trigger();
    EXPECT_EQ(m_view->GetPenColor(), COLORREF(0x353535));
    QSettings().remove(QStringLiteral("Tools/Swatches"));
}

} // namespace
