// Curve spans: adaptive subdivision of the current window's span into a
// polyline, then one anti-aliased line per piece.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/InkCanvas.h"
#include "engine/StampStep.h"

namespace {

// Beyond this (pixels) a span is walked as ever: the walk itself copes.
constexpr float kFarOff = 1.0e7f;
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

// Whether a span of the window, starting at start, can stamp a pixel of the
// limit (a marked square of it, under a limit of squares): each point of the
// span mixes the window's samples with weights of 0 to 1 (de Boor on a
// uniform spline), so it stays inside their box, and so do the straight
// pieces between its points.
bool CInkCanvas::SpanMeetsClip(const tagFPOINT3& start) const
{
    const CSplineWindow& window = *m_pWindow;
    float x0 = start.x, x1 = start.x, y0 = start.y, y1 = start.y;
    for (int i = 0; i <= window.m_nDegree; ++i) {   // every sample Evaluate mixes
        x0 = std::min(x0, window.m_pSamples[i].x);
        x1 = std::max(x1, window.m_pSamples[i].x);
        y0 = std::min(y0, window.m_pSamples[i].y);
        y1 = std::max(y1, window.m_pSamples[i].y);
    }
    if (!(x0 >= -kFarOff && x1 <= kFarOff && y0 >= -kFarOff && y1 <= kFarOff))
        return true;   // no shortcut for coordinates this odd (NaN too)
    // The line walk's own reach around its end points, and rounding.
    const int64_t reach = int64_t(m_pTip->m_nCenter) + 1 + 4 + 2;
    const int64_t left = int64_t(std::floor(x0)) - reach, top = int64_t(std::floor(y0)) - reach;
    const int64_t right = int64_t(std::ceil(x1)) + reach, bottom = int64_t(std::ceil(y1)) + reach;
    if (m_pClipTiles)
        return m_pClipTiles->AnyMarked(left, top, right, bottom);
    const RECT& clip = m_rcClip;
    return clip.left < clip.right && clip.top < clip.bottom && left < clip.right && clip.left <= right &&
           top < clip.bottom && clip.top <= bottom;
}

void CInkCanvas::RenderSegment()
{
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
    // Under a limit most spans are nowhere near it (a unit run for its effect
    // on tips and windows alone has an empty one). A pen's lines leave
    // nothing behind but pixels; the brush's walk also carries its tip's
    // width along, so its spans are always walked.
    const bool brush = m_nPenType == PENTYPE_BRUSH;
    if (m_bClip && !brush && !SpanMeetsClip(start))
        return;

    // The lines of the span share one coverage copy of the tip, kept from
    // span to span: while the tip stays as it was (every span of a pen
    // stroke, and the brush's, whose tip takes the copy's last disc), the
    // next span need not copy it again.
    if (!m_pKeptCopy)
        m_pKeptCopy = std::make_unique<CCoverageCopy>();
    m_pKeptCopy->StillShows(*m_pTip);
    struct SpanCopy {
        CCoverageCopy*& slot;
        ~SpanCopy() { slot = nullptr; }
    } spanCopy{m_pSpanCopy = m_pKeptCopy.get()};

    CNodeList list;
    const CNodeList::POSITION head = list.AddHead(NodeAt(start, 0));
    const CNodeList::POSITION tail = list.AddTail(NodeAt(end, 1));
    Subdivide(head, tail, list);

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
