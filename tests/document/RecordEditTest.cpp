// Edits of ink: each against a full replay, against the same ink drawn
// afresh where it lands, undone and redone as one step, and kept undoable
// through a saved file; and the selection rule of the lasso.
#include <gtest/gtest.h>

#include <random>

#include <functional>

#include <QImage>
#include <QString>

#include "RecordTestSupport.h"
#include "document/RecordText.h"

using recordtest::FullReplay;
using recordtest::StartDrawing;
using recordtest::Surface;

namespace {

constexpr int kW = 200, kH = 150;

void Stroke(CInkRecord& record, std::vector<POINT> points, uint32_t id = 0)
{
    record.PenDown(points[0].x, points[0].y, id);
    for (size_t i = 1; i < points.size(); ++i)
        record.PenMove(points[i], id);
    record.PenUp(points.back().x, points.back().y, id);
}

std::vector<POINT> Shifted(std::vector<POINT> points, int dx, int dy)
{
    for (POINT& p : points) {
        p.x += dx;
        p.y += dy;
    }
    return points;
}

const std::vector<POINT> kWave{{20, 30}, {35, 42}, {50, 38}, {66, 50}, {80, 44}, {95, 60}};

// A drawing of a few units of every kind, each pen, to edit.
void DrawSome(CInkRecord& record)
{
    record.SetColor(0x2040C0);
    Stroke(record, kWave);
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(4);
    record.Dot(120, 30, 0);
    record.SetPenType(PENTYPE_HIGHLIGHTER);
    record.SetWidth(15);
    record.SetColor(0x00E0E0);
    record.Line(30, 100, 150, 120, 0);
    record.SetPenType(PENTYPE_WATERPEN);
    record.SetWidth(6);
    Stroke(record, {{140, 70}, {150, 90}, {165, 95}, {170, 120}}, 3);
}

std::vector<BYTE> Undone(CInkRecord& record)
{
    EXPECT_TRUE(record.Undo());
    return Surface::BytesOf(record.Canvas());
}

struct Reopened {
    Surface surface;
    CInkRecord record{surface.canvas};
    explicit Reopened(const CInkRecord& from)
    {
        ParsedRecord parsed;
        QString error;
        const bool ok = ParseRecordScript(RecordToScript(from), QStringLiteral("edited.ink"), &parsed, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        record.Load(&surface.dc, parsed.ops, parsed.hidden, parsed.pictures, parsed.notices, parsed.history);
    }
};

} // namespace

// Every edit is one step: the canvas after it, after undoing it and after
// redoing it is a full replay of the record, and undoing gives back the
// pixels from before it exactly.
TEST(RecordEdit, EachEditIsOneStepThatMatchesAFullReplay)
{
    struct Case {
        const char* name;
        std::function<std::vector<uint32_t>(CInkRecord&, const std::vector<uint32_t>&)> edit;
        bool appends;
    } cases[] = {
        {"move", [](CInkRecord& r, const std::vector<uint32_t>& u) { return r.TransformUnits(u, {1, 0, 0, 17, -9}); }, true},
        {"scale up about a corner",
         [](CInkRecord& r, const std::vector<uint32_t>& u) { return r.TransformUnits(u, {1.75, 20, 30, 0, 0}); }, true},
        {"scale down", [](CInkRecord& r, const std::vector<uint32_t>& u) { return r.TransformUnits(u, {0.4, 100, 75, 0, 0}); },
         true},
        {"recolour",
         [](CInkRecord& r, const std::vector<uint32_t>& u) {
             InkTransform t;
             t.recolor = true;
             t.color = 0x10A020;
             return r.TransformUnits(u, t);
         },
         true},
        {"delete", [](CInkRecord& r, const std::vector<uint32_t>& u) { return r.DeleteUnits(u) ? u : std::vector<uint32_t>(); },
         false},
        {"duplicate", [](CInkRecord& r, const std::vector<uint32_t>& u) { return r.DuplicateUnits(u, {1, 0, 0, 16, 16}); }, true},
        {"paste", [](CInkRecord& r, const std::vector<uint32_t>& u) { return r.Paste(r.InkOf(u), {1, 0, 0, -12, 20}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface surface;
        CInkRecord record(surface.canvas);
        record.m_nCheckpointEvery = 16;
        StartDrawing(record, surface, kW, kH);
        DrawSome(record);
        const std::vector<BYTE> before = surface.Bytes();
        const std::vector<uint32_t> units = record.EditableUnits();
        ASSERT_EQ(units.size(), 4u);
        const std::vector<uint32_t> result = c.edit(record, units);
        ASSERT_FALSE(result.empty());
        if (c.appends) {
            EXPECT_EQ(result.size(), 4u);
        }
        const std::vector<BYTE> after = surface.Bytes();
        EXPECT_NE(after, before);
        EXPECT_EQ(after, FullReplay(record));
        // The pen is as the user left it, whatever the edit drew with.
        EXPECT_EQ(record.Canvas().m_nPenType, PENTYPE_WATERPEN);
        EXPECT_EQ(record.Canvas().m_nUnitWidth, 6);
        EXPECT_EQ(Undone(record), before);
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
        ASSERT_TRUE(record.Redo());
        EXPECT_EQ(surface.Bytes(), after);
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
    }
}

// Moved ink is drawn again at its new place: it looks as the same ink drawn
// there afresh does, on a canvas of its own.
TEST(RecordEdit, MovedInkLooksAsInkDrawnThere)
{
    for (const int pen : {PENTYPE_PEN, PENTYPE_BRUSH, PENTYPE_HIGHLIGHTER, PENTYPE_WATERPEN}) {
        SCOPED_TRACE(pen);
        Surface moved, drawn;
        CInkRecord a(moved.canvas), b(drawn.canvas);
        StartDrawing(a, moved, kW, kH);
        StartDrawing(b, drawn, kW, kH);
        for (CInkRecord* r : {&a, &b}) {
            r->SetPenType(pen);
            r->SetWidth(11);
            r->SetColor(0x3050A0);
        }
        Stroke(a, kWave);
        Stroke(b, Shifted(kWave, 41, 57));
        ASSERT_EQ(a.TransformUnits(a.EditableUnits(), {1, 0, 0, 41, 57}).size(), 1u);
        EXPECT_EQ(moved.Bytes(), drawn.Bytes());
    }
}

// Scaling scales the width with the points, within the pens' limits.
TEST(RecordEdit, ScalingScalesWidthsWithinThePensLimits)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH);
    record.SetWidth(15);
    record.Dot(50, 50, 0);
    record.SetWidth(3);
    record.Dot(80, 50, 0);
    const std::vector<uint32_t> doubled = record.TransformUnits(record.EditableUnits(), {2, 50, 50, 0, 0});
    ASSERT_EQ(doubled.size(), 2u);
    const std::vector<EditInk> ink = record.InkOf(doubled);
    EXPECT_EQ(ink[0].unitWidth, 20);   // 30 is beyond the pens
    EXPECT_EQ(ink[1].unitWidth, 6);
    EXPECT_EQ(ink[1].ops[0].a[0], 110);   // 50 + (80 - 50) * 2
    const std::vector<uint32_t> shrunk = record.TransformUnits(doubled, {0.02, 0, 0, 0, 0});
    for (const EditInk& piece : record.InkOf(shrunk))
        EXPECT_EQ(piece.unitWidth, 1);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}

// A drawing saved with edits done and undone opens with every one of them
// still a step: undoing one by one gives the pixels the live drawing gave.
TEST(RecordEdit, EditsStayStepsThroughASavedFile)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH, true);
    DrawSome(record);
    std::vector<uint32_t> units = record.EditableUnits();
    units = record.TransformUnits(units, {1, 0, 0, 10, 5});
    units = record.TransformUnits(units, {1.5, 20, 20, 0, 0});
    record.Paste(record.InkOf({units[0]}), {1, 0, 0, 30, 30});   // nothing hidden: one step all the same
    record.DuplicateUnits({units[1], units[2]}, {1, 0, 0, -16, 16});
    record.DeleteUnits({units[3]});
    InkTransform recolour;
    recolour.recolor = true;
    recolour.color = 0xFF00FF;
    record.TransformUnits({units[0]}, recolour);
    ASSERT_TRUE(record.Undo());   // the recolour waits to be redone

