// The benchmarks give QPainter, Cairo and libmypaint the curve pieces recorded
// by bench/StrokeSet.h. Drawing those pieces with the canvas's own line
// rasterizers must give exactly the picture the stroke operations give, or the
// other renderers would not be drawing the same curve.
#include <gtest/gtest.h>

#include "CanvasFixture.h"
#include "bench/StrokeSet.h"

namespace {

using namespace inkbench;

// Draws a record the way the stroke operations do: the dot at pen-down, the
// brush's entry taper per move, each span's pieces, the brush's reset at pen-up.
void DrawRecord(CInkCanvas& canvas, const CurveRecord& record, int penType)
{
    const bool brush = penType == PENTYPE_BRUSH;
    for (const CurveOp& op : record.ops) {
        canvas.SelectTip(op.id);
        CPenTip& tip = *canvas.m_pTip;
        switch (op.kind) {
        case CurveOp::Down:
            if (!brush)
                canvas.Stamp(op.x, op.y, 255);
            break;
        case CurveOp::Move:
            if (brush && tip.m_nGrowth < canvas.m_nPenWidth) {
                tip.BuildRound(float(tip.m_nGrowth));
                ++tip.m_nGrowth;
            }
            break;
        case CurveOp::Span:
            for (int i = 0; i + 1 < op.count; ++i) {
                const tagFPOINT_NODE& p = record.nodes[size_t(op.first + i)];
                const tagFPOINT_NODE& q = record.nodes[size_t(op.first + i + 1)];
                if (brush)
                    canvas.DrawBrushLine(p.x, p.y, PressureFactor(p.z), q.x, q.y, PressureFactor(q.z));
                else
                    canvas.DrawLine(p.x, p.y, q.x, q.y);
            }
            break;
        case CurveOp::Up:
            if (brush) {
                tip.m_nGrowth = 0;
                tip.BuildRound(float(canvas.m_nPenWidth));
            }
            break;
        }
    }
}

struct RecordCase {
    const char* set;
    int penType;
    int width;
};

class BenchCurveRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(BenchCurveRecord, DrawingTheRecordedPiecesGivesTheStrokePicture)
{
    const RecordCase c = GetParam();
    const std::string name = c.set;
    const StrokeSet set = name == "strokes" ? MakeStrokeSet(kSeed, 25, 480, 270)
                          : name == "fingers" ? MakeTenFingerSet(kSeed + 1, 1, 480, 270)
                                              : MakeOffSurfaceSet(kSeed + 2, 15, 480, 270);
    TestCanvas strokes(480, 270), pieces(480, 270);
    for (TestCanvas* t : {&strokes, &pieces}) {
        t->Fill(255);
        t->canvas.SetPenType(c.penType);
        t->canvas.SetWidth(c.width);
        t->canvas.SetColor(kInkColor);
    }
    PlayEvents(strokes.canvas, set);
    const CurveRecord record = RecordCurves(set, c.penType);
    DrawRecord(pieces.canvas, record, c.penType);

    EXPECT_GT(strokes.CountPixelsNot(255), 500);
    EXPECT_TRUE(strokes.Bytes() == pieces.Bytes());
    int spans = 0;
    for (const CurveOp& op : record.ops)
        spans += op.kind == CurveOp::Span;
    // k position-changing moves draw k + 2 spans per stroke.
    int moves = 0;
    for (const CurveOp& op : record.ops)
        moves += op.kind == CurveOp::Move;
    EXPECT_EQ(spans, moves + 2 * set.strokes);
}

INSTANTIATE_TEST_SUITE_P(Sets, BenchCurveRecord,
                         ::testing::Values(RecordCase{"strokes", PENTYPE_PEN, 9},
                                           RecordCase{"strokes", PENTYPE_BRUSH, 20},
                                           RecordCase{"strokes", PENTYPE_HIGHLIGHTER, 4},
                                           RecordCase{"fingers", PENTYPE_BRUSH, 9},
                                           RecordCase{"fingers", PENTYPE_WATERPEN, 20},
                                           RecordCase{"offsurface", PENTYPE_PEN, 20}));

} // namespace
