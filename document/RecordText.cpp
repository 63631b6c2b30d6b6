/*
 * Turns a drawing's record into an ink script and back, and carries that script inside a PNG.
 * Saving runs from RecordToScript, which writes the operations with their timing and the history,
 * through PackRecord, which deflates the text and puts it in base64, to WriteDrawingPng, which
 * stores it as a PNG text entry. Loading goes the other way: ReadDrawingText finds the entry,
 * UnpackRecord inflates it within a bound, and ParseRecordScript builds a ParsedRecord. The two
 * line writers keep cursors between calls, so operations have to reach them in order. Pictures
 * travel in the script as their encoded bytes beside the decoded pixels.
 */
#include "document/RecordText.h"

#include "platform/PictureReader.h"
#include "platform/SafeFile.h"
#include "platform/SurfaceLimits.h"

#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

#include "document/InkScript.h"
#include "engine/Banner.h"

#include <algorithm>

namespace {

// The longest packed text a record can have: its four-byte size, then at
// most what zlib makes of the largest record that does not compress, in
// base64. Anything longer is refused unread.
size_t MaxPackedBytes()
{
    // The 4 is the size that qCompress puts before the zlib stream, and compressBound gives the
    // most that the stream itself can take.
    const size_t compressed = 4 + size_t(compressBound(uLong(RecordLimits::kMaxBytes)));
    // Base64 turns each started group of three bytes into four characters: 10 bytes make (10 + 2)
    // / 3 = 4 groups, so 16 characters.
    return (compressed + 2) / 3 * 4;
}

} // namespace

namespace {

// The picture's pixels in the surface's byte order (blue, green, red), alpha
// dropped as a conversion to 24 bits drops it. Decoded pictures come as 32-bit
// pixels, copied straight; other formats are converted first.
bool TakePixels(const QImage& image, RecordPicture* picture)
{
    // Checked before the record is touched, so a refused image leaves it as it was and the
    // allocation below stays within the surface's limits.
    if (image.isNull() || !SurfaceSizeAllowed(image.width(), image.height()))
        return false;
    const size_t width = size_t(image.width());
    picture->width = image.width();
    picture->height = image.height();
    picture->pixels.resize(width * size_t(image.height()) * 3);
    // Premultiplied and other formats take the conversion instead, since their colour bytes cannot
    // be copied as they stand.
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    // Left null when the source is read directly; the loop then takes its rows from the image
    // itself.
    const QImage rgb = direct ? QImage() : image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        // Rows are stored without padding, while QImage pads its own to four bytes: at width 5 a
        // row here has 15 bytes and an RGB888 scan line has 16. Source rows are therefore fetched
        // one by one through constScanLine.
        BYTE* to = picture->pixels.data() + size_t(y) * width * 3;
        if (direct) {
            const uchar* from = image.constScanLine(y);   // blue, green, red, alpha in memory
            for (size_t x = 0; x < width; ++x) {
                to[3 * x] = from[4 * x];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x + 2];
            }
        } else {
            const uchar* from = rgb.constScanLine(y);
            for (size_t x = 0; x < width; ++x) {
                // RGB888 has red first in memory, so the outer two bytes change places.
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
    }
    return true;
}

} // namespace

// Fills the pixels and then encodes the same image as a 24-bit PNG, so both hold the picture
// without its alpha. When the encoding fails the pixels are already filled in, so a caller has to
// go by the result. The alpha field is left as it was.
bool RecordPictureFromImage(const QImage& image, RecordPicture* picture)
{
    if (!TakePixels(image, picture))
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG"))
        return false;
    picture->encoded.assign(bytes.begin(), bytes.end());
    return true;
}

// Decoded by the reader every opened picture goes through, under the same
// limits (a surface's), so a drawing that holds a picture opens wherever the
// picture alone would.
bool DecodeRecordPicture(const QByteArray& encoded, RecordPicture* picture)
{
    QImage image;
    QString detail;
    if (DecodePictureBytes(encoded, &image, &detail) != PictureFault::None || !TakePixels(image, picture))
        return false;
    // The bytes are kept as they came and not encoded anew, so writing the drawing again loses
    // nothing of the picture.
    picture->encoded.assign(encoded.begin(), encoded.end());
    return true;
}