    std::vector<std::vector<BYTE>> live{surface.Bytes()};
    Reopened opened(record);
    EXPECT_EQ(opened.surface.Bytes(), live[0]);
    EXPECT_EQ(opened.record.History().done, record.History().done);
    EXPECT_EQ(opened.record.History().undone, record.History().undone);
    while (record.Undo())
        live.push_back(surface.Bytes());
    EXPECT_EQ(live.size(), 10u);   // four units drawn and five edits taken back, and the start
    size_t depth = 1;
    while (opened.record.Undo()) {
        ASSERT_LT(depth, live.size());
        EXPECT_EQ(opened.surface.Bytes(), live[depth]) << "undo " << depth;
        ++depth;
    }
    EXPECT_EQ(depth, live.size());
    // And forward again to the recolour that was undone when it was saved.
    while (opened.record.Redo()) {
    }
    EXPECT_EQ(opened.surface.Bytes(), FullReplay(opened.record));
    EXPECT_NE(opened.surface.Bytes(), live[0]);
}

// Units of ink only, shown and finished: erased ink, eraser strokes, clears
// and a stroke still being drawn are not taken.
TEST(RecordEdit, OnlyFinishedVisibleInkIsEdited)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH);
    Stroke(record, kWave);
    record.EraseDown(30, 30, 5);
    record.EraseUp(40, 40, 5);
    record.Dot(100, 100, 0);
    ASSERT_TRUE(record.Undo());   // the dot
    record.PenDown(150, 20, 1);
    record.PenMove(POINT{160, 30}, 1);
    std::vector<uint32_t> every(record.Units().size());
    for (uint32_t u = 0; u < every.size(); ++u)
        every[u] = u;
    EXPECT_EQ(record.EditableUnits().size(), 1u);
    EXPECT_EQ(record.TransformUnits(every, {1, 0, 0, 5, 5}).size(), 1u);
    record.PenUp(160, 30, 1);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    EXPECT_FALSE(record.DeleteUnits({}));
    EXPECT_TRUE(record.TransformUnits({9999}, {1, 0, 0, 5, 5}).empty());
}

