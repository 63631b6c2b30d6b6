// The codec libraries' side of a replay's video, built as the module
// libinkora_media.so and loaded only when a video is written (see
// VideoEncoder.h): WebM (VP9 4:4:4 through libavcodec/libavformat) and
// animated lossless WebP (libwebp). Frames come as the replay's canvas.
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
#include <webp/encode.h>
#include <webp/mux.h>
}

#include "document/VideoEncoder.h"
#include "engine/InkCanvas.h"

namespace {

// Scales the replay's surface into frames of the video's size and format.
// The video has the canvas's size at the end of the drawing; a frame from
// before the canvas grew shows the smaller canvas at its top-left at the same
// scale, the rest as the window shows what lies beyond a canvas, never the
// smaller canvas stretched over the frame.
class CFrameScaler {
public:
    static constexpr uint8_t kBeyondCanvas = 0x7A;   // grey, as the window's

    // Makes no context yet: each is made by the first Scale that needs it, so a replay whose
    // canvas never grew holds only m_sws.
    CFrameScaler(int width, int height, AVPixelFormat format, int canvasWidth, int canvasHeight)
        : m_width(width), m_height(height), m_format(format), m_canvasWidth(canvasWidth), m_canvasHeight(canvasHeight)
    {
    }
    ~CFrameScaler()
    {
        sws_freeContext(m_sws);
        sws_freeContext(m_swsPart);
        sws_freeContext(m_swsOut);
    }
    // Planes and strides belong to the caller and must fit a frame of the video's size and format.
    // False when there is no canvas to read or a context or conversion fails; the planes may then
    // be partly written.
    bool Scale(const CInkCanvas& canvas, uint8_t* const planes[], const int strides[])
    {
        if (!canvas.m_pBits || canvas.m_nWidth <= 0 || canvas.m_nHeight <= 0)
            return false;
        const uint8_t* from[] = {canvas.m_pBits};
        const int fromStride[] = {canvas.m_nStride};
        // One smaller side is enough. With a final canvas of 2000 x 1000, a canvas of 1500 x 1000
        // goes through ScalePart; scaled straight to the frame it would come out a third too wide.
        if (canvas.m_nWidth < m_canvasWidth || canvas.m_nHeight < m_canvasHeight)
            return ScalePart(canvas, from, fromStride, planes, strides);
        m_sws = Context(m_sws, canvas.m_nWidth, canvas.m_nHeight, m_width, m_height, m_format);
        // sws_scale returns the number of rows it wrote, so anything but the full height counts as
        // a failure.
        return m_sws && sws_scale(m_sws, from, fromStride, 0, canvas.m_nHeight, planes, strides) == m_height;
    }

private:
    // Area averaging shrinks; at the same size every pixel is copied as it is.
    static SwsContext* Context(SwsContext* cached, int w, int h, int toW, int toH, AVPixelFormat to)
    {
        const bool same = w == toW && h == toH;
        // Gives back the cached context when nothing changed, otherwise frees it and makes
        // another. The caller must therefore put the result in the member it passed in, even when
        // it is null, or the member would point at a freed context.
        return sws_getCachedContext(cached, w, h, AV_PIX_FMT_BGR24, toW, toH, to,
                                    (same ? SWS_POINT : SWS_AREA) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                    nullptr, nullptr);
    }
    // The smaller canvas scaled into its part of a frame of grey, then the
    // frame into the video's format.
    bool ScalePart(const CInkCanvas& canvas, const uint8_t* const from[], const int fromStride[],
                   uint8_t* const planes[], const int strides[])
    {
        // The canvas's share of the frame: 1500 of 2000 canvas pixels in a video 1000 wide is 1500
        // * 1000 / 2000 = 750. The clamp keeps a sliver that rounds to 0 at one pixel, and keeps
        // the part from running past the frame's buffer.
        const int partW = std::clamp(int(std::lround(double(canvas.m_nWidth) * m_width / m_canvasWidth)), 1, m_width);
        const int partH = std::clamp(int(std::lround(double(canvas.m_nHeight) * m_height / m_canvasHeight)), 1, m_height);
        const int stride = m_width * 3;
        // Grey is laid down again for each frame, before the part is drawn, since the buffer still
        // holds the frame before. The size stays the same, so the memory is reused.
        m_frame.assign(size_t(stride) * size_t(m_height), kBeyondCanvas);
        m_swsPart = Context(m_swsPart, canvas.m_nWidth, canvas.m_nHeight, partW, partH, AV_PIX_FMT_BGR24);
        // Same size in and out, so this step changes only the pixel format and the edge between
        // canvas and grey stays sharp.
        m_swsOut = Context(m_swsOut, m_width, m_height, m_width, m_height, m_format);
        if (!m_swsPart || !m_swsOut)
            return false;
        uint8_t* part[] = {m_frame.data()};
        // The stride is the whole frame's, not the part's: each row of the part starts at the left
        // edge of a frame row and leaves the grey to its right alone.
        const int partStride[] = {stride};
        if (sws_scale(m_swsPart, from, fromStride, 0, canvas.m_nHeight, part, partStride) != partH)
            return false;
        const uint8_t* whole[] = {m_frame.data()};
        return sws_scale(m_swsOut, whole, partStride, 0, m_height, planes, strides) == m_height;
    }

