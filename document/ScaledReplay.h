// A drawing replayed at another resolution than it was drawn at: the same
// operations with every coordinate and size multiplied by a scale, so a page
// printed or exported at 300 dpi is the picture the screen shows, only
// sharper. Widths follow through the engine's own scale of widths
// (CInkCanvas::SetScaledWidth): a width drawn as 9 pixels is a width of 9
// units of `scale` pixels, and the brush measures its speed and widens its
// entry taper in those units, so a brush stroke keeps its shape rather than
// reading as a faster, thinner one. Pictures (an opened photo, a PDF page)
// are drawn at the scaled size: a PDF page rendered afresh at it.
//
//   ParsedRecord page;                       // ParseRecordScript of a page's text
//   CDC dc;  dc.CreateCompatibleDC(nullptr);
//   CInkCanvas canvas;
//   ScaledReplay how;  how.scale = 300.0 / 96;
//   if (ReplayAtScale(page, pdf, how, canvas, dc)) ... canvas.m_pBits
//
// Ink alone (inkOnly): every background the page has (its colour, paper,
// picture, PDF page, notice) is replaced by one plain colour, matte, so two
// replays on black and on white tell each pixel's ink coverage and colour
// (InkLayerFromMattes): the layer laid over a PDF page that stays a PDF page.
#pragma once

#include <QSize>

#include <cstdint>
#include <vector>

#include "document/RecordText.h"

class CPdfSource;

struct ScaledReplay {
    // Pixels of the replay per pixel of the drawing, kMinReplayScale to
    // kMaxReplayScale; a width's scale beyond the engine's own limits is held
    // at them.
    double scale = 1;
    bool inkOnly = false;
    COLORREF matte = 0;
};
constexpr double kMinReplayScale = 1.0 / 16;
constexpr double kMaxReplayScale = 8;

// A canvas's side at scale (at least 1 pixel).
int ScaledSide(int side, double scale);
// The size a drawing's canvas of width x height has at scale.
QSize ScaledCanvasSize(int width, int height, double scale);

// A drawing's canvas as its record leaves it: its first size, grown.
QSize FinalCanvasSize(const ParsedRecord& parsed);

// scale, lowered where a canvas of this size would pass maxPixels or the
// surface's side at it, within the replay's limits: what a page too large
// for its resolution (a poster, a PDF page of 20,000 points) is drawn at.
double ReplayScaleWithin(const QSize& canvas, double scale, long long maxPixels);

// The scale a canvas is replayed at to fill fit x its size in device pixels
// of a printer of dpi dots an inch: the printer's own resolution, but no
// finer than maxDpi and no more than maxPixels in all (a sheet at 1,200 dpi
// would be a surface of half a gigabyte), within the replay's limits.
constexpr int kMaxPrintDpi = 600;
constexpr long long kMaxPrintPixels = 64LL << 20;
double PrintReplayScale(const QSize& canvas, double fit, int dpi, int maxDpi = kMaxPrintDpi,
                        long long maxPixels = kMaxPrintPixels);

// The operations and pictures of parsed as a drawing at how.scale: what
// ReplayAtScale replays. pdf: the document's PDF for 'pdfpage' pictures
// (null: those pages show their background colour). False with *error when
// the scaled canvas could not be had (its size beyond the surface's limits).
bool ScaleRecord(const ParsedRecord& parsed, const CPdfSource* pdf, const ScaledReplay& how,
                 std::vector<RecordOp>* ops, std::vector<RecordPicture>* pictures, QString* error);

// Replays parsed at how.scale on canvas (its drawing forgotten first),
// attached to dc. False with *error when its surface cannot be had.
bool ReplayAtScale(const ParsedRecord& parsed, const CPdfSource* pdf, const ScaledReplay& how, CInkCanvas& canvas,
                   CDC& dc, QString* error = nullptr);

// The ink of one drawing as a layer with coverage: onBlack and onWhite are
// the same ink-only replay on a black and on a white matte (surfaces of
// width x height, rows of stride bytes, blue, green, red). Each pixel's
// coverage is what the two backgrounds differ by; its colour is what it adds
// over black, undone of that coverage. Laid over any background with its
// coverage ("over"), it gives what the engine draws there, within a level or
// two of rounding. rgb: 3 bytes a pixel (red, green, blue), alpha: 1 byte.
// Returns whether any pixel has ink.
bool InkLayerFromMattes(const uint8_t* onBlack, const uint8_t* onWhite, int width, int height, int stride,
                        std::vector<uint8_t>* rgb, std::vector<uint8_t>* alpha);
