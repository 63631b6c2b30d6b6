#include "engine/plain/ReferencePipeline.h"

#include "engine/InkCanvas.h"
#include "engine/LineWalk.h"

namespace {

// The three stamps of a step, one after another: the pixel on the line, then
// below and above it (horizontal walk) or right and left of it (vertical).
void PlaceEach(CInkCanvas& canvas, int x, int y, const BYTE strength[3], bool horizontal)
{
    canvas.Stamp(x, y, strength[0]);
    canvas.Stamp(horizontal ? x : x + 1, horizontal ? y + 1 : y, strength[1]);
    canvas.Stamp(horizontal ? x : x - 1, horizontal ? y - 1 : y, strength[2]);
}

struct ReferencePenWalk : PenLineWalk {
    void Place(CInkCanvas& canvas, CCoverageCopy&, int x, int y, const BYTE strength[3], bool horizontal)
    {
        PlaceEach(canvas, x, y, strength, horizontal);
    }
};

// The tip itself is rebuilt at every stamped step; steps that stamp nothing
// move its width as tracked, and it is built at that width before the next
// stamp and at the end.
struct ReferenceBrushWalk : BrushPressureWalk {
    using BrushPressureWalk::BrushPressureWalk;

    void Finish(int64_t remaining, CCoverageCopy&)
    {
        Skip(remaining);
        CatchUp();
    }
    void Strengths(float d, float side, float inv, BYTE out[3], CCoverageCopy&)
    {
        f = f + df;
        CatchUp();
        tip.BuildRound(float(tip.m_nGrowth) * f, true);
        builtWidth = 2 * tip.m_fRadius;
        Scaled(d, side, inv, out);
    }
    void Place(CInkCanvas& canvas, CCoverageCopy&, int x, int y, const BYTE strength[3], bool horizontal)
    {
        PlaceEach(canvas, x, y, strength, horizontal);
    }

private:
    void CatchUp()
    {
        if (builtWidth >= 1.0f && 2 * tip.m_fRadius != builtWidth) {
            tip.m_fRadius = 0;   // force the build
            tip.BuildRound(builtWidth, true);
        }
    }
};

} // namespace

namespace reference {

void DrawLine(CInkCanvas& canvas, float x1, float y1, float x2, float y2)
{
    ReferencePenWalk walk;
    canvas.WalkLine(x1, y1, x2, y2, walk);
}

void DrawBrushLine(CInkCanvas& canvas, float x1, float y1, float f1, float x2, float y2, float f2)
{
    ReferenceBrushWalk walk(*canvas.m_pTip, f1, f2);
    canvas.WalkLine(x1, y1, x2, y2, walk);
}

} // namespace reference
