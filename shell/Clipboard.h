// Ink on the clipboard: Inkora's own type holds the units as ink-script
// lines (each unit's pen, then its operations), which another Inkora window
// pastes as ink; beside it a PNG of the ink on a transparent background, which
// other programs take as a picture.
//
//   PutInkOnClipboard(record.InkOf(selected), picture);
//   std::vector<EditInk> ink;
//   QString error;
//   if (ParseInkText(QGuiApplication::clipboard()->mimeData()->data(kInkMimeType), &ink, &error)) ...
#pragma once

#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "document/InkRecord.h"

inline constexpr char kInkMimeType[] = "application/x-inkora-ink";

// What ink on the clipboard may hold.
constexpr qsizetype kMaxInkTextBytes = qsizetype(32) << 20;
constexpr size_t kMaxInkTextOps = 4'000'000;

// The ink as text: per unit "pentype", "width", "color", then its lines.
QByteArray InkText(const std::vector<EditInk>& ink);
// Reads such text; false with a message ("line N: what is wrong") when it
// is malformed or beyond the limits, leaving ink alone.
bool ParseInkText(const QByteArray& text, std::vector<EditInk>* ink, QString* error);

// Puts ink and its picture on the system clipboard.
void PutInkOnClipboard(const std::vector<EditInk>& ink, const QImage& picture);
// Whether the clipboard holds something paste can take: ink, or a picture.
bool ClipboardHasInk();
bool ClipboardHasPicture();
