// The drawing core: listeners learn what reached the drawing and from where,
// and the revision moves exactly when the picture or its history does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Drawing.h"
#include "platform/DeviceContext.h"

namespace {

// Drives a CDrawing on a memory device context and checks what its listeners receive. The fixture
// registers a recorder, sets up a 64 by 48 canvas, then empties the recorder, so a test sees just
// the calls its own body causes. The recorder keeps kind and origin of an operation in one list
// and the origin of a revision notice in another. The tests compare those lists with the calls
// made, and the number of notices with the change in Revision().
struct Heard : CDrawingListener {
    std::vector<std::pair<OpKind, ChangeOrigin>> ops;
    std::vector<ChangeOrigin> revisions;
    void OnDrawingOp(const RecordOp& op, ChangeOrigin origin) override { ops.emplace_back(op.kind, origin); }
    void OnRevision(uint64_t, ChangeOrigin origin) override { revisions.push_back(origin); }
};

// Members are destroyed in reverse order, so the drawing goes before the dc it is attached to.
struct Fixture {
    CDC dc;
    CDrawing drawing;
    Heard heard;
    Fixture()
    {
        dc.CreateCompatibleDC(nullptr);
        drawing.AddListener(&heard);
        drawing.Attach(&dc, 64, 48);
        drawing.SetBkColor(0xF0F0F0, ChangeOrigin::Open);
        drawing.StartClear();
        // Assigned in place: the lists are replaced while the address given to AddListener stays
        // the same.
        heard = Heard();
        heard.ops.clear();
    }
};

} // namespace

TEST(Drawing, ListenersAreToldWhereEachOperationCameFrom)
{
    Fixture f;
    f.drawing.PenDown(5, 5, 0);
    f.drawing.PenUp(20, 20, 0);
    f.drawing.Dot(30, 30, 7, ChangeOrigin::Board);
    ASSERT_EQ(f.heard.ops.size(), 3u);
    EXPECT_EQ(f.heard.ops[0], std::make_pair(OpKind::Down, ChangeOrigin::Local));
    EXPECT_EQ(f.heard.ops[1], std::make_pair(OpKind::Up, ChangeOrigin::Local));
    EXPECT_EQ(f.heard.ops[2], std::make_pair(OpKind::Dot, ChangeOrigin::Board));
}

// A listener that changes the drawing from inside a callback (a board
// putting its pen in place before a local stroke) has its own origin; the
// stroke after it keeps the one it came with.
TEST(Drawing, AChangeMadeInsideACallbackKeepsItsOwnOrigin)
{
    struct PenPutter : CDrawingListener {
        CDrawing* drawing = nullptr;
        std::vector<std::pair<OpKind, ChangeOrigin>> ops;
        void BeforeDrawingOp(const RecordOp& op, ChangeOrigin origin) override
        {
            // The nested SetColor carries Board and kind Color, so it cannot meet this condition
            // and the callback cannot set itself off again.
            if (origin == ChangeOrigin::Local && op.kind == OpKind::Dot)
                drawing->SetColor(0x0000FF, ChangeOrigin::Board);
        }
        void OnDrawingOp(const RecordOp& op, ChangeOrigin origin) override { ops.emplace_back(op.kind, origin); }
    } putter;
    // Declared after putter, so the drawing is destroyed while its listener still exists.
    Fixture f;
    putter.drawing = &f.drawing;
    f.drawing.AddListener(&putter);
    f.drawing.Dot(10, 10, 0);
    ASSERT_EQ(putter.ops.size(), 2u);
    EXPECT_EQ(putter.ops[0], std::make_pair(OpKind::Color, ChangeOrigin::Board));
    EXPECT_EQ(putter.ops[1], std::make_pair(OpKind::Dot, ChangeOrigin::Local));
}

TEST(Drawing, TheRevisionMovesWithThePictureAndItsHistoryOnly)
{
    struct Case {
        const char* what;
        void (*change)(CDrawing&);
        bool moves;
    };
    const Case cases[] = {
        {"pen type", [](CDrawing& d) { d.SetPenType(PENTYPE_PEN); }, false},
        {"width", [](CDrawing& d) { d.SetWidth(4); }, false},
        {"colour", [](CDrawing& d) { d.SetColor(0x00FF00); }, false},
        {"erase-all of a blank canvas", [](CDrawing& d) { d.Clear(); }, false},
        {"growth (as the window grew)", [](CDrawing& d) { d.Grow(100, 80); }, false},
        {"dot", [](CDrawing& d) { d.Dot(10, 10, 0); }, true},
        {"stroke", [](CDrawing& d) { d.PenDown(3, 3, 1); d.PenUp(30, 3, 1); }, true},
        {"background colour", [](CDrawing& d) { d.ChangeBkColor(0x102030); }, true},
        {"erase-all after a dot", [](CDrawing& d) { d.Dot(10, 10, 0); d.Clear(); }, true},
        {"nothing to undo", [](CDrawing& d) { d.Undo(); }, false},
        {"a stroke eraser that hits nothing", [](CDrawing& d) {
             d.BeginStrokeErase(); d.StrokeEraseAt(40, 40, 4); d.EndStrokeErase(); }, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Setup may already have moved the revision, so cases are judged by the difference, not by
        // an absolute number.
        const uint64_t before = f.drawing.Revision();
        c.change(f.drawing);
        EXPECT_EQ(f.drawing.Revision() != before, c.moves) << c.what;
        // One notice for each step of the number: a case that moves it by two must have been heard
        // twice.
        EXPECT_EQ(f.heard.revisions.size(), size_t(f.drawing.Revision() - before)) << c.what;
    }
    // Undo and redo of a step move it too.
    Fixture f;
    f.drawing.Dot(10, 10, 0);
    const uint64_t drawn = f.drawing.Revision();
    ASSERT_TRUE(f.drawing.Undo());
    // Undo brings back an earlier picture but not its earlier number; the revision goes up here as
    // well.
    EXPECT_GT(f.drawing.Revision(), drawn);
    const uint64_t undone = f.drawing.Revision();
    ASSERT_TRUE(f.drawing.Redo());
    EXPECT_GT(f.drawing.Revision(), undone);
}
