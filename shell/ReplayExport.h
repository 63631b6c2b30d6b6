// File > Export Replay: the drawing's replay written as a video (.webm, or an
// animated .webp), with its frame rate, speed and size asked first and a
// progress dialog with Cancel while it is written.
#pragma once

#include <functional>

#include <QString>

#include "document/ReplayVideo.h"

class QWidget;

// Asks for the video's frame rate, speed and size; false when cancelled.
// Tests put their own answer in place.
extern std::function<bool(QWidget*, VideoOptions&)> g_pfnAskVideoOptions;
bool AskVideoOptions(QWidget* parent, VideoOptions& options);

// Writes the replay of record to path with a progress dialog over parent;
// false with *error (or "cancelled") when nothing was written.
bool ExportReplayWithProgress(QWidget* parent, const CInkRecord& record, const ReplayOptions& replayOptions,
                              const QString& path, const VideoOptions& options, QString* error);
