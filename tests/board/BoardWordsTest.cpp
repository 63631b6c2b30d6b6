// Every kind a board carries goes to the wire as its words and comes back the
// same; the words are the board's own (decimal colours), byte for byte.
#include <gtest/gtest.h>

#include <set>

#include "board/BoardEntry.h"

namespace {

TEST(BoardWords, EveryBoardKindGoesToItsWordsAndBack)
{
    const struct {
        BoardOp op;
        const char* words;
    } cases[] = {
        {PenTypeOp(5), "pentype 5\n"},
        {WidthOp(0), "width 0\n"},
        {WidthOp(20, 250), "width 20 250\n"},
        {ColorOp(0xFFFFFF), "color 16777215\n"},
        {StrokeOp(OpKind::Down, -32767, 32767, 4294967295u), "down -32767 32767 4294967295\n"},
        {StrokeOp(OpKind::Move, 1, 2, 0), "move 1 2 0\n"},
        {StrokeOp(OpKind::Up, 1, 2, 0), "up 1 2 0\n"},
        {StrokeOp(OpKind::Dot, 3, 4, 0), "dot 3 4 0\n"},
        {LineOp(1, 2, 3, 4, 5), "line 1 2 3 4 5\n"},
        {StrokeOp(OpKind::EraseDown, 1, 2, 6), "edown 1 2 6\n"},
        {StrokeOp(OpKind::EraseMove, 1, 2, 6), "emove 1 2 6\n"},
        {StrokeOp(OpKind::EraseUp, 1, 2, 6), "eup 1 2 6\n"},
        {ClearOp(), "clear\n"},
        {BkColorOp(0x102030), "bkcolor 1056816\n"},
        {StrokeEraseOp(-5, 6, 7), "serase -5 6 7\n"},
        {UndoOp(), "undo\n"},
        {PressureMoveOp(1, 2, 3, 0), "pmove 1 2 3 0\n"},
        {InkEditOp(BoardEditKind::Move, {BoardUnitName{"w", 1, 0}}, 3, -4), "edit move 3 -4 w/1/0\n"},
    };
    std::set<int> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        covered.insert(int(c.op.kind));
        const BoardEntry entry{"w", 1, {c.op}};
        const StreamFields fields = EncodeBoardEntry(entry);
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[2].second, c.words);
        BoardEntry back;
        std::string error;
        ASSERT_TRUE(DecodeBoardEntry(fields, &back, &error)) << error;
        EXPECT_EQ(back, entry);
        // And through the record's form, as a window sends what it drew
        // (an edit of ink never is: it names units, not a record's numbers).
        if (c.op.kind != OpKind::InkEdit)
            EXPECT_EQ(BoardOpOf(RecordOpOf(c.op)), c.op);
    }
    // A scale of 1 is drawn as pixels: the record's form says none.
    EXPECT_EQ(BoardOpOf(RecordOpOf(WidthOp(9, 1000))), WidthOp(9, 0));
    EXPECT_EQ(RecordOpOf(LineOp(1, 2, 3, 4, 77)).id, 77u);
    // Every kind the table puts on a board has a case above; no other kind
    // is taken from the wire.
    for (int k = 0; k <= int(kLastOpKind); ++k) {
        const OpForm& form = FormOf(OpKind(k));
        if (form.places & kOnBoard) {
            EXPECT_TRUE(covered.count(k)) << form.name;
            continue;
        }
        BoardEntry back;
        std::string error;
        const std::string line = std::string(form.name) + " 1 1\n";
        EXPECT_FALSE(DecodeBoardEntry({{"c", "w"}, {"s", "1"}, {"o", line}}, &back, &error)) << form.name;
    }
}

} // namespace
