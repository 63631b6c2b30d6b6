// A replay written as a video: WebM (VP9) or, for a name ending in .webp, an
// animated WebP (lossless). Frames are the replay's picture at even steps of
// its play clock (fps a second of video, speed times the pace); the last
// frame is the finished drawing. The file is written through a temporary
// file beside it and appears only whole: a target that cannot be written (a
// folder, FIFO, device, read-only file, a full disk) is refused and leaves
// no file.
//
//   CReplay replay(record);
//   VideoOptions options;                 // 30 fps, as drawn, fitted to 1920 x 1080
//   QString error;
//   if (!WriteReplayVideo(replay, "lesson.webm", options, {}, &error)) ...
#pragma once

#include <QString>

#include <cstddef>
#include <functional>

#include "document/Replay.h"
#include "document/VideoEncoder.h"

// The kind a file name's extension asks for (.webm, .webp); false for others.
bool VideoKindOf(const QString& path, VideoKind* kind);

struct VideoOptions {
    static constexpr int kMinFps = 1, kMaxFps = 120;
    static constexpr double kMinSpeed = 0.25, kMaxSpeed = 16;
    // The size every video is scaled down to fit (the canvas's aspect kept).
    static constexpr int kFitWidth = 1920, kFitHeight = 1080;
    // The largest canvas written at its own size; larger ones are fitted.
    static constexpr int kMaxWidth = 3840, kMaxHeight = 2160;
    int fps = 30;
    double speed = 1;
    bool fit = true;   // scaled down to fit kFitWidth x kFitHeight; false: the canvas's size
    int threads = 2;   // for the VP9 encoder
};

struct VideoPlan {
    int width = 0, height = 0;   // of the video (even for WebM)
    size_t frames = 0;
};

// What a video of the replay would be: its size and number of frames.
VideoPlan PlanVideo(const CReplay& replay, VideoKind kind, const VideoOptions& options);

// Told after each frame; false cancels (the export then writes nothing).
using VideoProgress = std::function<bool(size_t done, size_t frames)>;

// Writes the video; false with *error ("cannot write 'x.webm': ...",
// "cancelled") and no file otherwise. The replay is moved through its positions.
bool WriteReplayVideo(CReplay& replay, const QString& path, const VideoOptions& options,
                      const VideoProgress& progress, QString* error);

// inkora-render --replay: the drawing SCRIPT (an .ink drawing, or a PNG
// with its record) replayed into a video at OUTPUT. On failure false with
// *error = "SCRIPT:LINE: what is wrong" and OUTPUT as it was.
bool RenderReplayVideo(const QString& scriptPath, const QString& outputPath, const VideoOptions& options,
                       QString* error);
