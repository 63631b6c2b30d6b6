#include "document/ReplayVideo.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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

#include "document/InkScript.h"
#include "document/RecordText.h"
#include "platform/SafeFile.h"

bool VideoKindOf(const QString& path, VideoKind* kind)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("webm"))
        *kind = VideoKind::WebM;
    else if (suffix == QLatin1String("webp"))
        *kind = VideoKind::WebP;
    else
        return false;
    return true;
}

namespace {

// Milliseconds of the play clock each frame stands for.
double FrameMs(const VideoOptions& options)
{
    return 1000.0 * std::clamp(options.speed, VideoOptions::kMinSpeed, VideoOptions::kMaxSpeed)
           / std::clamp(options.fps, VideoOptions::kMinFps, VideoOptions::kMaxFps);
}

// Frame k shows the play clock at k frames; the last, the finished drawing.
size_t PositionOfFrame(const CReplay& replay, const VideoPlan& plan, size_t k, double frameMs)
{
    if (k + 1 >= plan.frames)
        return replay.Length();
    return replay.PositionAtPlayTime(uint64_t(std::floor(double(k) * frameMs)));
}

// Scales the replay's surface into frames of the video's size and format.
// The video has the canvas's size at the end of the drawing; a frame from
// before the canvas grew shows the smaller canvas at its top-left at the same
// scale, the rest as the window shows what lies beyond a canvas, never the
// smaller canvas stretched over the frame.
class CFrameScaler {
public:
    static constexpr uint8_t kBeyondCanvas = 0x7A;   // grey, as the window's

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
    bool Scale(const CInkCanvas& canvas, uint8_t* const planes[], const int strides[])
    {
        if (!canvas.m_pBits || canvas.m_nWidth <= 0 || canvas.m_nHeight <= 0)
            return false;
        const uint8_t* from[] = {canvas.m_pBits};
        const int fromStride[] = {canvas.m_nStride};
        if (canvas.m_nWidth < m_canvasWidth || canvas.m_nHeight < m_canvasHeight)
            return ScalePart(canvas, from, fromStride, planes, strides);
        m_sws = Context(m_sws, canvas.m_nWidth, canvas.m_nHeight, m_width, m_height, m_format);
        return m_sws && sws_scale(m_sws, from, fromStride, 0, canvas.m_nHeight, planes, strides) == m_height;
    }

private:
    // Area averaging shrinks; at the same size every pixel is copied as it is.
    static SwsContext* Context(SwsContext* cached, int w, int h, int toW, int toH, AVPixelFormat to)
    {
        const bool same = w == toW && h == toH;
        return sws_getCachedContext(cached, w, h, AV_PIX_FMT_BGR24, toW, toH, to,
                                    (same ? SWS_POINT : SWS_AREA) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                    nullptr, nullptr);
    }
    // The smaller canvas scaled into its part of a frame of grey, then the
    // frame into the video's format.
    bool ScalePart(const CInkCanvas& canvas, const uint8_t* const from[], const int fromStride[],
                   uint8_t* const planes[], const int strides[])
    {
        const int partW = std::clamp(int(std::lround(double(canvas.m_nWidth) * m_width / m_canvasWidth)), 1, m_width);
        const int partH = std::clamp(int(std::lround(double(canvas.m_nHeight) * m_height / m_canvasHeight)), 1, m_height);
        const int stride = m_width * 3;
        m_frame.assign(size_t(stride) * size_t(m_height), kBeyondCanvas);
        m_swsPart = Context(m_swsPart, canvas.m_nWidth, canvas.m_nHeight, partW, partH, AV_PIX_FMT_BGR24);
        m_swsOut = Context(m_swsOut, m_width, m_height, m_width, m_height, m_format);
        if (!m_swsPart || !m_swsOut)
            return false;
        uint8_t* part[] = {m_frame.data()};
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
        if (whence == AVSEEK_SIZE)
            return int64_t(file->bytes.size());
        const int64_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? int64_t(file->bytes.size()) : 0;
        if (base + offset < 0)
            return -1;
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

    bool Open(const VideoPlan& plan, const VideoOptions& options, QString* why)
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
        const int fps = std::clamp(options.fps, VideoOptions::kMinFps, VideoOptions::kMaxFps);
        codec->width = plan.width;
        codec->height = plan.height;
        codec->pix_fmt = AV_PIX_FMT_YUV444P;   // no shared colour between pixels: thin coloured ink stays its colour
        codec->time_base = AVRational{1, fps};
        codec->framerate = AVRational{fps, 1};
        codec->gop_size = fps * 10;
        codec->thread_count = std::max(options.threads, 1);
        codec->bit_rate = 0;
        // The colours as the scaler converts them (BT.601, studio range),
        // which is what players assume of a video that names none.
        codec->color_range = AVCOL_RANGE_MPEG;
        // Constant quality, fast: ink on paper is mostly still between frames.
        av_opt_set(codec->priv_data, "deadline", "realtime", 0);
        av_opt_set(codec->priv_data, "cpu-used", "8", 0);
        av_opt_set(codec->priv_data, "crf", "15", 0);
        av_opt_set(codec->priv_data, "row-mt", "1", 0);
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(codec, vp9, nullptr);
        if (result < 0) {
            *why = QStringLiteral("the VP9 encoder did not start: %1").arg(AvError(result));
            return false;
        }
        avcodec_parameters_from_context(stream->codecpar, codec);
        stream->time_base = codec->time_base;
        frame->format = codec->pix_fmt;
        frame->width = plan.width;
        frame->height = plan.height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            *why = QStringLiteral("out of memory");
            return false;
        }
        constexpr int kBuffer = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        io = avio_alloc_context(buffer, kBuffer, 1, &file, nullptr, &MemoryFile::Write, &MemoryFile::Seek);
        if (!io) {
            av_free(buffer);
            *why = QStringLiteral("out of memory");
            return false;
        }
        format->pb = io;
        result = avformat_write_header(format, nullptr);
        if (result < 0) {
            *why = QStringLiteral("the WebM header: %1").arg(AvError(result));
            return false;
        }
        return true;
    }

