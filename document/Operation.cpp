/*
 * Defines the words of the operation language in one table, kForms, and reads, writes and converts
 * commands by it. ParseOpLine splits a line into words, finds the form, checks the count and the
 * prefixes, and fills an InkCommand; AppendOpLine turns a command back into a line. ToRecordOp and
 * CommandOf move the numbers between a command and the compact RecordOp, both through ForEachSlot
 * so that the two directions agree. The parser, the writer and the converters take argument kinds
 * and counts from the table, so a change to a row reaches all of them.
 */
#include "document/Operation.h"

#include "engine/Paper.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

constexpr ArgKind S = ArgKind::Signed;
constexpr ArgKind U = ArgKind::Unsigned;
constexpr ArgKind C = ArgKind::Colour;
// Two places in one mask. ParseOpLine tests for an overlap with it, so a word of drawings alone
// also passes as text.
constexpr uint8_t kText = kInScript | kInDrawing;
constexpr uint8_t kEverywhere = kText | kOnBoard;

// kind, word, usage, required, optional, repeats, arguments, their names, contact,
// places, needs a surface, hideable, undoneable, stroke, pen setting, redraws,
// the board's own words, optional left out at 0.
constexpr OpForm kForms[] = {
    {OpKind::Attach, "attach", "attach W H", 2, 0, false, {S, S}, {"W", "H"}, -1,
     kText, false, false, false, false, false, false, false, false},
    {OpKind::BkColor, "bkcolor", "bkcolor C", 1, 0, false, {C}, {"C"}, -1,
     kEverywhere, false, true, false, false, false, true, false, false},
    {OpKind::Clear, "clear", "clear", 0, 0, false, {}, {}, -1,
     kEverywhere, true, true, false, false, false, true, false, false},
    {OpKind::PenType, "pentype", "pentype T", 1, 0, false, {S}, {"T"}, -1,
     kEverywhere, false, false, false, false, true, false, false, false},
    // The optional number: surface pixels per unit of width, in thousandths
    // (a screen of pixel ratio 2 writes 2000); 0 or left out: pixels.
    {OpKind::Width, "width", "width W [S]", 1, 1, false, {S, S}, {"W", "S"}, -1,
     kEverywhere, false, false, false, false, true, false, false, true},
    {OpKind::Color, "color", "color C", 1, 0, false, {C}, {"C"}, -1,
     kEverywhere, false, false, false, false, true, false, false, false},
    {OpKind::Down, "down", "down X Y ID", 3, 0, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::Move, "move", "move X Y ID", 3, 0, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::Up, "up", "up X Y ID", 3, 0, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::Dot, "dot", "dot X Y [ID]", 2, 1, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::Line, "line", "line X1 Y1 X2 Y2 [ID]", 4, 1, false, {S, S, S, S, U}, {"X1", "Y1", "X2", "Y2", "ID"}, 4,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::EraseDown, "edown", "edown X Y ID", 3, 0, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::EraseMove, "emove", "emove X Y ID", 3, 0, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::EraseUp, "eup", "eup X Y ID", 3, 0, false, {S, S, U}, {"X", "Y", "ID"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::Picture, "picture", "picture DATA", 1, 0, false, {ArgKind::Data}, {"DATA"}, -1,
     kText, true, false, false, false, false, false, false, false},
    {OpKind::Grow, "grow", "grow W H", 2, 0, false, {S, S}, {"W", "H"}, -1,
     kText, true, false, false, false, false, false, false, false},
    // P: the stylus's pressure in thousandths.
    {OpKind::PressureMove, "pmove", "pmove X Y ID P", 4, 0, false, {S, S, U, S}, {"X", "Y", "ID", "P"}, 2,
     kEverywhere, true, true, false, true, false, false, false, false},
    {OpKind::Background, "background", "background PATH", 1, 0, false, {ArgKind::Path}, {"PATH"}, -1,
     kInScript, false, false, false, false, false, false, false, false},
    {OpKind::StrokeErase, "serase", "serase X Y R", 3, 0, false, {S, S, S}, {"X", "Y", "R"}, -1,
     kOnBoard, false, false, false, false, false, true, true, false},
    {OpKind::Undo, "undo", "undo", 0, 0, false, {}, {}, -1,
     kOnBoard, false, false, false, false, false, true, true, false},
    {OpKind::Notice, "notice", "notice DATA", 1, 0, false, {ArgKind::Data}, {"DATA"}, -1,
     kText, false, false, false, false, false, false, false, false},
    {OpKind::Step, "step", "step OP", 1, 0, false, {U}, {"OP"}, -1,
     kText, false, false, true, false, false, false, false, false},
    {OpKind::Erased, "erased", "erased OP [OP ...]", 1, 0, true, {U}, {"OP"}, -1,
     kText, false, false, true, false, false, false, false, false},
    // FROM, TO: the edit's operations; the units begun there are the ones it
    // appended. Each OP after them names a unit it hid.
    {OpKind::Edited, "edited", "edited FROM TO [OP ...]", 2, 0, true, {U, U}, {"FROM", "TO"}, -1,
     kText, false, false, true, false, false, false, false, false},
    {OpKind::Page, "page", "page", 0, 0, false, {}, {}, -1,
     kInDrawing, false, false, false, false, false, false, false, false},
    // MS: milliseconds since the drawing began, of the operation after it.
    {OpKind::Time, "time", "time MS", 1, 0, false, {U}, {"MS"}, -1,
     kText, false, false, false, false, false, false, false, false},
    {OpKind::Pause, "pause", "pause", 0, 0, false, {}, {}, -1,
     kText, false, false, false, false, false, false, false, false},
    // K: 0 plain, 1 ruled, 2 squared, 3 dotted; S: the spacing in pixels.
    {OpKind::Paper, "paper", "paper K S", 2, 0, false, {S, S}, {"K", "S"}, -1,
     kText, false, false, false, false, false, false, false, false},
    {OpKind::Pdf, "pdf", "pdf DATA", 1, 0, false, {ArgKind::Data}, {"DATA"}, -1,
     kInDrawing, false, false, false, false, false, false, false, false},
    // N: the PDF's page, from 1.
    {OpKind::PdfPage, "pdfpage", "pdfpage N", 1, 0, false, {S}, {"N"}, -1,
     kInDrawing, false, false, false, false, false, false, false, false},
    // The picture (a PNG, base64) scaled into W x H pixels at X, Y.
    {OpKind::Image, "image", "image X Y W H DATA", 5, 0, false, {S, S, S, S, ArgKind::Data},
     {"X", "Y", "W", "H", "DATA"}, -1, kText, true, true, false, false, false, false, false, false},
    // N: the operations before the step of the next line ('erased' or 'undid').
    {OpKind::After, "after", "after N", 1, 0, false, {U}, {"N"}, -1,
     kText, false, false, false, false, false, false, false, false},
    {OpKind::Undid, "undid", "undid OP [OP ...]", 1, 0, true, {U}, {"OP"}, -1,
     kText, false, false, false, false, false, false, false, false},
    // WHAT: move, scale, recolor, delete or duplicate, its numbers, then the
    // units as CLIENT/SEQ/INDEX (parsed by the board, board/BoardEntry.cpp).
    {OpKind::InkEdit, "edit", "edit WHAT [N ...] UNIT [UNIT ...]", 0, 0, false, {}, {}, -1,
     kOnBoard, false, false, false, false, false, true, true, false},
};

// '\r' counts as a blank, so a line ended by CR LF reads the same as one ended by LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A word as it may be shown in a message: printable ASCII as it is, other
// bytes escaped, long words cut short.
QString Quoted(QByteArrayView word)
{
    // Counted in bytes of the word, not in characters shown: an escaped byte takes four
    // characters, so the text can reach 160.
    constexpr qsizetype kShown = 40;
    QString text;
    for (qsizetype i = 0; i < word.size() && i < kShown; ++i) {
        // Unsigned, so a byte from 0x80 up is escaped as two hex digits and not as a negative
        // number.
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
    // 2^40 lies beyond both 32-bit ranges, so a saturated value still fails the range check. It is
    // also small enough that one more step, at most 2^40 * 16 + 15, cannot overflow 64 bits.
    constexpr uint64_t kSaturated = uint64_t(1) << 40;
    qsizetype i = 0;
    bool negative = false;
    int base = 10;
    // Needs at least one digit after the prefix: "0x" alone is read as decimal and fails at the
    // 'x'. A sign and the prefix do not combine, so "-0x10" fails as well.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (!word.isEmpty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        i = 1;
    }
    // Catches the empty word and a sign with no digits after it.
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
    const bool isUnsigned = kind == ArgKind::Unsigned || kind == ArgKind::Colour;
    // The bounds are held in 64 bits so that both ranges compare correctly: 4294967295 is a valid
    // colour but too large for a signed argument, and -1 is the reverse.
    const int64_t low = isUnsigned ? 0 : std::numeric_limits<int32_t>::min();
    const int64_t high = isUnsigned ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
    if (*value < low || *value > high) {
        *error = QStringLiteral("%1: %2 is out of range (%3 to %4)")
                     .arg(QLatin1String(argName), Quoted(word))
                     .arg(low)
                     .arg(high);
        return false;
    }
    return true;
}

// The board's own words take plain decimal numbers of up to ten digits.
bool ParseBoardNumber(QByteArrayView word, int64_t* value)
{
    const bool negative = !word.isEmpty() && word[0] == '-';
    if (negative || (!word.isEmpty() && word[0] == '+'))
        word = word.sliced(1);
    // The sign is already gone and does not count towards the ten digits. The largest value is
    // 9999999999, so v cannot overflow.
    if (word.isEmpty() || word.size() > 10)
        return false;
    int64_t v = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    *value = negative ? -v : v;
    return true;
}

// Whether the number of arguments fits the form.
bool CheckCount(const OpForm& form, int given, QString* error)
{
    // The board's own words need the exact number; optional and repeated arguments play no part.
    if (form.boardWords) {
        if (given == form.required)
            return true;
        *error = QStringLiteral("%1 takes %2 numbers, got %3").arg(QLatin1String(form.name)).arg(form.required).arg(given);
        return false;
    }
    // For 'dot', with two required and one optional, 2 or 3 arguments fit, 1 is missing one and 4
    // are too many. A repeating form such as 'erased' has no upper limit.
    const bool tooMany = !form.repeats && given > form.required + form.optional;
    if (given >= form.required && !tooMany)
        return true;
    *error = QStringLiteral("%1 (usage: %2)")
                 .arg(given < form.required ? QStringLiteral("missing argument") : QStringLiteral("too many arguments"),
                      QLatin1String(form.usage));
    return false;
}

// Expects words[0] to be the command and the count to have passed CheckCount. That check also
// keeps arguments away from forms that take none, for which the index below would be -1.
bool ParseWords(const OpForm& form, const std::vector<QByteArrayView>& words, InkCommand* parsed, QString* error)
{
    const int given = int(words.size()) - 1;
    for (int w = 1; w <= given; ++w) {
        // Words past the form's last argument share its kind and name: 'edited 0 5 7 8' uses the
        // indices 0, 1, 1, 1. Without the limit, repeated words would read beyond the form's
        // arguments.
        const int a = std::min(w - 1, form.required + form.optional - 1);
        const QByteArrayView word = words[size_t(w)];
        if (form.boardWords) {
            if (!ParseBoardNumber(word, &parsed->args[a])) {
                *error = QStringLiteral("%1: '%2' is not a number").arg(QLatin1String(form.name), QString::fromLatin1(word));
                return false;
            }
            continue;
        }
        switch (form.args[a]) {
        case ArgKind::Path:
            parsed->data = word.toByteArray();
            break;
        case ArgKind::Data: {
            // Strict decoding: a stray character makes the whole word a fault and is not skipped,
            // which would give different bytes.
            const auto decoded = QByteArray::fromBase64Encoding(word.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty()) {
                *error = QStringLiteral("%1: not base64 data").arg(QLatin1String(form.argNames[a]));
                return false;
            }
            parsed->data = decoded.decoded;
            break;
        }
        default: {
            int64_t value = 0;
            if (!ParseArgument(word, form.args[a], form.argNames[a], &value, error))
                return false;
            // A repeating form puts all its numbers in list, the required ones included, and
            // leaves args alone: 'edited 0 5 7' gives the list 0, 5, 7.
            if (form.repeats)
                parsed->list.push_back(value);
            else
                parsed->args[a] = value;
            break;
        }
        }
    }
    return true;
}

// Out is std::string or QByteArray; both take append(pointer, length), which is needed because
// to_chars writes no terminating zero. The longest 64-bit value has 20 characters with its sign,
// so 24 are enough.
template <class Out>
void AppendNumber(Out& out, int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// Writes eight digits with leading zeros, highest four bits first: 0x200080 becomes 0x00200080.
// The array has no room for a terminating zero, so the length is passed along.
template <class Out>
void AppendHex(Out& out, uint32_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char text[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i)
        text[2 + i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
    out.append(text, 10);
}

// The reverse of ParseOpLine for one command: prefix, word, arguments by their kind, line break.
// Kinds and order come from the same form, so what is written reads back in the same places.
template <class Out>
void AppendLine(Out& out, const InkCommand& command, OpNumbers numbers)
{
    const OpForm& form = FormOf(command.op);
    // No form is both hideable and undoneable, so a command that came from ParseOpLine has at most
    // one of the two prefixes.
    if (command.hidden)
        out.append("hide ", 5);
    if (command.undone)
        out.append("undone ", 7);
    out.append(form.name, std::char_traits<char>::length(form.name));
    if (form.repeats) {
        for (int64_t value : command.list) {
            out.append(" ", 1);
            AppendNumber(out, value);
        }
    }
    for (int a = 0; !form.repeats && a < form.required + form.optional; ++a) {
        // Only 'width' leaves out a 0: 'width 9' stays short, while 'dot 5 5' is written as 'dot 5
        // 5 0'. Arguments are known by position alone, so the loop ends here and does not skip to
        // a later one.
        if (a >= form.required && form.omitZero && command.args[a] == 0)
            break;
        switch (form.args[a]) {
        case ArgKind::Path:
            out.append(" ", 1);
            out.append(command.data.constData(), size_t(command.data.size()));
            break;
        case ArgKind::Data:
            if (!command.data.isEmpty()) {
                const QByteArray base64 = command.data.toBase64();
                out.append(" ", 1);
                out.append(base64.constData(), size_t(base64.size()));
            }
            break;
        case ArgKind::Colour:
            out.append(" ", 1);
            // The same colour is 0x00200080 in a drawing and 2097280 elsewhere; ParseIntegerWord
            // reads both.
            if (numbers == OpNumbers::Drawing)
                AppendHex(out, uint32_t(command.args[a]));
            else
                AppendNumber(out, command.args[a]);
            break;
        default:
            out.append(" ", 1);
            AppendNumber(out, command.args[a]);
            break;
        }
    }
    out.append("\n", 1);
}

} // namespace

namespace {

// The table holds every kind once, in the order of the kinds: FormOf is a look-up.
constexpr bool InOrderOfKinds()
{
    for (size_t i = 0; i < std::size(kForms); ++i) {
        if (size_t(kForms[i].kind) != i)
            return false;
    }
    // Also ties the table's length to the last kind, so a kind added without a row is caught.
    return size_t(kLastOpKind) + 1 == std::size(kForms);
}
// Stops the build when a row is missing or out of place; otherwise FormOf would quietly return
// another kind's form.
static_assert(InOrderOfKinds());

} // namespace

const OpForm& FormOf(OpKind kind)
{
    const size_t at = size_t(kind);
    // A kind outside the table gets the form of 'clear', so the reference is valid for any number
    // cast to OpKind.
    return at < std::size(kForms) ? kForms[at] : kForms[size_t(OpKind::Clear)];
}

// Compares whole words and case, so "Clear" is not found. Words of every place are found; a caller
// that allows fewer has to test places itself.
const OpForm* FindForm(QByteArrayView word)
{
    for (const OpForm& form : kForms) {
        if (word == QByteArrayView(form.name))
            return &form;
    }
    return nullptr;
}

// A blank or comment line returns true with *hasCommand false, so callers must test both. On a
// fault *command is left as it was and *error says why, without a line number, which the caller
// adds.
bool ParseOpLine(QByteArrayView line, OpDialect dialect, InkCommand* command, bool* hasCommand, QString* error)
{
    *hasCommand = false;
    // Cut before the split into words, so a '#' ends the line even inside a word: 'width 9#8' is
    // read as 'width 9'.
    const qsizetype comment = line.indexOf('#');
    if (comment >= 0)
        line = line.first(comment);

    // The words are views into the caller's line. Paths and decoded data are copied into the
    // command, so the result does not depend on that line afterwards.
    std::vector<QByteArrayView> words;
    words.reserve(8);   // a prefix, the command and its arguments, nearly always: one allocation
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
    // Filled apart from *command, so a line that fails halfway leaves no partial result there.
    InkCommand parsed;
    // At most one prefix is taken. In 'hide hide clear' the second 'hide' is looked up as a
    // command and reported as unknown.
    for (const char* prefix : {"hide", "undone"}) {
        if (words[0] != QByteArrayView(prefix))
            continue;
        (prefix[0] == 'h' ? parsed.hidden : parsed.undone) = true;
        words.erase(words.begin());
        if (words.empty()) {
            *error = QStringLiteral("missing command after '%1'").arg(QLatin1String(prefix));
            return false;
        }
        break;
    }

    const OpForm* form = FindForm(words[0]);
    if (form && dialect == OpDialect::Text && !(form->places & kText))
        form = nullptr;   // a board's word: not one of a script's
    if (!form) {
        *error = QStringLiteral("unknown command %1").arg(Quoted(words[0]));
        return false;
    }
    // Has to come before ParseWords, which relies on the count.
    if (!CheckCount(*form, int(words.size()) - 1, error))
        return false;
    if (parsed.hidden && !form->hideable) {
        *error = QStringLiteral("'%1' cannot be hidden").arg(QLatin1String(form->name));
        return false;
    }
    if (parsed.undone && !form->undoneable) {
        *error = QStringLiteral("'%1' cannot be marked undone").arg(QLatin1String(form->name));
        return false;
    }
    parsed.op = form->kind;
    if (!ParseWords(*form, words, &parsed, error))
        return false;
    *command = std::move(parsed);
    *hasCommand = true;
    return true;
}

// Adds to what out already holds, so many lines can be gathered in one buffer.
void AppendOpLine(std::string& out, const InkCommand& command, OpNumbers numbers)
{
    AppendLine(out, command, numbers);
}

void AppendOpLine(QByteArray& out, const InkCommand& command, OpNumbers numbers)
{
    AppendLine(out, command, numbers);
}

namespace {

// Where each written number of a form stands in the record's form: the
// contact in id (slot -1), the others in a, in order. Paths, data and
// repeated numbers have no place there.
template <class Visit>
void ForEachSlot(const OpForm& form, Visit visit)
{
    // Counts record slots apart from arguments, as the contact takes none. For 'pmove X Y ID P'
    // the visits are X to 0, Y to 1, ID to -1 and P to 2; for 'image' the four numbers fill 0 to 3
    // and the data is passed over.
    int next = 0;
    for (int a = 0; !form.repeats && a < form.required + form.optional; ++a) {
        if (form.args[a] == ArgKind::Path || form.args[a] == ArgKind::Data)
            continue;
        if (a == form.contact)
            visit(a, -1);
        else if (next < 4)
            visit(a, next++);
    }
}

} // namespace

// Carries only the kind and the numbers. The prefixes, the path, the data and a repeated list are
// not transferred, so a caller that needs them must handle them apart, as the script runner does
// with pictures.
RecordOp ToRecordOp(const InkCommand& command)
{
    RecordOp op;
    op.kind = command.op;
    // Values from 2147483648 up keep their 32 bits when stored as signed: the colour 0xFFFFFFFF is
    // held as -1, and CommandOf turns it back.
    ForEachSlot(FormOf(command.op), [&](int a, int slot) {
        if (slot < 0)
            op.id = uint32_t(command.args[a]);
        else
            op.a[slot] = int32_t(uint32_t(command.args[a]));
    });
    return op;
}

// Undoes ToRecordOp for the numbers; the command's other fields keep their defaults. A 'width' of
// 9 with scale 1000 comes back with scale 0 and so is written as 'width 9'.
InkCommand CommandOf(const RecordOp& op)
{
    const OpForm& form = FormOf(op.kind);
    InkCommand command;
    command.op = op.kind;
    // The form's argument kind tells how to read the stored bits: -1 in a slot is -1 for a
    // coordinate but 4294967295 for a colour.
    ForEachSlot(form, [&](int a, int slot) {
        if (slot < 0)
            command.args[a] = op.id;
        else
            command.args[a] = form.args[a] == ArgKind::Signed ? int64_t(op.a[slot]) : int64_t(uint32_t(op.a[slot]));
    });
    // A scale the canvas draws as pixels (none, 1 or not above 0) is written as none.
    if (op.kind == OpKind::Width && (command.args[1] <= 0 || command.args[1] == 1000))
        command.args[1] = 0;
    return command;
}

// An empty result means the paper is allowed. The numbers come in as 64-bit values, so they are
// judged before being narrowed to a record's slots.
QString PaperFault(int64_t kind, int64_t spacing)
{
    if (kind >= 0 && kind < kPaperKinds && spacing >= kMinPaperSpacing && spacing <= kMaxPaperSpacing)
        return QString();
    return QStringLiteral("paper %1 %2: the kind is 0 to %3 and the spacing %4 to %5 pixels")
        .arg(kind)
        .arg(spacing)
        .arg(kPaperKinds - 1)
        .arg(kMinPaperSpacing)
        .arg(kMaxPaperSpacing);
}

// Ends each line with a break, the last one too, which is the shape NoticeLinesOf requires: the
// lines "a" and "b" become "a\nb\n", and one empty line becomes "\n".
QByteArray NoticeText(const std::vector<std::string>& lines)
{
    QByteArray text;
    for (const std::string& line : lines) {
        text.append(line.data(), qsizetype(line.size()));
        text.append('\n');
    }
    return text;
}

// Returns false and leaves *lines untouched when the text breaks a limit. Empty lines in between
// are kept: "a\n\nb\n" gives "a", "" and "b".
bool NoticeLinesOf(const QByteArray& text, std::vector<std::string>* lines)
{
    // The required break at the end also means that indexOf below always finds one, so end is
    // never -1.
    if (text.isEmpty() || size_t(text.size()) > kMaxNoticeBytes || !text.endsWith('\n'))
        return false;
    std::vector<std::string> read;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = text.indexOf('\n', at);
        // Tested before the next line is added, so exactly kMaxNoticeLines lines still pass.
        if (read.size() >= kMaxNoticeLines)
            return false;
        // Copied by length, so a zero byte stays inside the string where the test below finds it;
        // a copy that stopped at the zero would hide it.
        const std::string line(text.constData() + at, size_t(end - at));
        if (line.find('\0') != std::string::npos)
            return false;
        read.push_back(line);
        at = end + 1;
    }
    *lines = std::move(read);
    return true;
}
