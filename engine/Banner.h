// The notice drawn on a cleared canvas: twelve lines, 20 pixels apart, the
// first ten blue and the last two red.
#pragma once

#include "platform/WinTypes.h"

constexpr int kBannerLineCount = 12;
constexpr int kBannerLineSpacing = 20;
constexpr int kBannerFirstRedLine = 10;   // zero-based: lines 11 and 12
constexpr COLORREF kBannerNoticeColor = 0xFF0000;   // blue
constexpr COLORREF kBannerRemarkColor = 0x0000FF;   // red

extern const char* const kBannerLines[kBannerLineCount];