    int m_width, m_height;
    AVPixelFormat m_format;
    int m_canvasWidth, m_canvasHeight;
    SwsContext* m_sws = nullptr;
    SwsContext* m_swsPart = nullptr;
    SwsContext* m_swsOut = nullptr;
    std::vector<uint8_t> m_frame;   // BGR, the video's size
};

// A seekable file in memory for the muxer (WebM goes back to fill in sizes).
struct MemoryFile {
    std::vector<uint8_t> bytes;
    int64_t at = 0;
    // Overwrites what lies at the position and grows the file only past its end: with 100 bytes, 4
    // bytes at 10 change nothing in size, 4 bytes at 98 make it 102. The full size is returned
    // because everything was taken.
    static int Write(void* opaque, uint8_t* data, int size)
    {
        auto* file = static_cast<MemoryFile*>(opaque);
        if (size_t(file->at) + size_t(size) > file->bytes.size())
            file->bytes.resize(size_t(file->at) + size_t(size));
        std::memcpy(file->bytes.data() + file->at, data, size_t(size));
        file->at += size;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* file = static_cast<MemoryFile*>(opaque);
        whence &= ~AVSEEK_FORCE;
        // A question about the size, not a move: the position must stay where it is.
        if (whence == AVSEEK_SIZE)
            return int64_t(file->bytes.size());
        const int64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? int64_t(file->bytes.size()) : 0;
        if (base + offset < 0)
            return -1;
        // A position past the end is accepted; the next Write resizes up to it, and the gap reads
        // as zeros.
        file->at = base + offset;
        return file->at;
    }
};

QString AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// The encoder and muxer of one WebM video, freed whatever happens.
struct WebmWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVIOContext* io = nullptr;
    MemoryFile file;
    // Open may have stopped at any step, so each pointer may still be null. The stream belongs to
    // the format and goes with it. The I/O context is ours: it is detached from the format first,
    // and its buffer is freed through io->buffer, because libavformat may have replaced the one
    // Open allocated and avio_context_free leaves the buffer behind.
    ~WebmWriter()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format)
            format->pb = nullptr;
        avformat_free_context(format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Call once, before Send or Finish. The address of file is handed to the I/O callbacks, so the
    // writer must not be moved or copied afterwards.
    bool Open(const VideoEncoderSetup& setup, QString* why)
    {
        av_log_set_level(AV_LOG_ERROR);   // the encoder's banner is no message of ours
        const AVCodec* vp9 = avcodec_find_encoder_by_name("libvpx-vp9");
        if (!vp9) {
            *why = QStringLiteral("this machine's libavcodec has no VP9 encoder (libvpx)");
            return false;
        }
        if (avformat_alloc_output_context2(&format, nullptr, "webm", nullptr) < 0 || !format) {
            *why = QStringLiteral("no WebM writer in libavformat");
            return false;
        }
        codec = avcodec_alloc_context3(vp9);
        stream = avformat_new_stream(format, nullptr);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!codec || !stream || !frame || !packet) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        const int fps = std::max(setup.fps, 1);
        codec->width = setup.width;
        codec->height = setup.height;
        codec->pix_fmt = AV_PIX_FMT_YUV444P;   // no shared colour between pixels: thin coloured ink stays its colour
        codec->time_base = AVRational{1, fps};
        codec->framerate = AVRational{fps, 1};
        // At most ten seconds between key frames (300 frames at 30 a second), which bounds how far
        // a player has to decode when it seeks.
        codec->gop_size = fps * 10;
        codec->thread_count = std::max(setup.threads, 1);
        // With libvpx, a bit rate of 0 together with crf means constant quality; another value
        // would make it a ceiling on the rate.
        codec->bit_rate = 0;
        // The colours as the scaler converts them (BT.601, studio range),
        // which is what players assume of a video that names none.
        codec->color_range = AVCOL_RANGE_MPEG;
        // Constant quality, fast: ink on paper is mostly still between frames.
        av_opt_set(codec->priv_data, "deadline", "realtime", 0);
        av_opt_set(codec->priv_data, "cpu-used", "8", 0);
        av_opt_set(codec->priv_data, "crf", "15", 0);
        av_opt_set(codec->priv_data, "row-mt", "1", 0);
        // Must be set before the codec is opened: WebM keeps codec headers in the file's header,
        // not in the packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(codec, vp9, nullptr);
        if (result < 0) {
            *why = QStringLiteral("the VP9 encoder did not start: %1").arg(AvError(result));
            return false;
        }
        // Only after the codec is open, so that what the encoder filled in while opening reaches
        // the stream too.
        avcodec_parameters_from_context(stream->codecpar, codec);
        stream->time_base = codec->time_base;
        frame->format = codec->pix_fmt;
        frame->width = setup.width;
        frame->height = setup.height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        constexpr int kBuffer = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        // Opened for writing (the 1) with no read callback. The context takes the buffer over only
        // on success, hence the separate av_free below.
        io = avio_alloc_context(buffer, kBuffer, 1, &file, nullptr, &MemoryFile::Write, &MemoryFile::Seek);
        if (!io) {
            av_free(buffer);
            *why = QStringLiteral("out of memory");
            return false;
        }
        format->pb = io;
        // The muxer may replace the stream's time base here, which is why Send rescales each
        // packet.
        result = avformat_write_header(format, nullptr);
        if (result < 0) {
            *why = QStringLiteral("the WebM header: %1").arg(AvError(result));
            return false;
        }
        return true;
    }

    // One frame in, then all packets that are ready out; there may be none, as an encoder can hold
    // frames back. A null frame tells the encoder that no more will come and drains it. EAGAIN
    // (wants more input) and EOF (drained) are the normal ends; an error from sending, receiving
    // or writing falls through to the message.
    bool Send(const AVFrame* sent, QString* why)
    {
        int result = avcodec_send_frame(codec, sent);
        while (result >= 0) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                break;
            // From frame counts to the muxer's units: at 30 frames a second and a stream in
            // milliseconds, frame 3 becomes 100.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same one serves the
            // next round.
            result = av_interleaved_write_frame(format, packet);
        }
        *why = QStringLiteral("encoding: %1").arg(AvError(result));
        return false;
    }

    // The order matters: the last packets, then the trailer, which may seek back to fill in sizes,
    // then the flush, so that what is still in the I/O buffer reaches file before its bytes are
    // taken.
    bool Finish(QString* why)
    {
        if (!Send(nullptr, why))
            return false;
        const int result = av_write_trailer(format);
        avio_flush(io);
        if (result < 0) {
            *why = QStringLiteral("the WebM trailer: %1").arg(AvError(result));
            return false;
        }
        return true;
    }
};

