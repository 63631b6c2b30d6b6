// The vocabulary of a drawing: every operation the program carries out on a
// canvas or on a drawing's history, named once. Each kind has one entry in
// the table below (its word, its arguments, what it does), and one parser and
// one printer turn a line of words into an operation and back for every
// place lines are written: ink scripts (inkora-render), drawing files (.ink
// and the record inside a PNG) and the entries of a shared board.
//
//   InkCommand command;
//   bool has = false;
//   QString error;
//   if (ParseOpLine("down 10 20 0", OpDialect::Text, &command, &has, &error) && has)
//       RecordOp op = ToRecordOp(command);            // kind Down, a = {10, 20}, id 0
//   std::string line;
//   AppendOpLine(line, CommandOf(op), OpNumbers::Board);   // "down 10 20 0\n"
//
// The record (document/InkRecord.h) keeps RecordOp, the compact form; a board
// entry keeps BoardOp (board/BoardEntry.h), the same words as numbers.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

enum class OpKind : uint8_t {
    // Canvas operations, in every place lines are written (some not on a board).
    Attach, BkColor, Clear, PenType, Width, Color, Down, Move, Up, Dot, Line,
    EraseDown, EraseMove, EraseUp, Picture, Grow, PressureMove,
    // Scripts only: a picture file as the background.
    Background,
    // Board entries only: one touch of the stroke eraser, and the undo of the
    // sending client's newest step.
    StrokeErase, Undo,
    // Drawings and scripts: the notice the clears after it draw.
    Notice,
    // A drawing's history: one step Undo takes back (the unit holding an
    // operation), one step of the stroke eraser (the units it hid), and one
    // edit of ink (the units it appended, begun in a range of operations,
    // and those it hid).
    Step, Erased, Edited,
    // Drawings of several pages: the lines after it, up to the next, are
    // one page's drawing.
    Page,
    // A drawing's timing: when the next operation happened (milliseconds
    // since the drawing began), and a point where a replay stops until asked
    // to go on. Neither draws anything.
    Time, Pause,
    // Drawings and scripts: the paper the clears after it draw under the ink.
    Paper,
    // Drawings of several pages: the PDF they carry (before the first page),
    // and the background picture a page's clears draw: a page of that PDF.
    Pdf, PdfPage,
    // Drawings and scripts: a picture laid on the canvas as ink, scaled into
    // a rectangle (a picture pasted from another program), a unit of its own.
    Image,
    // A drawing's history: after how many operations the step of the next
    // line happened (a stroke-eraser step, or an undo), and the units one
    // undo took away (those holding the operations it names).
    After, Undid,
    // Board entries only: an edit of ink already drawn (moved, scaled,
    // recoloured, deleted, duplicated), naming its units as every member
    // names them (board/BoardEntry.h has its own words).
    InkEdit,
};
constexpr OpKind kLastOpKind = OpKind::InkEdit;

enum class ArgKind : uint8_t {
    Signed,     // any signed 32-bit value
    Unsigned,   // 0 .. 4294967295 (contact ids, operation numbers)
    Colour,     // as Unsigned; written 0x00BBGGRR in drawings
    Path,       // a word as written (local 8-bit)
    Data,       // base64
};

// Where lines of a kind may stand.
enum OpPlace : uint8_t { kInScript = 1, kInDrawing = 2, kOnBoard = 4 };

struct OpForm {
    OpKind kind;
    const char* name;          // the word that starts its line
    const char* usage;         // for messages
    int required;              // arguments that must be given
    int optional;              // trailing arguments that may be left out
    bool repeats;              // the last argument may come any number of times (at least once)
    ArgKind args[5];
    const char* argNames[5];
    int contact;               // the argument that is the contact id; -1: none
    uint8_t places;            // OpPlace bits
    bool needsSurface;         // draws or clears: only after the first attach
    bool hideable;             // a step of a drawing: "hide" may stand before it
    bool undoneable;           // a history step: "undone" may stand before it
    bool stroke;               // drawn by one contact (a unit of its own)
    bool penSetting;           // a setting of the pen: draws nothing by itself
    bool redraws;              // draws part of the picture again (undo, stroke eraser, clear, background)
    bool boardWords;           // the board's own words: decimal only, messages of their own
    bool omitZero;             // the optional argument is left out when it is 0 (width's scale)
};

const OpForm& FormOf(OpKind kind);
// The form whose word this is; null for none.
const OpForm* FindForm(QByteArrayView word);

// One operation as the record keeps it: numbers in a (coordinates, sizes,
// pen type, width; colours as their 32 bits), the contact apart in id; for
// Picture id is the picture's index in the record, for Clear the index of
// the notice it draws (0: the program's own, kBannerLines).
constexpr uint32_t kNoUnit = 0xFFFFFFFF;
struct RecordOp {
    OpKind kind = OpKind::Clear;
    int32_t a[4] = {};
    uint32_t id = 0;
    uint32_t unit = kNoUnit;
};

// One line of words: numbers in args in the order written (an omitted
// optional one is 0); for a repeating argument every value in list.
struct InkCommand {
    OpKind op = OpKind::Clear;
    int64_t args[5] = {};
    std::vector<int64_t> list;
    // Background: the word as written (local 8-bit); picture: the decoded
    // bytes; notice: its text, every line ended by '\n' (UTF-8).
    QByteArray data;
    // Written with "hide" before it (an undone or erased step of a drawing):
    // a drawing command draws nothing, a clear or colour change does nothing.
    bool hidden = false;
    // Written with "undone" before it: a history step Redo brings back.
    bool undone = false;
};

// Which words a line may use: the ink script's and the drawing's (Text), or
// every word, the board's own among them (Board; the board then refuses what
// it does not carry).
enum class OpDialect { Text, Board };

// Parses one line (without its line break). Returns true and sets *hasCommand
// to false for blank and comment-only lines; on a fault returns false with
// *error saying what is wrong.
bool ParseOpLine(QByteArrayView line, OpDialect dialect, InkCommand* command, bool* hasCommand, QString* error);

// Calls row(line, number) for every line of text (without its line break),
// numbered from 1, as long as it returns true; false when one returned false.
template <class Row>
bool ForEachLine(QByteArrayView text, Row&& row)
{
    int number = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        if (!row(text.sliced(at, end - at), ++number))
            return false;
        at = end + 1;
    }
    return true;
}

// How numbers are written: colours in hex in drawings (0x00BBGGRR, as people
// read them), in decimal on a board (its wire format).
enum class OpNumbers { Drawing, Board };
// Appends the line of command (with "hide"/"undone" and a line break).
void AppendOpLine(std::string& out, const InkCommand& command, OpNumbers numbers);
void AppendOpLine(QByteArray& out, const InkCommand& command, OpNumbers numbers);

// Between the record's form and the words. The contact goes to id, the other
// numbers to a in order; pictures and notices (kept apart by the record) are
// the caller's.
RecordOp ToRecordOp(const InkCommand& command);
InkCommand CommandOf(const RecordOp& op);

// What is wrong with a paper line's kind and spacing; empty when the canvas
// draws them.
QString PaperFault(int64_t kind, int64_t spacing);

// A notice's lines as one text (each ended by '\n') and back; false when the
// text is not a notice a drawing may hold.
QByteArray NoticeText(const std::vector<std::string>& lines);
bool NoticeLinesOf(const QByteArray& text, std::vector<std::string>* lines);
constexpr size_t kMaxNoticeLines = 64;
constexpr size_t kMaxNoticeBytes = 8192;
