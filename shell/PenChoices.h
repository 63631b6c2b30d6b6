// The colours and widths one click away: the colour and width toolbar's
// twelve swatches and five width presets, the width steps of [ and ], and
// the names the status bar and the tooltips give them.
//
//   const std::array<COLORREF, 12> swatches = LoadSwatches(QSettings());
//   SwatchName(0);           // "黑色"
//   WidthPresets()[2];       // 9
//   StepWidth(20, +1);       // 20: widths stay 1-20
#pragma once

#include <array>

#include <QString>

#include "engine/InkCanvas.h"
#include "platform/WinTypes.h"

class QSettings;

constexpr int kSwatchCount = 12;
constexpr int kPresetCount = 5;
// The widths a pen can have: 1 up to the canvas's limit, kMaxPenWidth.
constexpr int kMinPenWidth = 1;

using SwatchList = std::array<COLORREF, kSwatchCount>;

// Black, white, two greys and the common hues; the pen commands' own colours
// (black, cyan, green, blue) among them.
const SwatchList& DefaultSwatches();
// The swatches the settings name ("Tools/Swatches": twelve "#RRGGBB" texts);
// the defaults when the entry is missing or is not twelve such colours.
SwatchList LoadSwatches(const QSettings& settings);
// The name of a default swatch's colour, in the program's language; for a
// colour of the settings' own, its "#RRGGBB".
QString SwatchName(COLORREF color);

// 2, 4, 9, 15, 20.
const std::array<int, kPresetCount>& WidthPresets();
// One step thinner (direction -1) or thicker (+1), within 1-20.
int StepWidth(int width, int direction);

// 0x00BBGGRR as "#RRGGBB" and back (false for anything else).
QString ColorText(COLORREF color);
bool ParseColorText(const QString& text, COLORREF* color);
