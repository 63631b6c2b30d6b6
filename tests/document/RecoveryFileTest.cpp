// Recovery files: what a window writes while it draws reads back as the
// drawing Save would have written, a file cut at any byte as the drawing up
// to its last whole operation, and files of running windows are never taken.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "RecordTestSupport.h"
#include "document/RecoveryFile.h"

using recordtest::RandomDrawer;
using recordtest::Surface;

namespace {

constexpr int kWidth = 240, kHeight = 160;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The script Save writes, without its first comment line.
QByteArray SavedBody(const CInkRecord& record)
{
    const QByteArray script = RecordToScript(record);
    return script.mid(script.indexOf('\n') + 1);
}

// The recovery file's text after its header's comment lines.
QByteArray FileBody(const QByteArray& text)
{
    qsizetype at = 0;
    while (text.mid(at).startsWith('#'))
        at = text.indexOf('\n', at) + 1;
    return text.mid(at);
}

ino_t Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The surface a fresh record shows after loading what was read.
std::vector<BYTE> Restored(const ParsedRecord& parsed)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    record.Load(&surface.dc, parsed.ops, parsed.hidden, parsed.pictures);
    return surface.Bytes();
}

// A new drawing on a canvas of its own, begun as the window begins one.
struct Drawing {
    Surface surface;
    CInkRecord record{surface.canvas};
    Drawing()
    {
        record.Attach(&surface.dc, kWidth, kHeight);
        record.StartClear();
    }
};

class RecoveryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("state/inkora"));
    }

    // Hands the record's changes to the writer and waits for the disk.
    void Save(CRecordWatch& watch, CRecoveryWriter& writer, const CInkRecord& record, const QString& path = {})
    {
        RecoveryChange change;
        if (watch.Take(record, {path}, &change))
            writer.Submit(std::move(change));
        writer.Flush();
        ASSERT_TRUE(writer.LastError().isEmpty()) << writer.LastError().toStdString();
    }

    QStringList Files() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    QString m_folder;
};

TEST_F(RecoveryFileTest, FollowsARandomSessionAsSaveWouldWriteItAppendingWhereItCan)
{
    for (unsigned seed : {3u, 17u}) {
        SCOPED_TRACE(seed);
        Drawing live;
        CInkRecord& record = live.record;
        RandomDrawer drawer(record, seed, kWidth, kHeight);
        CRecoveryWriter writer(m_folder);
        CRecordWatch watch;
        int appended = 0, checks = 0;
        for (int round = 0; round < 60; ++round) {
            const QString before = writer.Path();
            const ino_t inode = before.isEmpty() ? 0 : Inode(before);
            const size_t units = record.Units().size();
            std::vector<bool> hidden;
            for (const RecordUnit& u : record.Units())
                hidden.push_back(u.hidden);
            for (int i = 0; i < 25; ++i)
                drawer.Step();
            // Where the restored drawing is compared, no pen is still down
            // (a restore lifts it: see the cut tests below).
            if (round % 15 == 14)
                drawer.Finish();
            Save(watch, writer, record, QStringLiteral("/home/me/plan #%1.ink").arg(round / 20));
            // Nothing hid what was written, and the name is the same: the file
            // took new lines only, in place.
            bool onlyNew = !before.isEmpty() && round % 20 != 0;
            for (size_t u = 0; onlyNew && u < units; ++u)
                onlyNew = hidden[u] == record.Units()[u].hidden;
            if (onlyNew) {
                EXPECT_EQ(Inode(writer.Path()), inode);
                ++appended;
            }
            const QByteArray text = ReadAll(writer.Path());
            ASSERT_EQ(FileBody(text), SavedBody(record));
            if (round % 15 == 14) {
                const RecoveredDrawing drawing = ReadRecoveryText(text, writer.Path());
                ASSERT_EQ(drawing.state, RecoveredDrawing::State::Drawing) << drawing.error.toStdString();
                EXPECT_EQ(drawing.path, QStringLiteral("/home/me/plan #%1.ink").arg(round / 20));
                EXPECT_EQ(Restored(drawing.record), live.surface.Bytes());
                ++checks;
            }
        }
        EXPECT_GT(appended, 5);
        EXPECT_EQ(checks, 4);
        EXPECT_EQ(Files().size(), 1);
        writer.Discard();
        writer.Flush();
        EXPECT_TRUE(Files().isEmpty());
    }
}

