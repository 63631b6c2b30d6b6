// One entry of a board's stream: who drew (client id and that client's
// sequence number) and what (operations in the ink-script text form, one per
// line). Entries come from other machines: everything read is checked.
//
//   BoardEntry entry{"a1b2", 7, {PenTypeOp(3), WidthOp(9), ColorOp(0x200080), StrokeOp(OpKind::Down, 10, 10, 0)}};
//   StreamFields fields = EncodeBoardEntry(entry);   // c=a1b2 s=7 o="pentype 3\nwidth 9\n..."
//   BoardEntry back;
//   std::string reason;
//   if (!DecodeBoardEntry(fields, &back, &reason)) log(reason);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/Operation.h"

// A unit of ink as every member of a board names it: the client whose entry
// drew it, that entry's sequence number, and its place among the units of
// ink the entry drew (0 first; a stroke counts where its press is). The name
// depends only on the entry, so every member gives it alike, whatever order
// it drew the entries in. Written CLIENT/SEQ/INDEX.
struct BoardUnitName {
    std::string client;
    uint64_t seq = 0;
    uint32_t index = 0;
    friend auto operator<=>(const BoardUnitName&, const BoardUnitName&) = default;
};

// What an edit of ink (OpKind::InkEdit) does to the units it names; args[0].
// Move and Duplicate: args[1], args[2] the offset. Scale: args[1] the scale
// in millionths, args[2], args[3] the point it scales about in 1/256 pixel.
// Recolor: args[1] the colour. Delete: none.
enum class BoardEditKind : int64_t { Move, Scale, Recolor, Delete, Duplicate };

// The operations a board carries (the kinds whose form has kOnBoard): pen
// settings of the drawing client, its contacts' strokes and area-eraser
// strokes, and what a window does to the whole board (clear, background
// colour, stroke eraser, undo of the client's own last step). Attaching a
// canvas and pictures are not board operations. Their words on the wire
// never change.
struct BoardOp {
    OpKind kind = OpKind::Down;
    // PenType/Color/BkColor: args[0] the value. Width: args[0] the width,
    // args[1] the surface pixels per unit of it in thousandths (0: the width
    // is in pixels, as "width W" always meant). Down/Move/Up/Dot and
    // EraseDown/EraseMove/EraseUp: x, y, contact. PressureMove: x, y,
    // contact, pressure in thousandths. Line: x1, y1, x2, y2, contact.
    // StrokeErase: x, y, radius. Clear, Undo: none. InkEdit: see
    // BoardEditKind.
    int64_t args[5] = {};
    // InkEdit: the units it edits.
    std::vector<BoardUnitName> units = {};

    uint32_t Contact() const
    {
        const int contact = FormOf(kind).contact;
        return contact < 0 ? 0 : uint32_t(args[contact]);
    }
    // Drawn by one of the client's contacts (and so counted against its limits).
    bool IsStroke() const { return FormOf(kind).stroke; }
    // A setting of the sending client's pen: draws nothing by itself.
    bool IsPenSetting() const { return FormOf(kind).penSetting; }
    friend bool operator==(const BoardOp&, const BoardOp&) = default;
};

// The same operation in the record's form (the contact apart, in id) and
// back; BoardOpOf only for kinds a board carries.
RecordOp RecordOpOf(const BoardOp& op);
BoardOp BoardOpOf(const RecordOp& op);

BoardOp PenTypeOp(int type);
// scale: surface pixels per unit of width, in thousandths; 0 for pixels.
BoardOp WidthOp(int width, int scale = 0);
BoardOp ColorOp(uint32_t color);
BoardOp StrokeOp(OpKind kind, int x, int y, uint32_t contact);
BoardOp PressureMoveOp(int x, int y, uint32_t contact, int pressure);
BoardOp LineOp(int x1, int y1, int x2, int y2, uint32_t contact);
BoardOp BkColorOp(uint32_t color);
BoardOp StrokeEraseOp(int x, int y, int radius);
BoardOp ClearOp();
BoardOp UndoOp();
BoardOp InkEditOp(BoardEditKind what, std::vector<BoardUnitName> units, int64_t a = 0, int64_t b = 0, int64_t c = 0);

