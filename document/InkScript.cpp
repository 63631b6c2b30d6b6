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

enum class ArgKind { Signed, Unsigned, Path, Data };

struct CommandForm {
    const char* name;
    InkOp op;
    int required;             // arguments that must be given
    int optional;             // trailing arguments that may be left out (contact id)
    bool needsAttach;         // draws or clears: only after the first attach
    ArgKind kinds[5];
    const char* argNames[5];
    const char* usage;
};

constexpr ArgKind S = ArgKind::Signed;
constexpr ArgKind U = ArgKind::Unsigned;

const CommandForm kCommands[] = {
    {"attach", InkOp::Attach, 2, 0, false, {S, S}, {"W", "H"}, "attach W H"},
    {"background", InkOp::Background, 1, 0, false, {ArgKind::Path}, {"PATH"}, "background PATH"},
    {"bkcolor", InkOp::BkColor, 1, 0, false, {U}, {"C"}, "bkcolor C"},
    {"clear", InkOp::Clear, 0, 0, true, {}, {}, "clear"},
    {"pentype", InkOp::PenType, 1, 0, false, {S}, {"T"}, "pentype T"},
    {"width", InkOp::Width, 1, 1, false, {S, S}, {"W", "S"}, "width W [S]"},
    {"color", InkOp::Color, 1, 0, false, {U}, {"C"}, "color C"},
    {"down", InkOp::Down, 3, 0, true, {S, S, U}, {"X", "Y", "ID"}, "down X Y ID"},
    {"move", InkOp::Move, 3, 0, true, {S, S, U}, {"X", "Y", "ID"}, "move X Y ID"},
    {"up", InkOp::Up, 3, 0, true, {S, S, U}, {"X", "Y", "ID"}, "up X Y ID"},
    {"dot", InkOp::Dot, 2, 1, true, {S, S, U}, {"X", "Y", "ID"}, "dot X Y [ID]"},
    {"line", InkOp::Line, 4, 1, true, {S, S, S, S, U}, {"X1", "Y1", "X2", "Y2", "ID"}, "line X1 Y1 X2 Y2 [ID]"},
    {"edown", InkOp::EraseDown, 3, 0, true, {S, S, U}, {"X", "Y", "ID"}, "edown X Y ID"},
    {"emove", InkOp::EraseMove, 3, 0, true, {S, S, U}, {"X", "Y", "ID"}, "emove X Y ID"},
    {"eup", InkOp::EraseUp, 3, 0, true, {S, S, U}, {"X", "Y", "ID"}, "eup X Y ID"},
    {"picture", InkOp::Picture, 1, 0, true, {ArgKind::Data}, {"DATA"}, "picture DATA"},
    {"grow", InkOp::Grow, 2, 0, true, {S, S}, {"W", "H"}, "grow W H"},
    {"pmove", InkOp::PressureMove, 4, 0, true, {S, S, U, S}, {"X", "Y", "ID", "P"}, "pmove X Y ID P"},
};

// Commands a "hide" may stand before: the steps of a drawing.
bool IsHideable(InkOp op)
{
    switch (op) {
    case InkOp::BkColor: case InkOp::Clear: case InkOp::Down: case InkOp::Move: case InkOp::Up:
    case InkOp::Dot: case InkOp::Line: case InkOp::EraseDown: case InkOp::EraseMove: case InkOp::EraseUp:
    case InkOp::PressureMove:
        return true;
    default:
        return false;
    }
}