TEST_F(RecoveryFileTest, ALongDrawingIsHandedOverInPartsAndWrittenOnlyWhole)
{
    Drawing live;
    CInkRecord& record = live.record;
    for (size_t i = 0; i < CRecordWatch::kMaxOpsPerTake * 2; ++i)
        record.SetColor(COLORREF(i & 0xFFFFFF));
    record.Dot(10, 10, 0);
    CRecoveryWriter writer(m_folder);
    CRecordWatch watch;
    int parts = 0;
    RecoveryChange change;
    while (watch.Take(record, {}, &change)) {
        ASSERT_LE(change.ops.size(), CRecordWatch::kMaxOpsPerTake);
        const bool partial = change.partial;
        writer.Submit(std::move(change));
        writer.Flush();
        ++parts;
        // Never a file holding the first part of a drawing as if it were all.
        if (partial)
            EXPECT_TRUE(writer.Path().isEmpty());
    }
    EXPECT_EQ(parts, 3);
    EXPECT_EQ(FileBody(ReadAll(writer.Path())), SavedBody(record));
}

TEST_F(RecoveryFileTest, AfterADiscardTheNextChangeWritesTheWholeDrawingAgain)
{
    Drawing live;
    CInkRecord& record = live.record;
    record.Dot(20, 20, 0);
    CRecoveryWriter writer(m_folder);
    CRecordWatch watch;
    Save(watch, writer, record);
    const QString first = writer.Path();
    writer.Discard();   // saved
    writer.Flush();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(writer.Path().isEmpty());
    record.Line(5, 5, 100, 60, 0);
    RecoveryChange change;
    ASSERT_TRUE(watch.Take(record, {}, &change));
    EXPECT_FALSE(change.restart);
    EXPECT_EQ(change.ops.size(), 1u);   // only what is new crosses over
    writer.Submit(std::move(change));
    writer.Flush();
    EXPECT_EQ(FileBody(ReadAll(writer.Path())), SavedBody(record));
}

TEST_F(RecoveryFileTest, AnotherDrawingOfTheSameSizeStartsTheFileOver)
{
    Drawing live;
    CInkRecord& record = live.record;
    for (int i = 0; i < 20; ++i)
        record.Dot(10 + i, 20, 0);
    CRecoveryWriter writer(m_folder);
    CRecordWatch watch;
    Save(watch, writer, record);
    // Opened: as long again and of the same size, its last dot elsewhere.
    // (The window forgets what it handed over whenever a drawing is opened;
    // this is the watch's own look.)
    ParsedRecord other;
    QString error;
    QByteArray script = RecordToScript(record);
    script.replace("dot 29 20 0", "dot 29 140 0");
    ASSERT_TRUE(ParseRecordScript(script, QStringLiteral("other"), &other, &error)) << error.toStdString();
    record.Load(&live.surface.dc, other.ops, other.hidden, other.pictures);
    record.Dot(30, 30, 0);
    Save(watch, writer, record);
    EXPECT_EQ(FileBody(ReadAll(writer.Path())), SavedBody(record));
}

// A brush stroke still being drawn: pressed and moved through points[0 .. n).
void StrokeSoFar(CInkRecord& record, const std::vector<POINT>& points, size_t n)
{
    record.SetPenType(PENTYPE_BRUSH);
    record.PenDown(points[0].x, points[0].y, 0);
    for (size_t i = 1; i < n; ++i)
        record.PenMove(points[i], 0);
}

// What a user gets who lifts the pen at points[n - 1] and then draws a stroke
// of its own elsewhere.
std::vector<BYTE> LiftedThenDrawn(const std::vector<POINT>& points, size_t n, CInkRecord* restored)
{
    Surface surface;
    CInkRecord live(surface.canvas);
    CInkRecord& record = restored ? *restored : live;
    if (!restored) {
        record.Attach(&surface.dc, kWidth, kHeight);
        record.StartClear();
        StrokeSoFar(record, points, n);
        record.PenUp(points[n - 1].x, points[n - 1].y, 0);
    }
    record.PenDown(200, 20, 0);
    record.PenMove(POINT{230, 60}, 0);
    record.PenMove(POINT{225, 120}, 0);
    record.PenUp(225, 120, 0);
    return Surface::BytesOf(record.Canvas());
}