namespace {

// The coverage of a picture with an alpha channel (none when it covers whole).
void TakeAlpha(const QImage& image, RecordPicture* picture)
{
    // Emptied first, because a record used before could keep a coverage that does not belong to
    // this picture.
    picture->alpha.clear();
    if (!image.hasAlphaChannel())
        return;
    // One known layout lets the rows be read as QRgb whatever format the decoder gave.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const size_t width = size_t(argb.width());
    picture->alpha.resize(width * size_t(argb.height()));
    bool whole = true;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        BYTE* to = picture->alpha.data() + size_t(y) * width;
        for (size_t x = 0; x < width; ++x) {
            to[x] = BYTE(qAlpha(from[x]));
            // A single pixel below 255 is enough to keep the whole plane.
            whole = whole && to[x] == 255;
        }
    }
    // An empty plane means opaque, so an image that has an alpha channel but is solid throughout
    // is treated like one without. Assigning a new vector also gives back the storage, which
    // clear() would hold on to.
    if (whole)
        picture->alpha = std::vector<BYTE>();
}

} // namespace

// Differs from DecodeRecordPicture in keeping the alpha: the pixels lose it in TakePixels, and
// TakeAlpha stores it apart as one byte a pixel.
bool DecodeInkPicture(const QByteArray& encoded, RecordPicture* picture)
{
    QImage image;
    QString detail;
    if (DecodePictureBytes(encoded, &image, &detail) != PictureFault::None || !TakePixels(image, picture))
        return false;
    TakeAlpha(image, picture);
    picture->encoded.assign(encoded.begin(), encoded.end());
    return true;
}