// Pasted ink that no pen could draw is left out, and coordinates land no
// farther than the canvas's limits.
TEST(RecordEdit, PasteLeavesOutInkNoPenDraws)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH);
    EditInk good;
    good.penType = PENTYPE_PEN;
    good.unitWidth = 5;
    good.color = 0x0000FF;
    good.ops = {RecordOp{OpKind::Dot, {40, 40}, 0, kNoUnit}};
    EditInk badPen = good, badWidth = good, badOp = good, far = good;
    badPen.penType = 9;
    badWidth.unitWidth = 400;
    badOp.ops = {RecordOp{OpKind::Clear, {}, 0, kNoUnit}};
    far.ops = {RecordOp{OpKind::Dot, {40000, 40}, 0, kNoUnit}};
    EXPECT_EQ(record.Paste({badPen, good, badWidth, badOp, far}, {}).size(), 1u);
    // Moved far away, it stops at the limit.
    const std::vector<uint32_t> thrown = record.TransformUnits(record.EditableUnits(), {1, 0, 0, 1 << 30, 0});
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(record.InkOf(thrown)[0].ops[0].a[0], kMaxEditReach);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}

// Pasting into a drawing no pen has drawn on yet keeps the ink's colour.
TEST(RecordEdit, PasteIntoANewDrawingKeepsItsColour)
{
    Surface from, into;
    CInkRecord source(from.canvas), target(into.canvas);
    StartDrawing(source, from, kW, kH);
    source.SetColor(0x0000FF);
    Stroke(source, kWave);
    target.Attach(&into.dc, kW, kH);
    target.SetBkColor(0xF0F0F0);
    target.Clear();
    ASSERT_EQ(target.Paste(source.InkOf(source.EditableUnits()), {}).size(), 1u);
    EXPECT_EQ(target.InkOf(target.EditableUnits())[0].color, 0x0000FFu);
    // Brush, width 9 and red as the source drew: the same pixels.
    EXPECT_EQ(into.Bytes(), from.Bytes());
    EXPECT_EQ(into.Bytes(), FullReplay(target));
}

