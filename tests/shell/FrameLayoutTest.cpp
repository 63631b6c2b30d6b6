// The main frame as it starts: caption, menu, toolbar, status bar, icon.
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include "AppFixture.h"
#include "shell/LockKeys.h"
#include "shell/Strings.h"

namespace {

using FrameLayoutTest = AppFixture;

// One row of the expected menu, compared field by field with the QAction at the same position. An
// id of 0 marks a separator, whose text and keys stay empty and are not compared.
struct ExpectedItem {
    UINT id;          // 0: separator
    const char* text;
    // Written as QKeySequence::toString() gives it in its default portable form, such as "PgDown"
    // or "Del", which does not depend on the system's language. An empty string means the item
    // must have no shortcut.
    const char* keys; // the shortcut shown beside it
};

// One popup of the menu bar with its items from top to bottom. Position matters, since the test
// pairs rows and actions by index and never searches by id.
struct ExpectedPopup {
    const char* title;
    std::vector<ExpectedItem> items;
};

// The whole menu, in the order shown. The & stands before the mnemonic letter, so "新建(&N)" is
// opened with N. A new item needs its row at the same place here, or the size check for its popup
// fails; a new popup also needs the count of 5 changed in the menu test.
const ExpectedPopup kExpectedMenu[] = {
    {"文件(&F)",
     {{ID_FILE_NEW, "新建(&N)", "Ctrl+N"},
      {ID_FILE_OPEN, "打开...(&O)", "Ctrl+O"},
      {ID_FILE_SAVE, "保存(&S)", "Ctrl+S"},
      {ID_FILE_SAVE_AS, "另存为(&A)...", ""},
      {ID_FILE_EXPORT, "导出图片(&E)...", ""},
      {ID_FILE_EXPORT_REPLAY, "导出回放(&Y)...", ""},
      {ID_FILE_EXPORT_PDF, "导出 PDF(&D)...", ""},
      {0, "", ""},
      {ID_FILE_PRINT, "打印...(&P)", "Ctrl+P"},
      {ID_FILE_PRINT_PREVIEW, "打印预览(&V)", ""},
      {ID_FILE_PRINT_SETUP, "打印设置(&R)...", ""},
      {0, "", ""},
      {ID_FILE_BOARD, "共享画板(&B)...", ""},
      {0, "", ""},
      {ID_FILE_MRU_FILE1, "最近的文件", ""},
      {0, "", ""},
      {ID_APP_EXIT, "退出(&X)", "Ctrl+Q"}}},
    {"编辑(&E)",
     {{ID_EDIT_UNDO, "撤销(&U)", "Ctrl+Z"},
      {ID_EDIT_REDO, "重做(&R)", "Ctrl+Y"},
      {0, "", ""},
      {ID_EDIT_CUT, "剪切(&T)", "Ctrl+X"},
      {ID_EDIT_COPY, "复制(&C)", "Ctrl+C"},
      {ID_EDIT_PASTE, "粘贴(&P)", "Ctrl+V"},
      {ID_SELECTION_DUPLICATE, "创建副本(&D)", "Ctrl+D"},
      {ID_SELECTION_DELETE, "删除(&L)", "Del"},
      {ID_SELECT_ALL, "全选(&A)", "Ctrl+A"},
      {0, "", ""},
      {ID_EDIT_INSERT_PAUSE, "插入暂停点(&I)", "Ctrl+Shift+P"}}},
    {"视图(&V)",
     {{ID_VIEW_TOOLBAR, "工具栏(&T)", ""},
      {ID_VIEW_PEN_TOOLBAR, "颜色和线宽(&C)", ""},
      {ID_VIEW_STATUS_BAR, "状态栏(&S)", ""},
      {0, "", ""},
      {ID_VIEW_ZOOM_IN, "放大(&I)", "Ctrl+="},
      {ID_VIEW_ZOOM_OUT, "缩小(&O)", "Ctrl+-"},
      {ID_VIEW_ZOOM_FIT, "整个画布(&W)", "Ctrl+0"},
      {ID_VIEW_ZOOM_100, "100 %(&1)", "Ctrl+1"},
      {0, "", ""},
      {ID_VIEW_FULL_SCREEN, "全屏(&F)", "F11"},
      {ID_VIEW_REPLAY, "回放(&R)", "Ctrl+R"},
      {0, "", ""},
      {ID_TOUCH_ALL_DRAW, "所有手指书写(&A)", ""},
      {ID_TOUCH_TWO_FINGER_NAV, "双指移动缩放(&G)", ""},
      {ID_TOUCH_PEN_DRAWS, "手写笔书写(&P)", ""},
      {0, "", ""},
      {ID_PAGE_PREV, "上一页(&U)", "PgUp"},
      {ID_PAGE_NEXT, "下一页(&D)", "PgDown"},
      {ID_PAGE_INSERT, "插入页(&N)", "Ctrl+Shift+N"},
      {ID_PAGE_DELETE, "删除页(&X)", ""},
      {ID_PAGE_MOVE_UP, "页面前移(&B)", ""},
      {ID_PAGE_MOVE_DOWN, "页面后移(&L)", ""},
      {ID_VIEW_PAGE_STRIP, "页面缩略图(&H)", ""},
      {0, "", ""},
      {ID_PAPER_FIRST, "空白纸(&K)", ""},
      {ID_PAPER_FIRST + 1, "横线纸(&R)", ""},
      {ID_PAPER_FIRST + 2, "方格纸(&Q)", ""},
      {ID_PAPER_FIRST + 3, "点阵纸(&Y)", ""}}},
    {"菜单(&M)",
     {{ID_PEN, "画笔", "P"},
      {ID_BRUSH, "毛笔", "B"},
      {ID_HIGHLIGHTER, "荧光笔", "H"},
      {ID_WATERPEN, "水笔", "W"},
      {ID_LINE, "直线", "L"},
      {ID_ERASER, "橡皮擦", "E"},
      {ID_STROKE_ERASER, "笔画橡皮擦", "Shift+E"},
      {ID_SELECT, "选择", "S"},
      {ID_SET_WIDTH, "设置线宽", ""},
      {ID_SET_COLOR, "设置颜色", ""},
      {ID_SET_BKCOLOR, "设置背景颜色", ""},
      {ID_ERASE_ALL, "擦除所有", ""},
      {ID_MOUSE_MODE, "鼠标模式", ""}}},
    {"源代码获取(&H)", {{ID_APP_ABOUT, "购买方式(&A)...", ""}}},
};

// Checks the state the fixture leaves before any command is sent: a shown, maximised window and an
// unmodified document that has no file name yet.
TEST_F(FrameLayoutTest, StartsMaximisedWithUntitledCaption)
{
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_TRUE(m_frame->isMaximized());
    EXPECT_EQ(Str(ShownTitle()), "无标题 - Inkora");
    EXPECT_FALSE(m_doc->IsModified());
    // The canvas covers the view as the view measured itself after maximising.
    EXPECT_EQ(m_view->m_cxClient, m_view->width());
    EXPECT_EQ(m_view->m_cyClient, m_view->height());
    // The two checks above would also hold for a view that was never laid out, with stored and
    // real size both tiny. This one demands a real width.
    EXPECT_GT(m_view->width(), 400);
}

// Walks the menu bar and kExpectedMenu side by side, so an item that is missing, added or moved
// fails as surely as a wrong text.
TEST_F(FrameLayoutTest, MenuHasEveryItemWithTextMnemonicAndKeys)
{
    const QList<QAction*> popups = m_frame->menuBar()->actions();
    // Has to stop the test on a mismatch, because the loop below indexes popups with 0 to 4.
    ASSERT_EQ(popups.size(), 5);
    for (int p = 0; p < 5; ++p) {
        const ExpectedPopup& expected = kExpectedMenu[p];
        EXPECT_EQ(Str(popups[p]->text()), expected.title);
        const QList<QAction*> items = popups[p]->menu()->actions();
        // Also an ASSERT, as items is indexed up to the expected count. The title in the message
        // tells which popup is off.
        ASSERT_EQ(size_t(items.size()), expected.items.size()) << expected.title;
        for (size_t i = 0; i < expected.items.size(); ++i) {
            const ExpectedItem& want = expected.items[i];
            QAction* got = items[qsizetype(i)];
            // Adds the item's text to each failure in this pass, since the checks below do not say
            // which row they belong to.
            SCOPED_TRACE(want.text);
            // Checks both directions: a row with id 0 must meet a separator, and any other row
            // must not.
            EXPECT_EQ(got->isSeparator(), want.id == 0);
            if (want.id == 0)
                continue;
            // The action carries its command id in data(), which ties the visible text to the
            // command and not just to a place in the menu.
            EXPECT_EQ(got->data().toUInt(), want.id);
            EXPECT_EQ(Str(got->text()), want.text);
            // An action without a shortcut has an empty key sequence, which turns into "" and so
            // matches the rows with no keys.
            EXPECT_EQ(Str(got->shortcut().toString()), want.keys);
            // An action may own a picture, as those on the toolbar do, but the menu must not draw
            // it.
            EXPECT_TRUE(got->icon().isNull() || !got->isIconVisibleInMenu());
        }
    }
}

// With no recent files the menu keeps one greyed entry in their place, so it must be disabled yet
// still visible.
TEST_F(FrameLayoutTest, RecentFilePlaceholderIsGrayedWhileListEmpty)
{
    // Brings the enabled states up to date first; without this call the test would read whatever
    // state the action was created with.
    m_frame->OnUpdateCmdUI();
    QAction* placeholder = m_frame->GetCommandAction(ID_FILE_MRU_FILE1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(Str(placeholder->text()), "最近的文件");
    EXPECT_FALSE(placeholder->isEnabled());
    EXPECT_TRUE(placeholder->isVisible());
}

TEST_F(FrameLayoutTest, ToolbarHoldsTwentyThreeButtonsAndFiveSeparators)
{
    // Command ids from left to right, with 0 for a separator. The 31 entries are 25 buttons and 6
    // separators, and the number 31 below must change along with this list.
    const UINT expected[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                             ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT, ID_PEN, ID_BRUSH,
                             ID_HIGHLIGHTER, ID_WATERPEN, ID_LINE, ID_SET_WIDTH, ID_SET_COLOR, ID_SET_BKCOLOR,
                             0, ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_ERASER, ID_STROKE_ERASER, ID_SELECT,
                             0, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, 0, ID_PAGE_PREV, ID_PAGE_NEXT};
    QToolBar* bar = m_frame->m_wndToolBar;
    const QList<QAction*> actions = bar->actions();
    // Guards the indexing of actions in the loop, which runs over the fixed count and not over the
    // list's own size.
    ASSERT_EQ(actions.size(), 31);
    for (int i = 0; i < 31; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i] == 0);
        if (expected[i] == 0)
            continue;
        EXPECT_EQ(actions[i]->data().toUInt(), expected[i]);
        const QPixmap picture = actions[i]->icon().pixmap(QSize(16, 15));
        // A null icon gives an empty pixmap, so this also proves that the button has a picture at
        // all.
        EXPECT_EQ(picture.size(), QSize(16, 15));
        // Pictures differ from one another: each button has its own.
        const QImage image = picture.toImage();
        // Compares with the earlier buttons only, so each pair is looked at once: 300 comparisons
        // for 25 buttons. Separators have no picture and are passed over. A failure names the
        // earlier position j, while the trace gives i.
        for (int j = 0; j < i; ++j) {
            if (expected[j] != 0) {
                EXPECT_NE(actions[j]->icon().pixmap(QSize(16, 15)).toImage(), image) << "same as " << j;
            }
        }
    }
    EXPECT_EQ(bar->iconSize(), QSize(16, 15));
    EXPECT_EQ(m_frame->toolBarArea(bar), Qt::TopToolBarArea);
    // Movable, floatable and allowed in all areas belong together: the user can dock the bar at
    // any edge or leave it floating.
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(FrameLayoutTest, ToolbarPictureBackgroundIsTransparent)
{
    // The strip's silver background turns into the toolbar's own colour.
    const QImage image = m_frame->GetCommandAction(ID_FILE_NEW)->icon().pixmap(QSize(16, 15)).toImage();
    // Comes before the pixel checks because an image without an alpha channel reports every pixel
    // as opaque, which would make the corner check fail with a less telling message.
    ASSERT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255);   // inside the page
}