// The counterpart of DecodeInkPicture for an image already in memory: it fills the same fields and
// makes the encoded bytes itself, as a PNG.
bool InkPictureFromImage(const QImage& image, RecordPicture* picture)
{
    if (!TakePixels(image, picture))
        return false;
    // Has to come before the format is chosen below, which looks at whether a coverage was found.
    TakeAlpha(image, picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A solid picture is stored with 24 bits even if its source had an alpha channel; otherwise
    // the PNG must carry the alpha, or it would be lost when the drawing is read back.
    const QImage::Format format = picture->alpha.empty() ? QImage::Format_RGB888 : QImage::Format_ARGB32;
    if (!image.convertToFormat(format).save(&buffer, "PNG"))
        return false;
    picture->encoded.assign(bytes.begin(), bytes.end());
    return true;
}

// Writes one operation as a script line. A clear is preceded by a notice line when its notice
// differs from the last one written, because the parser gives each clear the latest notice it has
// read. With ids 2, 2, 0 in turn, the second clear needs no notice line and the third does.
void CScriptLines::Append(QByteArray& text, const RecordOp& op, bool hidden, const std::vector<uint8_t>* picture,
                          const RecordNotices& notices)
{
    if (op.kind == OpKind::Clear && op.id != m_nNotice && op.id < notices.size()) {
        InkCommand named;
        named.op = OpKind::Notice;
        // Id 0 stands for the built-in banner lines, so their text is written out and notices[0]
        // is not read. Read back, that text gets an id of its own, from 1 up.
        named.data = NoticeText(op.id == 0 ? std::vector<std::string>(std::begin(kBannerLines), std::end(kBannerLines))
                                           : notices[op.id]);
        AppendOpLine(text, named, OpNumbers::Drawing);
        m_nNotice = op.id;
    }
    InkCommand command = CommandOf(op);
    command.hidden = hidden;
    // The bytes are borrowed and not copied, so the vector has to stay unchanged until the line is
    // appended below.
    if ((op.kind == OpKind::Picture || op.kind == OpKind::Image) && picture)
        command.data = QByteArray::fromRawData(reinterpret_cast<const char*>(picture->data()), qsizetype(picture->size()));
    AppendOpLine(text, command, OpNumbers::Drawing);
}

// Writes the pauses and the time that belong before operation op. Both cursors only move forward,
// so calls must come with op never decreasing; going back would find the earlier entries already
// passed.
void CTimingLines::Append(QByteArray& text, size_t op)
{
    // Pauses up to and including op are written, so one whose index was skipped by the calls still
    // appears, before the next operation asked for.
    for (; m_nPause < m_pauses.size() && m_pauses[m_nPause] <= op; ++m_nPause) {
        InkCommand pause;
        pause.op = OpKind::Pause;
        AppendOpLine(text, pause, OpNumbers::Drawing);
    }
    const auto& marks = m_times.Marks();
    for (; m_nMark < marks.size() && marks[m_nMark].op <= op; ++m_nMark) {
        // A mark for an operation already passed is dropped: written here, its time would be given
        // to the wrong operation.
        if (marks[m_nMark].op != op)
            continue;
        InkCommand time;
        time.op = OpKind::Time;
        time.args[0] = marks[m_nMark].ms;
        AppendOpLine(text, time, OpNumbers::Drawing);
    }
}

namespace {

// The lines before a history line that say when its step happened: its
// time, then the operations before it.
void AppendMoment(QByteArray& text, const RecordMoment& moment)
{
    // A step whose moment is unknown gets no lines at all, and the parser then leaves its moment
    // unknown too.
    if (!moment.Known())
        return;
    // The time goes before the 'after' line, since the parser refuses a 'time' between 'after' and
    // the history line only by way of what follows it; in this order both are pending when that
    // line arrives.
    if (moment.Timed()) {
        InkCommand time;
        time.op = OpKind::Time;
        time.args[0] = moment.ms;
        AppendOpLine(text, time, OpNumbers::Drawing);
    }
    InkCommand after;
    after.op = OpKind::After;
    after.args[0] = moment.op;
    AppendOpLine(text, after, OpNumbers::Drawing);
}

} // namespace

// Writes the history as done steps, undone steps, then the moments of undoing. The order inside
// each list is kept, and the parser appends in the order it reads, so the lists come back as they
// were. An unknown history gives an empty text, comment lines included.
QByteArray HistoryText(const CInkRecord& record)
{
    const RecordHistory history = record.History();
    if (!history.known)
        return QByteArray();
    QByteArray text = "# the steps Undo takes back, the last first; then those undone, which Redo brings back\n";
    for (const auto* steps : {&history.done, &history.undone}) {
        for (const RecordStep& step : *steps) {
            // Erasing steps are the ones that carry a moment here; the parser refuses an 'after'
            // in front of a 'step' or 'edited' line.
            if (step.erased)
                AppendMoment(text, step.moment);
            InkCommand command;
            command.op = step.edited ? OpKind::Edited : step.erased ? OpKind::Erased : OpKind::Step;
            command.args[0] = step.op;
            // An edit's list starts with its two operation numbers and the hidden units follow:
            // operations 12 and 15 hiding 3 and 4 give 12, 15, 3, 4. The parser takes the list
            // apart by the same positions.
            if (step.edited)
                command.list = {step.op, step.end};
            command.list.insert(command.list.end(), step.hid.begin(), step.hid.end());
            // Both lists go through the same loop, so the address tells which of them the step
            // came from.
            command.undone = steps == &history.undone;
            AppendOpLine(text, command, OpNumbers::Drawing);
        }
    }
    if (!history.undid.empty())
        text += "# when the undone steps were taken away, in order\n";
    for (const RecordUndid& undid : history.undid) {
        AppendMoment(text, undid.moment);
        InkCommand command;
        command.op = OpKind::Undid;
        command.list.assign(undid.ops.begin(), undid.ops.end());
        AppendOpLine(text, command, OpNumbers::Drawing);
    }
    return text;
}

QByteArray RecordToScript(const CInkRecord& record)
{
    QByteArray text = "# Inkora drawing: an ink script (see README); 'hide' marks undone steps\n";
    const auto& units = record.Units();
    const auto& pictures = record.Pictures();
    CScriptLines lines;
    const auto& ops = record.Ops();
    CTimingLines timing(record.Times(), record.Pauses());
    for (size_t i = 0; i < ops.size(); ++i) {
        const RecordOp& op = ops[i];
        // Comes before the operation's own line, because a time or pause read by the parser
        // applies to the operation that follows it.
        timing.Append(text, i);
        // Hiding belongs to the unit, so the mark is repeated on each of the unit's operations. An
        // operation without a unit is written as shown.
        const bool hidden = op.unit != kNoUnit && op.unit < units.size() && units[op.unit].hidden;
        const bool drawsPicture = (op.kind == OpKind::Picture || op.kind == OpKind::Image) && op.id < pictures.size();
        lines.Append(text, op, hidden, drawsPicture ? &pictures[op.id].encoded : nullptr, record.Notices());
    }
    // One call past the last index brings out the pauses made after the final operation.
    timing.Append(text, ops.size());
    return text + HistoryText(record);
}

// Reads the text line by line into operations, holds the history lines back, and checks those once
// the number of operations is known. On false the error has the name, line and cause, and out may
// be partly filled, so it must not be used. firstLine is where this text starts within a larger
// one.
bool ParseRecordScript(const QByteArray& text, const QString& name, ParsedRecord* out, QString* error, int firstLine)
{
    const auto fail = [&](int line, const QString& what) {
        *error = QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(what);
        return false;
    };
    // Tested before out is reset, so an oversized text leaves it as it was.
    if (size_t(text.size()) > RecordLimits::kMaxBytes)
        return fail(0, QStringLiteral("the drawing is too large (more than %1 bytes)").arg(RecordLimits::kMaxBytes));
    *out = ParsedRecord();
    // Slot 0 is reserved for the built-in banner, so clears that stand before any notice line get
    // id 0.
    out->notices.assign(1, {});
    uint32_t notice = 0;
    // History lines, with their line and the moment the lines before them gave.
    struct HistoryLine {
        InkCommand command;
        int line = 0;
        RecordMoment moment;
        // Kept apart from the line of the step, so a bad 'after' number is reported where it was
        // written.
        int afterLine = 0;
    };
    std::vector<HistoryLine> history;
    size_t historyNumbers = 0;
    // A set, because the limit is on different contacts: a stroke of many operations counts once.
    QSet<uint32_t> contacts;
    // The latest time an operation was given; the time given by the last
    // 'time' line, for the next operation or the history line of the next
    // 'after' (with the lines they stand on).
    int64_t latestTime = 0, pendingTime = -1, pendingAfter = -1;
    int pendingTimeLine = 0, pendingAfterLine = 0;
    const auto misplacedAfter = [&] {
        return fail(pendingAfterLine, QStringLiteral("'after' stands just before an 'erased' or 'undid' line"));
    };
    const bool whole = ForEachLine(text, [&](QByteArrayView row, int number) {
        const int line = firstLine - 1 + number;
        InkCommand command;
        bool has = false;
        QString what;
        if (!ParseInkLine(row, &command, &has, &what))
            return fail(line, what);
        if (!has)
            return true;
        if (command.op == OpKind::Time) {
            // Refused rather than put in order: a time that goes back says
            // the file was not written by a clock. (Whether it goes back
            // from the operations' is told by what it stands before: a
            // history line's step may have come between them.)
            const int64_t ms = command.args[0];
            if (ms > int64_t(CRecordTimes::kMaxMs))
                return fail(line, QStringLiteral("time %1 ms is beyond the longest a drawing may last (%2 ms)")
                                      .arg(ms)
                                      .arg(CRecordTimes::kMaxMs));
            // With no time pending the value is -1, which lets each time of 0 or more through. Two
            // time lines in a row must not go back: 300 then 500 keeps 500, while 500 then 300 is
            // refused.
            if (ms < pendingTime)
                return fail(line, QStringLiteral("time %1 ms is earlier than the time before it (%2 ms)").arg(ms).arg(pendingTime));
            pendingTime = ms;
            pendingTimeLine = line;
            return true;
        }
        if (command.op == OpKind::After) {
            // A second 'after' would replace the first, whose history line is then missing, so the
            // first is reported.
            if (pendingAfter >= 0)
                return misplacedAfter();
            pendingAfter = command.args[0];
            pendingAfterLine = line;
            return true;
        }
        if (command.op == OpKind::Erased || command.op == OpKind::Undid) {
            RecordMoment moment;
            if (pendingAfter >= 0) {
                moment.op = uint32_t(pendingAfter);
                if (pendingTime >= 0)
                    moment.ms = uint32_t(pendingTime);
                // Both are used up by this line, so the next operation does not inherit the step's
                // time. latestTime is left alone, as it follows operations only.
                pendingTime = pendingAfter = -1;
            } else if (command.op == OpKind::Undid) {
                return fail(line, QStringLiteral("'undid' needs an 'after N' line before it"));
            }
            // The sum runs over the whole text, so many short history lines are bounded just like
            // a long one. It has to be read before the command is moved from below.
            historyNumbers += command.list.size();
            if (historyNumbers > RecordLimits::kMaxOps)
                return fail(line, QStringLiteral("too many steps (more than %1)").arg(RecordLimits::kMaxOps));
            history.push_back(HistoryLine{std::move(command), line, moment, pendingAfterLine});
            return true;
        }
        // From here on the line is neither time nor an erasing or undoing step, so a waiting
        // 'after' has nothing to belong to.
        if (pendingAfter >= 0)
            return misplacedAfter();
        if (command.op == OpKind::Pause) {
            const uint32_t at = uint32_t(out->ops.size());
            // A pause is stored as the index of the operation that comes next. Several with no
            // operation between them give the same index and are kept once.
            if (out->history.pauses.empty() || out->history.pauses.back() != at)
                out->history.pauses.push_back(at);
            return true;
        }
        const int64_t* a = command.args;
        std::string why;
        if (command.op == OpKind::Page)
            return fail(line, QStringLiteral("'page' stands only between the pages of a drawing of several"));
        const bool first = out->ops.empty();
        // Refuses two cases at once: a first operation that is not 'attach', and an 'attach' once
        // operations exist.
        if (first != (command.op == OpKind::Attach))
            return fail(line, first ? QStringLiteral("a drawing starts with 'attach W H'")
                                    : QStringLiteral("a drawing has one 'attach', at its start"));
        RecordOp op = ToRecordOp(command);
        switch (command.op) {
        case OpKind::Attach:
        case OpKind::Grow:
            if (!SurfaceSizeAllowed(a[0], a[1], &why))
                return fail(line, QStringLiteral("canvas size outside the limits: %1").arg(QString::fromStdString(why)));
            break;
        case OpKind::Background:
            return fail(line, QStringLiteral("a drawing keeps its pictures inside ('picture'), not in other files"));
        case OpKind::Pdf:
            return fail(line, QStringLiteral("'pdf' stands before the first page of a drawing of several"));
        case OpKind::PdfPage:
            if (a[0] < 1)
                return fail(line, QStringLiteral("pdfpage %1: the PDF's pages count from 1").arg(a[0]));
            // Rendered by the page's document (RenderPdfPictures), at the canvas's size.
            op.id = uint32_t(out->pictures.size());
            // An empty entry holds the place, so the ids of later pictures, which are positions in
            // this list, stay right.
            out->pictures.emplace_back();
            break;
        case OpKind::Paper:
            if (const QString fault = PaperFault(a[0], a[1]); !fault.isEmpty())
                return fail(line, fault);
            break;
        case OpKind::PressureMove:
            if (a[3] < 0 || a[3] > 1000)
                return fail(line, QStringLiteral("pressure %1 is outside 0 .. 1000").arg(a[3]));
            break;
        case OpKind::Image:
            // The size drawn on the canvas is checked before the picture's data is decoded, so a
            // bad line costs no decoding.
            if (a[2] < 1 || a[3] < 1 || a[2] > kMaxImageSide || a[3] > kMaxImageSide)
                return fail(line, QStringLiteral("image: a size of %1 x %2 is outside 1 .. %3").arg(a[2]).arg(a[3]).arg(kMaxImageSide));
            [[fallthrough]];
        case OpKind::Picture: {
            RecordPicture picture;
            if (!(command.op == OpKind::Image ? DecodeInkPicture(command.data, &picture)
                                              : DecodeRecordPicture(command.data, &picture)))
                return fail(line, QStringLiteral("picture: the data is not a picture that can be read"));
            // Ids are not read from the text but follow from the order of the pictures; this one
            // is the index the push below gives.
            op.id = uint32_t(out->pictures.size());
            out->pictures.push_back(std::move(picture));
            break;
        }
        case OpKind::Clear:
            // Takes the notice in force, which holds for further clears until another notice line
            // comes.
            op.id = notice;
            break;
        case OpKind::Notice: {
            std::vector<std::string> lines;
            if (!NoticeLinesOf(command.data, &lines))
                return fail(line, QStringLiteral("notice: at most %1 lines of at most %2 bytes in all, each ended by a line break")
                                      .arg(kMaxNoticeLines)
                                      .arg(kMaxNoticeBytes));
            // Equal notices share one id. The search skips slot 0, or a notice without lines would
            // match that empty entry and turn into the banner. If nothing matches, the distance is
            // the list's size, which is the index the new entry gets: 3 when there are three
            // entries.
            const auto known = std::find(out->notices.begin() + 1, out->notices.end(), lines);
            notice = uint32_t(known - out->notices.begin());
            if (known == out->notices.end())
                out->notices.push_back(std::move(lines));
            return true;
        }
        case OpKind::Step:
        case OpKind::Edited:
            historyNumbers += command.op == OpKind::Step ? 1 : command.list.size();
            if (historyNumbers > RecordLimits::kMaxOps)
                return fail(line, QStringLiteral("too many steps (more than %1)").arg(RecordLimits::kMaxOps));
            history.push_back(HistoryLine{std::move(command), line, {}});
            return true;
        default:
            break;
        }
        if (FormOf(op.kind).stroke) {
            contacts.insert(op.id);
            if (size_t(contacts.size()) > RecordLimits::kMaxContacts)
                return fail(line, QStringLiteral("too many contacts (more than %1)").arg(RecordLimits::kMaxContacts));
        }
        // Tested before the push, so the list may reach the limit but not pass it.
        if (out->ops.size() >= RecordLimits::kMaxOps)
            return fail(line, QStringLiteral("too many operations (more than %1)").arg(RecordLimits::kMaxOps));
        // Times are compared with those of operations only here. After an operation at 500, an
        // erasing step at 800 and then an operation at 600 are accepted, since the step did not
        // raise latestTime.
        if (pendingTime >= 0) {
            if (pendingTime < latestTime)
                return fail(pendingTimeLine, QStringLiteral("time %1 ms is earlier than the time before it (%2 ms)")
                                                 .arg(pendingTime)
                                                 .arg(latestTime));
            latestTime = pendingTime;
            // The index is the one this operation is about to get, so the time must be noted
            // before the operation is added.
            out->history.times.Note(out->ops.size(), uint32_t(pendingTime));
        }
        pendingTime = -1;
        out->ops.push_back(op);
        // Grows together with ops, so the same index serves both lists.
        out->hidden.push_back(command.hidden);
        return true;
    });
    if (!whole)
        return false;
    // A last 'after' (or 'time') with nothing after it says nothing: a
    // text cut short (a recovery file) may end so.
    if (out->ops.empty())
        return fail(0, QStringLiteral("a drawing starts with 'attach W H'"));
    for (const HistoryLine& at : history) {
        // A step's moment lies within the operations, after those of the
        // units it took away began (refused otherwise; one before such a
        // unit was drawn whole is moved after it when the drawing opens).
        if (!at.moment.Known())
            continue;
        // The number counts operations already made, so it may equal the total: with 10 operations
        // 'after 10' is the very end and 'after 11' is refused.
        if (at.moment.op > out->ops.size())
            return fail(at.afterLine, QStringLiteral("after %1: the drawing has only %2 operations")
                                         .arg(at.moment.op)
                                         .arg(out->ops.size()));
        for (int64_t op : at.command.list) {
            // An operation's index must be below the count: operation 5 needs at least 'after 6'.
            if (op >= int64_t(at.moment.op))
                return fail(at.line, QStringLiteral("%1: operation %2 is not before its step (after %3)")
                                         .arg(QLatin1String(FormOf(at.command.op).name))
                                         .arg(op)
                                         .arg(at.moment.op));
        }
    }
    for (const HistoryLine& at : history) {
        const InkCommand& step = at.command;
        // Undoing moments go to a list of their own and do not mark the history as known; the
        // steps below do.
        if (step.op == OpKind::Undid) {
            out->history.undid.push_back(RecordUndid{at.moment, {step.list.begin(), step.list.end()}});
            continue;
        }
        RecordStep recorded;
        recorded.op = uint32_t(step.args[0]);
        recorded.erased = step.op == OpKind::Erased;
        recorded.edited = step.op == OpKind::Edited;
        if (recorded.edited) {
            // Its operations, then the units it hid.
            recorded.op = uint32_t(step.list[0]);
            recorded.end = uint32_t(step.list[1]);
            recorded.hid.assign(step.list.begin() + 2, step.list.end());
        } else {
            recorded.hid.assign(step.list.begin(), step.list.end());
        }
        recorded.moment = at.moment;
        out->history.known = true;
        (step.undone ? out->history.undone : out->history.done).push_back(std::move(recorded));
    }
    return true;
}

// qCompress puts the unpacked size in front as four bytes, highest first, and UnpackRecord relies
// on them. Base64 keeps the result plain ASCII, as a PNG text entry needs.
QByteArray PackRecord(const QByteArray& script)
{
    return qCompress(script, 9).toBase64();
}

bool UnpackRecord(const QByteArray& packed, QByteArray* script)
{
    // Emptied at once, so a failure leaves nothing behind. For the same reason packed and script
    // must be different arrays.
    script->clear();
    if (size_t(packed.size()) > MaxPackedBytes())
        return false;   // longer than any record packs to: refused unread
    // By default Qt skips characters that are not base64; aborting makes such damage a failure.
    const auto compressed = QByteArray::fromBase64Encoding(packed, QByteArray::AbortOnBase64DecodingErrors);
    if (!compressed || compressed.decoded.size() < 4)
        return false;
    // The first four bytes give the unpacked size (exact: PackRecord writes
    // it). A record that claims more than a drawing may hold is refused
    // before unpacking; one that unpacks further than it claims is stopped
    // there while it inflates, never unpacked whole.
    const auto* p = reinterpret_cast<const uchar*>(compressed.decoded.constData());
    // Highest byte first: 00 01 86 A0 reads as 100000.
    const quint32 claimed = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (claimed == 0 || claimed > RecordLimits::kMaxBytes)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    QByteArray text;
    text.resize(qsizetype(claimed));
    stream.next_in = const_cast<Bytef*>(p + 4);
    stream.avail_in = uInt(compressed.decoded.size() - 4);
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(claimed);
    int status;
    // Runs until the stream ends, an error comes up or the buffer is full; the status and
    // avail_out tell which.
    do
        status = inflate(&stream, Z_NO_FLUSH);
    while (status == Z_OK && stream.avail_out > 0);
    // Taken now because the test below reuses avail_out. A claim of 1000 with 200 left over means
    // 800 bytes were written.
    const qsizetype used = qsizetype(claimed - stream.avail_out);
    if (status == Z_OK) {
        // Full: the stream may still end here, or go on past what it claims.
        Bytef beyond;
        // One spare byte tells the two apart: if only the stream's trailer is left, it ends with
        // the byte unused, and if more text follows, the byte is filled and the record is refused.
        stream.next_out = &beyond;
        stream.avail_out = 1;
        status = inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0)
            status = Z_DATA_ERROR;
    }
    // Z_BUF_ERROR: the input ended before the stream did.
    inflateEnd(&stream);
    if (status != Z_STREAM_END || used == 0)
        return false;
    // A stream that ends short of its claim is accepted, cut to what it really gave.
    text.truncate(used);
    *script = std::move(text);
    return true;
}

