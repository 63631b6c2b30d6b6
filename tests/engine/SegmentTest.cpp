#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CanvasFixture.h"

namespace {

// Subdivides the window's curve between the given end nodes and returns the
// nodes in list order.
std::vector<tagFPOINT_NODE> SubdivideBetween(CInkCanvas& canvas, tagFPOINT3 from, tagFPOINT3 to)
{
    CNodeList list;
    tagFPOINT_NODE s, e;
    static_cast<tagFPOINT3&>(s) = from;
    s.t = 0;
    static_cast<tagFPOINT3&>(e) = to;
    e.t = 1;
    const auto head = list.AddHead(s);
    const auto tail = list.AddTail(e);
    canvas.Subdivide(head, tail, list);
    std::vector<tagFPOINT_NODE> nodes;
    for (auto pos = list.GetHeadPosition(); pos != CNodeList::kNone; pos = list.GetNext(pos))
        nodes.push_back(list.GetAt(pos));
    return nodes;
}

// Tessellates the current window's span the way RenderSegment does.
std::vector<tagFPOINT_NODE> Tessellate(CInkCanvas& canvas)
{
    tagFPOINT3 start, end;
    canvas.m_pWindow->Evaluate(0, &start);
    canvas.m_pWindow->Evaluate(1, &end);
    return SubdivideBetween(canvas, start, end);
}

void PushSamples(CInkCanvas& canvas, std::initializer_list<std::pair<int, int>> samples)
{
    for (auto [x, y] : samples)
        canvas.m_pWindow->Push(x, y, 0);
}

TEST(NodeList, KeepsInsertionOrderAndItsCapacity)
{
    CNodeList list;
    tagFPOINT_NODE n;
    n.t = 0;
    const auto a = list.AddHead(n);
    n.t = 1;
    list.AddTail(n);
    n.t = 0.5f;
    list.InsertAfter(a, n);
    std::vector<float> ts;
    for (auto pos = list.GetHeadPosition(); pos != CNodeList::kNone; pos = list.GetNext(pos))
        ts.push_back(list.GetAt(pos).t);
    EXPECT_EQ(ts, (std::vector<float>{0, 0.5f, 1}));
    while (list.GetCount() < CNodeList::kCapacity)
        list.AddTail(n);
    EXPECT_EQ(list.InsertAfter(a, n), CNodeList::kNone);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeadPosition(), CNodeList::kNone);
}

TEST(Subdivide, TheDistanceTestComesFirstAndStopsBelowSevenAndAHalf)
{
    CInkCanvas canvas;
    // A window whose midpoint lies far off any short piece: only the distance
    // test can keep it out.
    // Its midpoint is (3.75, 2.875), beside every short piece tried below.
    PushSamples(canvas, {{0, 0}, {0, 3}, {0, 3}, {0, 0}});
    canvas.m_pWindow->m_pSamples[2].x = 7.5f;
    canvas.m_pWindow->m_pSamples[3].x = 7.5f;
    const std::pair<tagFPOINT3, bool> cases[] = {
        {{3, 4.4f, 0}, false}, {{7.4f, 0, 0}, false}, {{-7.4f, 0, 0}, false},
        {{7.5f, 0, 0}, true},  {{0, 7.5f, 0}, true},  {{3.75f, -3.75f, 0}, true},
    };
    for (auto [end, split] : cases)
        EXPECT_EQ(SubdivideBetween(canvas, tagFPOINT3{0, 0, 0}, end).size() > 2, split) << end.x << ", " << end.y;
}

TEST(Subdivide, StraightSpansAreNotSplit)
{
    CInkCanvas canvas;
    PushSamples(canvas, {{0, 0}, {40, 0}, {80, 0}, {120, 0}});
    const auto nodes = Tessellate(canvas);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].x, 40);
    EXPECT_EQ(nodes[1].x, 80);
}

TEST(Subdivide, ACurveDoublingBackIsDrawnAsOneLine)
{
    CInkCanvas canvas;
    PushSamples(canvas, {{0, 0}, {30, 0}, {60, 0}, {0, 0}});
    const auto nodes = Tessellate(canvas);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].x, 30);
    EXPECT_EQ(nodes[1].x, 45);
}

