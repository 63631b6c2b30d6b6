/*
 * Turns board operations and whole entries into text and stream fields and back, and holds what it
 * reads to the board's limits. Decoding goes from the fields to the client id, the sequence number
 * and the operations text, then line by line to an edit's own parser or the ink-script parser
 * followed by a range check. Results are built in locals and handed over only on success, so a
 * refused entry leaves the caller's entry as it was, with the reason in the error string. Writing
 * checks no limits, so whoever builds an entry has to cut it to size first. Nothing here keeps
 * state between calls.
 */
#include "board/BoardEntry.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cctype>

#include "document/InkScript.h"

namespace {

const char* NameOf(OpKind kind) { return FormOf(kind).name; }

// Checks the numbers of one parsed operation and writes the error only when it returns false.
// Which argument means what depends on the kind: argument 2 is the radius of a stroke erase but
// the second x of a line.
bool InBoardRange(const BoardOp& op, std::string* error)
{
    const auto coordinate = [&](int64_t v) {
        if (v < -kMaxBoardCoordinate || v > kMaxBoardCoordinate) {
            *error = std::string(NameOf(op.kind)) + ": coordinate " + std::to_string(v) + " is out of range (-"
                + std::to_string(kMaxBoardCoordinate) + " to " + std::to_string(kMaxBoardCoordinate) + ")";
            return false;
        }
        return true;
    };
    switch (op.kind) {
    case OpKind::PenType:
        if (op.args[0] < 2 || op.args[0] > 5) {
            *error = "pentype " + std::to_string(op.args[0]) + " is not a pen (2 to 5)";
            return false;
        }
        return true;
    case OpKind::Width:
        if (op.args[0] < 0 || op.args[0] > 20) {
            *error = "width " + std::to_string(op.args[0]) + " is out of range (0 to 20)";
            return false;
        }
        // A scale of 0 is accepted beside the normal range, so it has to be let through before the
        // minimum is compared.
        if (op.args[1] != 0 && (op.args[1] < kMinBoardWidthScale || op.args[1] > kMaxBoardWidthScale)) {
            *error = "width: scale " + std::to_string(op.args[1]) + " is out of range (0, or "
                + std::to_string(kMinBoardWidthScale) + " to " + std::to_string(kMaxBoardWidthScale) + ")";
            return false;
        }
        return true;
    // Needs its own case because argument 3 is a pressure here, while for a line the same slot is
    // a coordinate.
    case OpKind::PressureMove:
        if (op.args[3] < 0 || op.args[3] > kMaxBoardPressure) {
            *error = "pmove: pressure " + std::to_string(op.args[3]) + " is out of range (0 to "
                + std::to_string(kMaxBoardPressure) + ")";
            return false;
        }
        return coordinate(op.args[0]) && coordinate(op.args[1]);
    case OpKind::Color:
    case OpKind::BkColor:
        if (op.args[0] > kMaxBoardColor) {
            *error = std::string(NameOf(op.kind)) + " " + std::to_string(op.args[0]) + " is out of range (0 to 0xFFFFFF)";
            return false;
        }
        return true;
    case OpKind::StrokeErase:
        if (op.args[2] < 1 || op.args[2] > kMaxStrokeEraseRadius) {
            *error = "serase: radius " + std::to_string(op.args[2]) + " is out of range (1 to "
                + std::to_string(kMaxStrokeEraseRadius) + ")";
            return false;
        }
        return coordinate(op.args[0]) && coordinate(op.args[1]);
    case OpKind::Clear:
    case OpKind::Undo: return true;
    case OpKind::Line:
        return coordinate(op.args[0]) && coordinate(op.args[1]) && coordinate(op.args[2]) && coordinate(op.args[3]);
    // Kinds without a case of their own get just their first two arguments checked, as x and y. A
    // new kind that carries other numbers needs its own case above.
    default:
        return coordinate(op.args[0]) && coordinate(op.args[1]);
    }
}

// Takes plain decimal digits with no sign or spaces, and leaves the value alone on failure. Twenty
// characters are enough for the largest 64-bit number; leading zeros count towards them.
bool ParseUnsigned(std::string_view text, uint64_t limit, uint64_t* value)
{
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, so the sum can neither pass the limit nor wrap. With limit 25
        // and v at 2, digit 5 gives (25 - 5) / 10 = 2 and passes, while digit 6 gives 19 / 10 = 1
        // and is refused.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// The words of an edit's kinds, in the order of BoardEditKind, and the
// numbers each takes before its units.
struct EditWord {
    const char* word;
    int numbers;
};
// The position in this table is the edit's number in argument 0, both when parsing and when
// writing, so reordering the rows would change what stored numbers mean.
constexpr EditWord kEditWords[] = {{"move", 2}, {"scale", 3}, {"recolor", 1}, {"delete", 0}, {"duplicate", 2}};

// Reads a whole number with an optional minus; a plus sign or a lone minus is refused.
bool ParseSigned(std::string_view text, int64_t low, int64_t high, int64_t* value)
{
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    // The bound of 2^40 keeps the magnitude well inside int64_t, so the cast and the negation
    // below cannot overflow. The caller's low and high must lie within it to be reachable.
    if (!ParseUnsigned(negative ? text.substr(1) : text, uint64_t(1) << 40, &magnitude))
        return false;
    const int64_t v = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}

// Splits CLIENT/SEQ/INDEX at the first two slashes. A third slash would land in the index and fail
// there as a non-digit. Sequence numbers start at 1, while an index may be 0.
bool ParseUnitName(std::string_view word, BoardUnitName* name)
{
    const size_t first = word.find('/');
    const size_t second = first == std::string_view::npos ? first : word.find('/', first + 1);
    if (second == std::string_view::npos)
        return false;
    const std::string_view client = word.substr(0, first);
    uint64_t seq = 0, index = 0;
    if (!IsValidClientId(client) || !ParseUnsigned(word.substr(first + 1, second - first - 1), kMaxEntrySeq, &seq)
        || seq == 0 || !ParseUnsigned(word.substr(second + 1), kMaxUnitIndex - 1, &index))
        return false;
    *name = BoardUnitName{std::string(client), seq, uint32_t(index)};
    return true;
}

// Splits at runs of spaces, tabs and carriage returns, so a line ending in CR LF gives the same
// words. The words are views into the line and last no longer than its text.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// "edit WHAT N... UNIT...": its numbers within what a member draws, its
// units within kMaxEditUnits.
bool ParseEditLine(const std::vector<std::string_view>& words, BoardOp* op, std::string* error)
{
    if (words.size() < 2) {
        *error = "edit: what it does is missing";
        return false;
    }
    const auto found = std::find_if(std::begin(kEditWords), std::end(kEditWords),
                                    [&](const EditWord& w) { return words[1] == w.word; });
    if (found == std::end(kEditWords)) {
        *error = "edit: '" + std::string(words[1].substr(0, 40)) + "' is not an edit (move, scale, recolor, delete, duplicate)";
        return false;
    }
    // The offset of the row found is the kind itself, which is why the table must follow the enum.
    const auto what = BoardEditKind(found - std::begin(kEditWords));
    BoardOp parsed{OpKind::InkEdit, {int64_t(what)}};
    // Counts "edit", the kind, its numbers and one unit: a move needs 2 + 2 + 1 = 5 words. Past
    // this check the indexing below stays in range and the subtraction for the unit count cannot
    // wrap.
    if (words.size() < size_t(2 + found->numbers + 1)) {
        *error = std::string("edit ") + found->word + ": takes " + std::to_string(found->numbers)
            + " numbers and at least one unit";
        return false;
    }
    for (int n = 0; n < found->numbers; ++n) {
        int64_t low = -kMaxEditOffset, high = kMaxEditOffset;
        // The first number of a scale has the scale's bounds; the other two are positions in
        // fractions of a coordinate, so their bounds are the coordinate limit times
        // kBoardEditOriginUnit.
        if (what == BoardEditKind::Scale) {
            low = n == 0 ? kMinBoardEditScale : -kMaxBoardCoordinate * kBoardEditOriginUnit;
            high = n == 0 ? kMaxBoardEditScale : kMaxBoardCoordinate * kBoardEditOriginUnit;
        } else if (what == BoardEditKind::Recolor) {
            low = 0;
            high = kMaxBoardColor;
        }
        // Numbers go one slot further on, since argument 0 holds the kind.
        if (!ParseSigned(words[size_t(2 + n)], low, high, &parsed.args[1 + n])) {
            *error = std::string("edit ") + found->word + ": number " + std::to_string(n + 1) + " '"
                + std::string(words[size_t(2 + n)].substr(0, 40)) + "' is not a whole number from "
                + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
    }
    const size_t units = words.size() - size_t(2 + found->numbers);
    if (units > kMaxEditUnits) {
        *error = std::string("edit ") + found->word + ": " + std::to_string(units) + " units (at most "
            + std::to_string(kMaxEditUnits) + ")";
        return false;
    }
    parsed.units.resize(units);
    for (size_t u = 0; u < units; ++u) {
        const std::string_view word = words[size_t(2 + found->numbers) + u];
        if (!ParseUnitName(word, &parsed.units[u])) {
            *error = std::string("edit ") + found->word + ": '" + std::string(word.substr(0, 60))
                + "' is not a unit (CLIENT/SEQ/INDEX)";
            return false;
        }
    }
    *op = std::move(parsed);
    return true;
}

// Writes the line ParseEditLine reads, such as "edit move 5 -3 ab/7/0" for a move of one unit.
void AppendEditLine(std::string& text, const BoardOp& op)
{
    // Clamped so that a kind outside the table cannot index past it: a negative one is written as
    // the first row, one too large as the last.
    const size_t what = size_t(std::clamp<int64_t>(op.args[0], 0, int64_t(std::size(kEditWords)) - 1));
    text += "edit ";
    text += kEditWords[what].word;
    for (int n = 0; n < kEditWords[what].numbers; ++n)
        text += " " + std::to_string(op.args[1 + n]);
    for (const BoardUnitName& name : op.units)
        text += " " + FormatUnitName(name);
    text += '\n';
}

// An edit's line: the board's own parser; any other through the ink-script
// parser and the board's limits.
bool ParseBoardLine(std::string_view line, BoardOp* op, bool* hasCommand, std::string* error)
{
    const size_t start = line.find_first_not_of(" \t\r");
    // The word must be followed by a space to go to the edit parser; with a tab after it the line
    // goes on to the ink-script parser.
    if (start != std::string_view::npos && line.substr(start, 5) == "edit ") {
        *hasCommand = true;
        return ParseEditLine(Words(line), op, error);
    }
    InkCommand command;
    QString lineError;
    if (!ParseOpLine(QByteArrayView(line.data(), qsizetype(line.size())), OpDialect::Board, &command, hasCommand,
                     &lineError)) {
        *error = lineError.toStdString();
        return false;
    }
    // A line without a command is a success that leaves the operation unset, so callers must look
    // at hasCommand before using it.
    if (!*hasCommand)
        return true;
    // The ink-script parser can return commands a board does not carry, so hidden and undone ones
    // and kinds without the board flag are turned away. An edit is refused on this path too, as an
    // InkCommand brings no unit names along.
    if (command.hidden || command.undone || !(FormOf(command.op).places & kOnBoard) || command.op == OpKind::InkEdit) {
        *error = "not a board operation";
        return false;
    }
    op->kind = command.op;
    std::copy(std::begin(command.args), std::end(command.args), op->args);
    return InBoardRange(*op, error);
}

} // namespace

// The reverse of ParseUnitName. A valid client id cannot hold a slash, so the three parts can be
// told apart again.
std::string FormatUnitName(const BoardUnitName& name)
{
    return name.client + "/" + std::to_string(name.seq) + "/" + std::to_string(name.index);
}

// Puts the kind in argument 0 and the numbers after it, as ParseEditLine does. Numbers a kind does
// not take are left out when the line is written.
BoardOp InkEditOp(BoardEditKind what, std::vector<BoardUnitName> units, int64_t a, int64_t b, int64_t c)
{
    BoardOp op{OpKind::InkEdit, {int64_t(what), a, b, c}};
    op.units = std::move(units);
    return op;
}

// Goes through InkCommand, which gets just the kind and the arguments; the unit names of an edit
// are not carried over.
RecordOp RecordOpOf(const BoardOp& op)
{
    InkCommand command;
    command.op = op.kind;
    std::copy(std::begin(op.args), std::end(op.args), command.args);
    return ToRecordOp(command);
}

BoardOp BoardOpOf(const RecordOp& op)
{
    const InkCommand command = CommandOf(op);
    BoardOp board{op.kind, {}};
    std::copy(std::begin(command.args), std::end(command.args), board.args);
    return board;
}

// These makers put each number where InBoardRange and the parser expect it, but check no range: a
// value out of bounds is found when the text is parsed.
BoardOp PenTypeOp(int type) { return BoardOp{OpKind::PenType, {type}}; }
BoardOp WidthOp(int width, int scale) { return BoardOp{OpKind::Width, {width, scale}}; }
BoardOp ColorOp(uint32_t color) { return BoardOp{OpKind::Color, {int64_t(color)}}; }
BoardOp StrokeOp(OpKind kind, int x, int y, uint32_t contact) { return BoardOp{kind, {x, y, int64_t(contact)}}; }
BoardOp PressureMoveOp(int x, int y, uint32_t contact, int pressure)
{
    return BoardOp{OpKind::PressureMove, {x, y, int64_t(contact), pressure}};
}
// The contact comes after both points, in argument 4, not in argument 2 as for the other strokes.
BoardOp LineOp(int x1, int y1, int x2, int y2, uint32_t contact)
{
    return BoardOp{OpKind::Line, {x1, y1, x2, y2, int64_t(contact)}};
}
BoardOp BkColorOp(uint32_t color) { return BoardOp{OpKind::BkColor, {int64_t(color)}}; }
BoardOp StrokeEraseOp(int x, int y, int radius) { return BoardOp{OpKind::StrokeErase, {x, y, radius}}; }
BoardOp ClearOp() { return BoardOp{OpKind::Clear, {}}; }
BoardOp UndoOp() { return BoardOp{OpKind::Undo, {}}; }

bool IsValidClientId(std::string_view id)
{
    if (id.empty() || id.size() > kMaxClientIdLength)
        return false;
    for (char c : id) {
        // The cast matters: isalnum is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::string FormatBoardOps(const std::vector<BoardOp>& ops)
{
    std::string text;
    // One command serves all the operations; its kind and arguments are overwritten each time and
    // its other fields keep their defaults.
    InkCommand command;
    for (const BoardOp& op : ops) {
        if (op.kind == OpKind::InkEdit) {
            AppendEditLine(text, op);
            continue;
        }
        command.op = op.kind;
        std::copy(std::begin(op.args), std::end(op.args), command.args);
        AppendOpLine(text, command, OpNumbers::Board);
    }
    return text;
}

// Wider than OpKind::InkEdit: it asks the operation's form whether it makes the picture be drawn
// again, which also holds for undo, clear and the like.
bool IsBoardEdit(const BoardOp& op)
{
    return FormOf(op.kind).redraws;
}

bool ChangesEveryTip(const BoardOp& op)
{
    return op.kind == OpKind::PenType || op.kind == OpKind::Width;
}

// Finds where an entry beginning at from has to stop, as the index after its last operation, so a
// long list can be sent in pieces by passing the result back in. It counts operations, redraws and
// tip changes the way ParseBoardOps does; bytes and named units are not counted here.
size_t EntryEnd(const std::vector<BoardOp>& ops, size_t from)
{
    size_t end = from;
    size_t edits = 0;
    size_t tipChanges = 0;
    while (end < ops.size() && end - from < kMaxEntryOps) {
        // The count goes up before the comparison, so the operation that would exceed the limit
        // stays out and begins the next entry. With a limit of 2, three redraws in a row end the
        // entry at from + 2.
        if (IsBoardEdit(ops[end]) && ++edits > kMaxEntryEdits)
            break;
        if (ChangesEveryTip(ops[end]) && ++tipChanges > kMaxEntryTipChanges)
            break;
        ++end;
    }
    return end;
}

// Empty text is valid and gives no operations. The numbers in its errors are line numbers, as
// lines without a command are counted too.
bool ParseBoardOps(std::string_view text, std::vector<BoardOp>* ops, std::string* error)
{
    if (text.size() > kMaxEntryBytes) {
        *error = "operations of " + std::to_string(text.size()) + " bytes (at most " + std::to_string(kMaxEntryBytes)
            + ")";
        return false;
    }
    std::vector<BoardOp> parsed;
    // The line count is capped, so a text made mostly of newlines reserves no more than a full
    // entry needs.
    parsed.reserve(std::min<size_t>(size_t(std::count(text.begin(), text.end(), '\n')) + 1, kMaxEntryOps));
    size_t lineNumber = 0;
    size_t edits = 0;
    size_t tipChanges = 0;
    size_t editUnits = 0;   // each edit draws its units again: an entry names so many in all
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Steps over the newline, so a final newline adds no empty line, and a last line without
        // one is still read.
        start = end + 1;
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) {
            *error = "operation " + std::to_string(lineNumber) + ": holds a NUL byte";
            return false;
        }
        BoardOp op;
        bool hasCommand = false;
        std::string lineError;
        if (!ParseBoardLine(line, &op, &hasCommand, &lineError)) {
            *error = "operation " + std::to_string(lineNumber) + ": " + lineError;
            return false;
        }
        if (!hasCommand)
            continue;
        // Comes after the test for a command, so blank lines following a full entry do not make it
        // too long.
        if (parsed.size() >= kMaxEntryOps) {
            *error = "more than " + std::to_string(kMaxEntryOps) + " operations";
            return false;
        }
        // ParseEditLine bounds each edit alone; this sum bounds them together, so two edits that
        // each name just over half of kMaxEditUnits are refused.
        editUnits += op.units.size();
        if (editUnits > kMaxEditUnits) {
            *error = "operation " + std::to_string(lineNumber) + ": the entry's edits name more than "
                + std::to_string(kMaxEditUnits) + " units";
            return false;
        }
        if (IsBoardEdit(op) && ++edits > kMaxEntryEdits) {
            *error = "more than " + std::to_string(kMaxEntryEdits)
                + " operations that draw the picture again (undo, stroke eraser, clear, background, edits)";
            return false;
        }
        if (ChangesEveryTip(op) && ++tipChanges > kMaxEntryTipChanges) {
            *error = "more than " + std::to_string(kMaxEntryTipChanges)
                + " pen type or width changes (each makes every stroke's pen tip again)";
            return false;
        }
        parsed.push_back(op);
    }
    *ops = std::move(parsed);
    return true;
}

StreamFields EncodeBoardEntry(const BoardEntry& entry)
{
    return {{"c", entry.client}, {"s", std::to_string(entry.seq)}, {"o", FormatBoardOps(entry.ops)}};
}

// Accepts the fields in any order and skips names it does not know, but refuses a repeated one,
// since either value could be meant.
bool DecodeBoardEntry(const StreamFields& fields, BoardEntry* entry, std::string* error)
{
    const std::string* client = nullptr;
    const std::string* seq = nullptr;
    const std::string* ops = nullptr;
    for (const auto& [name, value] : fields) {
        // Picks the pointer that belongs to the name. The pointers refer into fields, so nothing
        // is copied until all three are known to be there.
        const std::string** slot = name == "c" ? &client : name == "s" ? &seq : name == "o" ? &ops : nullptr;
        if (!slot)
            continue;
        if (*slot) {
            *error = "field '" + name + "' appears twice";
            return false;
        }
        *slot = &value;
    }
    if (!client || !seq || !ops) {
        *error = std::string("missing field '") + (!client ? "c" : !seq ? "s" : "o") + "'";
        return false;
    }
    if (!IsValidClientId(*client)) {
        *error = "client id is not 1 to " + std::to_string(kMaxClientIdLength) + " letters, digits, '_' or '-'";
        return false;
    }
    BoardEntry decoded;
    decoded.client = *client;
    // Zero is refused as a sequence number, which leaves it free to mean "none", as CBoardDrawing
    // uses it for m_nRereadOwnSeq.
    if (!ParseUnsigned(*seq, kMaxEntrySeq, &decoded.seq) || decoded.seq == 0) {
        *error = "sequence number is not a whole number from 1 to 2^53";
        return false;
    }
    if (!ParseBoardOps(*ops, &decoded.ops, error))
        return false;
    *entry = std::move(decoded);
    return true;
}

// Both halves are required and may use the full 64 bits. A second dash ends up in the latter half
// and fails there, so "5-3-1" is refused.
bool ParseStreamId(std::string_view text, StreamId* id)
{
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return false;
    StreamId parsed;
    if (!ParseUnsigned(text.substr(0, dash), UINT64_MAX, &parsed.ms)
        || !ParseUnsigned(text.substr(dash + 1), UINT64_MAX, &parsed.seq))
        return false;
    *id = parsed;
    return true;
}

std::string FormatStreamId(StreamId id)
{
    return std::to_string(id.ms) + "-" + std::to_string(id.seq);
}

// Gives the smallest id after this one, for reading on without getting the same entry again. The
// sequence part carries into the milliseconds when it is full: 5-3 becomes 5-4, and
// 5-18446744073709551615 becomes 6-0.
StreamId NextStreamId(StreamId id)
{
    if (id.seq == UINT64_MAX)
        return StreamId{id.ms + 1, 0};
    return StreamId{id.ms, id.seq + 1};
}
