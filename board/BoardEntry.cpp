/*
 * Turns a board entry into the text fields kept in the stream and back, and does the arithmetic on
 * stream ids. Going out, EncodeBoardEntry writes operations as lines of words and numbers without
 * checking them. Coming in, DecodeBoardEntry checks the fields, then ParseBoardOps takes the text
 * line by line: a few board-only words are parsed here, the rest by the ink script's parser, and
 * both kinds pass the same range check and limits. The parsers build their result aside and hand
 * it over only on success, so a refused input leaves the caller's object as it was. Nothing here
 * keeps state between calls.
 */
#include "board/BoardEntry.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cctype>

#include "document/InkScript.h"

namespace {

// These words are the stored format: FormatBoardOps writes them and ParseBoardOps must read them
// back, so a word changed here no longer matches entries already in a stream. "serase" and "undo"
// are also spelled out in ParseBoardOnlyLine and must stay the same in both places.
const char* NameOf(BoardOpKind kind)
{
    switch (kind) {
    case BoardOpKind::PenType: return "pentype";
    case BoardOpKind::Width: return "width";
    case BoardOpKind::Color: return "color";
    case BoardOpKind::Down: return "down";
    case BoardOpKind::Move: return "move";
    case BoardOpKind::Up: return "up";
    case BoardOpKind::Dot: return "dot";
    case BoardOpKind::Line: return "line";
    case BoardOpKind::EraseDown: return "edown";
    case BoardOpKind::EraseMove: return "emove";
    case BoardOpKind::EraseUp: return "eup";
    case BoardOpKind::Clear: return "clear";
    case BoardOpKind::BkColor: return "bkcolor";
    case BoardOpKind::StrokeErase: return "serase";
    case BoardOpKind::Undo: return "undo";
    case BoardOpKind::PressureMove: return "pmove";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new kind is left out.
    return "?";
}

// How many of op.args FormatBoardOps writes after the word. It must agree with what the parsers
// accept for that word.
int ArgCount(const BoardOp& op)
{
    switch (op.kind) {
    // A scale of 0 means none was given and is left out: args {9, 0} give "width 9", while a
    // nonzero second value is written after the 9.
    case BoardOpKind::Width: return op.args[1] != 0 ? 2 : 1;
    case BoardOpKind::PressureMove: return 4;
    case BoardOpKind::PenType:
    case BoardOpKind::Color:
    case BoardOpKind::BkColor: return 1;
    case BoardOpKind::Clear:
    case BoardOpKind::Undo: return 0;
    case BoardOpKind::Line: return 5;
    // The stroke and eraser kinds take x, y and contact; StrokeErase takes x, y and radius. A new
    // kind with another count needs its own case, or it is written with three numbers.
    default: return 3;
    }
}

// Maps the ink script's operations to those a board accepts. False, with *kind untouched, means
// the script operation has no place on a board, and ParseBoardOps then refuses the whole text.
bool ToBoardKind(InkOp op, BoardOpKind* kind)
{
    switch (op) {
    case InkOp::PenType: *kind = BoardOpKind::PenType; return true;
    case InkOp::Width: *kind = BoardOpKind::Width; return true;
    case InkOp::Color: *kind = BoardOpKind::Color; return true;
    case InkOp::Down: *kind = BoardOpKind::Down; return true;
    case InkOp::Move: *kind = BoardOpKind::Move; return true;
    case InkOp::Up: *kind = BoardOpKind::Up; return true;
    case InkOp::Dot: *kind = BoardOpKind::Dot; return true;
    case InkOp::Line: *kind = BoardOpKind::Line; return true;
    case InkOp::EraseDown: *kind = BoardOpKind::EraseDown; return true;
    case InkOp::EraseMove: *kind = BoardOpKind::EraseMove; return true;
    case InkOp::EraseUp: *kind = BoardOpKind::EraseUp; return true;
    case InkOp::Clear: *kind = BoardOpKind::Clear; return true;
    case InkOp::BkColor: *kind = BoardOpKind::BkColor; return true;
    case InkOp::PressureMove: *kind = BoardOpKind::PressureMove; return true;
    default: return false;
    }
}

// The range check for both parsers' results, run on each operation before it is kept. *error is
// written only when the answer is false.
bool InBoardRange(const BoardOp& op, std::string* error)
{
    // Callers chain this with &&, so checking stops at the first coordinate out of range and the
    // message is about that one.
    const auto coordinate = [&](int64_t v) {
        if (v < -kMaxBoardCoordinate || v > kMaxBoardCoordinate) {
            *error = std::string(NameOf(op.kind)) + ": coordinate " + std::to_string(v) + " is out of range (-"
                + std::to_string(kMaxBoardCoordinate) + " to " + std::to_string(kMaxBoardCoordinate) + ")";
            return false;
        }
        return true;
    };
    switch (op.kind) {
    case BoardOpKind::PenType:
        if (op.args[0] < 2 || op.args[0] > 5) {
            *error = "pentype " + std::to_string(op.args[0]) + " is not a pen (2 to 5)";
            return false;
        }
        return true;
    case BoardOpKind::Width:
        if (op.args[0] < 0 || op.args[0] > 20) {
            *error = "width " + std::to_string(op.args[0]) + " is out of range (0 to 20)";
            return false;
        }
        // Scale 0 passes because it stands for "no scale"; any other value must lie within the two
        // bounds.
        if (op.args[1] != 0 && (op.args[1] < kMinBoardWidthScale || op.args[1] > kMaxBoardWidthScale)) {
            *error = "width: scale " + std::to_string(op.args[1]) + " is out of range (0, or "
                + std::to_string(kMinBoardWidthScale) + " to " + std::to_string(kMaxBoardWidthScale) + ")";
            return false;
        }
        return true;
    case BoardOpKind::PressureMove:
        if (op.args[3] < 0 || op.args[3] > kMaxBoardPressure) {
            *error = "pmove: pressure " + std::to_string(op.args[3]) + " is out of range (0 to "
                + std::to_string(kMaxBoardPressure) + ")";
            return false;
        }
        return coordinate(op.args[0]) && coordinate(op.args[1]);
    case BoardOpKind::Color:
    case BoardOpKind::BkColor:
        if (op.args[0] > kMaxBoardColor) {
            *error = std::string(NameOf(op.kind)) + " " + std::to_string(op.args[0]) + " is out of range (0 to 0xFFFFFF)";
            return false;
        }
        return true;
    case BoardOpKind::StrokeErase:
        if (op.args[2] < 1 || op.args[2] > kMaxStrokeEraseRadius) {
            *error = "serase: radius " + std::to_string(op.args[2]) + " is out of range (1 to "
                + std::to_string(kMaxStrokeEraseRadius) + ")";
            return false;
        }
        return coordinate(op.args[0]) && coordinate(op.args[1]);
    case BoardOpKind::Clear:
    case BoardOpKind::Undo: return true;
    case BoardOpKind::Line:
        return coordinate(op.args[0]) && coordinate(op.args[1]) && coordinate(op.args[2]) && coordinate(op.args[3]);
    default:
        return coordinate(op.args[0]) && coordinate(op.args[1]);
    }
}

// Board words the ink script does not know: "serase X Y R" and "undo", in
// the same number syntax. False when the line is neither; otherwise true with
// *op set, or with *error for a fault.
bool ParseBoardOnlyLine(std::string_view line, BoardOp* op, bool* isBoardOnly, std::string* error)
{
    // The next word from *at on; empty at the end of the line or a comment.
    const auto nextWord = [&line](size_t* at) {
        // '\r' counts as a blank, so lines ending in "\r\n" parse like those ending in "\n".
        while (*at < line.size() && (line[*at] == ' ' || line[*at] == '\t' || line[*at] == '\r'))
            ++*at;
        // *at stays on the '#', so asking again gives the empty word again and the rest of the
        // line is never read.
        if (*at >= line.size() || line[*at] == '#')
            return std::string_view();
        size_t end = *at;
        // A '#' ends a word even without a blank before it: "undo#x" gives the word "undo".
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
            ++end;
        const std::string_view word = line.substr(*at, end - *at);
        *at = end;
        return word;
    };
    // Nearly every line is the ink script's: its first word says so.
    size_t at = 0;
    const std::string_view first = nextWord(&at);
    *isBoardOnly = first == "serase" || first == "undo";
    // True with *isBoardOnly false hands the line on to the ink script's parser, blank lines
    // included; false is returned only for a faulty "serase" or "undo" line.
    if (!*isBoardOnly)
        return true;
    std::vector<std::string_view> words{first};
    for (std::string_view word = nextWord(&at); !word.empty(); word = nextWord(&at))
        words.push_back(word);
    const bool erase = words[0] == "serase";
    // The count includes the word itself: "serase 10 20 5" is four words, "undo" is one. As "undo"
    // carries no numbers, the loop below runs for "serase" alone, which is why its messages name
    // that word.
    const size_t wanted = erase ? 4 : 1;
    if (words.size() != wanted) {
        *error = std::string(words[0]) + " takes " + std::to_string(wanted - 1) + " numbers, got "
            + std::to_string(words.size() - 1);
        return false;
    }
    BoardOp parsed{erase ? BoardOpKind::StrokeErase : BoardOpKind::Undo, {}};
    for (size_t w = 1; w < words.size(); ++w) {
        std::string_view word = words[w];
        const bool negative = !word.empty() && word[0] == '-';
        if (negative || (!word.empty() && word[0] == '+'))
            word.remove_prefix(1);
        int64_t value = 0;
        // A lone sign leaves an empty word and is refused. At most ten digits are taken, so the
        // value cannot exceed 9999999999 and the sum below cannot overflow 64 bits; the real range
        // is checked later by InBoardRange.
        if (word.empty() || word.size() > 10) {
            *error = "serase: '" + std::string(words[w]) + "' is not a number";
            return false;
        }
        for (char ch : word) {
            if (ch < '0' || ch > '9') {
                *error = "serase: '" + std::string(words[w]) + "' is not a number";
                return false;
            }
            value = value * 10 + (ch - '0');
        }
        parsed.args[w - 1] = negative ? -value : value;
    }
    *op = parsed;
    return true;
}

// Reads plain decimal digits, no sign or blanks, up to and including limit. Twenty characters are
// enough for the largest 64-bit number. The limit must be at least 9, or limit - digit below could
// wrap around.
bool ParseUnsigned(std::string_view text, uint64_t limit, uint64_t* value)
{
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests v * 10 + digit > limit without computing it, as that could overflow. With limit
        // 18446744073709551615 and v 1844674407370955161, a last digit 5 gives a bound equal to v
        // and passes; a 6 gives a bound one lower and is refused.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

} // namespace

// These builders check no ranges; a value out of range is refused when the entry is parsed.
// Arguments not named in the braces are zero.
BoardOp PenTypeOp(int type) { return BoardOp{BoardOpKind::PenType, {type}}; }
BoardOp WidthOp(int width, int scale) { return BoardOp{BoardOpKind::Width, {width, scale}}; }
BoardOp ColorOp(uint32_t color) { return BoardOp{BoardOpKind::Color, {int64_t(color)}}; }
// Only for kinds whose arguments are x, y and contact, such as Down, Move, Up, Dot and the three
// erase strokes. With StrokeErase the contact would be read as the radius.
BoardOp StrokeOp(BoardOpKind kind, int x, int y, uint32_t contact) { return BoardOp{kind, {x, y, int64_t(contact)}}; }
BoardOp PressureMoveOp(int x, int y, uint32_t contact, int pressure)
{
    return BoardOp{BoardOpKind::PressureMove, {x, y, int64_t(contact), pressure}};
}
BoardOp LineOp(int x1, int y1, int x2, int y2, uint32_t contact)
{
    return BoardOp{BoardOpKind::Line, {x1, y1, x2, y2, int64_t(contact)}};
}
BoardOp BkColorOp(uint32_t color) { return BoardOp{BoardOpKind::BkColor, {int64_t(color)}}; }
BoardOp StrokeEraseOp(int x, int y, int radius) { return BoardOp{BoardOpKind::StrokeErase, {x, y, radius}}; }
BoardOp ClearOp() { return BoardOp{BoardOpKind::Clear, {}}; }
BoardOp UndoOp() { return BoardOp{BoardOpKind::Undo, {}}; }

bool IsValidClientId(std::string_view id)
{
    if (id.empty() || id.size() > kMaxClientIdLength)
        return false;
    for (char c : id) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // above 127 can be.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    }
    return true;
}

// One operation per line, each ended by '\n': a Down at 10, 10 with contact 0 becomes "down 10 10
// 0". An empty list gives an empty text, which ParseBoardOps reads back as no operations.
std::string FormatBoardOps(const std::vector<BoardOp>& ops)
{
    std::string text;
    for (const BoardOp& op : ops) {
        text += NameOf(op.kind);
        for (int a = 0; a < ArgCount(op); ++a) {
            text += ' ';
            text += std::to_string(op.args[a]);
        }
        text += '\n';
    }
    return text;
}

// The operations limited by kMaxEntryEdits. EntryEnd and ParseBoardOps both count with this
// function, so that what one cuts the other accepts.
bool IsBoardEdit(const BoardOp& op)
{
    return op.kind == BoardOpKind::Undo || op.kind == BoardOpKind::StrokeErase || op.kind == BoardOpKind::Clear
        || op.kind == BoardOpKind::BkColor;
}

// Returns the index just past the longest run from "from" that stays within both count limits; the
// next entry starts there. The edit that would exceed the limit is left for that next entry. Were
// kMaxEntryEdits 2, then clear, undo, down, undo from 0 would give 3. With from at the end of ops
// it returns from.
size_t EntryEnd(const std::vector<BoardOp>& ops, size_t from)
{
    size_t end = from;
    size_t edits = 0;
    while (end < ops.size() && end - from < kMaxEntryOps) {
        if (IsBoardEdit(ops[end]) && ++edits > kMaxEntryEdits)
            break;
        ++end;
    }
    return end;
}

bool ParseBoardOps(std::string_view text, std::vector<BoardOp>* ops, std::string* error)
{
    if (text.size() > kMaxEntryBytes) {
        *error = "operations of " + std::to_string(text.size()) + " bytes (at most " + std::to_string(kMaxEntryBytes)
            + ")";
        return false;
    }
    std::vector<BoardOp> parsed;
    // One more than the newlines covers a last line without one; the cap keeps a text of mostly
    // empty lines from reserving more than an entry may hold.
    parsed.reserve(std::min<size_t>(size_t(std::count(text.begin(), text.end(), '\n')) + 1, kMaxEntryOps));
    size_t lineNumber = 0;
    size_t edits = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // A last line without '\n' sets start to size + 1, which ends the loop; a text that ends
        // in '\n' gives no extra empty line. For "clear\nundo" start goes 0, 6, 11 with size 10.
        start = end + 1;
        ++lineNumber;
        if (line.find('\0') != std::string_view::npos) {
            *error = "operation " + std::to_string(lineNumber) + ": holds a NUL byte";
            return false;
        }
        BoardOp op;
        bool boardOnly = false;
        std::string boardError;
        if (!ParseBoardOnlyLine(line, &op, &boardOnly, &boardError)) {
            *error = "operation " + std::to_string(lineNumber) + ": " + boardError;
            return false;
        }
        if (!boardOnly) {
            InkCommand command;
            bool hasCommand = false;
            QString inkError;
            if (!ParseInkLine(QByteArrayView(line.data(), qsizetype(line.size())), &command, &hasCommand, &inkError)) {
                *error = "operation " + std::to_string(lineNumber) + ": " + inkError.toStdString();
                return false;
            }
            // Such a line adds no operation and does not count towards the limits, but lineNumber
            // has moved on, so error messages give the line's place in the text.
            if (!hasCommand)
                continue;
            if (command.hidden || !ToBoardKind(command.op, &op.kind)) {
                *error = "operation " + std::to_string(lineNumber) + ": not a board operation";
                return false;
            }
            // Copies all five, the most any operation uses (Line), whatever this one needs.
            for (int a = 0; a < 5; ++a)
                op.args[a] = command.args[a];
        }
        std::string rangeError;
        if (!InBoardRange(op, &rangeError)) {
            *error = "operation " + std::to_string(lineNumber) + ": " + rangeError;
            return false;
        }
        // Tested before the push, so parsed never grows past the limit and exactly kMaxEntryOps
        // operations are still accepted.
        if (parsed.size() >= kMaxEntryOps) {
            *error = "more than " + std::to_string(kMaxEntryOps) + " operations";
            return false;
        }
        if (IsBoardEdit(op) && ++edits > kMaxEntryEdits) {
            *error = "more than " + std::to_string(kMaxEntryEdits)
                + " operations that draw the picture again (undo, stroke eraser, clear, background)";
            return false;
        }
        parsed.push_back(op);
    }
    *ops = std::move(parsed);
    return true;
}

// The field names are the ones DecodeBoardEntry looks for. Client "ab", sequence number 7 and a
// single undo become c = "ab", s = "7" and o = "undo" with a newline.
StreamFields EncodeBoardEntry(const BoardEntry& entry)
{
    return {{"c", entry.client}, {"s", std::to_string(entry.seq)}, {"o", FormatBoardOps(entry.ops)}};
}

bool DecodeBoardEntry(const StreamFields& fields, BoardEntry* entry, std::string* error)
{
    const std::string* client = nullptr;
    const std::string* seq = nullptr;
    const std::string* ops = nullptr;
    for (const auto& [name, value] : fields) {
        // Picks the pointer this field fills. Unknown names are skipped, so an entry with
        // additional fields still decodes; a known name seen twice is refused rather than letting
        // one value win. The pointers refer into fields, which outlives them.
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
    // Zero is refused because sequence numbers start at 1; the client uses 0 for "before any".
    if (!ParseUnsigned(*seq, kMaxEntrySeq, &decoded.seq) || decoded.seq == 0) {
        *error = "sequence number is not a whole number from 1 to 2^53";
        return false;
    }
    if (!ParseBoardOps(*ops, &decoded.ops, error))
        return false;
    *entry = std::move(decoded);
    return true;
}

// Both halves are required, each a full 64-bit number: "12-3" gives ms 12, seq 3. "12" and "12-"
// are refused, and so is "1-2-3", because the split is at the first dash and "2-3" is not a
// number.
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

// The smallest id greater than this one, with ids ordered by ms and then seq: 5-7 gives 5-8. When
// seq is at its maximum it carries into ms, so 5-18446744073709551615 gives 6-0.
StreamId NextStreamId(StreamId id)
{
    if (id.seq == UINT64_MAX)
        return StreamId{id.ms + 1, 0};
    return StreamId{id.ms, id.seq + 1};
}
