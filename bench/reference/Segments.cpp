// Frozen copy of the ink engine as it was before its speed work (commit ff6fb4c),
// in namespace inkref: the engine must keep drawing exactly what this draws
// (tests/engine/OptimisedMatchesReferenceTest.cpp). Do not edit.
// Curve spans: adaptive subdivision of the current window's span into a
// polyline, then one anti-aliased line per piece.
#include <cmath>

#include "bench/reference/InkCanvas.h"

namespace inkref {

namespace {

// Pieces shorter than this (|dx| + |dy|, pixels) are drawn straight.
constexpr float kShortPiece = 7.5f;
// cos^2 of about 2 degrees: a midpoint that turns the curve by less stays out.
constexpr double kStraightness = 1.00122;

tagFPOINT_NODE NodeAt(const tagFPOINT3& p, float t)
{
    tagFPOINT_NODE node;
    node.x = p.x;
    node.y = p.y;
    node.z = p.z;
    node.t = t;
    return node;
}

// Brush pressure 0..511 to stroke factor 0..1: f = 2a - a^2, a = z / 511.
float PressureFactor(float z)
{
    const float a = z / 511;
    return 2 * a - a * a;
}

} // namespace

void CInkCanvas::RenderSegment()
{
    CNodeList list;
    CSplineWindow& window = *m_pWindow;

    tagFPOINT3 start;
    if (!window.m_bEndValid) {
        window.Evaluate(0, &start);
        window.m_bEndValid = true;
    } else {
        start = window.m_endPoint;   // exactly where the previous span ended
    }
    tagFPOINT3 end;
    window.Evaluate(1, &end);
    window.m_endPoint = end;

    const CNodeList::POSITION head = list.AddHead(NodeAt(start, 0));
    const CNodeList::POSITION tail = list.AddTail(NodeAt(end, 1));
    Subdivide(head, tail, list);

    const bool brush = m_nPenType == PENTYPE_BRUSH;
    CNodeList::POSITION pos = list.GetHeadPosition();
    for (CNodeList::POSITION next = list.GetNext(pos); next != CNodeList::kNone;
         pos = next, next = list.GetNext(next)) {
        const tagFPOINT_NODE& p = list.GetAt(pos);
        const tagFPOINT_NODE& q = list.GetAt(next);
        if (brush)
            DrawBrushLine(p.x, p.y, PressureFactor(p.z), q.x, q.y, PressureFactor(q.z));
        else
            DrawLine(p.x, p.y, q.x, q.y);
    }
    list.RemoveAll();
}

void CInkCanvas::Subdivide(CNodeList::POSITION a, CNodeList::POSITION b, CNodeList& list)
{
    const tagFPOINT_NODE A = list.GetAt(a);
    const tagFPOINT_NODE B = list.GetAt(b);
    const float dx = A.x - B.x;
    const float dy = A.y - B.y;
    if (std::fabs(dx) + std::fabs(dy) < kShortPiece)
        return;

    const float tm = (A.t + B.t) / 2;
    tagFPOINT3 mid;
    m_pWindow->Evaluate(tm, &mid);
    const tagFPOINT_NODE M = NodeAt(mid, tm);

    // Straight enough when the turn at M is under about 2 degrees:
    // |u|^2 |v|^2 < 1.00122 (u.v)^2. The sign of u.v is lost, so a curve that
    // doubles back at M also ends here.
    const float ux = M.x - A.x, uy = M.y - A.y;
    const float vx = B.x - M.x, vy = B.y - M.y;
    const float dot = ux * vx + uy * vy;
    const double lengths = (double(ux) * ux + double(uy) * uy) * (double(vx) * vx + double(vy) * vy);
    if (lengths < kStraightness * double(dot) * double(dot))
        return;

    if (list.GetCount() >= CNodeList::kCapacity)
        return;
    const CNodeList::POSITION m = list.InsertAfter(a, M);
    Subdivide(a, m, list);
    Subdivide(m, b, list);
}

} // namespace inkref