const CommandForm& FormOf(InkOp op)
{
    for (const CommandForm& form : kCommands) {
        if (form.op == op)
            return form;
    }
    return kCommands[0];   // every InkOp has an entry
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A word as it may be shown in a message: printable ASCII as it is, other
// bytes escaped, long words cut short.
QString Quoted(QByteArrayView word)
{
    constexpr qsizetype kShown = 40;
    QString text;
    for (qsizetype i = 0; i < word.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'')
            text += QChar(c);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    if (word.size() > kShown)
        text += QStringLiteral("...");
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Integer syntax: [+-]digits or 0x hexdigits. Magnitudes beyond every range
// saturate, so "out of range" can still be told from "not an integer".
bool ParseIntegerWord(QByteArrayView word, int64_t* value)
{
    constexpr uint64_t kSaturated = uint64_t(1) << 40;
    qsizetype i = 0;
    bool negative = false;
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (!word.isEmpty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        i = 1;
    }
    if (i >= word.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > kSaturated)
            magnitude = kSaturated;
    }
    *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

bool ParseArgument(QByteArrayView word, ArgKind kind, const char* argName, int64_t* value, QString* error)
{
    if (!ParseIntegerWord(word, value)) {
        *error = QStringLiteral("%1: %2 is not an integer").arg(QLatin1String(argName), Quoted(word));
        return false;
    }
    const int64_t low = kind == ArgKind::Unsigned ? 0 : std::numeric_limits<int32_t>::min();
    const int64_t high = kind == ArgKind::Unsigned ? std::numeric_limits<uint32_t>::max()
                                                   : std::numeric_limits<int32_t>::max();
    if (*value < low || *value > high) {
        *error = QStringLiteral("%1: %2 is out of range (%3 to %4)")
                     .arg(QLatin1String(argName), Quoted(word))
                     .arg(low)
                     .arg(high);
        return false;
    }
    return true;
}

QString LineError(const QString& scriptName, int line, const QString& what)
{
    return QStringLiteral("%1:%2: %3").arg(scriptName).arg(line).arg(what);
}

// A path from a script word: bytes in the local 8-bit encoding, relative to
// the script's folder.
QString ResolvePath(const QString& baseDir, const QByteArray& word)
{
    return QDir(baseDir).filePath(QFile::decodeName(word));
}

} // namespace

bool ParseInkLine(QByteArrayView line, InkCommand* command, bool* hasCommand, QString* error)
{
    *hasCommand = false;
    const qsizetype comment = line.indexOf('#');
    if (comment >= 0)
        line = line.first(comment);

    std::vector<QByteArrayView> words;
    words.reserve(8);   // "hide", the command and its arguments, at most: one allocation
    for (qsizetype i = 0; i < line.size();) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.sliced(start, i - start));
    }
    if (words.empty())
        return true;
    bool hidden = false;
    if (words[0] == QByteArrayView("hide")) {
        hidden = true;
        words.erase(words.begin());
        if (words.empty()) {
            *error = QStringLiteral("missing command after 'hide'");
            return false;
        }
    }

    const CommandForm* form = nullptr;
    for (const CommandForm& candidate : kCommands) {
        if (words[0] == QByteArrayView(candidate.name))
            form = &candidate;
    }
    if (!form) {
        *error = QStringLiteral("unknown command %1").arg(Quoted(words[0]));
        return false;
    }
    const int given = int(words.size()) - 1;
    if (given < form->required || given > form->required + form->optional) {
        *error = QStringLiteral("%1 (usage: %2)")
                     .arg(given < form->required ? QStringLiteral("missing argument")
                                                 : QStringLiteral("too many arguments"),
                          QLatin1String(form->usage));
        return false;
    }

    if (hidden && !IsHideable(form->op)) {
        *error = QStringLiteral("'%1' cannot be hidden").arg(QLatin1String(form->name));
        return false;
    }
    InkCommand parsed;
    parsed.op = form->op;
    parsed.hidden = hidden;
    for (int a = 0; a < given; ++a) {
        const QByteArrayView word = words[size_t(a) + 1];
        if (form->kinds[a] == ArgKind::Path) {
            parsed.path = word.toByteArray();
            continue;
        }
        if (form->kinds[a] == ArgKind::Data) {
            const auto decoded = QByteArray::fromBase64Encoding(word.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty()) {
                *error = QStringLiteral("%1: not base64 data").arg(QLatin1String(form->argNames[a]));
                return false;
            }
            parsed.path = decoded.decoded;
            continue;
        }
        if (!ParseArgument(word, form->kinds[a], form->argNames[a], &parsed.args[a], error))
            return false;
    }
    *command = parsed;
    *hasCommand = true;
    return true;
}

