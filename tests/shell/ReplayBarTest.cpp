// The replay in the window: Ctrl+R lays it over the view, Space plays to the
// pause point put in with Ctrl+Shift+P and on to the end, the arrow keys step,
// the picture at each point is the one the window showed then, no ink reaches
// the drawing meanwhile, and Esc leaves the drawing as it was.
#include <QTest>

#include <algorithm>

#include "AppFixture.h"
#include "shell/ReplayBar.h"
#include "shell/ReplayExport.h"

namespace {

using ReplayBarTest = AppFixture;

bool GetCommandEnabledOf(const CMainFrame* frame, UINT id)
{
    const QAction* action = frame->GetCommandAction(id);
    return action && action->isEnabled();
}

QImage Shown(const CReplayBar& bar)
{
    return SurfaceImage(bar.Replay().Canvas().m_hBitmap).convertToFormat(QImage::Format_RGB888);
}

TEST_F(ReplayBarTest, PlaysToThePausePointStepsAndLeavesTheDrawingAsItWas)
{
    ASSERT_TRUE(ActivateFrame());
    DrawStroke({60, 80}, {300, 200});
    const QImage afterFirst = Canvas();
    QTest::keyClick(m_frame, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    DrawStroke({80, 260}, {320, 120});
    DrawStroke({40, 150}, {200, 150});
    const QImage finished = Canvas();
    const size_t ops = m_view->m_drawing.Record().Ops().size();
    const uint64_t revision = m_view->m_drawing.Revision();
    ASSERT_EQ(m_view->m_drawing.Record().Pauses().size(), 1u);

    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    CReplayBar* bar = m_frame->GetReplayBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->Position(), bar->Replay().Length());   // the drawing as it is
    EXPECT_EQ(Shown(*bar), finished);

    QTest::keyClick(bar, Qt::Key_Space);   // from the start
    EXPECT_TRUE(bar->IsPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->IsPlaying(), 10000);
    EXPECT_EQ(bar->Position(), bar->Replay().Pauses()[0]);
    EXPECT_EQ(Shown(*bar), afterFirst);

    // A press on the picture draws nothing while replaying.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(m_view->m_drawing.Record().Ops().size(), ops);

    QTest::keyClick(bar, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->IsPlaying(), 10000);
    EXPECT_EQ(bar->Position(), bar->Replay().Length());
    EXPECT_EQ(Shown(*bar), finished);

    // Stepping back twice and on once: the second stroke's end.
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(Shown(*bar), afterFirst);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_NE(Shown(*bar), afterFirst);
    EXPECT_NE(Shown(*bar), finished);

    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(m_frame->GetReplayBar() == nullptr);
    EXPECT_EQ(Canvas(), finished);
    EXPECT_EQ(m_view->m_drawing.Revision(), revision);
    EXPECT_EQ(m_view->m_drawing.Record().Ops().size(), ops);
    // And Ctrl+R once more starts it again.
    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    EXPECT_NE(m_frame->GetReplayBar(), nullptr);
}

// The window's own roads: a stroke-eraser drag in the middle and an undo
// after more drawing, saved as .ink and as a PNG with its record and opened
// again through File > Open, replay as the drawing did at every point.
// The start of the scrubber, and a step back past the first stroke, show
// the page the drawing began on, not a grey nothing from before it existed.
TEST_F(ReplayBarTest, TheStartShowsThePageTheDrawingBeganOn)
{
    ASSERT_TRUE(ActivateFrame());
    const QImage blank = Canvas();
    DrawStroke({60, 80}, {300, 200});
    DrawStroke({80, 260}, {320, 120});

    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    CReplayBar* bar = m_frame->GetReplayBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->Replay().Start(), 0u);   // the page's own operations come first
    bar->ShowAt(0);
    EXPECT_EQ(bar->Position(), bar->Replay().Start());
    EXPECT_EQ(Shown(*bar), blank);

    bar->ShowAt(bar->Replay().Length());
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);   // one more than there are strokes
    EXPECT_EQ(Shown(*bar), blank);
}