    bool Send(const AVFrame* sent, QString* why)
    {
        int result = avcodec_send_frame(codec, sent);
        while (result >= 0) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                break;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(format, packet);
        }
        *why = QStringLiteral("encoding: %1").arg(AvError(result));
        return false;
    }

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

bool EncodeWebm(CReplay& replay, const VideoPlan& plan, const VideoOptions& options, const VideoProgress& progress,
                std::vector<uint8_t>* bytes, QString* why)
{
    WebmWriter writer;
    if (!writer.Open(plan, options, why))
        return false;
    CFrameScaler scaler(plan.width, plan.height, AV_PIX_FMT_YUV444P, replay.Width(), replay.Height());
    const double frameMs = FrameMs(options);
    for (size_t k = 0; k < plan.frames; ++k) {
        replay.ShowAt(PositionOfFrame(replay, plan, k, frameMs));
        if (av_frame_make_writable(writer.frame) < 0
            || !scaler.Scale(replay.Canvas(), writer.frame->data, writer.frame->linesize)) {
            *why = QStringLiteral("a frame could not be made");
            return false;
        }
        writer.frame->pts = int64_t(k);
        // The finished drawing as a picture of its own, not a change to the
        // frames before: the video ends on it sharp.
        writer.frame->pict_type = k + 1 == plan.frames ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (!writer.Send(writer.frame, why))
            return false;
        if (progress && !progress(k + 1, plan.frames)) {
            *why = QStringLiteral("cancelled");
            return false;
        }
    }
    if (!writer.Finish(why))
        return false;
    *bytes = std::move(writer.file.bytes);
    return true;
}

bool EncodeWebp(CReplay& replay, const VideoPlan& plan, const VideoOptions& options, const VideoProgress& progress,
                std::vector<uint8_t>* bytes, QString* why)
{
    WebPAnimEncoderOptions animation;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&animation) || !WebPConfigInit(&config)) {
        *why = QStringLiteral("this machine's libwebp does not match its headers");
        return false;
    }
    animation.anim_params.loop_count = 0;
    config.lossless = 1;
    config.method = 1;
    config.quality = 25;   // effort: quick; lossless whatever it is
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
        WebPAnimEncoderNew(plan.width, plan.height, &animation), WebPAnimEncoderDelete);
    if (!encoder) {
        *why = QStringLiteral("out of memory");
        return false;
    }
    CFrameScaler scaler(plan.width, plan.height, AV_PIX_FMT_BGR24, replay.Width(), replay.Height());
    std::vector<uint8_t> pixels(size_t(plan.width) * size_t(plan.height) * 3);
    const double frameMs = FrameMs(options);
    const int fps = std::clamp(options.fps, VideoOptions::kMinFps, VideoOptions::kMaxFps);
    const auto timestamp = [&](size_t k) { return int(int64_t(k) * 1000 / fps); };
    for (size_t k = 0; k < plan.frames; ++k) {
        replay.ShowAt(PositionOfFrame(replay, plan, k, frameMs));
        uint8_t* planes[] = {pixels.data()};
        const int strides[] = {plan.width * 3};
        if (!scaler.Scale(replay.Canvas(), planes, strides)) {
            *why = QStringLiteral("a frame could not be made");
            return false;
        }
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = plan.width;
        picture.height = plan.height;
        const bool added = WebPPictureImportBGR(&picture, pixels.data(), strides[0])
                           && WebPAnimEncoderAdd(encoder.get(), &picture, timestamp(k), &config);
        WebPPictureFree(&picture);
        if (!added) {
            *why = QStringLiteral("encoding: %1").arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get())));
            return false;
        }
        if (progress && !progress(k + 1, plan.frames)) {
            *why = QStringLiteral("cancelled");
            return false;
        }
    }
    WebPData data;
    WebPDataInit(&data);
    const bool assembled = WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp(plan.frames), nullptr)
                           && WebPAnimEncoderAssemble(encoder.get(), &data);
    if (assembled)
        bytes->assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    if (!assembled)
        *why = QStringLiteral("encoding: %1").arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get())));
    return assembled;
}

} // namespace

