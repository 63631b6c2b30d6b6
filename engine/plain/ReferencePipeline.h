// The engine's reference pipeline: the line rasterizers as plainly as they
// can be written, each stamp placed on its own and blended with table
// look-ups, the brush's tip rebuilt in place (cell by cell) at every step.
// Chosen once, with blendkernel::SelectPipeline(Pipeline::Plain); the fast
// pipeline must draw exactly the same bytes and leave the same tips
// (tests/engine/FastPathsMatchPlainTest.cpp, inkora-bench-identity).
#pragma once

class CInkCanvas;

namespace reference {

void DrawLine(CInkCanvas& canvas, float x1, float y1, float x2, float y2);
void DrawBrushLine(CInkCanvas& canvas, float x1, float y1, float f1, float x2, float y2, float f2);

} // namespace reference
