// Opening a drawing replays it beside the window's on a thread of its own:
// the window goes on answering, a progress dialog shows once it takes a
// while, Cancel leaves everything as it was, and a drawing opened so is the
// drawing that was saved, step by step.
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

#include "AppFixture.h"
#include "shell/OpenProgress.h"

namespace {

// A long drawing's script: brush strokes criss-crossing the canvas.
QByteArray LongDrawingScript(int strokes, int moves)
{
    QByteArray script = "attach 1200 900\nbkcolor 15790320\nclear\npentype 3\nwidth 16\ncolor 4210752\n";
    for (int i = 0; i < strokes; ++i) {
        const int x = 40 + (i * 97) % 1100, y = 40 + (i * 61) % 800;
        script += QByteArray("down ") + QByteArray::number(x) + ' ' + QByteArray::number(y) + " 0\n";
        for (int j = 1; j <= moves; ++j) {
            const int mx = x + j * 9 % 120 - 60 + j, my = y + (j * 13) % 70 - 35;
            script += QByteArray("move ") + QByteArray::number(mx) + ' ' + QByteArray::number(my) + " 0\n";
        }
        script += QByteArray("up ") + QByteArray::number(x + moves) + ' ' + QByteArray::number(y) + " 0\n";
    }
    return script;
}

// The open's progress dialog while it shows, or null.
QWidget* ShownProgress()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(COpenProgress::kDialogName) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Whether this process holds path open.
bool HoldsFileOpen(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

// A timer on the window's thread that ticks while an open runs, and does
// something once the progress shows.
struct Ticker {
    explicit Ticker(std::function<void(QWidget*)> onShown = {}) : onShown(std::move(onShown))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            if (QWidget* dialog = ShownProgress()) {
                ++ticksShown;
                if (this->onShown && ticksShown == 3)
                    this->onShown(dialog);
            }
        });
        timer.start();
    }
    QTimer timer;
    std::function<void(QWidget*)> onShown;
    int ticks = 0;
    int ticksShown = 0;
};

class AppOpenProgressTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        COpenProgress::s_nShowAfterMs = 0;   // shown at the first turn of the loop
    }
    void TearDown() override
    {
        COpenProgress::s_nShowAfterMs = COpenProgress::kShowAfterMs;
        AppFixture::TearDown();
    }

    bool CanUndo() const { return m_view->IsCommandEnabled(ID_EDIT_UNDO); }

    // The canvas at every depth of the history, newest first, undoing down to
    // the start and redoing back up.
    std::vector<QImage> Depths()
    {
        std::vector<QImage> depths{Canvas()};
        int undone = 0;
        while (CanUndo() && undone < 100) {
            m_frame->OnCommand(ID_EDIT_UNDO);
            depths.push_back(Canvas());
            ++undone;
        }
        for (int i = 0; i < undone; ++i)
            m_frame->OnCommand(ID_EDIT_REDO);
        return depths;
    }
};

// The user opens a long drawing, then thinks better of it: the drawing in
// the window, its title, file name, unsaved changes and history are as they
// were, the file is not held open, and it stays among the recent files.
TEST_F(AppOpenProgressTest, CancelLeavesTheDrawingItsNameAndItsChangesAsTheyWere)
{
    const QString mine = Path("mine.ink");
    DrawStroke();
    m_fileAnswers.push_back(mine);
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_TRUE(QFileInfo::exists(mine));
    DrawStroke({100, 300}, {500, 120});   // not saved
    ASSERT_TRUE(m_doc->IsModified());
    const QImage before = Canvas();
    const QString title = ShownTitle();
    const QString path = m_doc->GetPathName();
    const size_t ops = m_view->m_drawing.Record().Ops().size();
    const std::vector<QImage> depths = Depths();

    const QString slow = Path("slow.ink");
    WriteFile(slow, LongDrawingScript(6000, 40));
    m_app->AddToRecentFileList(slow);
    m_answers.push_back(BoxAnswer::No);   // the unsaved stroke: not saved, yet kept by the cancel
    bool clicked = false;
    Ticker ticker([&](QWidget* dialog) {
        auto* cancel = dialog->findChild<QPushButton*>(QLatin1String(COpenProgress::kCancelName));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
    });
    m_frame->OnCommand(ID_FILE_MRU_FILE1);
    ticker.timer.stop();

    ASSERT_TRUE(clicked) << "the open ended before its progress showed";
    EXPECT_GE(ticker.ticks, 3);
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_EQ(m_boxes.size(), 1u);   // the save question only
    EXPECT_EQ(Canvas(), before);
    EXPECT_EQ(Str(ShownTitle()), Str(title));
    EXPECT_EQ(Str(m_doc->GetPathName()), Str(path));
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_view->m_drawing.Record().Ops().size(), ops);
    EXPECT_EQ(Depths(), depths);
    EXPECT_FALSE(HoldsFileOpen(slow));
    ASSERT_GE(m_app->GetRecentFileList()->GetSize(), 1);
    EXPECT_EQ(Str((*m_app->GetRecentFileList())[0]), Str(slow));

    // The window draws on as before.
    DrawStroke({200, 400}, {420, 380});
    EXPECT_NE(Canvas(), before);
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Canvas(), before);
}