// Reads the states of a fresh frame: the first list must be greyed and the second usable, with
// nothing drawn or selected beforehand.
TEST_F(FrameLayoutTest, OnlyCommandsWithoutHandlerAreDisabled)
{
    // The enabled states are refreshed by this call, so it has to come before they are read.
    m_frame->OnUpdateCmdUI();
    // Undo and redo are greyed while there is nothing to undo or redo.
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_EDIT_REDO, ID_NEXT_PANE, ID_PREV_PANE}) {
        // ID_NEXT_PANE and ID_PREV_PANE stand in no row of the menu or toolbar tables, yet they
        // too must have an action.
        ASSERT_NE(m_frame->GetCommandAction(id), nullptr) << id;
        EXPECT_FALSE(m_frame->GetCommandAction(id)->isEnabled()) << id;
    }
    for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT,
                    ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, ID_APP_EXIT, ID_VIEW_TOOLBAR,
                    ID_VIEW_STATUS_BAR, ID_PEN, ID_BRUSH, ID_HIGHLIGHTER, ID_WATERPEN, ID_LINE,
                    ID_SET_WIDTH, ID_SET_COLOR, ID_SET_BKCOLOR, ID_ERASE_ALL, ID_APP_ABOUT})
        EXPECT_TRUE(m_frame->GetCommandAction(id)->isEnabled()) << id;
}