// Peeking leaves the bytes in the device for whoever reads it next. With fewer than eight bytes
// there, the comparison fails.
bool PeekPngSignature(QIODevice& device)
{
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    return device.peek(kPngSignature.size()) == kPngSignature;
}

bool ReadRecordFromPngBytes(const QByteArray& bytes, QByteArray* packed)
{
    // QBuffer takes a pointer to an array that is not const. Qt shares the data between copies, so
    // this does not duplicate the bytes.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadRecordFromPngDevice(buffer, packed);
}

namespace {

// A zTXt's text, inflated to at most limit bytes; false beyond, or damaged.
bool InflateText(const QByteArray& compressed, size_t limit, QByteArray* text)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    text->clear();
    int status = Z_OK;
    char chunk[1 << 16];
    // Goes on in steps of 64 KiB while inflate reports progress. Input that stops early brings
    // Z_BUF_ERROR, which ends the loop and returns false.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        text->append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        // The code merely serves to leave the loop and fail, even if the stream ended in this same
        // step. As the test follows each step, the text can pass the limit by one chunk at most.
        if (size_t(text->size()) > limit)
            status = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

quint32 BigEndian(const char* p)
{
    // Read as unsigned, since a plain char of 0x80 or more could be negative and spoil the upper
    // bits.
    const auto* u = reinterpret_cast<const uchar*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// Reads exactly size bytes.
bool ReadExactly(QIODevice& device, qint64 size, QByteArray* bytes)
{
    bytes->resize(qsizetype(size));
    qint64 got = 0;
    // A device may hand over less than was asked for, so reading goes on until the size is
    // reached; 0 or less means the end or an error.
    while (got < size) {
        const qint64 n = device.read(bytes->data() + got, size - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

// The record's text chunk read by walking the file's chunks: the picture
// library refuses text chunks over a few megabytes (its own guard), which
// would lose the record of a long drawing; here the limit is the record's.
bool ReadRecordFromPngDevice(QIODevice& device, QByteArray* packed)
{
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    // Remembered so the same device can afterwards be read from the start again, for example to
    // decode the picture.
    const qint64 start = device.pos();
    QByteArray bytes;
    bool found = false;
    const size_t limit = MaxPackedBytes();
    // The zero that ends a PNG keyword is part of the comparison, so a longer keyword that begins
    // with the same letters does not match.
    const QByteArray key = QByteArray(kRecordPngKey) + '\0';
    if (ReadExactly(device, kSignature.size(), &bytes) && bytes == kSignature) {
        QByteArray header;
        while (!found && ReadExactly(device, 8, &header)) {
            // A chunk starts with four bytes of data length and four of type; the length leaves
            // out both of these and the checksum.
            const quint32 length = BigEndian(header.constData());
            const QByteArray type = header.mid(4, 4);
            if (length > 0x7FFFFFFFu || type == "IEND")
                break;
            const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt";
            // The data holds the keyword and other fields besides the text, hence the allowance
            // over the limit. The text's own length is tested again further down.
            if (!text || length > limit + 1024) {
                // Not ours: its data and checksum skipped.
                if (device.skip(qint64(length) + 4) != qint64(length) + 4)
                    break;
                continue;
            }
            QByteArray data, crc;
            if (!ReadExactly(device, length, &data) || !ReadExactly(device, 4, &crc))
                break;
            // The checksum of a PNG chunk covers its type and data but not its length, so it is
            // carried on over both.
            uLong sum = crc32(0, reinterpret_cast<const Bytef*>(type.constData()), 4);
            sum = crc32(sum, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
            if (!data.startsWith(key) || quint32(sum) != BigEndian(crc.constData()))
                continue;   // another text, or a damaged one
            QByteArray rest = data.mid(key.size());
            if (type == "tEXt") {
                *packed = rest;
                found = true;
            } else if (type == "zTXt") {
                // Compression method (0, zlib), then the compressed text.
                found = !rest.isEmpty() && rest[0] == 0 && InflateText(rest.mid(1), limit, packed);
            } else {
                // iTXt: compressed or not, method, language and translated
                // keyword (each ended by a zero byte), then the text.
                if (rest.size() < 2)
                    continue;
                const bool compressed = rest[0] != 0;
                // Starts after the two flag bytes. For 0, 0, 'e', 'n', 0, 0 and then text, the
                // first zero is found at 4 and the second at 5, so the text begins at 6.
                qsizetype at = 2;
                for (int field = 0; field < 2 && at >= 0; ++field) {
                    at = rest.indexOf('\0', at);
                    if (at >= 0)
                        ++at;
                }
                if (at < 0)
                    continue;
                found = compressed ? InflateText(rest.mid(at), limit, packed) : (*packed = rest.mid(at), true);
            }
            // An empty or overlong text counts as not found, and the walk goes on to the chunks
            // after it.
            if (found && (packed->isEmpty() || size_t(packed->size()) > limit))
                found = false;
        }
    }
    if (!device.isSequential())
        device.seek(start);
    // A failed inflate may have left part of a text in packed.
    if (!found)
        packed->clear();
    return found;
}

bool ReadRecordFromPng(const QString& path, QByteArray* packed)
{
    // Only a regular file, opened in one step: a FIFO or device never blocks.
    QString why;
    const int fd = OpenForReading(path, ReadableKind::RegularFile, &why);
    if (fd < 0)
        return false;
    QFile file;
    // On success the QFile owns the descriptor and closes it; if opening fails it does not, so it
    // is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return ReadRecordFromPngDevice(file, packed);
}

bool WriteDrawingPng(const QString& path, const QImage& picture, const QByteArray& script, QString* reason)
{
    // Encoded in memory first, so a full disk reports its cause; written
    // beside the target and renamed over it, refusing devices, FIFOs and
    // read-only files and writing through a symlink.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Has to be set before write(), which puts the text into the file along with the picture.
        writer.setText(QLatin1String(kRecordPngKey), QString::fromLatin1(PackRecord(script)));
        if (!writer.write(picture)) {
            *reason = writer.errorString();
            return false;
        }
    }
    // A short write counts as a failure, so the target is replaced only by a complete file.
    return SaveFileAtomically(
        path, [&](QIODevice& file, QString*) { return file.write(bytes) == bytes.size(); }, reason);
}

bool WriteDrawingScript(const QString& path, const QByteArray& script, QString* reason)
{
    return SaveFileAtomically(
        path, [&](QIODevice& file, QString*) { return file.write(script) == script.size(); }, reason);
}

// Gives the script from either kind of input: a plain text is returned as read, without being
// parsed, and a PNG is replaced by the script packed in it. "-" stands for standard input.
bool ReadDrawingText(const QString& path, QByteArray* text, QString* why)
{
    QString reason;
    // Standard input is duplicated so that the close below leaves descriptor 0 open for the rest
    // of the program.
    const int fd = path == QLatin1String("-") ? ::dup(0)
                                              : OpenForReading(path, ReadableKind::RegularFileOrPipe, &reason);
    if (fd < 0) {
        *why = QStringLiteral("cannot read the drawing: %1").arg(reason.isEmpty() ? QStringLiteral("no input") : reason);
        return false;
    }
    // The bound applies to plain scripts and PNGs alike; a script between one and two times the
    // record's limit gets through here and is refused by ParseRecordScript.
    const bool read = ReadToEnd(fd, qint64(2 * RecordLimits::kMaxBytes), text, &reason);
    ::close(fd);
    if (!read) {
        *why = QStringLiteral("cannot read the drawing: %1").arg(reason);
        return false;
    }
    if (!text->startsWith("\x89PNG\r\n\x1a\n"))
        return true;
    // A separate array, because UnpackRecord empties text, which until then still holds the PNG.
    QByteArray packed;
    if (!ReadRecordFromPngBytes(*text, &packed)) {
        *why = QStringLiteral("a PNG without an Inkora drawing in it");
        return false;
    }
    if (!UnpackRecord(packed, text)) {
        *why = QStringLiteral("the drawing kept in this PNG is damaged");
        return false;
    }
    return true;
}