// The lasso takes a unit when at least half of the pixels it changed lie
// inside: a dot exactly half in, mostly in, barely in, all in, all out.
TEST(RecordSelect, AUnitIsTakenWhenHalfItsPixelsLieInside)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH);
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(15);
    const std::vector<BYTE> blank = surface.Bytes();
    record.Dot(100, 75, 0);
    // The pixels the dot changed, to place the lasso's edge among them.
    int left = kW, right = 0;
    std::vector<int> columns(kW, 0);
    int all = 0;
    const std::vector<BYTE> bytes = surface.Bytes();
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const size_t at = size_t(y) * size_t(surface.canvas.m_nStride) + 3 * size_t(x);
            if (std::memcmp(&bytes[at], &blank[at], 3) != 0) {
                ++columns[size_t(x)];
                ++all;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GT(all, 100);
    ASSERT_LT(all, 400);
    // The column the lasso's edge must pass left of for a share of pixels right of it.
    const auto edgeFor = [&](double share) {
        int counted = 0;
        for (int x = right; x >= left; --x) {
            counted += columns[size_t(x)];
            if (counted >= share * all)
                return x;
        }
        return left;
    };
    // Right of this column lies half of the dot, right of the next less.
    const int half = edgeFor(0.5);
    ASSERT_GT(half, left);
    const struct {
        const char* name;
        int edge;       // the lasso is the part of the canvas right of this column
        bool taken;
    } cases[] = {
        {"all inside", 0, true},
        {"mostly inside", edgeFor(0.8), true},
        {"half inside", half, true},
        {"just under half inside", half + 1, false},
        {"barely inside", edgeFor(0.1), false},
        {"outside", right + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<POINT> lasso{{c.edge, 0}, {kW, 0}, {kW, kH}, {c.edge, kH}};
        EXPECT_EQ(record.UnitsInside(lasso).size(), c.taken ? 1u : 0u) << "edge at " << c.edge;
    }
    // A free-hand lasso around it, not a rectangle: a triangle holding it.
    EXPECT_EQ(record.UnitsInside({{60, 20}, {160, 75}, {60, 130}}).size(), 1u);
}

// A stroke across the lasso counts by its own pixels, not by its box: a long
// stroke whose box lies mostly inside but whose ink mostly does not.
TEST(RecordSelect, StrokesCountByTheirOwnPixels)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH);
    // An L: a long leg along the top (outside), a short one down the right.
    Stroke(record, {{10, 10}, {60, 10}, {110, 10}, {160, 10}, {160, 40}, {160, 70}});
    const std::vector<POINT> aroundTheBox{{0, 20}, {kW, 20}, {kW, kH}, {0, kH}};
    EXPECT_TRUE(record.UnitsInside(aroundTheBox).empty());
    const std::vector<POINT> aroundTheTop{{0, 0}, {kW, 0}, {kW, 25}, {0, 25}};
    EXPECT_EQ(record.UnitsInside(aroundTheTop).size(), 1u);
    EXPECT_TRUE(record.UnitsInside({{0, 0}, {5, 0}}).empty());   // no area
}

// Ink an erase-all painted over is not on the picture: nothing selects it,
// and no edit brings it back.
TEST(RecordEdit, InkBeforeAnEraseAllIsNotTaken)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH);
    Stroke(record, kWave);
    record.Clear();
    record.Dot(100, 100, 0);
    EXPECT_EQ(record.EditableUnits().size(), 1u);
    EXPECT_EQ(record.UnitsInside({{0, 0}, {kW, 0}, {kW, kH}, {0, kH}}).size(), 1u);
    ASSERT_TRUE(record.Undo());   // the dot
    ASSERT_TRUE(record.Undo());   // the erase-all: the stroke shows again
    EXPECT_EQ(record.EditableUnits().size(), 1u);
    EXPECT_EQ(record.TransformUnits({0, 1, 2, 3}, {1, 0, 0, 3, 3}).size(), 1u);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
}

