// Autosave in the window: a window killed while drawing is offered back at the
// next start, as it was up to its last whole operation; the two answers; the
// file goes on Save, on New after declining to save, and on Exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <optional>

#include "AppFixture.h"
#include "document/RecoveryFile.h"
#include "shell/Autosave.h"
#include "tests/board/RedisServer.h"

namespace {

constexpr int kWaitMs = 30000;   // upper bound of every wait; normally far shorter

std::vector<BYTE> Bytes(const CInkCanvas& c)
{
    return std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight));
}

// The question a recovery file written at that time is offered with.
QString Question(const QString& path)
{
    return QStringLiteral("是否恢复 %1 时未保存的绘图？").arg(QFileInfo(path).lastModified().toString(QStringLiteral("HH:mm")));
}

class AutosaveTest : public AppFixture {
protected:
    QString Folder() const { return m_stateDir.path() + QStringLiteral("/inkora"); }
    QStringList Files() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden); }
    CAutosave& Autosave() const { return *m_frame->GetAutosave(); }

    // What the window has drawn so far, on disk.
    QString Saved()
    {
        Autosave().Check();
        Autosave().Flush();
        return Autosave().FilePath();
    }

    // Starts the program again, as after a crash: what was left is offered.
    void Restart(std::initializer_list<BoxAnswer> answers)
    {
        m_bKeepRecoveryFiles = true;
        m_answers.assign(answers);
        m_boxes.clear();
        StartApp({});
        m_bKeepRecoveryFiles = false;
        EXPECT_TRUE(m_answers.empty());
    }
};

TEST_F(AutosaveTest, UnsavedStrokesReachTheFileByThemselves)
{
    DrawStroke();
    // No call of ours: the window's own timer hands the stroke over.
    const bool written = QTest::qWaitFor(
        [&] {
            const QString path = Autosave().FilePath();
            return !path.isEmpty() && ReadAll(path).contains("\nup ");
        },
        kWaitMs);
    EXPECT_TRUE(written);
}

TEST_F(AutosaveTest, ALongDrawingCrossesOverInPartsAndReachesTheFileWhole)
{
    QByteArray script = "attach 400 300\nclear\n";
    for (size_t i = 0; i < 2 * CRecordWatch::kMaxOpsPerTake + 100; ++i)
        script += "color 0x00" + QByteArray::number(uint(i & 0xFFFF), 16).rightJustified(6, '0') + "\n";
    WriteFile(Path(QStringLiteral("long.ink")), script);
    ASSERT_TRUE(m_app->OpenDocumentFile(Path(QStringLiteral("long.ink"))));
    DrawStroke();
    Autosave().Check();   // the first part; the rest follows as the window runs
    QString path;
    RecoveredDrawing drawing;
    const bool whole = QTest::qWaitFor(
        [&] {
            Autosave().Flush();
            path = Autosave().FilePath();
            if (path.isEmpty())
                return false;
            drawing = ReadRecoveryText(ReadAll(path), path);
            return drawing.record.ops.size() == m_view->m_drawing.Record().Ops().size();
        },
        kWaitMs);
    ASSERT_TRUE(whole) << drawing.record.ops.size() << " of " << m_view->m_drawing.Record().Ops().size();
    ASSERT_EQ(drawing.state, RecoveredDrawing::State::Drawing) << Str(drawing.error);
    EXPECT_EQ(drawing.path, QFileInfo(Path(QStringLiteral("long.ink"))).absoluteFilePath());
}

