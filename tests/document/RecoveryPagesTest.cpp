// Recovery files of documents of several pages: a session of drawing, undo,
// turning, inserting, deleting and moving pages on a PDF, looked at now and
// then, reads back as every page the document held, in its order, each
// showing what the live page shows and undoing as it does; a file cut inside
// its last line reads as the pages with the one in view up to its last whole
// operation.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "RecordTestSupport.h"
#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/RecoveryFile.h"
#include "tests/support/MadePdf.h"
#include "tests/support/PdfPages.h"

using recordtest::Surface;

namespace {

constexpr int kViewWidth = 160;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window: its drawing, the document's pages around it.
struct Window {
    CDC dc;
    CDrawing drawing;
    CPages pages{drawing};
    Window() { dc.CreateCompatibleDC(nullptr); }
    std::vector<BYTE> Pixels() const { return Surface::BytesOf(drawing.Canvas()); }
    // Every page's pixels, in order, without turning.
    std::vector<std::vector<BYTE>> EveryPage() const
    {
        std::vector<std::vector<BYTE>> all;
        pages.ForEachPage(0, pages.Count() - 1, [&](size_t, const CInkCanvas& canvas) {
            all.push_back(Surface::BytesOf(canvas));
        });
        return all;
    }
};


// What the recovery offered at the next start puts in a new window.
void Restore(const RecoveredDrawing& read, Window& window)
{
    window.drawing.Load(&window.dc, read.record.ops, read.record.hidden, read.record.pictures, ChangeOrigin::Open,
                        read.record.notices, read.record.history);
    window.pages.Adopt(read.pages, read.current, read.pdf);
}

void Stroke(CDrawing& drawing, std::mt19937& random)
{
    const CInkCanvas& canvas = drawing.Canvas();
    std::uniform_int_distribution<int> x(2, canvas.m_nWidth - 3), y(2, canvas.m_nHeight - 3), pen(PENTYPE_PEN, PENTYPE_WATERPEN);
    drawing.SetPenType(pen(random));
    drawing.SetWidth(3 + int(random() % 12));
    drawing.SetColor(COLORREF(random() & 0xFFFFFF));
    drawing.PenDown(x(random), y(random), 0);
    for (int i = 0; i < 6; ++i)
        drawing.PenMove(POINT{x(random), y(random)}, 0);
    drawing.PenUp(x(random), y(random), 0);
}

// A blank drawing of its own size with a stroke, and a second page with one.
void TwoPages(Window& window, int width, int height, unsigned seed)
{
    window.drawing.Attach(&window.dc, width, height, ChangeOrigin::Open);
    window.drawing.StartClear(ChangeOrigin::Open);
    std::mt19937 random(seed);
    Stroke(window.drawing, random);
    ASSERT_TRUE(window.pages.Insert());
    Stroke(window.drawing, random);
}

class RecoveryPagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Hands what changed to the writer and waits for the disk.
    void Look(Window& window)
    {
        RecoveryChange change;
        while (m_watch.Take(window.pages, {QString(), QStringLiteral("/home/me/made.pdf")}, &change)) {
            const bool partial = change.partial;
            m_writer.Submit(std::move(change));
            if (!partial)
                break;
        }
        m_writer.Flush();
        ASSERT_TRUE(m_writer.LastError().isEmpty()) << m_writer.LastError().toStdString();
    }

    RecoveredDrawing Read()
    {
        const RecoveredDrawing read = ReadRecoveryText(ReadAll(m_writer.Path()), QStringLiteral("recovery"));
        EXPECT_EQ(read.state, RecoveredDrawing::State::Drawing) << read.error.toStdString();
        return read;
    }

    QTemporaryDir m_dir;
    CRecoveryWriter m_writer{m_dir.filePath(QStringLiteral("inkora"))};
    CDocumentWatch m_watch;
};