class CWebmEncoder final : public IVideoEncoder {
public:
    explicit CWebmEncoder(const VideoEncoderSetup& setup)
        : m_setup(setup), m_scaler(setup.width, setup.height, AV_PIX_FMT_YUV444P, setup.canvasWidth, setup.canvasHeight)
    {
    }
    // Must succeed before Add or Finish, which use the frame and codec it makes.
    bool Open(QString* why) { return m_writer.Open(m_setup, why); }
    bool Add(const CInkCanvas& canvas, bool last, QString* why) override
    {
        // The encoder may still hold a reference to the last frame's pixels; this gives the frame
        // a buffer of its own in that case, so drawing the next picture doesn't change one being
        // encoded.
        if (av_frame_make_writable(m_writer.frame) < 0
            || !m_scaler.Scale(canvas, m_writer.frame->data, m_writer.frame->linesize)) {
            *why = QStringLiteral("a frame could not be made");
            return false;
        }
        // Time in frames, in the codec's time base of 1 / fps. A frame that could not be scaled
        // takes no number.
        m_writer.frame->pts = m_next++;
        // The finished drawing as a picture of its own, not a change to the
        // frames before: the video ends on it sharp.
        m_writer.frame->pict_type = last ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        return m_writer.Send(m_writer.frame, why);
    }
    // Ends the video: the encoder is drained and the bytes are moved out, so neither Add nor
    // Finish may follow.
    bool Finish(std::vector<uint8_t>* bytes, QString* why) override
    {
        if (!m_writer.Finish(why))
            return false;
        *bytes = std::move(m_writer.file.bytes);
        return true;
    }

private:
    VideoEncoderSetup m_setup;
    WebmWriter m_writer;
    CFrameScaler m_scaler;
    int64_t m_next = 0;
};

