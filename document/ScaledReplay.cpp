/*
 * Rewrites a parsed drawing for another resolution and replays the result on a canvas.
 * ReplayAtScale has ScaleRecord build scaled copies of the operations and pictures, leaving the
 * parsed record as it was, and runs them through CInkRecord::ReplayAll. The size helpers work out
 * beforehand a scale that respects limits on pixels and sides. For ink alone ScaleRecord puts one
 * matte picture in place of the backgrounds, and InkLayerFromMattes turns two such replays, on
 * black and on white, into colour and coverage.
 */
#include "document/ScaledReplay.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/PdfSource.h"
#include "engine/Paper.h"
#include "platform/SurfaceLimits.h"

namespace {

int32_t ScaledCoordinate(int32_t value, double scale)
{
    // Clamped as a double, before the cast, because casting a value outside int32_t's range is
    // undefined. Halves round away from zero: at scale 1.5, 101 becomes 152 and -101 becomes -152.
    const double scaled = std::round(double(value) * scale);
    return int32_t(std::clamp(scaled, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// A picture of one colour (blue, green, red), width x height.
RecordPicture SolidPicture(int width, int height, COLORREF color)
{
    RecordPicture picture;
    picture.width = width;
    picture.height = height;
    // Rows lie end to end, 3 bytes a pixel with no padding. The sides are widened to size_t first
    // so that the product does not overflow int.
    picture.pixels.resize(size_t(width) * size_t(height) * 3);
    const BYTE b = GetBValue(color), g = GetGValue(color), r = GetRValue(color);
    for (size_t i = 0; i < picture.pixels.size(); i += 3) {
        picture.pixels[i] = b;
        picture.pixels[i + 1] = g;
        picture.pixels[i + 2] = r;
    }
    return picture;
}

// A background picture drawn at the top-left at its own size, at scale:
// resampled smoothly, as a viewer shows a photo magnified.
RecordPicture ScaledPicture(const RecordPicture& picture, double scale)
{
    RecordPicture scaled;
    // A picture without pixels or size gives an empty one, with nothing handed to QImage.
    if (picture.pixels.empty() || picture.width <= 0 || picture.height <= 0)
        return scaled;
    // QImage only wraps these pixels without copying them, so picture must outlive source. The row
    // length is given because QImage would otherwise expect rows padded to 4 bytes.
    const QImage source(picture.pixels.data(), picture.width, picture.height, picture.width * 3,
                        QImage::Format_BGR888);
    // Smooth scaling may come back in another pixel format, hence the conversion to blue, green,
    // red.
    const QImage image = source.scaled(ScaledSide(picture.width, scale), ScaledSide(picture.height, scale),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_BGR888);
    scaled.width = image.width();
    scaled.height = image.height();
    scaled.pixels.resize(size_t(scaled.width) * size_t(scaled.height) * 3);
    // Copied row by row, as QImage pads its rows: 5 pixels are 15 bytes here but 16 there.
    for (int y = 0; y < scaled.height; ++y)
        std::copy_n(image.constScanLine(y), size_t(scaled.width) * 3, scaled.pixels.data() + size_t(y) * size_t(scaled.width) * 3);
    return scaled;
}

} // namespace

int ScaledSide(int side, double scale)
{
    // Limited before the cast to int, and at least 1: a side of 3 at 1/16 is 0.19, which would
    // round to 0.
    return std::max(1, int(std::min(std::round(double(side) * scale), double(std::numeric_limits<int>::max()))));
}

QSize ScaledCanvasSize(int width, int height, double scale)
{
    return QSize(ScaledSide(width, scale), ScaledSide(height, scale));
}

QSize FinalCanvasSize(const ParsedRecord& parsed)
{
    QSize size;
    for (const RecordOp& op : parsed.ops) {
        // An Attach counts only while the size is still empty; a Grow takes the larger of each
        // side on its own, so 800 x 600 grown to 700 x 900 gives 800 x 900. Without either
        // operation the result is an empty size.
        if (op.kind == OpKind::Attach && size.isEmpty())
            size = QSize(op.a[0], op.a[1]);
        else if (op.kind == OpKind::Grow)
            size = size.expandedTo(QSize(op.a[0], op.a[1]));
    }
    return size;
}

double ReplayScaleWithin(const QSize& canvas, double scale, long long maxPixels)
{
    // Written as !(scale > 0) so that NaN is caught too.
    if (canvas.isEmpty() || !(scale > 0))
        return 1;
    const double pixels = double(canvas.width()) * canvas.height();
    // Pixels grow with the square of the scale, so the root gives the scale that just reaches the
    // limit: 4000 x 4000 held to 4,000,000 pixels gives sqrt(0.25) = 0.5, a canvas of 2000 x 2000.
    if (pixels * scale * scale > double(maxPixels))
        scale = std::sqrt(double(maxPixels) / pixels);
    // A side rounds up by at most half a pixel.
    scale = std::min(scale, (kMaxSurfaceSide - 0.5) / std::max(canvas.width(), canvas.height()));
    // The replay's own range has the last word: a canvas that would need less than kMinReplayScale
    // gets that scale, and ScaleRecord's size check then decides.
    return std::clamp(scale, kMinReplayScale, kMaxReplayScale);
}

double PrintReplayScale(const QSize& canvas, double fit, int dpi, int maxDpi, long long maxPixels)
{
    if (canvas.isEmpty() || !(fit > 0))
        return 1;
    // A fit of 2 at 1200 dpi with maxDpi 600 becomes 2 * 600 / 1200 = 1: the same size on the
    // sheet, at half the printer's resolution.
    return ReplayScaleWithin(canvas, dpi > maxDpi ? fit * double(maxDpi) / dpi : fit, maxPixels);
}

// Picture indexes stay those of parsed, so an operation's id remains valid in *pictures. After a
// failure the two lists may be partly filled and are not to be replayed.
bool ScaleRecord(const ParsedRecord& parsed, const CPdfSource* pdf, const ScaledReplay& how,
                 std::vector<RecordOp>* ops, std::vector<RecordPicture>* pictures, QString* error)
{
    const double s = std::clamp(how.scale, kMinReplayScale, kMaxReplayScale);
    ops->clear();
    pictures->clear();
    // The first operation must be the Attach, since its size sets that of the matte and of
    // rendered PDF pages, and ReplayAtScale reads it again from the front of the list.
    if (parsed.ops.empty() || parsed.ops.front().kind != OpKind::Attach) {
        if (error)
            *error = QStringLiteral("the drawing does not start with its canvas");
        return false;
    }
    // The page's own pictures are drawn at the size its first canvas has.
    const QSize canvas = ScaledCanvasSize(parsed.ops.front().a[0], parsed.ops.front().a[1], s);
    ops->reserve(parsed.ops.size() + 1);
    // The pictures start empty and are filled when an operation first names them, so one that is
    // not used costs no scaling.
    pictures->resize(parsed.pictures.size());
    // Ink alone: one matte picture is every background the page may show,
    // from the first clear on (so no notice is drawn either).
    uint32_t matte = kNoUnit;
    if (how.inkOnly) {
        // The matte goes after the drawing's own pictures, so no existing index shifts.
        matte = uint32_t(pictures->size());
        pictures->push_back(SolidPicture(canvas.width(), canvas.height(), how.matte));
    }
    // Marks the pictures already made, so that several operations sharing an id do the work once.
    std::vector<bool> scaledPicture(parsed.pictures.size(), false);
    for (size_t i = 0; i < parsed.ops.size(); ++i) {
        RecordOp op = parsed.ops[i];
        // The unit is reused as a plain flag: 0 is the index of the single hidden unit
        // ReplayAtScale passes, kNoUnit means shown. Operations beyond the end of parsed.hidden
        // count as shown.
        op.unit = i < parsed.hidden.size() && parsed.hidden[i] ? 0 : kNoUnit;
        int32_t* a = op.a;
        switch (op.kind) {
        case OpKind::Attach:
        case OpKind::Grow: {
            a[0] = ScaledSide(a[0], s);
            a[1] = ScaledSide(a[1], s);
            std::string why;
            // Grow is checked as well as Attach, so a drawing that would outgrow the surface
            // halfway is refused before any of it is replayed.
            if (!SurfaceSizeAllowed(a[0], a[1], &why)) {
                if (error)
                    *error = QString::fromStdString(why);
                return false;
            }
            break;
        }
        // Each point is rounded from its own drawn position, not from the point before, so errors
        // do not add up along a stroke.
        case OpKind::Down:
        case OpKind::Move:
        case OpKind::Up:
        case OpKind::Dot:
        case OpKind::EraseDown:
        case OpKind::EraseMove:
        case OpKind::EraseUp:
        case OpKind::PressureMove:   // a[2], the pen's pressure, stays
            a[0] = ScaledCoordinate(a[0], s);
            a[1] = ScaledCoordinate(a[1], s);
            break;
        case OpKind::Line:
        case OpKind::Image:   // a rectangle: its corner and its size
            for (int k = 0; k < 4; ++k)
                a[k] = ScaledCoordinate(a[k], s);
            break;
        // Only a[1] changes. At scale 3, a value of 2000 becomes 6000 and one of 0, read as 1
        // pixel per unit, becomes 3000, where the engine's limits allow.
        case OpKind::Width: {
            // Units of (the drawing's pixels per unit) x scale pixels, in
            // thousandths, within what the engine accepts.
            const double perUnit = a[1] > 0 ? a[1] / 1000.0 : 1.0;
            a[1] = int32_t(std::clamp(std::lround(perUnit * s * 1000), std::lround(kMinPixelsPerUnit * 1000),
                                      std::lround(kMaxPixelsPerUnit * 1000)));
            break;
        }
        // The spacing is held to the paper's own range, so at an extreme scale the ruling may no
        // longer keep its proportion to the ink.
        case OpKind::Paper:
            if (how.inkOnly)
                a[0] = PAPER_PLAIN;
            else
                a[1] = std::clamp(int32_t(std::lround(a[1] * s)), int32_t(kMinPaperSpacing), int32_t(kMaxPaperSpacing));
            break;
        case OpKind::BkColor:
            if (how.inkOnly)
                a[0] = int32_t(how.matte);
            break;
        case OpKind::PdfPage:
            if (how.inkOnly) {
                op.id = matte;
            } else if (op.id < pictures->size() && !scaledPicture[op.id]) {
                RecordPicture& picture = (*pictures)[op.id];
                // Pages count from 1 in the operation and from 0 in Render. The page is rendered
                // afresh at the scaled canvas size instead of enlarging stored pixels; with no PDF
                // or a failed render the picture is left empty.
                if (!pdf || !pdf->Render(a[0] - 1, canvas.width(), canvas.height(), &picture))
                    picture = RecordPicture();
                scaledPicture[op.id] = true;
            }
            break;
        case OpKind::Picture:
            if (how.inkOnly) {
                op.id = matte;
            } else if (op.id < pictures->size() && !scaledPicture[op.id]) {
                (*pictures)[op.id] = ScaledPicture(parsed.pictures[op.id], s);
                scaledPicture[op.id] = true;
            }
            break;
        default:
            break;
        }
        // Ink pictures are scaled into their rectangle by the engine.
        if (op.kind == OpKind::Image && op.id < pictures->size() && !scaledPicture[op.id]) {
            (*pictures)[op.id] = parsed.pictures[op.id];
            scaledPicture[op.id] = true;
        }
        ops->push_back(op);
        // Added straight after the Attach, so the matte is in place before later operations draw
        // ink, and not before it, so the Attach stays first.
        if (how.inkOnly && op.kind == OpKind::Attach) {
            RecordOp background;
            background.kind = OpKind::PdfPage;
            background.id = matte;
            ops->push_back(background);
        }
    }
    return true;
}

bool ReplayAtScale(const ParsedRecord& parsed, const CPdfSource* pdf, const ScaledReplay& how, CInkCanvas& canvas,
                   CDC& dc, QString* error)
{
    std::vector<RecordOp> ops;
    std::vector<RecordPicture> pictures;
    if (!ScaleRecord(parsed, pdf, how, &ops, &pictures, error))
        return false;
    // One unit stands for every hidden operation: Execute asks only whether
    // an operation's unit is hidden.
    RecordUnit hidden;
    hidden.hidden = true;
    const std::vector<RecordUnit> units{hidden};
    // Clamped just as in ScaleRecord, so text and coordinates share one scale. It has to be set
    // before the replay draws, and dc keeps it afterwards.
    dc.SetTextScale(std::clamp(how.scale, kMinReplayScale, kMaxReplayScale));
    CInkRecord::ReplayAll(canvas, &dc, ops, units, pictures, parsed.notices);
    // A missing surface is how a failed allocation shows here. The front operation is the scaled
    // Attach, so the message names the size that was asked for.
    if (!canvas.HasSurface()) {
        if (error)
            *error = QStringLiteral("not enough memory for a canvas of %1 x %2 pixels").arg(ops.front().a[0]).arg(ops.front().a[1]);
        return false;
    }
    return true;
}

bool InkLayerFromMattes(const uint8_t* onBlack, const uint8_t* onWhite, int width, int height, int stride,
                        std::vector<uint8_t>* rgb, std::vector<uint8_t>* alpha)
{
    // Ink of colour c laid with coverage a gives a*c over black and
    // 255 - a*(255 - c) over white: the two differ by 255*(1 - a) in every
    // channel, whatever c is; over black is a*c itself.
    rgb->assign(size_t(width) * size_t(height) * 3, 0);
    alpha->assign(size_t(width) * size_t(height), 0);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        // The surfaces advance by stride, which may be more than 3 * width; the layer's rows are
        // packed.
        const uint8_t* black = onBlack + size_t(y) * size_t(stride);
        const uint8_t* white = onWhite + size_t(y) * size_t(stride);
        uint8_t* colour = rgb->data() + size_t(y) * size_t(width) * 3;
        uint8_t* cover = alpha->data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x, black += 3, white += 3, colour += 3) {
            int gap = 0;
            for (int c = 0; c < 3; ++c)
                gap += std::max(0, int(white[c]) - int(black[c]));
            // The mean gap of the three channels, rounded to the nearest. Ink of blue 0, green 0,
            // red 200 at half coverage is about 0, 0, 100 on black and 128, 128, 228 on white: the
            // gap is 384, the mean 128, so a = 127.
            const int a = 255 - (gap + 1) / 3;
            // No ink: the layer's zeros stand, and the division by a below is not reached.
            if (a <= 0)
                continue;
            any = true;
            // Dividing by the coverage restores the full colour: with a = 127 and 100 over black,
            // (100 * 255 + 63) / 127 = 201, one level off 200. Adding a / 2 rounds to the nearest,
            // and the limit of 255 catches an overshoot.
            cover[x] = uint8_t(a);
            // Surfaces are blue, green, red; the layer red, green, blue.
            for (int c = 0; c < 3; ++c)
                colour[2 - c] = uint8_t(std::min(255, (int(black[c]) * 255 + a / 2) / a));
        }
    }
    return any;
}
