/*
 * Turns ink into text and back, and carries it over the system clipboard. InkText writes each unit
 * after its own pen settings; ParseInkText reads such text line by line, keeping a current pen and
 * whether a stroke is open, and checks each value before accepting it. PutInkOnClipboard offers
 * the text under the ink format with an optional picture beside it, and the two query functions
 * only look at which formats are present.
 */
#include "shell/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "document/Operation.h"
#include "document/RecordText.h"
#include "engine/InkCanvas.h"

namespace {

InkCommand Setting(OpKind kind, int64_t value, int64_t second = 0)
{
    InkCommand command;
    command.op = kind;
    command.args[0] = value;
    command.args[1] = second;
    return command;
}

// Null under a plain QCoreApplication or with no application at all, since
// QGuiApplication::clipboard needs a GUI application; callers must check.
const QClipboard* Clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QByteArray InkText(const std::vector<EditInk>& ink)
{
    QByteArray text = "# Inkora ink: each unit's pen, then its operations\n";
    for (const EditInk& piece : ink) {
        if (!piece.ops.empty() && piece.ops.front().kind == OpKind::Image) {
            // If every piece is skipped this way, only the heading line remains, and ParseInkText
            // refuses that as no ink.
            if (!piece.picture)
                continue;   // its picture was not brought along
            InkCommand image = CommandOf(piece.ops.front());
            image.data = QByteArray(reinterpret_cast<const char*>(piece.picture->encoded.data()),
                                    qsizetype(piece.picture->encoded.size()));
            AppendOpLine(text, image, OpNumbers::Drawing);
            continue;
        }
        // The pen is repeated for every unit, even when unchanged, so no unit depends on the
        // settings of the one before it.
        AppendOpLine(text, Setting(OpKind::PenType, piece.penType), OpNumbers::Drawing);
        AppendOpLine(text, Setting(OpKind::Width, piece.unitWidth, piece.widthScale), OpNumbers::Drawing);
        AppendOpLine(text, Setting(OpKind::Color, piece.color), OpNumbers::Drawing);
        for (RecordOp op : piece.ops) {
            // The loop variable is a copy, so clearing the id leaves the caller's ink as it was.
            op.id = 0;
            AppendOpLine(text, CommandOf(op), OpNumbers::Drawing);
        }
    }
    return text;
}

// All or nothing: units gather in a local list and reach *ink only after the whole text has
// passed, so on failure *ink is unchanged and *error names the line.
bool ParseInkText(const QByteArray& text, std::vector<EditInk>* ink, QString* error)
{
    if (text.size() > kMaxInkTextBytes) {
        *error = QStringLiteral("more than %1 bytes").arg(kMaxInkTextBytes);
        return false;
    }
    std::vector<EditInk> read;
    EditInk pen;   // the pen the next unit is drawn with
    bool open = false;
    size_t ops = 0;
    int line = 0;
    // Returns false so that a check can report and stop the reading in one statement. The line
    // number outlives the loop, so the checks after it name the last line visited.
    const auto fail = [&](const QString& what) {
        *error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    };
    const bool whole = ForEachLine(text, [&](QByteArrayView row, int number) {
        line = number;
        InkCommand command;
        bool has = false;
        QString what;
        if (!ParseOpLine(row, OpDialect::Text, &command, &has, &what))
            return fail(what);
        if (!has)
            return true;
        if (command.hidden || command.undone)
            return fail(QStringLiteral("ink to paste has no history"));
        // Counts pen settings as well as strokes; lines without a command were passed over above.
        if (++ops > kMaxInkTextOps)
            return fail(QStringLiteral("more than %1 operations").arg(kMaxInkTextOps));
        const int64_t* a = command.args;
        const RecordOp op = ToRecordOp(command);
        // Checks the leading x, y pairs, limits included: one point covers a[0] and a[1], a line's
        // two points a[0] to a[3].
        const auto onCanvas = [&](int points) {
            for (int i = 0; i < 2 * points; ++i) {
                if (a[i] < -kMaxEditReach || a[i] > kMaxEditReach)
                    return false;
            }
            return true;
        };
        switch (command.op) {
        case OpKind::PenType:
            if (a[0] < PENTYPE_PEN || a[0] > PENTYPE_WATERPEN)
                return fail(QStringLiteral("pen type %1 is not one of 2 to 5").arg(a[0]));
            pen.penType = int(a[0]);
            return true;
        case OpKind::Width:
            if (a[0] < 1 || a[0] > kMaxPenWidth || (a[1] != 0 && (a[1] < 250 || a[1] > 8000)))
                return fail(QStringLiteral("width %1 %2 is beyond the pens").arg(a[0]).arg(a[1]));
            pen.unitWidth = int(a[0]);
            // A scale of 1000 is stored as 0, so both spellings give the same pen; 250 stays 250,
            // while 249 was refused above.
            pen.widthScale = a[1] == 1000 ? 0 : int(a[1]);
            return true;
        case OpKind::Color:
            if (a[0] > 0xFFFFFF)
                return fail(QStringLiteral("colour %1 is not 0x00BBGGRR").arg(a[0]));
            pen.color = COLORREF(a[0]);
            return true;
        case OpKind::Down:
        case OpKind::Dot:
        case OpKind::Line:
            if (open)
                return fail(QStringLiteral("a unit begins before the stroke before it ended"));
            if (!onCanvas(command.op == OpKind::Line ? 2 : 1))
                return fail(QStringLiteral("a point beyond %1").arg(kMaxEditReach));
            // The unit takes a copy of the pen as it stands. A pen setting inside an open stroke
            // is accepted, but it counts only from the next unit on.
            read.push_back(pen);
            read.back().ops.clear();
            read.back().ops.push_back(op);
            // Only Down leaves a stroke open; a dot or a line is complete in its single operation.
            open = command.op == OpKind::Down;
            return true;
        case OpKind::Image: {
            if (open)
                return fail(QStringLiteral("a unit begins before the stroke before it ended"));
            if (!onCanvas(1) || a[2] < 1 || a[3] < 1 || a[2] > kMaxImageSide || a[3] > kMaxImageSide)
                return fail(QStringLiteral("an image beyond the canvas's limits"));
            auto picture = std::make_shared<RecordPicture>();
            // Decoded during parsing, so one unreadable picture refuses the whole text before
            // anything is pasted.
            if (!DecodeInkPicture(command.data, picture.get()))
                return fail(QStringLiteral("image: the data is not a picture that can be read"));
            // Starts from a fresh EditInk, not from the current pen, which stays in force for the
            // strokes after the image.
            EditInk piece;
            piece.ops.push_back(op);
            piece.picture = std::move(picture);
            read.push_back(std::move(piece));
            return true;
        }
        case OpKind::Move:
        case OpKind::PressureMove:
        case OpKind::Up:
            if (!open)
                return fail(QStringLiteral("'%1' outside a stroke").arg(QLatin1String(FormOf(command.op).name)));
            if (!onCanvas(1))
                return fail(QStringLiteral("a point beyond %1").arg(kMaxEditReach));
            if (command.op == OpKind::PressureMove && (a[3] < 0 || a[3] > 1000))
                return fail(QStringLiteral("pressure %1 is outside 0 .. 1000").arg(a[3]));
            // An open stroke guarantees that the list's last unit is the one being drawn, so
            // back() is valid here.
            read.back().ops.push_back(op);
            open = command.op != OpKind::Up;
            return true;
        default:
            return fail(QStringLiteral("'%1' is not ink").arg(QLatin1String(FormOf(command.op).name)));
        }
    });
    if (!whole)
        return false;
    // Down and Move without an Up pass line by line and are caught only here.
    if (open)
        return fail(QStringLiteral("the last stroke has no end"));
    if (read.empty())
        return fail(QStringLiteral("no ink"));
    *ink = std::move(read);
    return true;
}

void PutInkOnClipboard(const std::vector<EditInk>& ink, const QImage& picture)
{
    // Asked for directly because Clipboard() returns a const pointer, and setting data needs a
    // mutable one.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                                         : nullptr;
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kInkMimeType), InkText(ink));
    if (!picture.isNull())
        data->setImageData(picture);
    // The clipboard takes ownership of the data, which is why it is created only once a clipboard
    // is known to exist.
    clipboard->setMimeData(data);
}

// Looks at the format alone; ParseInkText can still refuse the text.
bool ClipboardHasInk()
{
    const QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasFormat(QString::fromLatin1(kInkMimeType));
}

// Also true for ink that was copied with a picture, so a caller that prefers ink must ask
// ClipboardHasInk first.
bool ClipboardHasPicture()
{
    const QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasImage();
}