TEST(Subdivide, BentSpansAreSplitInOrder)
{
    CInkCanvas canvas;
    PushSamples(canvas, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const auto nodes = Tessellate(canvas);
    ASSERT_GT(nodes.size(), 4u);
    ASSERT_LT(nodes.size(), 180u);
    for (size_t i = 1; i < nodes.size(); ++i) {
        EXPECT_LT(nodes[i - 1].t, nodes[i].t);
        const float gap = fabsf(nodes[i].x - nodes[i - 1].x) + fabsf(nodes[i].y - nodes[i - 1].y);
        EXPECT_LT(gap, 40.0f);
    }
}

TEST(Subdivide, StopsAtTheNodeLimit)
{
    CInkCanvas canvas;
    // A small loop far out, where floats are 256 apart: every midpoint rounds
    // off the chord, so no piece ever tests straight.
    PushSamples(canvas, {{2000000000, 2000000000}, {2000003000, 2000001000},
                         {2000000000, 2000004000}, {2000006000, 2000000000}});
    const auto nodes = Tessellate(canvas);
    EXPECT_EQ(nodes.size(), 180u);
    for (size_t i = 1; i < nodes.size(); ++i)
        ASSERT_LE(nodes[i - 1].t, nodes[i].t);   // halving t runs out of float bits here
}

TEST(RenderSegment, FirstSpanStartsAtItsCurveLaterSpansAtTheStoredEnd)
{
    TestCanvas t;
    CSplineWindow& w = *t.canvas.m_pWindow;
    PushSamples(t.canvas, {{10, 10}, {20, 12}, {30, 18}, {40, 30}});
    EXPECT_FALSE(w.m_bEndValid);
    t.canvas.RenderSegment();
    EXPECT_TRUE(w.m_bEndValid);
    tagFPOINT3 end;
    w.Evaluate(1, &end);
    EXPECT_EQ(w.m_endPoint.x, end.x);
    EXPECT_EQ(w.m_endPoint.y, end.y);

    // The next span starts at the stored end, not at its own point 0: with a
    // marker stored far from the curve, ink runs from the marker.
    w.Push(50, 40, 0);
    w.m_endPoint = tagFPOINT3{60, 6, 0};
    t.Fill(255);
    t.canvas.RenderSegment();
    EXPECT_NE(t.Bgr(58, 8)[0], 255);
    TestCanvas fresh;
    fresh.Fill(255);
    PushSamples(fresh.canvas, {{20, 12}, {30, 18}, {40, 30}, {50, 40}});
    fresh.canvas.RenderSegment();
    EXPECT_EQ(fresh.Bgr(58, 8)[0], 255);
}

TEST(RenderSegment, AllSamplesAtOnePointDrawNothing)
{
    TestCanvas t;
    t.Fill(255);
    PushSamples(t.canvas, {{5, 5}, {5, 5}, {5, 5}, {5, 5}});
    t.canvas.RenderSegment();
    EXPECT_EQ(t.CountPixelsNot(255), 0);
}

TEST(RenderSegment, OnlyTheBrushReadsPressure)
{
    // Pressure 0 gives the brush factor 0 (no ink); other pens ignore it.
    for (int type : {PENTYPE_PEN, PENTYPE_BRUSH}) {
        TestCanvas t;
        t.Fill(255);
        t.canvas.SetPenType(type);
        t.canvas.m_pTip->m_nGrowth = 8;
        PushSamples(t.canvas, {{5, 20}, {15, 20}, {25, 20}, {35, 20}});
        t.canvas.RenderSegment();
        EXPECT_EQ(t.CountPixelsNot(255) != 0, type == PENTYPE_PEN);
    }
    TestCanvas t;
    t.Fill(255);
    t.canvas.SetPenType(PENTYPE_BRUSH);
    t.canvas.m_pTip->m_nGrowth = 8;
    for (int x : {5, 15, 25, 35})
        t.canvas.m_pWindow->Push(x, 20, 511);
    t.canvas.RenderSegment();
    EXPECT_NE(t.CountPixelsNot(255), 0);
}

} // namespace