struct BoardEntry {
    std::string client;
    uint64_t seq = 0;
    std::vector<BoardOp> ops;
    friend bool operator==(const BoardEntry&, const BoardEntry&) = default;
};

// An entry with the stream id the server gave it ("ms-seq").
struct StreamEntry {
    std::string id;
    BoardEntry entry;
};

using StreamFields = std::vector<std::pair<std::string, std::string>>;

// Limits on what one entry may hold. Pen widths above the pen's limit and
// coordinates far outside any screen are refused, not clamped: they come only
// from a faulty or hostile sender.
constexpr size_t kMaxEntryBytes = 64 * 1024;          // the operations' text
// What one entry may cost a reader, whose window draws it on its UI thread:
// a long stroke across the whole board costs about a millisecond, and undo,
// the stroke eraser, a clear or a background colour draw part of the picture
// again. A window's own entries hold a few of each; it splits more.
constexpr size_t kMaxEntryOps = 512;
constexpr size_t kMaxEntryEdits = 16;
// A pen type or width change rebuilds the tip of every stroke in progress on
// a reader's canvas, thousands of them on a busy board.
constexpr size_t kMaxEntryTipChanges = 16;
constexpr size_t kMaxClientIdLength = 32;
constexpr int64_t kMaxBoardCoordinate = 32767;        // |x|, |y|
constexpr int64_t kMaxBoardColor = 0xFFFFFF;
constexpr uint64_t kMaxEntrySeq = (uint64_t(1) << 53);
constexpr int64_t kMaxStrokeEraseRadius = 64;         // a touch of the stroke eraser
constexpr int64_t kMaxBoardPressure = 1000;           // thousandths
// Width scales a screen may have, in thousandths (besides 0, none).
constexpr int64_t kMinBoardWidthScale = 250;
constexpr int64_t kMaxBoardWidthScale = 8000;

// Edits of ink: the units an entry's edits may name in all, how far they may move them, and the
// scales it may take them to (millionths).
constexpr size_t kMaxEditUnits = 2048;
constexpr int64_t kMaxEditOffset = 2 * kMaxBoardCoordinate;
constexpr int64_t kMinBoardEditScale = 15'625;        // 1/64
constexpr int64_t kMaxBoardEditScale = 64'000'000;    // 64
constexpr int64_t kBoardEditOriginUnit = 256;         // per pixel
constexpr uint32_t kMaxUnitIndex = 1u << 20;

bool IsValidClientId(std::string_view id);
std::string FormatUnitName(const BoardUnitName& name);

// Operations that draw part of the picture again (undo, stroke eraser,
// clear, background colour).
bool IsBoardEdit(const BoardOp& op);
// Pen type and width changes (each rebuilds every pen tip).
bool ChangesEveryTip(const BoardOp& op);
// Where an entry that begins at ops[from] ends, so that it stays within
// kMaxEntryOps, kMaxEntryEdits and kMaxEntryTipChanges (after from, at most
// ops.size()).
size_t EntryEnd(const std::vector<BoardOp>& ops, size_t from);

// The operations as ink-script lines ("move 10 20 3\n...").
std::string FormatBoardOps(const std::vector<BoardOp>& ops);
// Parses and checks operation lines (each through the ink-script parser,
// then against the board's own limits). Blank and comment lines are skipped.
bool ParseBoardOps(std::string_view text, std::vector<BoardOp>* ops, std::string* error);

StreamFields EncodeBoardEntry(const BoardEntry& entry);
// Fields "c" (client id), "s" (sequence number, 1 and up) and "o"
// (operations) must each appear once; other fields are left for later
// versions and ignored.
bool DecodeBoardEntry(const StreamFields& fields, BoardEntry* entry, std::string* error);

// Stream ids "MS-SEQ": parsing and order.
struct StreamId {
    uint64_t ms = 0;
    uint64_t seq = 0;
    friend auto operator<=>(const StreamId&, const StreamId&) = default;
};
bool ParseStreamId(std::string_view text, StreamId* id);
std::string FormatStreamId(StreamId id);
// The smallest id after this one.
StreamId NextStreamId(StreamId id);