TEST_F(AutosaveTest, RestoreBringsTheDrawingBackUnderItsNameAndModified)
{
    // A drawing saved once, then drawn on.
    const QString file = Path(QStringLiteral("plan.ink"));
    DrawStroke();
    m_fileAnswers.push_back(file);
    m_frame->OnCommand(ID_FILE_SAVE);
    ASSERT_FALSE(m_doc->IsModified());
    Autosave().Flush();   // the removal is the writer's, on its own thread
    EXPECT_TRUE(Files().isEmpty());
    DrawStroke({40, 200}, {260, 60});
    m_frame->OnCommand(ID_EDIT_UNDO);
    DrawStroke({100, 40}, {120, 260});
    const QString recovery = Saved();
    ASSERT_FALSE(recovery.isEmpty());
    const std::vector<BYTE> drawn = Bytes(m_view->m_canvas);
    const size_t ops = m_view->m_drawing.Record().Ops().size();

    Restart({BoxAnswer::Yes});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], Question(recovery));
    EXPECT_EQ(Bytes(m_view->m_canvas), drawn);
    EXPECT_EQ(m_view->m_drawing.Record().Ops().size(), ops);
    EXPECT_EQ(m_doc->GetPathName(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(m_doc->GetTitle(), QStringLiteral("plan.ink"));
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_TRUE(m_view->m_drawing.Record().CanUndo());
    // It goes on in the same file, which holds the drawing as it is now.
    EXPECT_EQ(Saved(), recovery);
    EXPECT_EQ(Files().size(), 1);
    EXPECT_TRUE(ReadAll(recovery).contains("hide "));
}

TEST_F(AutosaveTest, RestoreOfAnUntitledDrawingKeepsItUntitled)
{
    DrawStroke();
    const std::vector<BYTE> drawn = Bytes(m_view->m_canvas);
    ASSERT_FALSE(Saved().isEmpty());
    Restart({BoxAnswer::Yes});
    EXPECT_EQ(Bytes(m_view->m_canvas), drawn);
    EXPECT_TRUE(m_doc->GetPathName().isEmpty());
    EXPECT_EQ(m_doc->GetTitle(), QStringLiteral("无标题"));
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(AutosaveTest, RestoreOfADrawingBegunOnAPictureNamesThePictureAgain)
{
    QImage photo(500, 400, QImage::Format_RGB888);
    photo.fill(QColor(30, 120, 200));
    const QString file = Path(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo.save(file, "JPEG"));
    ASSERT_TRUE(m_app->OpenDocumentFile(file));
    DrawStroke();
    const std::vector<BYTE> drawn = Bytes(m_view->m_canvas);
    ASSERT_FALSE(Saved().isEmpty());
    Restart({BoxAnswer::Yes});
    EXPECT_EQ(Bytes(m_view->m_canvas), drawn);
    EXPECT_TRUE(m_doc->GetPathName().isEmpty());
    EXPECT_EQ(m_doc->GetSourcePicture(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(m_doc->GetTitle(), QStringLiteral("photo.jpg"));
    EXPECT_EQ(m_doc->SuggestedSaveName(), Path(QStringLiteral("photo.png")));
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(AutosaveTest, InEnglishTheQuestionReadsAsWrittenAndRestoreIsItsDefault)
{
    struct Language {
        QByteArray saved = qgetenv("LANGUAGE");
        Language() { qputenv("LANGUAGE", "en"); }
        ~Language() { qputenv("LANGUAGE", saved); }
    } english;
    StartApp({});
    DrawStroke();
    const QString recovery = Saved();
    const QString time = QFileInfo(recovery).lastModified().toString(QStringLiteral("HH:mm"));
    Restart({BoxAnswer::Yes});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], QStringLiteral("Restore the unsaved drawing from %1?").arg(time));

    // The box itself: Restore and Discard, Return answers Restore.
    QString buttons, defaultButton;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (const QAbstractButton* button : box->buttons())
            buttons += button->text() + QLatin1Char('|');
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(RunRestoreBox(m_frame, QStringLiteral("Inkora"), m_boxes[0]), BoxAnswer::Yes);
    EXPECT_EQ(defaultButton, QStringLiteral("&Restore"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("&Discard|")) && buttons.contains(QStringLiteral("&Restore|")))
        << Str(buttons);
}

TEST_F(AutosaveTest, DiscardRemovesTheFileAndStartsFresh)
{
    DrawStroke();
    const QString recovery = Saved();
    ASSERT_FALSE(recovery.isEmpty());
    Restart({BoxAnswer::No});
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(recovery));
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(Canvas(), m_fresh);
    EXPECT_FALSE(m_doc->IsModified());
    // Nothing is offered again.
    Restart({});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AutosaveTest, AQuestionLeftUnansweredKeepsTheFileForTheNextStart)
{
    DrawStroke();
    const QString recovery = Saved();
    Restart({BoxAnswer::Cancel});
    EXPECT_TRUE(QFileInfo::exists(recovery));
    EXPECT_FALSE(m_doc->IsModified());
    Restart({BoxAnswer::Yes});
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(AutosaveTest, TheFileGoesOnSaveOnNewAfterNoAndOnExit)
{
    constexpr UINT kOpenOther = 0;   // not a command: opens another file
    const struct {
        const char* name;
        UINT command;
        std::optional<BoxAnswer> saveQuestion;   // the answer to "save changes?"
        bool kept;
    } cases[] = {
        {"save", ID_FILE_SAVE, std::nullopt, false},
        {"new, not saving", ID_FILE_NEW, BoxAnswer::No, false},
        {"exit, not saving", ID_APP_EXIT, BoxAnswer::No, false},
        {"exit, cancelled", ID_APP_EXIT, BoxAnswer::Cancel, true},
        {"open another file, not saving", kOpenOther, BoxAnswer::No, false},
    };
    const QString other = Path(QStringLiteral("other.ink"));
    WriteFile(other, "attach 300 200\nclear\ndot 20 20 0\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartApp({});
        DrawStroke();
        const QString recovery = Saved();
        ASSERT_TRUE(QFileInfo::exists(recovery));
        m_fileAnswers.assign({Path(QStringLiteral("a.png"))});
        if (c.saveQuestion)
            m_answers.push_back(*c.saveQuestion);
        if (c.command == kOpenOther)
            m_app->OpenDocumentFile(other);
        else
            m_frame->OnCommand(c.command);
        Autosave().Flush();
        EXPECT_EQ(QFileInfo::exists(recovery), c.kept);
        EXPECT_EQ(Files().size(), c.kept ? 1 : 0);
        EXPECT_TRUE(m_answers.empty());
    }
}

TEST_F(AutosaveTest, ADamagedFileIsRenamedAsideWithAWarning)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QString damaged = Folder() + QStringLiteral("/unsaved-20270101-101010-7-0.ink");
    WriteFile(damaged, "# Inkora recovery file: an unsaved drawing (it opens as an .ink drawing)\n"
                       "# file: \nattach 300 200\ndot what\n");
    Restart({});
    ASSERT_EQ(m_boxes.size(), 1u);
    const QString kept = Folder() + QStringLiteral("/damaged-unsaved-20270101-101010-7-0.ink");
    EXPECT_TRUE(m_boxes[0].contains(QDir::toNativeSeparators(kept))) << Str(m_boxes[0]);
    EXPECT_FALSE(QFileInfo::exists(damaged));
    EXPECT_TRUE(QFileInfo::exists(kept));
    Restart({});
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(QFileInfo::exists(kept));
}

// Joining a board over a drawing with unsaved changes asks first, as New and
// closing the window do; what is drawn on the board then goes to the board
// alone, never into a recovery file.
struct JoinCase {
    const char* name;
    BoxAnswer answer;
    bool saves;        // Yes: the drawing goes to a file first
    bool joins;
};

class AutosaveJoinTest : public AutosaveTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(AutosaveJoinTest, JoiningABoardOverAnUnsavedDrawingAsksFirst)
{
    INKORA_NEED_REDIS();
    const JoinCase& c = GetParam();
    boardtest::RedisServer server;
    ASSERT_TRUE(server.Start()) << "redis-server did not start on port " << server.Port();
    DrawStroke();
    const std::vector<BYTE> drawn = Bytes(m_view->m_canvas);
    const QSize drawnSize(m_view->m_canvas.m_nWidth, m_view->m_canvas.m_nHeight);
    ASSERT_FALSE(Saved().isEmpty());
    const QString file = Path(QStringLiteral("before-board.png"));
    m_answers.push_back(c.answer);
    if (c.saves)
        m_fileAnswers.push_back(file);

    EXPECT_EQ(m_frame->JoinBoard(boardtest::LoopbackBoard(server.Port())), c.joins);
    EXPECT_TRUE(m_answers.empty()) << "the question was not asked";
    EXPECT_EQ(m_frame->GetBoard() != nullptr, c.joins);
    EXPECT_EQ(QFileInfo::exists(file), c.saves);
    if (!c.joins) {
        // Nothing changed: the drawing, its unsaved state and its recovery file.
        EXPECT_EQ(Bytes(m_view->m_canvas), drawn);
        EXPECT_TRUE(m_doc->IsModified());
        EXPECT_FALSE(Saved().isEmpty());
        return;
    }
    if (c.saves) {
        const QImage saved(file);
        EXPECT_EQ(saved.size(), drawnSize);
    }
    // On the board: nothing is written for the next start, before or after drawing.
    DrawStroke({50, 220}, {280, 90});
    EXPECT_TRUE(Saved().isEmpty());
    Autosave().Flush();
    EXPECT_TRUE(Files().isEmpty()) << Str(Files().join(QLatin1Char(' ')));
    // A board joined over another board's picture asks nothing: it is the
    // first board's, kept on its server.
    EXPECT_TRUE(m_frame->JoinBoard(boardtest::LoopbackBoard(server.Port(), "other")));
    EXPECT_TRUE(m_answers.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, AutosaveJoinTest,
                         ::testing::Values(JoinCase{"Cancel", BoxAnswer::Cancel, false, false},
                                           JoinCase{"No", BoxAnswer::No, false, true},
                                           JoinCase{"Yes", BoxAnswer::Yes, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The drawing window in a process of its own, killed with SIGKILL while it
// draws; each finished stroke's picture is written beside, named by the count
// of operations the record held then.
class AutosaveKillTest : public AutosaveTest {
protected:
    static QString DumpName(size_t ops) { return QStringLiteral("stroke-%1.bgr").arg(ops); }
};

TEST_F(AutosaveKillTest, AWindowKilledWhileDrawingIsRestoredUpToItsLastWholeOperation)
{
    const QString dumps = Path(QStringLiteral("dumps"));
    ASSERT_TRUE(QDir().mkpath(dumps));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("INKORA_TEST_STATE_HOME"), m_stateDir.path());
    environment.insert(QStringLiteral("INKORA_TEST_DUMPS"), dumps);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=AutosaveKillChild.DISABLED_DrawsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(kWaitMs));

    // Until its file holds a few strokes and one more begun.
    QString recovery;
    const bool drawn = QTest::qWaitFor(
        [&] {
            const QStringList files = Files();
            recovery = files.isEmpty() ? QString() : Folder() + QLatin1Char('/') + files.first();
            return !recovery.isEmpty() && ReadAll(recovery).count("\nup ") >= 4 &&
                   QDir(dumps).entryList(QDir::Files).size() >= 4 && child.state() == QProcess::Running;
        },
        kWaitMs);
    ASSERT_TRUE(drawn) << Str(Files().join(' '));
    // A running window's file is never offered to another.
    EXPECT_EQ(CRecoveryOrphan::FindNewest(Folder()), nullptr);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(kWaitMs));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(Files().size(), 1) << Str(Files().join(' '));

    // Cut at every byte of its last operation: everything before it, as the
    // file cut just before that line reads.
    const QByteArray text = ReadAll(recovery);
    ASSERT_TRUE(text.endsWith('\n'));
    const qsizetype lastLine = text.lastIndexOf('\n', text.size() - 2) + 1;
    const RecoveredDrawing whole = ReadRecoveryText(text, recovery);
    const RecoveredDrawing before = ReadRecoveryText(text.left(lastLine), recovery);
    ASSERT_EQ(whole.state, RecoveredDrawing::State::Drawing) << Str(whole.error);
    ASSERT_EQ(before.state, RecoveredDrawing::State::Drawing) << Str(before.error);
    const auto sameOps = [](const ParsedRecord& a, const ParsedRecord& b) {
        return a.ops.size() == b.ops.size() && a.hidden == b.hidden &&
               std::equal(a.ops.begin(), a.ops.end(), b.ops.begin(), [](const RecordOp& x, const RecordOp& y) {
                   return x.kind == y.kind && std::equal(x.a, x.a + 4, y.a) && x.id == y.id;
               });
    };
    // (The whole file can read as the cut one: an up where the last move was
    // is what lifting the cut stroke adds.)
    for (qsizetype cut = lastLine + 1; cut < text.size(); ++cut) {
        const RecoveredDrawing drawing = ReadRecoveryText(text.left(cut), recovery);
        ASSERT_EQ(drawing.state, RecoveredDrawing::State::Drawing) << cut;
        ASSERT_TRUE(sameOps(drawing.record, before.record)) << cut;
    }

    // Restored in a window: as the killed window drew it. The file cut in the
    // middle of its last line, and cut after the last stroke it finished.
    const QByteArray cutInLastLine = text.left(lastLine + (text.size() - lastLine) / 2);
    WriteFile(recovery, cutInLastLine);
    Restart({BoxAnswer::Yes});
    EXPECT_EQ(m_view->m_drawing.Record().Ops().size(), before.record.ops.size());
    EXPECT_TRUE(m_doc->IsModified());

    // Where each operation's line ends, after the header's comment lines.
    // These are the operations the file holds whole: reading it may give one
    // more, the up that lifts a stroke the kill came inside, and a stroke
    // finished in the window but not in the file does not count.
    std::vector<qsizetype> lineEnds;
    qsizetype at = 0;
    while (text[at] == '#')
        at = text.indexOf('\n', at) + 1;
    for (qsizetype next; (next = text.indexOf('\n', at)) >= 0; at = next + 1) {
        const QByteArray line = text.mid(at, next - at);
        if (!line.startsWith("time ") && line != "pause")   // timing lines: no operation of their own
            lineEnds.push_back(next + 1);
    }
    size_t finished = 0;
    for (const QString& name : QDir(dumps).entryList(QDir::Files)) {
        const size_t ops = name.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toULong();
        if (ops <= lineEnds.size())
            finished = std::max(finished, ops);
    }
    ASSERT_GT(finished, 0u);
    const qsizetype end = lineEnds[finished - 1];
    // The restored window went on in that file: start over from the killed one's.
    Autosave().Discard();
    Autosave().Flush();
    ASSERT_TRUE(QDir().mkpath(Folder()));
    WriteFile(recovery, text.left(end));
    Restart({BoxAnswer::Yes});
    ASSERT_EQ(m_view->m_drawing.Record().Ops().size(), finished);
    const QByteArray picture = ReadAll(dumps + QLatin1Char('/') + DumpName(finished));
    const std::vector<BYTE> restored = Bytes(m_view->m_canvas);
    ASSERT_EQ(size_t(picture.size()), restored.size());
    EXPECT_TRUE(std::equal(restored.begin(), restored.end(), reinterpret_cast<const BYTE*>(picture.constData())));
}

// The killed window's side, run only as the process the test above starts.
TEST(AutosaveKillChild, DISABLED_DrawsUntilKilled)
{
    const QByteArray state = qgetenv("INKORA_TEST_STATE_HOME");
    const QString dumps = qEnvironmentVariable("INKORA_TEST_DUMPS");
    ASSERT_FALSE(state.isEmpty() || dumps.isEmpty());
    qputenv("XDG_STATE_HOME", state);
    g_pfnMessageBox = [](QWidget*, const QString& text, BoxButtons) {
        ADD_FAILURE() << "unexpected box: " << text.toStdString();
        return BoxAnswer::Cancel;
    };
    CInkoraApp app;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("inkora")}));
    CInkoraView* view = app.GetMainWnd()->GetActiveView();
    // Slow strokes, so that the autosave's timer often falls inside one.
    for (int i = 0;; ++i) {
        const QPoint from(40 + (i * 37) % 300, 40 + (i * 53) % 200);
        const QPoint to(from + QPoint(150 - (i * 29) % 200, 120 - (i * 41) % 180));
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int k = 1; k <= 16; ++k) {
            QTest::mouseMove(view, from + (to - from) * k / 16);
            QTest::qWait(15);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        const CInkCanvas& c = view->m_canvas;
        QFile dump(dumps + QStringLiteral("/stroke-%1.bgr").arg(view->m_drawing.Record().Ops().size()));
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
        const qint64 bytes = qint64(c.m_nStride) * c.m_nHeight;
        ASSERT_EQ(dump.write(reinterpret_cast<const char*>(c.m_pBits), bytes), bytes);
        QTest::qWait(40);
    }
}

} // namespace
