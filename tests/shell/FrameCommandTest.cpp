// Commands through the frame: accelerators, menu items reaching their
// handlers, what marks the drawing modified, the about box.
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include "AppFixture.h"
#include "shell/AboutDlg.h"

namespace {

using FrameCommandTest = AppFixture;

TEST_F(FrameCommandTest, CtrlNErasesWithoutNewDocument)
{
    ASSERT_TRUE(ActivateFrame());
    m_fresh = Canvas();   // the canvas took the frame's final size on showing
    // An entry for New to leave alone: the list must still hold exactly one at the end.
    m_app->AddToRecentFileList(Path("kept.png"));
    DrawStroke();
    // Without a visible stroke the later comparison with the fresh canvas would pass even if
    // nothing had been erased.
    ASSERT_NE(Canvas(), m_fresh);
    ASSERT_TRUE(m_doc->IsModified());

    // Answers are queued before the key is sent, because the question comes up while the key is
    // being handled.
    m_answers.push_back(BoxAnswer::No);   // do not save the stroke
    QTest::keyClick(m_frame, Qt::Key_N, Qt::ControlModifier);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(Str(m_boxes[0]), "是否将更改保存到 无标题?");
    EXPECT_EQ(Canvas(), m_fresh);
    EXPECT_EQ(Str(ShownTitle()), "无标题 - Inkora");
    EXPECT_FALSE(m_doc->IsModified());
    ASSERT_EQ(m_app->GetRecentFileList()->GetSize(), 1);
    EXPECT_TRUE(m_fileQuestions.empty());
}

// The highlighter is chosen first so that a reset of the pen would show: type and width 12 must
// survive the erasing.
TEST_F(FrameCommandTest, NewKeepsPenSettingsAndOnlyErases)
{
    m_frame->OnCommand(ID_HIGHLIGHTER);
    DrawStroke();
    m_answers.push_back(BoxAnswer::No);
    m_frame->GetCommandAction(ID_FILE_NEW)->trigger();
    EXPECT_EQ(Canvas(), m_fresh);
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(m_view->m_canvas.GetWidth(), 12);
}

// Cancel at the save question has to stop the whole command: the picture stays as it was and the
// document remains modified.
TEST_F(FrameCommandTest, NewCancelledKeepsDrawing)
{
    DrawStroke();
    const QImage drawn = Canvas();
    m_answers.push_back(BoxAnswer::Cancel);
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(Canvas(), drawn);
    EXPECT_TRUE(m_doc->IsModified());
}

// `what` names the case in test output and also selects which expectations the test body applies.
struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* what;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as KeyCase. It makes a failing case print as "open" rather than as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.what;
}

class FrameAcceleratorTest : public AppFixture, public ::testing::WithParamInterface<KeyCase> {};

// Ctrl+O asks for a file to open, Ctrl+S (untitled) for a name to save under,
// Ctrl+P runs the print dialog.
TEST_P(FrameAcceleratorTest, KeyReachesItsCommand)
{
    const KeyCase& c = GetParam();
    int printDialogs = 0;
    // Replaces the print dialog with a counter, so the test sees whether the command got that far
    // without a real dialog blocking it.
    g_pfnPrintDialog = [&](QWidget*, QPrinter&) {
        ++printDialogs;
        return false;
    };
    ASSERT_TRUE(ActivateFrame());
    m_fresh = Canvas();   // the canvas took the frame's final size on showing
    QTest::keyClick(m_frame, c.key, c.modifiers);
    const std::string what = c.what;
    // Each key must reach its own command and no other: open and save ask exactly one file
    // question and never print, while print asks for no file. The `open` flag tells the two file
    // questions apart.
    if (what == "open" || what == "save") {
        ASSERT_EQ(m_fileQuestions.size(), 1u);
        EXPECT_EQ(m_fileQuestions[0].open, what == "open");
        EXPECT_EQ(printDialogs, 0);
    } else {
        EXPECT_TRUE(m_fileQuestions.empty());
        EXPECT_EQ(printDialogs, 1);
    }
    EXPECT_EQ(Canvas(), m_fresh);
}

INSTANTIATE_TEST_SUITE_P(Keys, FrameAcceleratorTest,
                         ::testing::Values(KeyCase{Qt::Key_O, Qt::ControlModifier, "open"},
                                           KeyCase{Qt::Key_S, Qt::ControlModifier, "save"},
                                           KeyCase{Qt::Key_P, Qt::ControlModifier, "print"}));

// A shortcut together with the command whose action must own it.
struct DeadKeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    UINT id;
};

void PrintTo(const DeadKeyCase& c, std::ostream* os)
{
    *os << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
}

class FrameDeadKeyTest : public AppFixture, public ::testing::WithParamInterface<DeadKeyCase> {};

// Checks the dead key in two steps. First the shortcut must belong to the action and the action
// must be disabled; then the real key press must change nothing. Without the first part a key
// bound to nothing would pass as well.
TEST_P(FrameDeadKeyTest, UnhandledCommandKeyDoesNothing)
{
    const DeadKeyCase& c = GetParam();
    // The key belongs to the command's action, which nobody handles.
    const QKeySequence sequence(QKeyCombination(c.modifiers, c.key));
    QAction* action = m_frame->GetCommandAction(c.id);
    // The action is dereferenced below, so a missing one has to end the test here.
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->shortcuts().contains(sequence)) << Str(sequence.toString());
    // The enabled state is read only after the frame has updated its commands, so that it reflects
    // whether anybody handles them.
    m_frame->OnUpdateCmdUI();
    EXPECT_FALSE(action->isEnabled());

    ASSERT_TRUE(ActivateFrame());
    // Gives the key something to damage: on an empty canvas a cut that erased the picture would go
    // unnoticed.
    DrawStroke();
    const QImage drawn = Canvas();
    QTest::keyClick(m_frame, c.key, c.modifiers);
    EXPECT_EQ(Canvas(), drawn);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_fileQuestions.empty());
    EXPECT_TRUE(m_frame->isVisible());
}