CInkScriptRunner::CInkScriptRunner(const QString& baseDir) : m_baseDir(baseDir)
{
    m_dc.CreateCompatibleDC(nullptr);
}

bool CInkScriptRunner::Execute(const InkCommand& command, int line, QString* error)
{
    const CommandForm& form = FormOf(command.op);
    if (form.needsAttach && !IsAttached()) {
        *error = QStringLiteral("'%1' before the first 'attach': there is no surface to draw on")
                     .arg(QLatin1String(form.name));
        return false;
    }
    const bool stroke = command.op == InkOp::Down || command.op == InkOp::Move || command.op == InkOp::Up;
    if (stroke && m_canvas.m_tips.size() >= kMaxContacts && !m_canvas.m_tips.count(uint32_t(command.args[2]))) {
        *error = QStringLiteral("too many contacts: a script may use at most %1 different contact ids")
                     .arg(kMaxContacts);
        return false;
    }
    // Clears that the next clear paints over are never drawn (HeldClear.h).
    const bool setting = command.op == InkOp::PenType || command.op == InkOp::Width || command.op == InkOp::Color
                         || command.op == InkOp::BkColor;
    if (command.op == InkOp::Clear && !command.hidden && m_heldClear.Hold(m_canvas))
        return true;
    if (!command.hidden && !setting)
        m_heldClear.Draw(m_canvas);
    if (command.hidden)
        return ExecuteHidden(command, line, error);
    const int64_t* a = command.args;
    const auto i32 = [](int64_t v) { return int(int32_t(v)); };
    const auto u32 = [](int64_t v) { return uint32_t(v); };
    switch (command.op) {
    case InkOp::Attach: {
        // Sizes of 0 or less make no surface, as the canvas defines; sizes too
        // large to draw on are refused before anything is allocated.
        std::string why;
        if (a[0] > 0 && a[1] > 0 && !SurfaceSizeAllowed(a[0], a[1], &why)) {
            *error = QStringLiteral("surface ") + QString::fromStdString(why);
            return false;
        }
        m_canvas.Attach(&m_dc, i32(a[0]), i32(a[1]));
        m_nAttachLine = line;
        break;
    }
    case InkOp::Background: {
        const QString path = ResolvePath(m_baseDir, command.path);
        if (!m_canvas.LoadBackground(path.toStdWString().c_str())) {
            *error = QString::fromStdString(
                DescribeLastPictureFailure(QStringLiteral("background '%1'").arg(path).toStdString()));
            return false;
        }
        break;
    }
    case InkOp::BkColor:
        m_canvas.SetBkColor(u32(a[0]));
        break;
    case InkOp::Clear:
        m_canvas.Clear();
        break;
    case InkOp::PenType:
        m_canvas.SetPenType(i32(a[0]));
        break;
    case InkOp::Width:
        // The optional second number: surface pixels per unit of width, in
        // thousandths (a screen of pixel ratio 2 writes 2000).
        if (a[1] > 0 && a[1] != 1000)
            m_canvas.SetScaledWidth(i32(a[0]), float(a[1]) / 1000);
        else
            m_canvas.SetWidth(i32(a[0]));
        break;
    case InkOp::Grow: {
        std::string why;
        if (!SurfaceSizeAllowed(std::max<int64_t>(a[0], m_canvas.m_nWidth), std::max<int64_t>(a[1], m_canvas.m_nHeight), &why)) {
            *error = QString::fromStdString(why);
            return false;
        }
        m_canvas.Grow(i32(a[0]), i32(a[1]));
        break;
    }
    case InkOp::PressureMove:
        if (a[3] < 0 || a[3] > 1000) {
            *error = QStringLiteral("pressure %1 is outside 0 .. 1000").arg(a[3]);
            return false;
        }
        m_canvas.PenMoveWithPressure(POINT{i32(a[0]), i32(a[1])}, float(a[3]) / 1000, u32(a[2]));
        break;
    case InkOp::Color:
        m_canvas.SetColor(u32(a[0]));
        break;
    case InkOp::Down:
        m_canvas.PenDown(i32(a[0]), i32(a[1]), u32(a[2]));
        break;
    case InkOp::Move:
        m_canvas.PenMove(POINT{i32(a[0]), i32(a[1])}, u32(a[2]));
        break;
    case InkOp::Up:
        m_canvas.PenUp(i32(a[0]), i32(a[1]), u32(a[2]));
        break;
    case InkOp::Dot:
        m_canvas.Dot(i32(a[0]), i32(a[1]), u32(a[2]));
        break;
    case InkOp::Line:
        m_canvas.Line(i32(a[0]), i32(a[1]), i32(a[2]), i32(a[3]), u32(a[4]));
        break;
    case InkOp::EraseDown:
        m_canvas.EraseDown(i32(a[0]), i32(a[1]), u32(a[2]));
        break;
    case InkOp::EraseMove:
        m_canvas.EraseMove(POINT{i32(a[0]), i32(a[1])}, u32(a[2]));
        break;
    case InkOp::EraseUp:
        m_canvas.EraseUp(i32(a[0]), i32(a[1]), u32(a[2]));
        break;
    case InkOp::Picture: {
        RecordPicture picture;
        if (!DecodeRecordPicture(command.path, &picture)) {
            *error = QStringLiteral("picture: the data is not a picture that can be read");
            return false;
        }
        DrawRecordPicture(m_canvas, picture);
        break;
    }
    }
    return true;
}