TEST_F(ReplayBarTest, ADrawingSavedAndOpenedAgainReplaysAsItDidAtEveryPoint)
{
    ASSERT_TRUE(ActivateFrame());
    DrawStroke({60, 80}, {300, 80});
    DrawStroke({60, 140}, {300, 160});
    m_frame->OnCommand(ID_STROKE_ERASER);
    DrawStroke({60, 82}, {300, 82});   // takes the first stroke
    m_frame->OnCommand(ID_PEN);
    DrawStroke({80, 220}, {320, 120});
    DrawStroke({40, 250}, {200, 260});
    QTest::qWait(20);
    m_frame->OnCommand(ID_EDIT_UNDO);
    QTest::qWait(20);
    m_frame->OnCommand(ID_EDIT_UNDO);
    DrawStroke({100, 40}, {220, 300});
    const CInkRecord& live = m_view->m_drawing.Record();
    ASSERT_TRUE(std::any_of(live.Units().begin(), live.Units().end(),
                            [](const RecordUnit& unit) { return unit.kind == UnitKind::StrokeErase; }));

    struct Kept {
        std::vector<QImage> pictures;
        std::vector<uint32_t> times;
        std::vector<size_t> steps;
    };
    const auto keep = [&](const CInkRecord& record, bool showUndone) {
        ReplayOptions options;
        options.showUndone = showUndone;
        CReplay replay(record, options);
        Kept kept;
        for (size_t p = 0; p <= replay.Length(); ++p) {
            replay.ShowAt(p);
            kept.pictures.push_back(SurfaceImage(replay.Canvas().m_hBitmap).convertToFormat(QImage::Format_RGB888));
            kept.times.push_back(replay.TimeAt(p));
        }
        kept.steps = replay.Steps();
        return kept;
    };
    const Kept drawn[] = {keep(live, false), keep(live, true)};
    // The eraser's step is not at the end: a picture in the middle lacks the first stroke.
    EXPECT_NE(drawn[0].pictures[drawn[0].steps[1]], drawn[0].pictures[drawn[0].steps[2]]);

    for (const char* name : {"replayed.ink", "replayed.png"}) {
        SCOPED_TRACE(name);
        m_fileAnswers.push_back(Path(name));
        m_frame->OnCommand(ID_FILE_SAVE_AS);
        ASSERT_FALSE(m_doc->IsModified());
        m_frame->OnCommand(ID_FILE_NEW);
        m_fileAnswers.push_back(Path(name));
        m_frame->OnCommand(ID_FILE_OPEN);
        ASSERT_EQ(m_doc->GetPathName(), Path(name));
        for (bool showUndone : {false, true}) {
            const Kept opened = keep(m_view->m_drawing.Record(), showUndone);
            const Kept& want = drawn[showUndone];
            EXPECT_EQ(opened.steps, want.steps);
            ASSERT_EQ(opened.pictures.size(), want.pictures.size());
            for (size_t p = 0; p < want.pictures.size(); ++p) {
                ASSERT_EQ(opened.pictures[p], want.pictures[p]) << "position " << p << " showUndone " << showUndone;
                ASSERT_EQ(opened.times[p], want.times[p]) << p;
            }
        }
    }
}

