// The program's language: chosen from the environment as gettext reads it,
// Chinese texts exactly as written, English through the translation built
// into the program, in menus, prompts, dialogs, messages and the notice a new
// canvas shows.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QTranslator>

#include "AppFixture.h"
#include "shell/PenToolBar.h"
#include "shell/ToolStatusPane.h"
#include "engine/Banner.h"
#include "shell/AboutDlg.h"
#include "shell/DlgSetWidth.h"
#include "shell/Language.h"
#include "shell/Strings.h"

namespace {

// Checks how the interface language is chosen and that the chosen one reaches the whole program. A
// table of environments is first given to ChooseUiLanguage through a lookup function, without
// touching the process environment. The frame tests then set LANGUAGE for real before the fixture
// starts, and compare texts from menus, panes, dialogs and message boxes with a Chinese and an
// English column. The notice on a new canvas is compared as pixels with one drawn by the engine
// alone, and a last test loads the English translation without a frame.
struct EnvironmentCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    UiLanguage expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing row would be reported as raw bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << "LANGUAGE=" << c.language << " LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages
        << " LANG=" << c.lang;
}

class ChooseLanguageTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ChooseLanguageTest, FollowsLanguageThenTheLocaleVariables)
{
    const EnvironmentCase& c = GetParam();
    // Answers from the table row instead of the real environment, so the result does not depend on
    // the locale of the machine running the test.
    const auto environment = [&c](const char* name) {
        const std::string n = name;
        const char* value = n == "LANGUAGE" ? c.language : n == "LC_ALL" ? c.lcAll
                          : n == "LC_MESSAGES"  ? c.lcMessages
                          : n == "LANG"         ? c.lang
                                                : "";
        return QString::fromUtf8(value);
    };
    EXPECT_EQ(ChooseUiLanguage(environment), c.expected);
}

constexpr UiLanguage zh = UiLanguage::Chinese;
constexpr UiLanguage en = UiLanguage::English;

// An unsupported language is treated in two ways. In LANGUAGE it is passed over: "fr:zh_CN:en"
// gives Chinese, and "fr:de" leaves the decision to LANG. In a locale variable it settles the
// matter as English: LC_MESSAGES fr_FR wins over a Chinese LANG.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseLanguageTest,
    ::testing::Values(EnvironmentCase{"", "", "", "", en}, EnvironmentCase{"", "", "", "zh_CN.UTF-8", zh},
                      EnvironmentCase{"", "", "", "zh_TW.UTF-8", zh}, EnvironmentCase{"", "", "", "C", en},
                      EnvironmentCase{"", "", "", "POSIX", en}, EnvironmentCase{"", "", "", "C.UTF-8", en},
                      EnvironmentCase{"", "", "", "de_DE.UTF-8", en}, EnvironmentCase{"", "", "", "en_US.UTF-8", en},
                      // LC_ALL before LC_MESSAGES before LANG.
                      EnvironmentCase{"", "C", "zh_CN.UTF-8", "zh_CN.UTF-8", en},
                      EnvironmentCase{"", "zh_CN.UTF-8", "C", "C", zh},
                      EnvironmentCase{"", "", "zh_CN.UTF-8", "en_US.UTF-8", zh},
                      EnvironmentCase{"", "", "fr_FR.UTF-8", "zh_CN.UTF-8", en},
                      // LANGUAGE first: its first Chinese or English choice.
                      EnvironmentCase{"zh_CN", "C", "C", "en_US.UTF-8", zh},
                      EnvironmentCase{"en_GB:zh_CN", "zh_CN.UTF-8", "", "zh_CN.UTF-8", en},
                      EnvironmentCase{"fr:zh_CN:en", "", "", "C", zh},
                      EnvironmentCase{"fr:de", "", "", "zh_CN.UTF-8", zh},
                      EnvironmentCase{"fr", "", "", "", en}, EnvironmentCase{":", "", "", "zh_CN.UTF-8", zh}));

// Runs the whole program under one language, given by LANGUAGE as a user
// would set it.
struct LanguageCase {
    const char* language;
    bool english;
};

// Names the language in the report of a failing run.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << "LANGUAGE=" << c.language;
}

