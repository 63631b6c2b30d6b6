/*
 * Carries out a text script of canvas operations and saves the surface it leaves as a picture.
 * RenderInkScript refuses an unusable output path before it reads anything, then gives
 * CInkScriptRunner::Run either the script itself or the record unpacked from a PNG. Run takes one
 * line at a time through ParseInkLine to Execute, which checks the command and passes most kinds
 * on as a RecordOp to CInkRecord::Execute. The canvas, the held clear and the current notice carry
 * over from command to command, so the order of the lines decides the picture.
 */
#include "document/InkScript.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

#include "document/InkRecord.h"
#include "document/RecordText.h"
#include "platform/Picture.h"
#include "platform/PictureEncoder.h"
#include "platform/SafeFile.h"
#include "platform/SurfaceImage.h"
#include "platform/SurfaceLimits.h"

#include <unistd.h>

namespace {

// With kWholeScriptLine the number is 0, so a fault of the script as a whole keeps the same
// NAME:LINE shape.
QString LineError(const QString& scriptName, int line, const QString& what)
{
    return QStringLiteral("%1:%2: %3").arg(scriptName).arg(line).arg(what);
}

// A path from a script word: bytes in the local 8-bit encoding, relative to
// the script's folder.
QString ResolvePath(const QString& baseDir, const QByteArray& word)
{
    // filePath leaves an absolute path as it is, so only relative words are joined to baseDir.
    return QDir(baseDir).filePath(QFile::decodeName(word));
}

} // namespace

bool ParseInkLine(QByteArrayView line, InkCommand* command, bool* hasCommand, QString* error)
{
    return ParseOpLine(line, OpDialect::Text, command, hasCommand, error);
}

CInkScriptRunner::CInkScriptRunner(const QString& baseDir) : m_baseDir(baseDir)
{
    m_dc.CreateCompatibleDC(nullptr);
}

