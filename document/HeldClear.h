// A clear held back while a replay goes on with steps that draw nothing
// (settings, hidden steps): when the next step that draws is a clear too, it
// paints over every pixel and the whole background layer, and the held one
// never needs drawing, so a script or record of many clears of a large
// canvas replays as fast as one. Drawn, in the background colour of its
// moment, before anything else draws or looks at the pixels.
//
//   CHeldClear held;
//   if (!held.Hold(canvas)) canvas.Clear();   // instead of canvas.Clear()
//   ...                                        // settings only
//   held.Draw(canvas);                         // before a stroke, a copy, the end
#pragma once

#include "engine/InkCanvas.h"

// Clears the canvas drawing this notice (empty: the program's own) rather
// than the one it draws for clears of its own.
void ClearWithNotice(CInkCanvas& canvas, const std::vector<std::string>& notice);

class CHeldClear {
public:
    // Holds a clear of canvas instead of drawing it; false (nothing held)
    // when it cannot wait: no surface to clear, or a background picture that
    // may let what lies under it show through.
    // notice: the lines the clear draws (empty: the program's own).
    bool Hold(const CInkCanvas& canvas, const std::vector<std::string>& notice = {});
    // Draws the held clear, if any, as it would have been drawn.
    void Draw(CInkCanvas& canvas);
    bool Held() const { return m_bHeld; }

private:
    bool m_bHeld = false;
    COLORREF m_crBack = 0;
    std::vector<std::string> m_notice;
};