class CWebpEncoder final : public IVideoEncoder {
public:
    explicit CWebpEncoder(const VideoEncoderSetup& setup)
        : m_setup(setup), m_scaler(setup.width, setup.height, AV_PIX_FMT_BGR24, setup.canvasWidth, setup.canvasHeight),
          m_pixels(size_t(setup.width) * size_t(setup.height) * 3)
    {
    }
    ~CWebpEncoder() override
    {
        if (m_encoder)
            WebPAnimEncoderDelete(m_encoder);
    }
    bool Open(QString* why)
    {
        WebPAnimEncoderOptions animation;
        // Both check the library's version against the headers and fill in defaults, so they come
        // before any field is set.
        if (!WebPAnimEncoderOptionsInit(&animation) || !WebPConfigInit(&m_config)) {
            *why = QStringLiteral("this machine's libwebp does not match its headers");
            return false;
        }
        // 0 repeats the animation without end.
        animation.anim_params.loop_count = 0;
        m_config.lossless = 1;
        m_config.method = 1;
        m_config.quality = 25;   // effort: quick; lossless whatever it is
        m_encoder = WebPAnimEncoderNew(m_setup.width, m_setup.height, &animation);
        if (!m_encoder) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        return true;
    }
    // The flag for the last frame goes unused: every frame is lossless, so the last is as exact as
    // the others.
    bool Add(const CInkCanvas& canvas, bool, QString* why) override
    {
        uint8_t* planes[] = {m_pixels.data()};
        const int strides[] = {m_setup.width * 3};
        if (!m_scaler.Scale(canvas, planes, strides)) {
            *why = QStringLiteral("a frame could not be made");
            return false;
        }
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Set before the import, which then keeps the pixels as ARGB; otherwise it would convert
        // them to YUV and lose colour detail.
        picture.use_argb = 1;
        picture.width = m_setup.width;
        picture.height = m_setup.height;
        const bool added = WebPPictureImportBGR(&picture, m_pixels.data(), strides[0])
                           && WebPAnimEncoderAdd(m_encoder, &picture, Timestamp(m_frames), &m_config);
        // The import allocated the picture's pixels; they are freed whether or not the frame was
        // added.
        WebPPictureFree(&picture);
        if (!added) {
            *why = QStringLiteral("encoding: %1").arg(QString::fromUtf8(WebPAnimEncoderGetError(m_encoder)));
            return false;
        }
        ++m_frames;
        return true;
    }
    bool Finish(std::vector<uint8_t>* bytes, QString* why) override
    {
        WebPData data;
        WebPDataInit(&data);
        // A null frame closes the animation, and its timestamp is where the last frame ends: after
        // 90 frames at 30 a second, 3000 ms.
        const bool assembled = WebPAnimEncoderAdd(m_encoder, nullptr, Timestamp(m_frames), nullptr)
                               && WebPAnimEncoderAssemble(m_encoder, &data);
        if (assembled)
            bytes->assign(data.bytes, data.bytes + data.size);
        // Frees the library's buffer, so only after the copy; after a failure it is still the
        // empty value from WebPDataInit.
        WebPDataClear(&data);
        if (!assembled)
            *why = QStringLiteral("encoding: %1").arg(QString::fromUtf8(WebPAnimEncoderGetError(m_encoder)));
        return assembled;
    }

private:
    // Start of frame k in milliseconds, worked out from k and not by adding up rounded durations,
    // so rounding doesn't pile up: at 30 a second 0, 33, 66, 100. The clamp rules out division by
    // 0 and keeps frames at least 1 ms apart, and the product is 64-bit so that it doesn't
    // overflow.
    int Timestamp(size_t k) const
    {
        return int(int64_t(k) * 1000 / std::clamp(m_setup.fps, 1, 1000));
    }
    VideoEncoderSetup m_setup;
    CFrameScaler m_scaler;
    std::vector<uint8_t> m_pixels;
    WebPConfig m_config{};
    WebPAnimEncoder* m_encoder = nullptr;
    size_t m_frames = 0;
};

} // namespace

// C linkage and default visibility keep this name findable in the module as the string
// INKORA_MEDIA_VERSION_SYMBOL; renaming one means renaming the other.
extern "C" __attribute__((visibility("default"))) const char* InkoraMediaVersion()
{
    return INKORA_MEDIA_VERSION;
}

// The caller owns the encoder returned. Both pointers must be valid: setup is copied into the
// encoder, and why is written on failure.
extern "C" __attribute__((visibility("default"))) IVideoEncoder* InkoraMediaCreateVideoEncoder(
    const VideoEncoderSetup* setup, QString* why)
{
    if (setup->kind == VideoKind::WebM) {
        auto encoder = std::make_unique<CWebmEncoder>(*setup);
        // Released to the caller only once open; otherwise the unique_ptr destroys the half-opened
        // encoder and null goes back with the reason in why.
        return encoder->Open(why) ? encoder.release() : nullptr;
    }
    auto encoder = std::make_unique<CWebpEncoder>(*setup);
    return encoder->Open(why) ? encoder.release() : nullptr;
}