// Commands while the replay is open: those that would change the drawing
// under it wait, greyed, and do nothing from a key or a call; saving, the
// view and the pen run; a command that brings another drawing leaves the
// replay first. Leaving gives every command back.
TEST_F(ReplayBarTest, CommandsThatChangeTheDrawingWaitUntilTheReplayIsLeft)
{
    ASSERT_TRUE(ActivateFrame());
    DrawStroke({60, 80}, {300, 200});
    DrawStroke({80, 260}, {320, 120});
    const CInkRecord& record = m_view->m_drawing.Record();
    const QImage drawn = Canvas();
    ASSERT_TRUE(GetCommandEnabledOf(m_frame, ID_EDIT_UNDO));

    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    CReplayBar* bar = m_frame->GetReplayBar();
    ASSERT_NE(bar, nullptr);
    bar->ShowAt(0);
    const uint64_t revision = m_view->m_drawing.Revision();
    const size_t ops = record.Ops().size();
    struct Case {
        UINT id;
        CMainFrame::DuringReplay rule;
    } const cases[] = {
        {ID_EDIT_UNDO, CMainFrame::DuringReplay::Waits},
        {ID_EDIT_REDO, CMainFrame::DuringReplay::Waits},
        {ID_ERASE_ALL, CMainFrame::DuringReplay::Waits},
        {ID_EDIT_PASTE, CMainFrame::DuringReplay::Waits},
        {ID_EDIT_CUT, CMainFrame::DuringReplay::Waits},
        {ID_SELECT_ALL, CMainFrame::DuringReplay::Waits},
        {ID_SELECTION_DELETE, CMainFrame::DuringReplay::Waits},
        {ID_EDIT_INSERT_PAUSE, CMainFrame::DuringReplay::Waits},
        {ID_SET_BKCOLOR, CMainFrame::DuringReplay::Waits},
        {ID_PAPER_FIRST + 1, CMainFrame::DuringReplay::Waits},
        {ID_FILE_SAVE, CMainFrame::DuringReplay::Runs},
        {ID_FILE_EXPORT_REPLAY, CMainFrame::DuringReplay::Runs},
        {ID_FILE_EXPORT_PDF, CMainFrame::DuringReplay::Runs},
        {ID_VIEW_ZOOM_IN, CMainFrame::DuringReplay::Runs},
        {ID_VIEW_PAGE_STRIP, CMainFrame::DuringReplay::Runs},
        {ID_PEN, CMainFrame::DuringReplay::Runs},
        {ID_COLOR_SWATCH_FIRST + 2, CMainFrame::DuringReplay::Runs},
        {ID_FILE_NEW, CMainFrame::DuringReplay::LeavesFirst},
        {ID_FILE_OPEN, CMainFrame::DuringReplay::LeavesFirst},
        {ID_FILE_MRU_FILE1 + 1, CMainFrame::DuringReplay::LeavesFirst},
        {ID_PAGE_NEXT, CMainFrame::DuringReplay::LeavesFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CMainFrame::RuleDuringReplay(c.id), c.rule);
        if (c.rule == CMainFrame::DuringReplay::Waits && m_frame->GetCommandAction(c.id))
            EXPECT_FALSE(GetCommandEnabledOf(m_frame, c.id));
    }
    // A held command, by its key or called, does nothing; the replay stays where it was.
    QTest::keyClick(m_frame, Qt::Key_Z, Qt::ControlModifier);
    for (UINT id : {ID_EDIT_UNDO, ID_ERASE_ALL, ID_EDIT_INSERT_PAUSE, ID_PAPER_FIRST + 2})
        m_frame->OnCommand(id);
    EXPECT_EQ(m_view->m_drawing.Revision(), revision);
    EXPECT_EQ(record.Ops().size(), ops);
    EXPECT_TRUE(record.Pauses().empty());
    EXPECT_EQ(m_frame->GetReplayBar(), bar);
    EXPECT_EQ(bar->Position(), bar->Replay().Start());
    // The pen for the next stroke runs; the replay stays open.
    m_frame->OnCommand(ID_HIGHLIGHTER);
    EXPECT_EQ(m_view->m_canvas.m_nPenType, PENTYPE_HIGHLIGHTER);
    EXPECT_EQ(m_frame->GetReplayBar(), bar);
    EXPECT_EQ(Canvas(), drawn);

    // Esc: every command back, and Ctrl+Z undoes.
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(m_frame->GetReplayBar(), nullptr);
    EXPECT_TRUE(GetCommandEnabledOf(m_frame, ID_EDIT_UNDO));
    EXPECT_TRUE(GetCommandEnabledOf(m_frame, ID_ERASE_ALL));
    QTest::keyClick(m_frame, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(Canvas(), drawn);
    EXPECT_TRUE(m_view->m_drawing.Record().CanRedo());

    // File > New with the replay open: it leaves the replay, asks to save,
    // and starts a new drawing with every command back.
    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(m_frame->GetReplayBar(), nullptr);
    m_answers.push_back(BoxAnswer::No);
    m_frame->OnCommand(ID_FILE_NEW);
    EXPECT_EQ(m_frame->GetReplayBar(), nullptr);
    EXPECT_TRUE(m_view->m_drawing.Record().Units().empty());
    EXPECT_FALSE(m_view->m_drawing.Record().CanRedo());
    EXPECT_TRUE(GetCommandEnabledOf(m_frame, ID_ERASE_ALL));
}

// A large drawing: the bar opens at once on the drawing as it is while its
// keyframes are drawn on another thread; they are taken when done, and
// leaving before then stops that thread.
TEST_F(ReplayBarTest, ALargeDrawingOpensAtOnceWhileItsKeyframesAreDrawnAside)
{
    ASSERT_TRUE(ActivateFrame());
    for (int i = 0; i < 24; ++i)
        DrawStroke({40 + 10 * i, 60}, {60 + 10 * i, 300});
    const QImage finished = Canvas();
    const size_t before = CReplayBar::s_nKeyframesAheadFrom;
    CReplayBar::s_nKeyframesAheadFrom = 0;

    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    CReplayBar* bar = m_frame->GetReplayBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Position(), bar->Replay().Length());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->DrawingAhead(), 10000);
    EXPECT_GT(bar->Replay().KeyframeCount(), 0u);
    EXPECT_EQ(bar->Position(), bar->Replay().Length());
    EXPECT_EQ(Shown(*bar), finished);
    bar->StepBack();
    EXPECT_NE(Shown(*bar), finished);
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(m_frame->GetReplayBar() == nullptr);

    // Opened and left at once: the thread is stopped, the drawing as it was.
    QTest::keyClick(m_frame, Qt::Key_R, Qt::ControlModifier);
    ASSERT_NE(m_frame->GetReplayBar(), nullptr);
    QTest::keyClick(m_frame->GetReplayBar(), Qt::Key_Escape);
    QTRY_VERIFY(m_frame->GetReplayBar() == nullptr);
    EXPECT_EQ(Canvas(), finished);
    CReplayBar::s_nKeyframesAheadFrom = before;
}

} // namespace