// Cut, copy and paste have two keys each, such as Ctrl+X and Shift+Delete for ID_EDIT_CUT. That is
// why the test asks whether the action's shortcuts contain the key, not whether they equal it.
INSTANTIATE_TEST_SUITE_P(Keys, FrameDeadKeyTest,
                         ::testing::Values(DeadKeyCase{Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},
                                           DeadKeyCase{Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},
                                           DeadKeyCase{Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},
                                           DeadKeyCase{Qt::Key_Delete, Qt::ShiftModifier, ID_EDIT_CUT},
                                           DeadKeyCase{Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},
                                           DeadKeyCase{Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
                                           DeadKeyCase{Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},
                                           DeadKeyCase{Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE}));

TEST_F(FrameCommandTest, MenuItemsReachTheView)
{
    struct Row {
        UINT id;
        int penType;
        int width;
    };
    // Each tool brings its own width, so both are checked after every trigger; a width left over
    // from the previous row would fail.
    for (const Row& row : {Row{ID_PEN, PENTYPE_PEN, 4}, Row{ID_HIGHLIGHTER, PENTYPE_HIGHLIGHTER, 12},
                           Row{ID_WATERPEN, PENTYPE_WATERPEN, 15}, Row{ID_BRUSH, PENTYPE_BRUSH, 9}}) {
        m_frame->GetCommandAction(row.id)->trigger();
        EXPECT_EQ(m_view->m_canvas.m_nPenType, row.penType) << row.id;
        EXPECT_EQ(m_view->m_canvas.GetWidth(), row.width) << row.id;
    }
    // Four tool changes without a stroke must leave the document clean.
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(FrameCommandTest, DrawingMarksDocumentModified)
{
    EXPECT_FALSE(m_doc->IsModified());
    DrawStroke();
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_TRUE(m_frame->isWindowModified());
    // The modified mark stands directly after the document name, before the application name.
    EXPECT_EQ(Str(ShownTitle()), "无标题* - Inkora");
}

TEST_F(FrameCommandTest, EraseMarksModifiedOnlyWhenPictureChanges)
{
    m_frame->OnCommand(ID_ERASE_ALL);   // a clean canvas stays clean
    EXPECT_FALSE(m_doc->IsModified());

    DrawStroke();
    // The document is untitled, so saving asks for a name; the answer must be waiting by then.
    m_fileAnswers.push_back(Path("drawn.png"));
    m_frame->OnCommand(ID_FILE_SAVE);
    // Saving clears the modified state while the stroke stays on the canvas. Only from here can
    // the flag checked at the end be credited to the erase and not to the drawing.
    ASSERT_FALSE(m_doc->IsModified());
    m_frame->OnCommand(ID_ERASE_ALL);
    EXPECT_EQ(Canvas(), m_fresh);
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(FrameCommandTest, AboutRunsTheAboutBox)
{
    std::vector<QString> pages;
    // Records pages instead of opening them. The lambda holds a reference to the local `pages` and
    // the hook is static, so it is reset below before the test returns.
    CAboutDlg::s_openWebPage = [&](const QString& url) { pages.push_back(url); };
    QString shownClass;
    // Has to be scheduled before the trigger, which does not return while the about box is open.
    // The timer fires inside the box's modal loop, notes its class and closes it. If no modal
    // widget is found, shownClass stays empty and the check below fails.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        shownClass = QString::fromLatin1(modal->metaObject()->className());
        modal->close();   // the close box: no page opened
    });
    m_frame->GetCommandAction(ID_APP_ABOUT)->trigger();
    CAboutDlg::s_openWebPage = nullptr;
    EXPECT_EQ(Str(shownClass), "CAboutDlg");
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(m_frame->isVisible());
}

} // namespace

class FrameUndoKeyTest : public AppFixture {};

// Ctrl+Z takes the last stroke away, Ctrl+Y and Ctrl+Shift+Z bring it back.
TEST_F(FrameUndoKeyTest, UndoAndRedoKeys)
{
    ASSERT_TRUE(ActivateFrame());
    // Taken after the frame is shown, because showing it can resize the canvas and an earlier
    // picture would not compare equal.
    const QImage blank = Canvas();
    DrawStroke();
    const QImage drawn = Canvas();
    ASSERT_NE(drawn, blank);
    QTest::keyClick(m_frame, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Canvas(), blank);
    QTest::keyClick(m_frame, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Canvas(), drawn);
    // Undoes the stroke again so that the second redo key has something to bring back.
    QTest::keyClick(m_frame, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(m_frame, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Canvas(), drawn);
}

// The document has changes exactly when its drawing does: a tool or pen
// changed, or a stroke eraser that takes nothing, leaves it clean.
TEST_F(FrameCommandTest, OnlyWhatReachesTheDrawingMarksTheDocumentModified)
{
    m_frame->OnCommand(ID_HIGHLIGHTER);
    m_frame->OnCommand(ID_STROKE_ERASER);
    // Nothing has been drawn yet, so this click with the stroke eraser finds no stroke to take.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(m_doc->IsModified());
    // Back to a drawing tool, since the stroke eraser is still selected. The stroke that follows
    // shows that the flag does change once the drawing does.
    m_frame->OnCommand(ID_PEN);
    DrawStroke();
    EXPECT_TRUE(m_doc->IsModified());
}