// A picture pasted from another program is a unit of its own: laid on where
// it lands with its coverage, moved and scaled like ink, kept in the file.
TEST(RecordEdit, APictureUnitMovesScalesAndReopens)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kW, kH, true);
    Stroke(record, kWave);
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(qRgba(200, 30, 30, 255));
    for (int x = 0; x < 20; ++x)
        image.setPixel(x, 0, qRgba(0, 0, 255, 128));   // a half-covering row
    auto picture = std::make_shared<RecordPicture>();
    ASSERT_TRUE(InkPictureFromImage(image, picture.get()));
    ASSERT_FALSE(picture->alpha.empty());
    EditInk piece;
    piece.ops = {RecordOp{OpKind::Image, {30, 40, 20, 10}, 0, kNoUnit}};
    piece.picture = picture;
    const std::vector<BYTE> before = surface.Bytes();
    const std::vector<uint32_t> pasted = record.Paste({piece}, {});
    ASSERT_EQ(pasted.size(), 1u);
    const BYTE* inside = &surface.canvas.m_pBits[size_t(45) * size_t(surface.canvas.m_nStride) + 3 * 40];
    EXPECT_EQ(inside[2], 200);   // red, as the picture is
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    // The lasso takes it by its rectangle.
    EXPECT_EQ(record.UnitsInside({{25, 35}, {55, 35}, {55, 55}, {25, 55}}), pasted);
    const std::vector<uint32_t> moved = record.TransformUnits(pasted, {2, 30, 40, 50, 20});
    ASSERT_EQ(moved.size(), 1u);
    const RecordOp op = record.InkOf(moved)[0].ops[0];
    EXPECT_EQ(op.a[0], 80);
    EXPECT_EQ(op.a[2], 40);
    EXPECT_EQ(op.a[3], 20);
    EXPECT_EQ(surface.Bytes(), FullReplay(record));
    const std::vector<BYTE> after = surface.Bytes();

    Reopened opened(record);
    EXPECT_EQ(opened.surface.Bytes(), after);
    ASSERT_TRUE(opened.record.Undo());
    ASSERT_TRUE(opened.record.Undo());
    EXPECT_EQ(opened.surface.Bytes(), before);
}

// An edit undone at once puts back the pixels it kept from before it, and
// gives up the pixel copies its replay had patched: everything after (more
// strokes, edits of ink older and newer than those copies, their undo and
// redo) still replays exactly. Undone later, after other steps, it replays.
TEST(RecordEdit, AnEditUndoneAtOnceAndEverythingAfterMatchAFullReplay)
{
    Surface surface;
    CInkRecord record(surface.canvas);
    record.m_nCheckpointEvery = 16;   // many copies along the drawing
    StartDrawing(record, surface, kW, kH);
    DrawSome(record);
    for (int i = 0; i < 8; ++i)
        Stroke(record, Shifted(kWave, 6 * i - 10, 9 * i - 20), uint32_t(i % 3));
    const std::vector<uint32_t> units = record.EditableUnits();
    ASSERT_EQ(units.size(), 12u);
    const std::vector<BYTE> drawn = surface.Bytes();
    const auto exact = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(surface.Bytes(), FullReplay(record));
    };

    // The oldest and a newer stroke moved, undone at once.
    ASSERT_FALSE(record.TransformUnits({units[0], units[9]}, {1, 0, 0, 23, 11}).empty());
    const std::vector<BYTE> moved = surface.Bytes();
    EXPECT_EQ(Undone(record), drawn);
    exact("undone at once");

    // Later steps lean on the copies that are left.
    Stroke(record, Shifted(kWave, 40, 50));
    exact("a stroke after");
    ASSERT_FALSE(record.TransformUnits({units[5]}, {0.5, 60, 60, 0, 0}).empty());
    exact("a middle stroke scaled");
    ASSERT_TRUE(record.Undo());
    exact("its undo");
    ASSERT_TRUE(record.DeleteUnits({units[1], units[11]}));
    exact("deleted");
    Stroke(record, Shifted(kWave, -5, 70));
    exact("a stroke after the deletion");
    ASSERT_TRUE(record.Undo());   // the stroke
    ASSERT_TRUE(record.Undo());   // the deletion, after another step: replayed
    exact("the deletion undone later");
    EXPECT_EQ(Undone(record), drawn);   // the first stroke after
    ASSERT_TRUE(record.Redo());
    ASSERT_TRUE(record.Redo());
    ASSERT_TRUE(record.Redo());
    exact("all redone");
    // The first move, undone at once again, then redone.
    const std::vector<BYTE> before = surface.Bytes();
    ASSERT_FALSE(record.TransformUnits({units[2], units[7]}, {1, 0, 0, -15, 8}).empty());
    const std::vector<BYTE> movedAgain = surface.Bytes();
    EXPECT_EQ(Undone(record), before);
    exact("a second move undone at once");
    ASSERT_TRUE(record.Redo());
    EXPECT_EQ(surface.Bytes(), movedAgain);
    exact("and redone");
    EXPECT_NE(moved, drawn);
}

