// Opening beside a drawing: a file's record replayed into a drawing of its
// own and then put in the drawing's place must give what loading in place
// gives, history and all; a load told to stop keeps nothing.
#include <gtest/gtest.h>

#include <vector>

#include "RecordTestSupport.h"
#include "document/Drawing.h"
#include "document/RecordText.h"
#include "platform/DeviceContext.h"

namespace {

// Keeps the origins in the order they arrive, so a test can compare the whole list and catch a
// missing, extra or wrongly attributed notification.
struct Revisions : CDrawingListener {
    std::vector<ChangeOrigin> origins;
    void OnRevision(uint64_t, ChangeOrigin origin) override { origins.push_back(origin); }
};

// A drawing on a context of its own, already holding a small drawing.
struct Window {
    // Declared before the drawing because members are destroyed in reverse order: the drawing,
    // which was attached to this context by address, goes first.
    CDC dc;
    CDrawing drawing;
    explicit Window(int width = 64, int height = 48)
    {
        dc.CreateCompatibleDC(nullptr);
        drawing.Attach(&dc, width, height);
        drawing.SetBkColor(0xC0C0C0);
        drawing.StartClear();
        drawing.PenDown(5, 5, 0);
        drawing.PenMove({30, 20}, 0);
        drawing.PenUp(40, 30, 0);
    }
    // Returns a copy, so bytes taken before a takeover can still be compared after it. It spans
    // whole strides, so any padding at the row ends is compared too. A canvas without pixels gives
    // an empty vector.
    std::vector<BYTE> Bytes() const
    {
        const CInkCanvas& c = drawing.Canvas();
        return c.m_pBits ? std::vector<BYTE>(c.m_pBits, c.m_pBits + size_t(c.m_nStride) * size_t(c.m_nHeight))
                         : std::vector<BYTE>();
    }
};

// A random drawing with undone and erased steps, as a file gives it back.
ParsedRecord SavedDrawing(unsigned seed, int steps)
{
    Window made(180, 120);
    made.drawing.Attach(&made.dc, 180, 120);
    made.drawing.SetBkColor(0xF0F0F0);
    made.drawing.StartClear();
    // The drawer works on the drawing's own record, and a fixed seed repeats the same steps on
    // every run.
    recordtest::RandomDrawer drawer(made.drawing.Tuning(), seed, 180, 120);
    for (int i = 0; i < steps; ++i)
        drawer.Step();
    drawer.Finish();
    ParsedRecord parsed;
    QString error;
    // The record goes through its text form, so the tests load what a file would give them. EXPECT
    // is used because a fatal ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(ParseRecordScript(RecordToScript(made.drawing.Record()), QStringLiteral("saved"), &parsed, &error))
        << error.toStdString();
    return parsed;
}

} // namespace

