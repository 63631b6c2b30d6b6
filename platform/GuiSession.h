// Text and screen access need a running Qt GUI application. Programs without a
// window (the render tool, tests) get one on first use, on the offscreen
// platform when no display is set.
#pragma once

class QFont;

// Makes sure a QGuiApplication exists; returns false when none can be made.
bool EnsureGuiApplication();

// The font text is drawn in: a CJK-capable face picked explicitly, so Chinese
// never renders as empty boxes.
const QFont& DefaultTextFont();