namespace {

// File > Export Replay: the name and options asked, the video written; a name
// of another kind becomes a .webm, and a target that cannot be written is told.
TEST_F(ReplayBarTest, ExportWritesTheVideoNamedAndTellsWhatCannotBeWritten)
{
    ASSERT_TRUE(ActivateFrame());
    DrawStroke({60, 80}, {300, 200});
    int asked = 0;
    g_pfnAskVideoOptions = [&](QWidget*, VideoOptions& options) {
        ++asked;
        options.fps = 5;
        return true;
    };
    m_fileAnswers.push_back(Path("lesson.webp"));
    m_frame->OnCommand(ID_FILE_EXPORT_REPLAY);
    QFile webp(Path("lesson.webp"));
    ASSERT_TRUE(webp.open(QIODevice::ReadOnly));
    const QByteArray head = webp.read(16);
    EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WEBP");
    m_fileAnswers.push_back(Path("lesson.mp4"));
    m_frame->OnCommand(ID_FILE_EXPORT_REPLAY);
    EXPECT_TRUE(QFile::exists(Path("lesson.mp4.webm")));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m_boxes.empty());

    ASSERT_TRUE(QDir().mkdir(Path("taken.webm")));
    m_fileAnswers.push_back(Path("taken.webm"));
    m_frame->OnCommand(ID_FILE_EXPORT_REPLAY);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].contains("taken.webm")) << m_boxes[0].toStdString();
    g_pfnAskVideoOptions = nullptr;
}

} // namespace