TEST_F(RecoveryFileTest, CutAtAnyByteOfItsLastOperationRestoresUpToTheOneBefore)
{
    std::vector<POINT> points;
    for (int i = 0; i <= 12; ++i)
        points.push_back(POINT{20 + 12 * i, 30 + 7 * i});
    Drawing live;
    CInkRecord& record = live.record;
    StrokeSoFar(record, points, points.size() - 1);
    CRecoveryWriter writer(m_folder);
    CRecordWatch watch;
    Save(watch, writer, record);
    record.PenMove(points.back(), 0);   // the last operation, appended alone
    Save(watch, writer, record);

    const QByteArray text = ReadAll(writer.Path());
    const qsizetype lastLine = text.lastIndexOf('\n', text.size() - 2) + 1;
    ASSERT_TRUE(text.mid(lastLine).startsWith("move "));
    // Cut anywhere in it, the stroke ends at the point before, as if lifted
    // there; whole, at its last point. Either way a new stroke of the same
    // contact starts on its own, not joined to it.
    const std::vector<BYTE> liftedBefore = LiftedThenDrawn(points, points.size() - 1, nullptr);
    const std::vector<BYTE> liftedAtLast = LiftedThenDrawn(points, points.size(), nullptr);
    ASSERT_NE(liftedBefore, liftedAtLast);
    for (qsizetype cut = lastLine; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        const RecoveredDrawing drawing = ReadRecoveryText(text.left(cut), QStringLiteral("cut"));
        ASSERT_EQ(drawing.state, RecoveredDrawing::State::Drawing) << drawing.error.toStdString();
        const bool whole = cut == text.size();
        ASSERT_EQ(drawing.record.ops.size(), record.Ops().size() + (whole ? 1 : 0));
        EXPECT_EQ(drawing.record.ops.back().kind, OpKind::Up);
        Surface surface;
        CInkRecord restored(surface.canvas);
        restored.Load(&surface.dc, drawing.record.ops, drawing.record.hidden, drawing.record.pictures);
        EXPECT_EQ(LiftedThenDrawn(points, points.size(), &restored), whole ? liftedAtLast : liftedBefore);
    }
}

TEST_F(RecoveryFileTest, CutAnywhereNeverReadsAsDamagedAndKeepsEveryWholeLine)
{
    Drawing live;
    CInkRecord& record = live.record;
    record.Dot(40, 40, 0);
    record.Line(10, 10, 120, 90, 0);
    record.ChangeBkColor(0x00C0FFEE);
    record.Undo();
    CRecoveryWriter writer(m_folder);
    CRecordWatch watch;
    Save(watch, writer, record);
    const QByteArray text = ReadAll(writer.Path());
    size_t last = 0;
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        const RecoveredDrawing drawing = ReadRecoveryText(text.left(cut), QStringLiteral("cut"));
        ASSERT_NE(drawing.state, RecoveredDrawing::State::Damaged) << cut << ": " << drawing.error.toStdString();
        const size_t ops = drawing.record.ops.size();
        ASSERT_GE(ops, last) << cut;
        last = ops;
        if (drawing.state == RecoveredDrawing::State::Empty)
            ASSERT_EQ(ops, 0u);
    }
    EXPECT_EQ(last, record.Ops().size());
}

TEST_F(RecoveryFileTest, FilesOfRunningWritersAreNeverTakenAndEachHasItsOwn)
{
    Surface a, b;
    CInkRecord first(a.canvas), second(b.canvas);
    first.Attach(&a.dc, kWidth, kHeight);
    second.Attach(&b.dc, kWidth, kHeight);
    first.Dot(5, 5, 0);
    auto one = std::make_unique<CRecoveryWriter>(m_folder);
    CRecoveryWriter two(m_folder);
    CRecordWatch watchOne, watchTwo;
    Save(watchOne, *one, first);
    Save(watchTwo, two, second);
    ASSERT_FALSE(one->Path().isEmpty());
    EXPECT_NE(one->Path(), two.Path());
    EXPECT_EQ(CRecoveryOrphan::FindNewest(m_folder), nullptr);
    // A rewrite puts a new file under the name: it is held before it is named.
    first.Undo();
    Save(watchOne, *one, first);
    EXPECT_EQ(CRecoveryOrphan::FindNewest(m_folder), nullptr);

    // A writer that ends without Discard leaves its file, and only that one.
    const QString left = one->Path();
    one.reset();
    auto orphan = CRecoveryOrphan::FindNewest(m_folder);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Path(), left);
    // While one window looks at it, another starting now does not see it.
    EXPECT_EQ(CRecoveryOrphan::FindNewest(m_folder), nullptr);
    const RecoveredDrawing drawing = orphan->Read();
    ASSERT_EQ(drawing.state, RecoveredDrawing::State::Drawing);
    EXPECT_EQ(Restored(drawing.record), a.Bytes());

    // Taken over by a restoring window: the next change rewrites that file.
    CRecoveryWriter three(m_folder);
    three.Adopt(*orphan);
    CRecordWatch watchThree;
    first.Redo();
    Save(watchThree, three, first);
    EXPECT_EQ(three.Path(), left);
    EXPECT_EQ(FileBody(ReadAll(left)), SavedBody(first));
    EXPECT_EQ(Files().size(), 2);

    two.Discard();
    two.Flush();
    three.Discard();
    three.Flush();
    EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
}

