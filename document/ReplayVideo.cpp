/*
 * Turns a replay into a video held whole in memory, then hands the bytes to the atomic save.
 * PlanVideo fixes the picture size and frame count; Encode moves the replay to one position per
 * frame and feeds its canvas to the encoder; WriteReplayVideo joins the two, with the checks on
 * the target and the wording of errors. RenderReplayVideo comes to the same path from a script,
 * which it parses and loads into a record first.
 */
#include "document/ReplayVideo.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "document/InkScript.h"
#include "document/RecordText.h"
#include "platform/SafeFile.h"

bool VideoKindOf(const QString& path, VideoKind* kind)
{
    // The suffix is what follows the last dot, lower-cased so that "A.WEBM" counts too. On false
    // *kind is left as it was.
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
    // Clamping fps here also keeps the divisor at 1 or more. Speed 2 at 25 fps gives 1000 * 2 / 25
    // = 80 ms a frame.
    return 1000.0 * std::clamp(options.speed, VideoOptions::kMinSpeed, VideoOptions::kMaxSpeed)
           / std::clamp(options.fps, VideoOptions::kMinFps, VideoOptions::kMaxFps);
}

// Frame k shows the play clock at k frames; the last, the finished drawing.
size_t PositionOfFrame(const CReplay& replay, const VideoPlan& plan, size_t k, double frameMs)
{
    // Pinned to the full length instead of a time, so rounding cannot leave the last strokes out;
    // a plan of one frame shows just the finished drawing.
    if (k + 1 >= plan.frames)
        return replay.Length();
    // Worked out from k afresh rather than by adding steps, so rounding does not build up: at
    // 33.33 ms a frame, frame 4 asks for 133 ms.
    return replay.PositionAtPlayTime(uint64_t(std::floor(double(k) * frameMs)));
}

// Leaves the replay at the last position shown, also after a failure or a cancel. *bytes is handed
// over only at Finish.
bool Encode(CReplay& replay, VideoKind kind, const VideoPlan& plan, const VideoOptions& options,
            const VideoProgress& progress, std::vector<uint8_t>* bytes, QString* why)
{
    VideoEncoderSetup setup;
    setup.kind = kind;
    setup.width = plan.width;
    setup.height = plan.height;
    setup.fps = std::clamp(options.fps, VideoOptions::kMinFps, VideoOptions::kMaxFps);
    setup.threads = options.threads;
    setup.canvasWidth = replay.Width();
    setup.canvasHeight = replay.Height();
    const std::unique_ptr<IVideoEncoder> encoder = CreateVideoEncoder(setup, why);
    if (!encoder)
        return false;
    const double frameMs = FrameMs(options);
    for (size_t k = 0; k < plan.frames; ++k) {
        replay.ShowAt(PositionOfFrame(replay, plan, k, frameMs));
        if (!encoder->Add(replay.Canvas(), k + 1 == plan.frames, why))
            return false;
        // An empty function is skipped. The word set here is the one WriteReplayVideo compares
        // with to tell a cancel from a fault, so the two must stay the same.
        if (progress && !progress(k + 1, plan.frames)) {
            *why = QStringLiteral("cancelled");
            return false;
        }
    }
    return encoder->Finish(bytes, why);
}

} // namespace

VideoPlan PlanVideo(const CReplay& replay, VideoKind kind, const VideoOptions& options)
{
    // The canvas's size at the end of the drawing.
    VideoPlan plan;
    // At least 1, as both are divisors below.
    const int width = std::max(replay.Width(), 1), height = std::max(replay.Height(), 1);
    // A canvas too large on either side is fitted even when the caller turned fit off.
    const bool fit = options.fit || width > VideoOptions::kMaxWidth || height > VideoOptions::kMaxHeight;
    double scale = 1;
    // The 1.0 keeps small canvases from being enlarged. A canvas of 2560 x 2160 has ratios 0.75
    // and 0.5; the smaller wins and gives 1280 x 1080.
    if (fit)
        scale = std::min({1.0, double(VideoOptions::kFitWidth) / width, double(VideoOptions::kFitHeight) / height});
    plan.width = std::max(1, int(std::floor(width * scale)));
    plan.height = std::max(1, int(std::floor(height * scale)));
    // Clearing the lowest bit rounds an odd side down, 853 to 852; a side of 1 would become 0,
    // hence the floor of 2.
    if (kind == VideoKind::WebM) {
        // 4:2:0 pictures have even sides.
        plan.width = std::max(2, plan.width & ~1);
        plan.height = std::max(2, plan.height & ~1);
    }
    const double frameMs = FrameMs(options);
    // Rounded up, plus one for the frame at time 0: 1010 ms at 40 ms a frame is 25.25, so 26 + 1 =
    // 27 frames. An empty replay still gets one.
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
    const bool encoded = Encode(replay, kind, plan, options, progress, &bytes, &why);
    if (!encoded) {
        // A cancel goes out bare, without the "cannot write" prefix, so callers can recognise it.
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
            // A short write fails as well, not only the -1 of an error.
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
    QByteArray text;
    if (!ReadDrawingText(scriptPath, &text, &why))
        return fail(why);
    ParsedRecord parsed;
    // The parser is handed the name and *error itself, so its message is kept; fail() would
    // overwrite it.
    if (!ParseRecordScript(text, name, &parsed, error))
        return false;
    // The order matters: the record is built on the canvas and the replay on the record, and
    // locals are destroyed in reverse, so neither outlives what it stands on.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas canvas;
    CInkRecord record(canvas);
    record.Load(&dc, std::move(parsed.ops), std::move(parsed.hidden), std::move(parsed.pictures),
                std::move(parsed.notices), parsed.history);
    CReplay replay(record);
    QString written;
    // The message already says "cannot write"; fail() only puts the script's name and line before
    // it.
    if (!WriteReplayVideo(replay, outputPath, options, {}, &written))
        return fail(written);
    return true;
}