// While a long drawing opens the window's timers tick and its progress
// shows; once it is open, the window holds what a replay of the file gives,
// with one step per stroke, and the dialog is gone.
TEST_F(AppOpenProgressTest, TheWindowAnswersWhileALongDrawingOpens)
{
    const QString path = Path("long.ink");
    const QByteArray script = LongDrawingScript(120, 30);
    WriteFile(path, script);
    Ticker ticker;
    ASSERT_TRUE(m_app->OpenDocumentFile(path));
    ticker.timer.stop();
    EXPECT_GE(ticker.ticksShown, 1);
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_FALSE(HoldsFileOpen(path));
    EXPECT_EQ(Str(ShownTitle()), "long.ink - Inkora");
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_TRUE(m_boxes.empty());

    // The same file replayed by a drawing of the test's own.
    ParsedRecord parsed;
    QString error;
    ASSERT_TRUE(ParseRecordScript(script, path, &parsed, &error)) << Str(error);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CDrawing replayed;
    replayed.TuneLike(m_view->m_drawing);
    replayed.Load(&dc, parsed.ops, parsed.hidden, parsed.pictures);
    EXPECT_EQ(Canvas(), SurfaceImage(replayed.Canvas().m_hBitmap).convertToFormat(QImage::Format_RGB888));
    int steps = 0;
    while (CanUndo() && steps < 1000) {
        m_frame->OnCommand(ID_EDIT_UNDO);
        ++steps;
    }
    EXPECT_EQ(steps, 120);
}

// The roads back: a drawing made in the window, saved as .ink and as PNG and
// opened again, is the drawing that was made at every depth of its history;
// its strokes can be taken by the stroke eraser, and it goes on drawing,
// erasing and painting in the window as the drawing it replaced did.
class AppOpenRoadsTest : public AppOpenProgressTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AppOpenRoadsTest, AnOpenedDrawingIsTheDrawnOneAtEveryDepth)
{
    m_frame->OnCommand(ID_PEN);
    DrawStroke();
    m_frame->OnCommand(ID_HIGHLIGHTER);
    DrawStroke({100, 300}, {500, 120});
    m_frame->OnCommand(ID_ERASER);
    DrawStroke({80, 100}, {320, 160});
    m_frame->OnCommand(ID_BRUSH);
    DrawStroke({560, 380}, {720, 440});   // the last, apart from the others
    const std::vector<QImage> depths = Depths();
    ASSERT_EQ(depths.size(), 5u);

    const QString path = Path(QStringLiteral("roads.") + QLatin1String(GetParam()));
    m_fileAnswers.push_back(path);
    m_frame->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_TRUE(QFileInfo::exists(path));
    m_frame->OnCommand(ID_FILE_NEW);
    ASSERT_NE(Canvas(), depths[0]);

    ASSERT_TRUE(m_app->OpenDocumentFile(path));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(m_view->m_memDC.GetCurrentBitmap(), m_view->m_canvas.m_hBitmap);
    EXPECT_EQ(Depths(), depths);

    // The stroke eraser takes the last stroke: as undoing it.
    m_frame->OnCommand(ID_STROKE_ERASER);
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(640, 410));
    QTest::mouseMove(m_view, QPoint(642, 412));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(642, 412));
    EXPECT_EQ(Canvas(), depths[1]);
    EXPECT_TRUE(m_doc->IsModified());
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Canvas(), depths[0]);

    // Erase all paints through the window's own context, and comes back.
    m_frame->OnCommand(ID_ERASE_ALL);
    EXPECT_NE(Canvas(), depths[0]);
    m_frame->OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(Canvas(), depths[0]);
}

INSTANTIATE_TEST_SUITE_P(Formats, AppOpenRoadsTest, ::testing::Values("ink", "png"));

} // namespace