TEST(DrawingOpenBeside, TakingOverALoadedDrawingIsLoadingInPlace)
{
    for (unsigned seed : {3u, 17u, 40u}) {
        SCOPED_TRACE(seed);
        const ParsedRecord parsed = SavedDrawing(seed, 500);

        Window inPlace;
        inPlace.drawing.Load(&inPlace.dc, parsed.ops, parsed.hidden, parsed.pictures);

        Window window;
        const std::vector<BYTE> old = window.Bytes();
        Revisions heard;
        // Added after the constructor has drawn its stroke and removed right after the takeover,
        // so neither that stroke nor the later undos reach the list.
        window.drawing.AddListener(&heard);
        Window beside;
        beside.drawing.TuneLike(window.drawing);
        beside.drawing.Load(&beside.dc, parsed.ops, parsed.hidden, parsed.pictures);
        window.drawing.TakeOver(beside.drawing);
        window.drawing.RemoveListener(&heard);

        EXPECT_EQ(heard.origins, std::vector<ChangeOrigin>{ChangeOrigin::Open});
        // Each context must hold the bitmap of the drawing now on its side; otherwise later
        // strokes would land in the other window's pixels.
        EXPECT_EQ(window.dc.GetCurrentBitmap(), window.drawing.Canvas().m_hBitmap);
        EXPECT_EQ(beside.dc.GetCurrentBitmap(), beside.drawing.Canvas().m_hBitmap);
        EXPECT_EQ(beside.Bytes(), old);   // the replaced drawing went with the other
        ASSERT_EQ(window.Bytes(), inPlace.Bytes());
        EXPECT_EQ(window.drawing.Record().Ops().size(), inPlace.drawing.Record().Ops().size());

        // Every depth of the history, and the stroke eraser's hits.
        int depth = 0;
        // The drawing loaded in place sets the number of undos. The other must follow each one,
        // and must have none left afterwards, so the two histories are equally deep.
        while (inPlace.drawing.CanUndo()) {
            ASSERT_TRUE(window.drawing.Undo());
            inPlace.drawing.Undo();
            ASSERT_EQ(window.Bytes(), inPlace.Bytes()) << "depth " << ++depth;
        }
        EXPECT_FALSE(window.drawing.CanUndo());
        while (inPlace.drawing.CanRedo()) {
            ASSERT_TRUE(window.drawing.Redo());
            inPlace.drawing.Redo();
        }
        // Twenty probes, x = 0, 9, ... 171, run along y = 60, the middle of the 120 rows the saved
        // drawing was made with.
        for (Window* w : {&window, &inPlace}) {
            w->drawing.BeginStrokeErase();
            for (int x = 0; x < 180; x += 9)
                w->drawing.StrokeEraseAt(x, 60, 5);
            w->drawing.EndStrokeErase();
        }
        EXPECT_EQ(window.Bytes(), inPlace.Bytes());
        // And it goes on drawing on the window's own context.
        for (Window* w : {&window, &inPlace}) {
            w->drawing.PenDown(10, 100, 2);
            w->drawing.PenMove({90, 20}, 2);
            w->drawing.PenUp(170, 110, 2);
            w->drawing.Clear();
            w->drawing.Undo();
        }
        EXPECT_EQ(window.Bytes(), inPlace.Bytes());
    }
}

TEST(DrawingOpenBeside, ALoadToldToStopKeepsNothingAndStopsThere)
{
    const ParsedRecord parsed = SavedDrawing(5, 1200);
    // With more than three reporting intervals in the record, the halfway stop falls past the
    // first interval and well before the end.
    ASSERT_GT(parsed.ops.size(), 3 * CInkRecord::kLoadProgressEvery);
    const size_t stopAt = parsed.ops.size() / 2;
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel);
        Window beside;
        // A reference to the drawing's own record: the flag and the callback must be set on it
        // before Load, and LoadStopped is read from it afterwards.
        CInkRecord& record = beside.drawing.Tuning();
        record.m_bParallelLoad = parallel;
        std::vector<std::pair<size_t, size_t>> told;
        // The report is stored before it is answered, so the one that asks for the stop is itself
        // the last entry.
        record.SetLoadProgress([&](size_t done, size_t total) {
            told.emplace_back(done, total);
            return done < stopAt;
        });
        beside.drawing.Load(&beside.dc, parsed.ops, parsed.hidden, parsed.pictures);
        EXPECT_TRUE(record.LoadStopped());
        // The window's constructor had drawn a stroke here, so an empty record shows that the
        // stopped load drops the earlier drawing as well.
        EXPECT_TRUE(beside.drawing.Record().Ops().empty());
        EXPECT_FALSE(beside.drawing.Canvas().HasSurface());
        EXPECT_FALSE(beside.drawing.CanUndo());
        ASSERT_FALSE(told.empty());
        EXPECT_GE(told.back().first, stopAt);   // nothing after the answer to stop
        // The stop may come at most one interval late: with an interval of 100 and 401 operations,
        // stopAt is 200 and the last report must lie between 200 and 300.
        EXPECT_LT(told.back().first, stopAt + CInkRecord::kLoadProgressEvery + 1);
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].second, parsed.ops.size());
            if (i > 0)
                EXPECT_GT(told[i].first, told[i - 1].first);
        }

        // Loaded again without stopping, the same record opens whole.
        told.clear();
        // Replaces the callback that answers false from stopAt on, which would end this load
        // halfway too.
        record.SetLoadProgress([&](size_t done, size_t total) {
            told.emplace_back(done, total);
            return true;
        });
        beside.drawing.Load(&beside.dc, parsed.ops, parsed.hidden, parsed.pictures);
        EXPECT_FALSE(record.LoadStopped());
        EXPECT_EQ(beside.drawing.Record().Ops().size(), parsed.ops.size());
        ASSERT_FALSE(told.empty());
        // The last report must name the full count, even when that is not a multiple of the
        // interval.
        EXPECT_EQ(told.back(), std::make_pair(parsed.ops.size(), parsed.ops.size()));
    }
}