class LanguageFrameTest : public AppFixture, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        // LANGUAGE belongs to the whole process, so its value is kept for TearDown to put back.
        m_savedLanguage = qgetenv("LANGUAGE");
        // Must come before AppFixture::SetUp, which brings up the program; a value set later would
        // miss the choice of language.
        qputenv("LANGUAGE", GetParam().language);
        AppFixture::SetUp();
    }
    void TearDown() override
    {
        // The program is taken down first, while the language it ran under is still in force.
        AppFixture::TearDown();
        qputenv("LANGUAGE", m_savedLanguage);
    }

    QByteArray m_savedLanguage;
};

struct Text {
    const char* what;
    // Read when the table is built, so a row holds the text as it was at that moment, before any
    // comparison runs.
    QString shown;
    const char* chinese;
    const char* english;
};

// Joins the captions in the order the children are found, so "OK|Cancel" checks the order of the
// buttons as well as their words.
QString ButtonTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    return texts.join(QLatin1Char('|'));
}

TEST_P(LanguageFrameTest, ShowsEveryKindOfTextInItsLanguage)
{
    const bool english = GetParam().english;
    const QList<QAction*> popups = m_frame->menuBar()->actions();
    // The rows below index the popups from 0 to 4, so a different number has to stop the test
    // here.
    ASSERT_EQ(popups.size(), 5);
    const QList<QAction*> fileItems = popups[0]->menu()->actions();
    ASSERT_FALSE(fileItems.isEmpty());

    // A file that cannot be opened: the message a user reads.
    ASSERT_FALSE(m_app->OpenDocumentFile(Path("missing.png")));
    // Exactly one box, so the message read next is surely the one caused by the failed opening.
    ASSERT_EQ(m_boxes.size(), 1u);
    // Keeps everything after the first line: "A\nB" gives "B".
    const QString openFailure = m_boxes[0].section(QLatin1Char('\n'), 1);
    // The reason may name the system's cause after it, in brackets.
    const QString openReason = openFailure.section(QChar(0xFF08), 0, 0).section(QStringLiteral(" ("), 0, 0);

    CDlgSetWidth widthDialog;
    CAboutDlg aboutDialog;
    // Each row carries both wordings and the run picks one, so a new text needs only one row to be
    // covered in both languages.
    const std::vector<Text> table = {
        {"window title", ShownTitle(), "无标题 - Inkora", "Untitled - Inkora"},
        {"menu File", popups[0]->text(), "文件(&F)", "&File"},
        {"menu Edit", popups[1]->text(), "编辑(&E)", "&Edit"},
        {"menu View", popups[2]->text(), "视图(&V)", "&View"},
        {"menu of pens", popups[3]->text(), "菜单(&M)", "&Tools"},
        {"menu Help", popups[4]->text(), "源代码获取(&H)", "Source &Code"},
        {"File New", fileItems[0]->text(), "新建(&N)", "&New"},
        {"File New keys", fileItems[0]->shortcut().toString(), "Ctrl+N", "Ctrl+N"},
        {"brush item", m_frame->GetCommandAction(ID_BRUSH)->text(), "毛笔", "Brush"},
        {"erase item", m_frame->GetCommandAction(ID_ERASE_ALL)->text(), "擦除所有", "Erase All"},
        {"idle status", m_frame->GetMessagePane()->text(), "就绪", "Ready"},
        {"New prompt", m_frame->GetCommandAction(ID_FILE_NEW)->statusTip(), "创建新文档", "Create a new document"},
        {"New tooltip", GetCommandPrompt(ID_FILE_NEW).tip, "新建", "New"},
        {"brush prompt", m_frame->GetCommandAction(ID_BRUSH)->statusTip(), "毛笔", "Brush"},
        {"brush tooltip", m_frame->GetCommandAction(ID_BRUSH)->toolTip(), "毛笔 (B)", "Brush (B)"},
        {"tool pane", m_frame->GetToolPane()->Text(), "毛笔 · 9", "Brush · 9"},
        {"swatch tooltip", m_frame->GetPenToolBar()->SwatchAction(4)->toolTip(), "红色", "Red"},
        {"preset tooltip", m_frame->GetPenToolBar()->PresetAction(1)->toolTip(), "线宽 4", "Width 4"},
        {"zoom item", m_frame->GetCommandAction(ID_VIEW_ZOOM_FIT)->text(), "整个画布(&W)", "&Whole Canvas"},
        {"recent file prompt", GetCommandPrompt(ID_FILE_MRU_FILE1).status, "打开此文档", "Open this document"},
        // The pane itself is blank while the lock state cannot be read (offscreen).
        {"lock indicator", LoadString(ID_INDICATOR_CAPS), "CAP", "CAP"},
        {"toolbar", m_frame->m_wndToolBar->windowTitle(), "工具栏", "Toolbar"},
        {"open error", openReason, "文件不存在或无法读取。", "The file does not exist or cannot be read."},
        {"save question", FrameworkText::AskToSave(QStringLiteral("a.png")), "是否将更改保存到 a.png?",
         "Save changes to a.png?"},
        {"Yes button", FrameworkText::Yes(), "是(&Y)", "&Yes"},
        {"width dialog", widthDialog.windowTitle(), "设置线宽", "Set Width"},
        {"width buttons", ButtonTexts(widthDialog), "确定|取消", "OK|Cancel"},
        {"about buttons", ButtonTexts(aboutDialog), "关闭购买|其他产品浏览", "Close|Other products"},
        {"notice first line", QString::fromStdString(m_view->m_canvas.m_bannerLines.at(0)),
         "砚川软件 联系方式：inkora@example.com", "Yanchuan Software  Contact: inkora@example.com"},
        {"notice last line", QString::fromStdString(m_view->m_canvas.m_bannerLines.at(kBannerLineCount - 1)),
         "10如果鼠标书写无反应,请在菜单中点击鼠标模式", "10 If the mouse does not write, choose Mouse Mode in the menu"},
    };
    for (const Text& t : table)
        EXPECT_EQ(Str(t.shown), english ? t.english : t.chinese) << t.what;
}