TEST_F(RecoveryFileTest, ADamagedFileIsKeptAsideAndNotOfferedAgain)
{
    ASSERT_TRUE(QDir().mkpath(m_folder));
    Drawing live;
    CInkRecord& record = live.record;
    record.Dot(5, 5, 0);
    {
        CRecoveryWriter writer(m_folder);
        CRecordWatch watch;
        Save(watch, writer, record);
    }
    auto orphan = CRecoveryOrphan::FindNewest(m_folder);
    ASSERT_NE(orphan, nullptr);
    const QString path = orphan->Path();
    orphan.reset();
    // A whole line in the middle that no drawing holds.
    QByteArray text = ReadAll(path);
    text.insert(text.indexOf("dot "), "dot what\n");
    WriteAll(path, text);
    // And a file of the same name pattern that is not ours at all.
    const QString foreign = QDir(m_folder).filePath(QStringLiteral("unsaved-other.ink"));
    WriteAll(foreign, "attach 10 10\n");

    std::vector<QString> kept;
    for (int i = 0; i < 2; ++i) {
        orphan = CRecoveryOrphan::FindNewest(m_folder);
        ASSERT_NE(orphan, nullptr);
        const RecoveredDrawing drawing = orphan->Read();
        EXPECT_EQ(drawing.state, RecoveredDrawing::State::Damaged);
        EXPECT_FALSE(drawing.error.isEmpty());
        const QByteArray bytes = ReadAll(orphan->Path());
        QString keptAs;
        ASSERT_TRUE(orphan->KeepAside(&keptAs));
        EXPECT_EQ(ReadAll(keptAs), bytes);
        EXPECT_FALSE(QFileInfo::exists(orphan->Path()));
        kept.push_back(keptAs);
    }
    EXPECT_EQ(CRecoveryOrphan::FindNewest(m_folder), nullptr);
    EXPECT_EQ(Files().size(), 2);
    EXPECT_NE(kept[0], kept[1]);
}

TEST_F(RecoveryFileTest, ALeftoverTemporaryIsRemovedAndEmptyFilesHoldNothing)
{
    ASSERT_TRUE(QDir().mkpath(m_folder));
    const QString part = QDir(m_folder).filePath(QStringLiteral("unsaved-x.ink.part-123"));
    WriteAll(part, "# Inkora recovery file");
    const QString empty = QDir(m_folder).filePath(QStringLiteral("unsaved-y.ink"));
    WriteAll(empty, "# Inkora recovery fi");
    auto orphan = CRecoveryOrphan::FindNewest(m_folder);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Path(), empty);
    EXPECT_EQ(orphan->Read().state, RecoveredDrawing::State::Empty);
    EXPECT_FALSE(QFileInfo::exists(part));
}

TEST(RecoveryFolderTest, StateHomeOrTheDefaultUnderHome)
{
    const QByteArray state = qgetenv("XDG_STATE_HOME"), home = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    qputenv("XDG_STATE_HOME", "/tmp/st");
    EXPECT_EQ(RecoveryFolder(), QStringLiteral("/tmp/st/inkora"));
    qputenv("XDG_STATE_HOME", "relative/st");   // not absolute: ignored
    EXPECT_EQ(RecoveryFolder(), QStringLiteral("/home/someone/.local/state/inkora"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RecoveryFolder(), QStringLiteral("/home/someone/.local/state/inkora"));
    qputenv("XDG_STATE_HOME", state);
    qputenv("HOME", home);
}

} // namespace