bool CInkScriptRunner::ExecuteHidden(const InkCommand& command, int line, QString* error)
{
    if (command.op == InkOp::Clear || command.op == InkOp::BkColor)
        return true;   // an undone erase-all or colour change never happened
    InkCommand shown = command;
    shown.hidden = false;
    m_canvas.SetClip(RECT{0, 0, 0, 0});
    const bool done = Execute(shown, line, error);
    m_canvas.ClearClip();
    return done;
}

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
        QByteArray text = script.readLine();
        if (text.isEmpty())
            break;   // the end, or a read error reported below
        ++line;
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
    const auto* file = qobject_cast<const QFileDevice*>(&script);
    if (file && file->error() != QFileDevice::NoError) {
        *error = LineError(scriptName, kWholeScriptLine,
                           QStringLiteral("cannot read the script: %1").arg(script.errorString()));
        return false;
    }
    return true;
}

QImage CInkScriptRunner::Picture() const
{
    return SurfaceImage(m_canvas.m_hBitmap);
}

QString PictureTypeOf(const QString& outputPath)
{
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
        if (!script.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the script from standard input: %1").arg(script.errorString()));
        baseDir = QDir::currentPath();
    } else {
        QString why;
        const int fd = OpenForReading(scriptPath, ReadableKind::RegularFileOrPipe, &why);
        if (fd < 0)
            return fail(QStringLiteral("cannot read the script: %1").arg(why));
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
            png += chunk;
            if (size_t(png.size()) > 2 * RecordLimits::kMaxBytes)
                return fail(QStringLiteral("the picture is larger than a drawing may be"));
        }
        QByteArray packed, text;
        if (!ReadRecordFromPngBytes(png, &packed))
            return fail(QStringLiteral("a PNG without an Inkora drawing in it: there is no script to run"));
        if (!UnpackRecord(packed, &text))
            return fail(QStringLiteral("the drawing kept in this PNG is damaged"));
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        if (!runner.Run(buffer, name, error))
            return false;
    } else if (!runner.Run(script, name, error)) {
        return false;
    }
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