TEST_P(LanguageFrameTest, NewCanvasShowsTheNoticeOfItsLanguage)
{
    // The same canvas size cleared with the engine's own notice.
    CDC dc;
    // Declared before the canvas it is attached to; locals are destroyed in reverse order, so it
    // outlives that canvas.
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas engineOnly;
    // Size and background are copied from the view's canvas, and the background is set before
    // Clear, so that the wording of the notice is what can make the two images differ.
    engineOnly.Attach(&dc, m_view->m_canvas.m_nWidth, m_view->m_canvas.m_nHeight);
    engineOnly.SetBkColor(m_view->m_canvas.m_crBack);
    engineOnly.Clear();
    // QImages of different formats compare as unequal whatever their pixels, so the format is
    // fixed before the comparison.
    const QImage engineNotice = SurfaceImage(engineOnly.m_hBitmap).convertToFormat(QImage::Format_RGB888);
    // The notice's rows only: the view's canvas may hold nothing else yet.
    const QRect noticeRows(0, 0, m_fresh.width(), kBannerLineCount * kBannerLineSpacing);
    const bool same = m_fresh.copy(noticeRows) == engineNotice.copy(noticeRows);
    // The engine's own notice is the Chinese one: a Chinese run must match it pixel for pixel, and
    // an English run must differ.
    EXPECT_EQ(same, !GetParam().english);
    ASSERT_EQ(m_view->m_canvas.m_bannerLines.size(), size_t(kBannerLineCount));
}

// "zh_TW:en" expects Chinese although English is in the list too, because the first choice counts;
// it gets the same Chinese texts as zh_CN.
INSTANTIATE_TEST_SUITE_P(Both, LanguageFrameTest,
                         ::testing::Values(LanguageCase{"zh_CN", false}, LanguageCase{"zh_TW:en", false},
                                           LanguageCase{"en_US", true}, LanguageCase{"C", true}));

TEST(LanguageResourceTest, EnglishTranslationIsBuiltIntoTheProgram)
{
    QTranslator translator;
    // Loads by the name the program itself defines; the lookups below would have nothing to search
    // if this failed, hence ASSERT.
    ASSERT_TRUE(translator.load(QString::fromLatin1(kEnglishTranslation)));
    // The Chinese text is the key and "Strings" the context; a change to either would make the
    // lookup come back empty.
    EXPECT_EQ(translator.translate("Strings", "就绪"), "Ready");
    EXPECT_EQ(translator.language(), "en");
}

} // namespace