// Refusals that need no decoding come first, then the held clear is settled, then the checks of
// the command's own kind. Kinds that return true inside the switch never reach
// CInkRecord::Execute.
bool CInkScriptRunner::Execute(const InkCommand& command, int line, QString* error)
{
    const OpForm& form = FormOf(command.op);
    if (form.needsSurface && !IsAttached()) {
        *error = QStringLiteral("'%1' before the first 'attach': there is no surface to draw on")
                     .arg(QLatin1String(form.name));
        return false;
    }
    const bool stroke = command.op == OpKind::Down || command.op == OpKind::Move || command.op == OpKind::Up;
    // An id that already has a tip passes even at the limit: with 10000 tips held, 'move 1 1 3'
    // goes on if contact 3 has one, while a new id is refused.
    if (stroke && m_canvas.m_tips.size() >= kMaxContacts && !m_canvas.m_tips.count(uint32_t(command.args[2]))) {
        *error = QStringLiteral("too many contacts: a script may use at most %1 different contact ids")
                     .arg(kMaxContacts);
        return false;
    }
    // Clears that the next clear paints over are never drawn (HeldClear.h).
    const OpForm& kind = FormOf(command.op);
    // These kinds leave a held clear waiting, so in 'clear', 'color', 'clear' the first one need
    // not be drawn. A new kind that changes pixels must stay out of this list, or it would be
    // drawn before the clear that precedes it.
    const bool drawsNothing = kind.penSetting || command.op == OpKind::BkColor || command.op == OpKind::Notice
                              || command.op == OpKind::Step || command.op == OpKind::Erased
                              || command.op == OpKind::Edited || command.op == OpKind::After
                              || command.op == OpKind::Undid || command.op == OpKind::Time || command.op == OpKind::Pause;
    // When Hold returns false the clear goes on below and is carried out like other commands.
    if (command.op == OpKind::Clear && !command.hidden && m_heldClear.Hold(m_canvas, m_notices.back()))
        return true;
    // Hidden commands draw nothing themselves, so they do not force the held clear out.
    if (!command.hidden && !drawsNothing)
        m_heldClear.Draw(m_canvas);
    const int64_t* a = command.args;
    RecordOp op = ToRecordOp(command);
    std::vector<RecordPicture> pictures;
    switch (command.op) {
    case OpKind::Attach: {
        // Sizes of 0 or less make no surface, as the canvas defines; sizes too
        // large to draw on are refused before anything is allocated.
        std::string why;
        if (a[0] > 0 && a[1] > 0 && !SurfaceSizeAllowed(a[0], a[1], &why)) {
            *error = QStringLiteral("surface ") + QString::fromStdString(why);
            return false;
        }
        // Set before the attach is carried out, so IsAttached is true even when no surface
        // results; RenderInkScript then uses this line to name the attach at fault.
        m_nAttachLine = line;
        break;
    }
    case OpKind::Background: {
        const QString path = ResolvePath(m_baseDir, command.data);
        // The canvas loads the file directly, as a RecordOp has no place for a path. No surface is
        // needed, so this may come before 'attach'.
        if (!m_canvas.LoadBackground(path.toStdWString().c_str())) {
            *error = QString::fromStdString(
                DescribeLastPictureFailure(QStringLiteral("background '%1'").arg(path).toStdString()));
            return false;
        }
        return true;
    }
    case OpKind::Grow: {
        std::string why;
        // Each side is checked at the larger of what is asked and what is there: on a 320 x 200
        // canvas 'grow 100 400' is checked as 320 x 400.
        if (!SurfaceSizeAllowed(std::max<int64_t>(a[0], m_canvas.m_nWidth), std::max<int64_t>(a[1], m_canvas.m_nHeight), &why)) {
            *error = QString::fromStdString(why);
            return false;
        }
        break;
    }
    case OpKind::Paper:
        if (const QString fault = PaperFault(a[0], a[1]); !fault.isEmpty()) {
            *error = fault;
            return false;
        }
        break;
    case OpKind::PressureMove:
        // The parser lets any signed 32-bit value through, so the range in thousandths is enforced
        // here.
        if (a[3] < 0 || a[3] > 1000) {
            *error = QStringLiteral("pressure %1 is outside 0 .. 1000").arg(a[3]);
            return false;
        }
        break;
    case OpKind::Image:
        // a[2] and a[3] are W and H. The size is refused before the fallthrough, so no data is
        // decoded for an image that cannot be placed; X and Y are not limited here.
        if (a[2] < 1 || a[3] < 1 || a[2] > kMaxImageSide || a[3] > kMaxImageSide) {
            *error = QStringLiteral("image: a size of %1 x %2 is outside 1 .. %3").arg(a[2]).arg(a[3]).arg(kMaxImageSide);
            return false;
        }
        [[fallthrough]];
    case OpKind::Picture: {
        pictures.emplace_back();
        if (!(command.op == OpKind::Image ? DecodeInkPicture(command.data, &pictures.back())
                                          : DecodeRecordPicture(command.data, &pictures.back()))) {
            *error = QStringLiteral("picture: the data is not a picture that can be read");
            return false;
        }
        // The picture just decoded is entry 0 of the list made for this command.
        op.id = 0;
        break;
    }
    case OpKind::Notice: {
        std::vector<std::string> lines;
        if (!NoticeLinesOf(command.data, &lines)) {
            *error = QStringLiteral("notice: at most %1 lines of at most %2 bytes in all, each ended by a line break")
                         .arg(kMaxNoticeLines)
                         .arg(kMaxNoticeBytes);
            return false;
        }
        // Keeps the program's own notice at index 0 and drops an earlier script notice, so the
        // list holds at most two entries.
        m_notices.resize(1);
        m_notices.push_back(std::move(lines));
        return true;
    }
    case OpKind::Clear:
        // Index of the current notice: 0 before any 'notice', 1 after one or more.
        op.id = uint32_t(m_notices.size() - 1);
        break;
    case OpKind::Step:
    case OpKind::Erased:
    case OpKind::Edited:
    case OpKind::After:
    case OpKind::Undid:
        return true;   // a drawing's history: the picture is what the hidden steps leave
    // The parser accepts these words in a script because kText covers drawings as well, so they
    // have to be refused here.
    case OpKind::Pdf:
    case OpKind::PdfPage:
    case OpKind::Page:
        *error = QStringLiteral("'page': a drawing of several pages; a script draws one picture (open it in Inkora)");
        return false;
    case OpKind::Time:
    case OpKind::Pause:
        return true;   // a drawing's timing: it changes no pixel
    default:
        break;
    }
    // A hidden step: a single hidden unit for it to belong to.
    static const std::vector<RecordUnit> kNone, kHidden = [] {
        std::vector<RecordUnit> units(1);
        units[0].hidden = true;
        return units;
    }();
    // Unit 0 is the single hidden entry of kHidden; kNoUnit goes with the empty kNone. The index
    // and the list passed below must be chosen together.
    op.unit = command.hidden ? 0 : kNoUnit;
    // Nothing after this call can refuse the command, so a new check belongs above it.
    CInkRecord::Execute(m_canvas, &m_dc, op, command.hidden ? kHidden : kNone, pictures, m_notices);
    return true;
}