// One toolbar button with the two texts it must show: the longer prompt in the status bar and the
// short tooltip.
struct PromptCase {
    UINT id;
    const char* status;
    const char* tip;   // the tooltip: the command's name and its key
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const PromptCase& c, std::ostream* os)
{
    *os << "command " << c.id;
}

// AppFixture already supplies the test base class, so only the parameter interface is added;
// deriving from TestWithParam as well would bring in that base twice.
class FramePromptTest : public AppFixture, public ::testing::WithParamInterface<PromptCase> {};

// Plays a mouse visit to one button by sending the events Qt would send: status tip, tooltip, then
// an empty status tip. No real pointer is moved, so the result does not hang on where the mouse
// is.
TEST_P(FramePromptTest, ButtonShowsPromptInStatusBarAndItsTooltip)
{
    const PromptCase& c = GetParam();
    QAction* action = m_frame->GetCommandAction(c.id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(Str(action->statusTip()), c.status);

    // The toolbar makes a button for each action added to it and gives null for an action it does
    // not hold. Cases can therefore only be commands that are on the toolbar.
    auto* button = qobject_cast<QToolButton*>(m_frame->m_wndToolBar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    // Hovering: the button passes its status tip to the frame's status bar.
    QStatusTipEvent hover(button->statusTip());
    // The button does not use the event itself; it travels up through the parents to the main
    // window, which shows the text. sendEvent returns after delivery, so the message can be read
    // at once.
    QCoreApplication::sendEvent(button, &hover);
    EXPECT_EQ(Str(m_frame->m_wndStatusBar->currentMessage()), c.status);

    QToolTip::hideText();
    const QPoint centre = button->rect().center();
    // A help event needs the position twice, in the button's own coordinates and on the screen,
    // where the tip is placed.
    QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QCoreApplication::sendEvent(button, &help);
    // A tip that does not appear counts as empty text. Every case expects a non-empty tip, so a
    // missing one fails here.
    EXPECT_EQ(Str(QToolTip::isVisible() ? QToolTip::text() : QString()), c.tip);
    QToolTip::hideText();

    // Leaving: the idle text comes back.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(button, &leave);
    // The idle text is not a status bar message but the text of the message pane, so the message
    // must be empty while the pane still reads as before.
    EXPECT_TRUE(m_frame->m_wndStatusBar->currentMessage().isEmpty());
    EXPECT_EQ(Str(m_frame->GetMessagePane()->text()), "就绪");
}

// The tip is the name followed by the key in brackets, without the menu's dots and mnemonic:
// "打开...(&O)" with Ctrl+O becomes "打开 (Ctrl+O)". A command with no shortcut shows the name alone,
// as ID_SET_WIDTH does.
INSTANTIATE_TEST_SUITE_P(Buttons, FramePromptTest,
                         ::testing::Values(PromptCase{ID_FILE_NEW, "创建新文档", "新建 (Ctrl+N)"},
                                           PromptCase{ID_FILE_OPEN, "打开现有文档", "打开 (Ctrl+O)"},
                                           PromptCase{ID_FILE_SAVE, "保存活动文档", "保存 (Ctrl+S)"},
                                           PromptCase{ID_EDIT_CUT, "剪切选定内容并将其放到剪贴板上", "剪切 (Ctrl+X)"},
                                           PromptCase{ID_FILE_PRINT, "打印活动文档", "打印 (Ctrl+P)"},
                                           PromptCase{ID_APP_ABOUT, "显示源代码获取路径", "关于"},
                                           PromptCase{ID_PEN, "画笔", "画笔 (P)"},
                                           PromptCase{ID_BRUSH, "毛笔", "毛笔 (B)"},
                                           PromptCase{ID_HIGHLIGHTER, "荧光笔", "荧光笔 (H)"},
                                           PromptCase{ID_WATERPEN, "水笔", "水笔 (W)"},
                                           PromptCase{ID_LINE, "直线", "直线 (L)"},
                                           PromptCase{ID_ERASER, "橡皮擦：擦去经过处的墨迹，露出背景", "橡皮擦 (E)"},
                                           PromptCase{ID_STROKE_ERASER, "笔画橡皮擦：删除经过的整条笔画",
                                                      "笔画橡皮擦 (Shift+E)"},
                                           PromptCase{ID_SET_WIDTH, "线宽", "设置线宽"},
                                           PromptCase{ID_SET_COLOR, "颜色", "设置颜色"},
                                           PromptCase{ID_SET_BKCOLOR, "背景颜色", "设置背景颜色"},
                                           PromptCase{ID_EDIT_UNDO, "撤销上一步", "撤销 (Ctrl+Z)"},
                                           PromptCase{ID_VIEW_ZOOM_IN, "放大画布", "放大 (Ctrl+=)"},
                                           PromptCase{ID_VIEW_ZOOM_OUT, "缩小画布", "缩小 (Ctrl+-)"}));

// Reads the prompts straight from the actions, as a command that is only in the menu has no button
// to hover over.
TEST_F(FrameLayoutTest, MenuItemPromptsIncludeThoseWithoutButtons)
{
    // An empty text is an expectation as well: ID_ERASE_ALL must have no prompt.
    const std::pair<UINT, const char*> prompts[] = {
        {ID_FILE_SAVE_AS, "用新名称保存活动文档"}, {ID_FILE_PRINT_PREVIEW, "显示整页"},
        {ID_FILE_PRINT_SETUP, "更改打印机选项和打印选项"}, {ID_APP_EXIT, "退出应用程序；提示保存文档"},
        {ID_FILE_BOARD, "加入或离开共享画板：几台电脑一起在一个画板上书写"},
        {ID_VIEW_TOOLBAR, "显示或隐藏工具栏"}, {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏"},
        {ID_MOUSE_MODE, "鼠标模式"}, {ID_ERASE_ALL, ""}, {ID_FILE_MRU_FILE1, "打开此文档"},
    };
    for (const auto& [id, status] : prompts)
        EXPECT_EQ(Str(m_frame->GetCommandAction(id)->statusTip()), status) << id;
}

TEST_F(FrameLayoutTest, StatusBarShowsIdleTextAndLockIndicators)
{
    QStatusBar* bar = m_frame->m_wndStatusBar;
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(Str(m_frame->GetMessagePane()->text()), "就绪");
    EXPECT_TRUE(m_frame->GetMessagePane()->isVisible());
    // No keyboard lights to read here: the panes are there, but blank rather
    // than claiming every key is on, and wide enough for their texts.
    const LockKey keys[] = {LockKey::Caps, LockKey::Num, LockKey::Scroll};
    // The texts the panes must have room for, in the order of keys and of the pane index. They are
    // only measured here, as the panes themselves are blank.
    const char* const texts[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        // A precondition and not the thing tested: -1 means the key's state cannot be read. Where
        // it can be, the test stops here, since the blank panes expected below would not apply.
        ASSERT_EQ(GetLockKeyState(keys[i]), -1);
        EXPECT_EQ(Str(m_frame->GetIndicatorPane(i)->text()), "");
        EXPECT_TRUE(m_frame->GetIndicatorPane(i)->isVisible());
        const QLabel* pane = m_frame->GetIndicatorPane(i);
        // Measured in the pane's own font, so the check holds whatever font the system picks.
        EXPECT_GT(pane->width(), pane->fontMetrics().horizontalAdvance(QString::fromUtf8(texts[i])));
        // In this order from left to right, after the message pane.
        if (i > 0) {
            EXPECT_GT(m_frame->GetIndicatorPane(i)->x(), m_frame->GetIndicatorPane(i - 1)->x());
        }
    }
    EXPECT_GT(m_frame->GetIndicatorPane(0)->x(), m_frame->GetMessagePane()->x());
}

// Triggers each command twice, off and on again, so that both directions are tested and the first
// bar is back before the second is tried.
TEST_F(FrameLayoutTest, ViewMenuTogglesBarsAndCheckMarks)
{
    struct Bar {
        UINT id;
        QWidget* widget;
    };
    for (const Bar& bar : {Bar{ID_VIEW_TOOLBAR, m_frame->m_wndToolBar}, Bar{ID_VIEW_STATUS_BAR, m_frame->m_wndStatusBar}}) {
        QAction* action = m_frame->GetCommandAction(bar.id);
        ASSERT_TRUE(action->isCheckable());
        // Sets the check mark from the bar's present state, which gives the toggling below a known
        // start.
        m_frame->OnUpdateCmdUI();
        EXPECT_TRUE(action->isChecked());
        action->trigger();
        EXPECT_FALSE(bar.widget->isVisible()) << bar.id;
        // Read without another OnUpdateCmdUI, so the mark has to follow the command at once.
        EXPECT_FALSE(action->isChecked());
        action->trigger();
        EXPECT_TRUE(bar.widget->isVisible()) << bar.id;
        EXPECT_TRUE(action->isChecked());
    }
}

TEST_F(FrameLayoutTest, IconComesInEverySizeWithAlpha)
{
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 24, 32, 48, 64}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // One fixed format for all sizes, with alpha kept apart from the colours, so the
        // thresholds below mean the same for each.
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        // QIcon may hand back a smaller picture than asked for. This stops the test before the
        // loops read pixels outside the image.
        ASSERT_EQ(image.size(), QSize(size, size));
        // Corners off the diagonal are clear; orange handle and black tip are there.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0) << size;
        int orange = 0, black = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                // Leaves out the half-transparent pixels at the edges, whose colour says little
                // about the drawing.
                if (c.alpha() < 200)
                    continue;
                // A range and not one exact colour, so shading is allowed: (240, 150, 40) counts
                // as orange, while (240, 200, 40) is too yellow.
                if (c.red() > 200 && c.green() > 100 && c.green() < 190 && c.blue() < 80)
                    ++orange;
                if (c.red() < 40 && c.green() < 40 && c.blue() < 40)
                    ++black;
            }
        }
        // The limit grows with the picture: more than 8 pixels of each colour at size 16, more
        // than 32 at size 64.
        EXPECT_GT(orange, size / 2) << size;
        EXPECT_GT(black, size / 2) << size;
    }
    EXPECT_FALSE(m_frame->windowIcon().isNull());
}

} // namespace
