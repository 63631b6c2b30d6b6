// The encoders behind a replay's video, in a module of their own
// (libinkora_media.so) that is loaded the first time a video is written, so
// that a window that never exports one never maps the codec libraries and
// the hundred libraries they bring (about 17 MB resident).
//
//   VideoEncoderSetup setup{VideoKind::WebM, 1920, 1080, 30, 2, canvasW, canvasH};
//   std::unique_ptr<IVideoEncoder> encoder = CreateVideoEncoder(setup, &why);
//   for (each frame) encoder->Add(canvas, last, &why);
//   encoder->Finish(&bytes, &why);
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CInkCanvas;

enum class VideoKind { WebM, WebP };

struct VideoEncoderSetup {
    VideoKind kind = VideoKind::WebM;
    int width = 0, height = 0;               // of the video
    int fps = 30;
    int threads = 2;                         // for the VP9 encoder
    int canvasWidth = 0, canvasHeight = 0;   // the canvas's size at the end of the drawing
};

class IVideoEncoder {
public:
    virtual ~IVideoEncoder() = default;
    // The canvas as it is now, scaled into the next frame; last: the
    // finished drawing, written as a picture of its own.
    virtual bool Add(const CInkCanvas& canvas, bool last, QString* why) = 0;
    // The whole file's bytes.
    virtual bool Finish(std::vector<uint8_t>* bytes, QString* why) = 0;
};

// Null with *why when the module cannot be loaded or the encoder not started.
std::unique_ptr<IVideoEncoder> CreateVideoEncoder(const VideoEncoderSetup& setup, QString* why);

// The module's entry: its name, and the version both sides must share (the
// interface above is C++ and only matches the build it came with).
#define INKORA_MEDIA_CREATE_VIDEO_ENCODER "InkoraMediaCreateVideoEncoder"
#define INKORA_MEDIA_VERSION_SYMBOL "InkoraMediaVersion"
using CreateVideoEncoderEntry = IVideoEncoder* (*)(const VideoEncoderSetup* setup, QString* why);
using MediaVersionEntry = const char* (*)();