// Commands carried out before a fault stay on the canvas; nothing is rolled back.
bool CInkScriptRunner::Run(QIODevice& script, const QString& scriptName, QString* error)
{
    // However it ends, the canvas shows every clear it ran.
    struct DrawHeld {
        CInkScriptRunner& runner;
        ~DrawHeld() { runner.m_heldClear.Draw(runner.m_canvas); }
    } drawHeld{*this};
    int line = 0;
    // Read until a read gives nothing: a pipe may say it is at its end
    // before its first bytes have arrived.
    for (;;) {
        // A blank line still arrives as its line break, so it is not mistaken for the end.
        QByteArray text = script.readLine();
        if (text.isEmpty())
            break;   // the end, or a read error reported below
        // Blank and comment lines count too, and the first line is 1, so an attach can never store
        // the 0 that means "none yet".
        ++line;
        // The last line may have no line break. A '\r' before it is left in place, as the parser
        // treats it as a blank.
        if (text.endsWith('\n'))
            text.chop(1);
        InkCommand command;
        bool hasCommand = false;
        QString what;
        if (!ParseInkLine(text, &command, &hasCommand, &what)
            || (hasCommand && !Execute(command, line, &what))) {
            *error = LineError(scriptName, line, what);
            return false;
        }
    }
    // readLine gives nothing both at the end and on an error, so the two are told apart here. For
    // a QBuffer the cast gives null and the check is skipped.
    const auto* file = qobject_cast<const QFileDevice*>(&script);
    if (file && file->error() != QFileDevice::NoError) {
        *error = LineError(scriptName, kWholeScriptLine,
                           QStringLiteral("cannot read the script: %1").arg(script.errorString()));
        return false;
    }
    return true;
}

// The image looks into the runner's surface, so it must not outlive the runner.
QImage CInkScriptRunner::Picture() const
{
    return SurfaceImage(m_canvas.m_hBitmap);
}

QString PictureTypeOf(const QString& outputPath)
{
    // suffix is what follows the last dot, in any case: "a.b.PNG" gives "png", and "out" gives an
    // empty string.
    const QString suffix = QFileInfo(outputPath).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp") || suffix == QLatin1String("ppm"))
        return suffix;
    return QString();
}

bool WritePicture(const QImage& picture, const QString& outputPath, QString* error)
{
    const QString type = PictureTypeOf(outputPath);
    if (type.isEmpty()) {
        *error = QStringLiteral("cannot write '%1': unknown picture type (use .png, .bmp or .ppm)").arg(outputPath);
        return false;
    }
    if (picture.isNull()) {
        *error = QStringLiteral("cannot write '%1': there is no surface").arg(outputPath);
        return false;
    }
    QString reason;
    // The encoder writes to the device it is handed, not to outputPath, so a fault halfway through
    // cannot damage an existing picture.
    const bool saved = SaveFileAtomically(
        outputPath,
        [&](QIODevice& file, QString* why) { return WriteSurfacePicture(file, picture, type.toLatin1(), why); },
        &reason);
    if (!saved) {
        *error = QStringLiteral("cannot write '%1': %2").arg(outputPath, reason);
        return false;
    }
    return true;
}