TEST_F(RecoveryPagesTest, ARandomSessionOnAPdfReadsBackAsEveryPageShowsAndUndoes)
{
    QString why;
    const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(MadePdf(), &why);
    ASSERT_TRUE(pdf) << why.toStdString();
    for (unsigned seed : {5u, 23u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Window live;
        OpenPdfPages(live.dc, live.drawing, live.pages, pdf, kViewWidth);
        m_watch.Forget();
        int compared = 0;
        for (int round = 0; round < 120; ++round) {
            CPages& pages = live.pages;
            switch (random() % 10) {
            case 0: pages.Show(random() % pages.Count()); break;
            case 1: if (pages.Count() < 9) pages.Insert(); break;
            case 2: pages.Delete(); break;
            case 3: pages.Move(random() % pages.Count()); break;
            case 4:
                // A page step taken back (a deleted page comes back) or the page's own.
                pages.Undo();
                break;
            case 5: live.drawing.Undo(); break;
            default: Stroke(live.drawing, random); break;
            }
            // The window looks now and then, not after every change.
            if (random() % 3 == 0)
                Look(live);
            if (round % 30 != 29)
                continue;
            Look(live);
            const RecoveredDrawing read = Read();
            Window restored;
            Restore(read, restored);
            ASSERT_EQ(restored.pages.Count(), pages.Count());
            EXPECT_EQ(restored.pages.Current(), pages.Current());
            EXPECT_EQ(restored.Pixels(), live.Pixels());
            EXPECT_TRUE(restored.EveryPage() == live.EveryPage());
            ++compared;
        }
        EXPECT_EQ(compared, 4);
        // Each page undoes its last two steps and redoes them as the live one.
        Look(live);
        const RecoveredDrawing read = Read();
        EXPECT_EQ(ReadAll(m_writer.Path()).count("\npdf "), 1);
        Window restored;
        Restore(read, restored);
        for (size_t p = 0; p < live.pages.Count(); ++p) {
            SCOPED_TRACE(p);
            live.pages.Show(p);
            restored.pages.Show(p);
            for (int step = 0; step < 2; ++step) {
                ASSERT_EQ(restored.drawing.CanUndo(), live.drawing.CanUndo());
                live.drawing.Undo();
                restored.drawing.Undo();
                EXPECT_EQ(restored.Pixels(), live.Pixels());
            }
            live.drawing.Redo();
            restored.drawing.Redo();
            EXPECT_EQ(restored.Pixels(), live.Pixels());
        }
    }
}

TEST_F(RecoveryPagesTest, OnePageLeftIsWrittenAsADrawingOfOnePageAgain)
{
    Window live;
    TwoPages(live, 120, 90, 7);
    Look(live);
    EXPECT_TRUE(ReadAll(m_writer.Path()).contains("\npage\n"));
    ASSERT_TRUE(live.pages.Delete());
    Look(live);
    const QByteArray text = ReadAll(m_writer.Path());
    EXPECT_FALSE(text.contains("\npage\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("# page in view"));
    const RecoveredDrawing read = Read();
    EXPECT_TRUE(read.pages.empty());
    Window restored;
    Restore(read, restored);
    EXPECT_EQ(restored.pages.Count(), 1u);
    EXPECT_EQ(restored.Pixels(), live.Pixels());
}

TEST_F(RecoveryPagesTest, CutInsideItsLastLineTheShownPageEndsAtItsLastWholeOperation)
{
    Window live;
    TwoPages(live, 140, 100, 11);
    ASSERT_TRUE(live.pages.Insert());
    ASSERT_TRUE(live.pages.Move(0));   // the shown page first; written last
    live.drawing.SetPenType(PENTYPE_PEN);
    live.drawing.PenDown(10, 10, 0);
    live.drawing.PenMove(POINT{60, 40}, 0);
    Look(live);
    const size_t before = live.drawing.Record().Ops().size();
    live.drawing.PenMove(POINT{120, 20}, 0);   // appended alone
    Look(live);
    const QByteArray text = ReadAll(m_writer.Path());
    const qsizetype lastLine = text.lastIndexOf('\n', text.size() - 2) + 1;
    ASSERT_TRUE(text.mid(lastLine).startsWith("move ")) << text.mid(lastLine).toStdString();
    for (qsizetype cut = lastLine; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        const RecoveredDrawing read = ReadRecoveryText(text.left(cut), QStringLiteral("cut"));
        ASSERT_EQ(read.state, RecoveredDrawing::State::Drawing) << read.error.toStdString();
        ASSERT_EQ(read.pages.size(), 3u);
        EXPECT_EQ(read.current, 0u);
        // The operations up to the cut, and an up where the stroke stopped.
        EXPECT_EQ(read.record.ops.size(), (cut == text.size() ? before + 1 : before) + 1);
        EXPECT_EQ(read.record.ops.back().kind, OpKind::Up);
    }
}

TEST_F(RecoveryPagesTest, ABadLineNamingThePageInViewIsDamagedWithItsLine)
{
    const QByteArray head = "# Inkora recovery file: an unsaved drawing (it opens as an .ink drawing)\n# file: \n# picture: \n";
    const QByteArray pages = "page\nattach 10 10\nclear\npage\nattach 10 10\ndot 1 1 0\n";
    for (const char* place : {"0", "x", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(place);
        const RecoveredDrawing read = ReadRecoveryText(head + "# page in view: " + place + "\n" + pages, QStringLiteral("r"));
        EXPECT_EQ(read.state, RecoveredDrawing::State::Damaged);
        EXPECT_TRUE(read.error.startsWith(QStringLiteral("r:4: "))) << read.error.toStdString();
    }
    // A place beyond the pages: the last.
    const RecoveredDrawing read = ReadRecoveryText(head + "# page in view: 7\n" + pages, QStringLiteral("r"));
    ASSERT_EQ(read.state, RecoveredDrawing::State::Drawing) << read.error.toStdString();
    EXPECT_EQ(read.current, 1u);
    EXPECT_EQ(read.record.ops.back().kind, OpKind::Dot);
}

} // namespace