// A lasso across many long strokes draws their masks on several threads:
// each unit is taken exactly when at least half of the pixels it draws alone,
// on a canvas of its own, lie inside, as one thread would count them.
TEST(RecordSelect, ALassoAcrossManyStrokesCountsEachByItsOwnPixels)
{
    constexpr int kWide = 1200, kTall = 900;
    Surface surface;
    CInkRecord record(surface.canvas);
    StartDrawing(record, surface, kWide, kTall);
    record.SetPenType(PENTYPE_PEN);
    record.SetWidth(9);
    std::mt19937 random(5);
    for (int s = 0; s < 80; ++s) {
        std::vector<POINT> points;
        const int y = 20 + int(random() % (kTall - 40));
        // Across most of the canvas, so that the lasso's edge cuts them at
        // every share of their length.
        const int from = int(random() % 500), to = 700 + int(random() % 480);
        for (int x = from; x <= to; x += 40)
            points.push_back({x, std::clamp(y + int(random() % 41) - 20, 0, kTall - 1)});
        Stroke(record, points, uint32_t(s % 4));
    }
    const std::vector<POINT> lasso{{0, 0}, {610, 0}, {650, kTall}, {0, kTall}};
    const std::vector<uint32_t> taken = record.UnitsInside(lasso);

    // Each stroke alone on a black canvas, its pixels counted in the lasso.
    const auto insideLasso = [&](int x, int y) {
        const double cy = y + 0.5, cx = x + 0.5;
        return cx < 610 + (650 - 610) * cy / kTall;
    };
    std::vector<uint32_t> expected;
    for (uint32_t u : record.EditableUnits()) {
        const RecordUnit& unit = record.Units()[u];
        CInkCanvas alone;
        alone.Attach(nullptr, kWide, kTall);
        alone.SetPenType(unit.penType);
        alone.SetWidth(unit.width);
        alone.SetColor(0xFFFFFF);
        for (RecordOp op : record.Ops()) {
            if (op.unit != u)
                continue;
            op.unit = kNoUnit;
            CInkRecord::Execute(alone, nullptr, op, {}, {}, {});
        }
        size_t all = 0, inside = 0;
        for (int y = 0; y < kTall; ++y) {
            for (int x = 0; x < kWide; ++x) {
                const BYTE* p = alone.m_pBits + size_t(y) * size_t(alone.m_nStride) + 3 * size_t(x);
                if (p[0] | p[1] | p[2]) {
                    ++all;
                    inside += insideLasso(x, y);
                }
            }
        }
        if (all > 0 && 2 * inside >= all)
            expected.push_back(u);
    }
    EXPECT_GT(expected.size(), 10u);
    EXPECT_LT(expected.size(), 70u);
    EXPECT_EQ(taken, expected);
    // Again from the masks kept: the same units.
    EXPECT_EQ(record.UnitsInside(lasso), expected);
}