bool RenderInkScript(const QString& scriptPath, const QString& outputPath, QString* error)
{
    const bool fromStdin = scriptPath == QLatin1String("-");
    const QString name = fromStdin ? QString::fromLatin1(kStdinScriptName) : scriptPath;
    // Returns false itself, so a caller can report and leave in one statement.
    const auto fail = [&](const QString& what) {
        *error = LineError(name, kWholeScriptLine, what);
        return false;
    };
    // Checked first: a script may run a long time, only to find it cannot be saved.
    if (PictureTypeOf(outputPath).isEmpty())
        return fail(QStringLiteral("cannot write '%1': unknown picture type (use .png, .bmp or .ppm)").arg(outputPath));
    const QString refusal = WriteRefusal(outputPath);
    if (!refusal.isEmpty())
        return fail(QStringLiteral("cannot write '%1': %2").arg(outputPath, refusal));

    QFile script;
    QString baseDir;
    if (fromStdin) {
        // Opened without AutoCloseHandle, so standard input stays open when the QFile is gone.
        if (!script.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the script from standard input: %1").arg(script.errorString()));
        baseDir = QDir::currentPath();
    } else {
        QString why;
        const int fd = OpenForReading(scriptPath, ReadableKind::RegularFileOrPipe, &why);
        if (fd < 0)
            return fail(QStringLiteral("cannot read the script: %1").arg(why));
        // With AutoCloseHandle the QFile owns the descriptor once open succeeds. When open fails
        // it is still ours and has to be closed by hand.
        if (!script.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return fail(QStringLiteral("cannot read the script: %1").arg(script.errorString()));
        }
        // A pipe handed over as /dev/fd/N (process substitution) has no
        // folder of its own: its paths start where it was run, as for stdin.
        const QString folder = QFileInfo(scriptPath).absolutePath();
        baseDir = folder == QLatin1String("/dev/fd") || folder.startsWith(QLatin1String("/proc/"))
            ? QDir::currentPath()
            : folder;
    }

    CInkScriptRunner runner(baseDir);
    // Looked at through the file already open (a pipe cannot be opened twice).
    if (!fromStdin && PeekPngSignature(script)) {
        // A drawing saved by Inkora: its picture carries the record.
        QByteArray png;
        for (;;) {
            const QByteArray chunk = script.read(1 << 20);
            if (chunk.isEmpty())
                break;
            // The size is tested after each chunk of at most 1 MiB, so an endless pipe is given up
            // soon after the limit and not read until memory runs out.
            png += chunk;
            if (size_t(png.size()) > 2 * RecordLimits::kMaxBytes)
                return fail(QStringLiteral("the picture is larger than a drawing may be"));
        }
        QByteArray packed, text;
        if (!ReadRecordFromPngBytes(png, &packed))
            return fail(QStringLiteral("a PNG without an Inkora drawing in it: there is no script to run"));
        if (!UnpackRecord(packed, &text))
            return fail(QStringLiteral("the drawing kept in this PNG is damaged"));
        // QBuffer reads text in place, so text must stay alive and unchanged until Run returns.
        // Faults name the PNG, with line numbers counted in the unpacked text.
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        if (!runner.Run(buffer, name, error))
            return false;
    } else if (!runner.Run(script, name, error)) {
        // Run has already put name and line into *error; going through fail would add them twice.
        return false;
    }
    // An empty script, or one of comments alone, runs without a fault and ends here.
    if (!runner.IsAttached())
        return fail(QStringLiteral("no 'attach' in the script: there is no surface to write"));
    const QImage picture = runner.Picture();
    if (picture.isNull()) {
        *error = LineError(name, runner.AttachLine(),
                           QStringLiteral("this 'attach' made no surface (size 0 or negative, or out of memory): "
                                          "there is nothing to write"));
        return false;
    }
    QString what;
    if (!WritePicture(picture, outputPath, &what))
        return fail(what);
    return true;
}