VideoPlan PlanVideo(const CReplay& replay, VideoKind kind, const VideoOptions& options)
{
    // The canvas's size at the end of the drawing.
    VideoPlan plan;
    const int width = std::max(replay.Width(), 1), height = std::max(replay.Height(), 1);
    const bool fit = options.fit || width > VideoOptions::kMaxWidth || height > VideoOptions::kMaxHeight;
    double scale = 1;
    if (fit)
        scale = std::min({1.0, double(VideoOptions::kFitWidth) / width, double(VideoOptions::kFitHeight) / height});
    plan.width = std::max(1, int(std::floor(width * scale)));
    plan.height = std::max(1, int(std::floor(height * scale)));
    if (kind == VideoKind::WebM) {
        // 4:2:0 pictures have even sides.
        plan.width = std::max(2, plan.width & ~1);
        plan.height = std::max(2, plan.height & ~1);
    }
    const double frameMs = FrameMs(options);
    plan.frames = size_t(std::ceil(double(replay.PlayLength()) / frameMs)) + 1;
    return plan;
}

bool WriteReplayVideo(CReplay& replay, const QString& path, const VideoOptions& options,
                      const VideoProgress& progress, QString* error)
{
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("cannot write '%1': %2").arg(path, why);
        return false;
    };
    VideoKind kind;
    if (!VideoKindOf(path, &kind))
        return fail(QStringLiteral("unknown video type (use .webm or .webp)"));
    const QString refusal = WriteRefusal(path);
    if (!refusal.isEmpty())
        return fail(refusal);
    const VideoPlan plan = PlanVideo(replay, kind, options);
    std::vector<uint8_t> bytes;
    QString why;
    const bool encoded = kind == VideoKind::WebM ? EncodeWebm(replay, plan, options, progress, &bytes, &why)
                                                 : EncodeWebp(replay, plan, options, progress, &bytes, &why);
    if (!encoded) {
        if (why == QLatin1String("cancelled")) {
            *error = why;
            return false;
        }
        return fail(why);
    }
    const bool saved = SaveFileAtomically(
        path,
        [&](QIODevice& out, QString* reason) {
            const qint64 written = out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
            if (written != qint64(bytes.size())) {
                *reason = out.errorString();
                return false;
            }
            return true;
        },
        &why);
    return saved || fail(why);
}

bool RenderReplayVideo(const QString& scriptPath, const QString& outputPath, const VideoOptions& options,
                       QString* error)
{
    const bool fromStdin = scriptPath == QLatin1String("-");
    const QString name = fromStdin ? QString::fromLatin1(kStdinScriptName) : scriptPath;
    const auto fail = [&](const QString& what) {
        *error = QStringLiteral("%1:%2: %3").arg(name).arg(kWholeScriptLine).arg(what);
        return false;
    };
    // Checked first: a replay may take a long time, only to find it cannot be saved.
    VideoKind kind;
    if (!VideoKindOf(outputPath, &kind))
        return fail(QStringLiteral("cannot write '%1': unknown video type (use .webm or .webp)").arg(outputPath));
    const QString refusal = WriteRefusal(outputPath);
    if (!refusal.isEmpty())
        return fail(QStringLiteral("cannot write '%1': %2").arg(outputPath, refusal));

    QString why;
    const int fd = fromStdin ? ::dup(0) : OpenForReading(scriptPath, ReadableKind::RegularFileOrPipe, &why);
    if (fd < 0)
        return fail(QStringLiteral("cannot read the drawing: %1").arg(why.isEmpty() ? QStringLiteral("no input") : why));
    QByteArray text;
    const bool read = ReadToEnd(fd, qint64(2 * RecordLimits::kMaxBytes), &text, &why);
    ::close(fd);
    if (!read)
        return fail(QStringLiteral("cannot read the drawing: %1").arg(why));
    if (text.startsWith("\x89PNG\r\n\x1a\n")) {
        QByteArray packed;
        if (!ReadRecordFromPngBytes(text, &packed))
            return fail(QStringLiteral("a PNG without an Inkora drawing in it: there is nothing to replay"));
        if (!UnpackRecord(packed, &text))
            return fail(QStringLiteral("the drawing kept in this PNG is damaged"));
    }
    ParsedRecord parsed;
    if (!ParseRecordScript(text, name, &parsed, error))
        return false;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas canvas;
    CInkRecord record(canvas);
    record.Load(&dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures),
                std::move(parsed.notices), parsed.history);
    CReplay replay(record);
    QString written;
    if (!WriteReplayVideo(replay, outputPath, options, {}, &written))
        return fail(written);
    return true;
}
