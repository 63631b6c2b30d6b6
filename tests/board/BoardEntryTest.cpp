/*
 * Checks the text form of board operations, the limits readers put on it, the compressed snapshot
 * built from whole entries, and the timer that says when a snapshot is due. Entries travel as
 * named fields c, s and o for client, sequence number and operations; the round-trip tests encode
 * them, decode them and compare both ends. Refusals are tested with tables that pair bad input
 * with a fragment of the expected error, so a change of wording in the decoder shows up here. The
 * timer tests pass in their own time points and never sleep.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "board/BoardEntry.h"
#include "board/BoardSnapshot.h"
#include "board/SnapshotPolicy.h"

#include <set>

namespace {

// Mixes pen settings with strokes that reach the edges of their ranges: coordinates of 32767 and
// -32767, and a contact of 4294967295, the largest 32-bit value. Tests further down compare its
// exact text, so a change here must be made there as well.
BoardEntry SampleEntry()
{
    return BoardEntry{"client-1", 42,
                      {PenTypeOp(3), WidthOp(9), ColorOp(0x200080), StrokeOp(OpKind::Down, 10, -10, 7),
                       StrokeOp(OpKind::Move, 32767, -32767, 7), StrokeOp(OpKind::Up, 0, 0, 7),
                       StrokeOp(OpKind::Dot, 5, 5, 4294967295u), LineOp(1, 2, 3, 4, 9)}};
}

// Wraps operation text in otherwise valid fields, so that a refusal can come from the operations
// alone.
StreamFields WithOps(const std::string& ops)
{
    return {{"c", "c1"}, {"s", "1"}, {"o", ops}};
}

// The entry's operations go as `words` and come back as they were.
void ExpectRoundTrip(const BoardEntry& entry, const std::string& words)
{
    const StreamFields fields = EncodeBoardEntry(entry);
    // Reads the operations by position, so this relies on the encoder writing c, s and o in that
    // order.
    EXPECT_EQ(fields[2].second, words);
    BoardEntry back;
    std::string error;
    ASSERT_TRUE(DecodeBoardEntry(fields, &back, &error)) << error;
    EXPECT_EQ(back, entry);
}

TEST(BoardEntry, EncodedEntryDecodesToTheSame)
{
    const BoardEntry entry = SampleEntry();
    const StreamFields fields = EncodeBoardEntry(entry);
    BoardEntry back;
    std::string error;
    ASSERT_TRUE(DecodeBoardEntry(fields, &back, &error)) << error;
    EXPECT_EQ(back, entry);
    // Ten characters for the pen type line, eight for the width line and the first two of the
    // colour line make up the 20, line breaks included.
    EXPECT_EQ(fields[2].second.substr(0, 20), "pentype 3\nwidth 9\nco");
}

TEST(BoardEntry, UnknownFieldsAreLeftForLaterVersions)
{
    StreamFields fields = EncodeBoardEntry(SampleEntry());
    // Goes in front, so the known fields all move along by one and decoding must find them by
    // name, not by place.
    fields.insert(fields.begin(), {"future", "whatever"});
    BoardEntry back;
    std::string error;
    EXPECT_TRUE(DecodeBoardEntry(fields, &back, &error)) << error;
}

// One bad input: the label is printed when its row fails, and the reason is a fragment that the
// decoder's error must contain.
struct Hostile {
    const char* what;
    StreamFields fields;
    const char* reason;
};

TEST(BoardEntry, HostileEntriesAreRefusedWithAReason)
{
    // Nothing but blanks, one byte past the limit, so the refusal has to come from the size and
    // not from a word in the text.
    const std::string tooLong(kMaxEntryBytes + 1, ' ');
    std::string tooMany;
    // The loop includes its bound, which gives kMaxEntryOps + 1 operations, one too many.
    for (size_t i = 0; i <= kMaxEntryOps; ++i)
        tooMany += "move 1 1 1\n";
    // Each of these draws part of the picture again: a few per entry.
    const auto edits = [](const char* line) {
        // Writes kMaxEntryEdits + 1 copies of the line with a move after each, so edits must be
        // counted even when they are not adjacent. The text holds twice as many operations as
        // edits; the limits have to leave room for that if the edit limit is to be the one
        // reported.
        std::string text;
        for (size_t i = 0; i <= kMaxEntryEdits; ++i)
            text += std::string(line) + "\nmove 1 1 1\n";
        return text;
    };
    const auto tipChanges = [](const char* line) {
        // The same pattern against the separate limit that pen type and width changes share.
        std::string text;
        for (size_t i = 0; i <= kMaxEntryTipChanges; ++i)
            text += std::string(line) + "\nmove 1 1 1\n";
        return text;
    };
    // Several rows sit just past a limit: the client id has 33 characters, 9007199254740993 is
    // 2^53 + 1, and width scales 249 and 8001 flank the range 250 to 8000. The NUL row passes a
    // length of 11, ten characters plus the zero byte, because a plain literal would end at the
    // NUL. Words such as grow, hide and attach get a different message from erase: they are
    // recognised, but an entry may not carry them.
    const Hostile cases[] = {
        {"no fields", {}, "missing field 'c'"},
        {"no seq", {{"c", "a"}, {"o", ""}}, "missing field 's'"},
        {"no ops", {{"c", "a"}, {"s", "1"}}, "missing field 'o'"},
        {"twice", {{"c", "a"}, {"c", "b"}, {"s", "1"}, {"o", ""}}, "appears twice"},
        {"empty client", {{"c", ""}, {"s", "1"}, {"o", ""}}, "client id"},
        {"client chars", {{"c", "a b"}, {"s", "1"}, {"o", ""}}, "client id"},
        {"client length", {{"c", std::string(33, 'a')}, {"s", "1"}, {"o", ""}}, "client id"},
        {"seq zero", {{"c", "a"}, {"s", "0"}, {"o", ""}}, "sequence number"},
        {"seq sign", {{"c", "a"}, {"s", "-1"}, {"o", ""}}, "sequence number"},
        {"seq text", {{"c", "a"}, {"s", "1x"}, {"o", ""}}, "sequence number"},
        {"seq huge", {{"c", "a"}, {"s", "99999999999999999999999"}, {"o", ""}}, "sequence number"},
        {"seq above 2^53", {{"c", "a"}, {"s", "9007199254740993"}, {"o", ""}}, "sequence number"},
        {"unknown op", WithOps("erase 1 2 3"), "unknown command 'erase'"},
        {"growth", WithOps("grow 99999 99999"), "not a board operation"},
        {"hidden", WithOps("hide down 1 1 1"), "not a board operation"},
        {"attach", WithOps("attach 99999 99999"), "not a board operation"},
        {"background", WithOps("background /etc/passwd"), "not a board operation"},
        {"truncated", WithOps("move 1 2"), "missing argument"},
        {"extra", WithOps("move 1 2 3 4"), "too many arguments"},
        {"not a number", WithOps("move 1 two 3"), "not an integer"},
        {"second line", WithOps("move 1 2 3\nup 1"), "operation 2"},
        {"nul", WithOps(std::string("move 1 2 3\0", 11)), "NUL"},
        {"far x", WithOps("move 32768 0 1"), "out of range"},
        {"far y", WithOps("down 0 -40000 1"), "out of range"},
        {"far line", WithOps("line 0 0 0 2147483647"), "out of range"},
        {"int range", WithOps("move 1 1 4294967296"), "out of range"},
        {"pen type", WithOps("pentype 7"), "not a pen"},
        {"width", WithOps("width 21"), "out of range"},
        {"negative width", WithOps("width -1"), "out of range"},
        {"colour", WithOps("color 0x01000000"), "out of range"},
        {"width scale low", WithOps("width 5 249"), "scale 249 is out of range"},
        {"width scale high", WithOps("width 5 8001"), "scale 8001 is out of range"},
        {"width scale negative", WithOps("width 5 -2000"), "scale -2000 is out of range"},
        {"width scale huge", WithOps("width 5 99999999999"), "out of range"},
        {"width three numbers", WithOps("width 5 2000 1"), "too many arguments"},
        {"pressure high", WithOps("pmove 1 2 0 1001"), "pressure 1001 is out of range"},
        {"pressure negative", WithOps("pmove 1 2 0 -1"), "pressure -1 is out of range"},
        {"pressure missing", WithOps("pmove 1 2 0"), "missing argument"},
        {"pressure far x", WithOps("pmove 40000 2 0 500"), "out of range"},
        {"pressure contact", WithOps("pmove 1 2 4294967296 500"), "out of range"},
        {"pressure hidden", WithOps("hide pmove 1 2 0 500"), "not a board operation"},
        {"huge", WithOps(tooLong), "bytes"},
        {"many ops", WithOps(tooMany), "operations"},
        {"many undos", WithOps(edits("undo")), "draw the picture again"},
        {"many eraser touches", WithOps(edits("serase 10 10 4")), "draw the picture again"},
        {"many clears", WithOps(edits("clear")), "draw the picture again"},
        {"many backgrounds", WithOps(edits("bkcolor 0")), "draw the picture again"},
        {"many pen types", WithOps(tipChanges("pentype 2")), "pen type or width changes"},
        {"many widths", WithOps(tipChanges("width 5 2000")), "pen type or width changes"},
    };
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.what);
        BoardEntry entry;
        std::string error;
        EXPECT_FALSE(DecodeBoardEntry(hostile.fields, &entry, &error));
        EXPECT_NE(error.find(hostile.reason), std::string::npos) << error;
    }
}

// A window splits what it sends where readers' limits fall: at the number of
// operations, and at the number of those that draw the picture again.
TEST(BoardEntry, EntriesEndWhereReadersLimitsFall)
{
    const auto repeat = [](size_t count, BoardOp op) { return std::vector<BoardOp>(count, op); };
    const BoardOp move = StrokeOp(OpKind::Move, 1, 1, 0), undo = UndoOp();
    // Three moves, then pairs of a touch and a move. If the edit limit were 2, the touches would
    // sit at 3, 5 and 7, and the entry would have to end before the third, at 3 + 2 * 2 = 7.
    std::vector<BoardOp> mixed = repeat(3, move);
    for (size_t i = 0; i < kMaxEntryEdits + 4; ++i) {
        mixed.push_back(StrokeEraseOp(5, 5, 4));
        mixed.push_back(move);
    }
    struct Case {
        const char* what;
        std::vector<BoardOp> ops;
        size_t from;
        size_t end;
    };
    const Case cases[] = {
        {"few", repeat(10, move), 0, 10},
        {"many moves", repeat(kMaxEntryOps + 7, move), 0, kMaxEntryOps},
        {"the rest of them", repeat(kMaxEntryOps + 7, move), kMaxEntryOps, kMaxEntryOps + 7},
        {"many undos", repeat(kMaxEntryEdits * 2 + 1, undo), 0, kMaxEntryEdits},
        {"many pen types", repeat(kMaxEntryTipChanges + 3, PenTypeOp(4)), 0, kMaxEntryTipChanges},
        // Up to the edit past the limit, the moves between them included.
        {"touches among moves", mixed, 0, 3 + 2 * kMaxEntryEdits},
        {"nothing left", repeat(4, move), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer is an index into the whole list, one past the last operation that fits, not a
        // count from c.from. Starting at kMaxEntryOps with seven operations left, it is
        // kMaxEntryOps + 7.
        const size_t end = EntryEnd(c.ops, c.from);
        EXPECT_EQ(end, c.end);
        // What it ends is an entry every reader takes.
        const std::vector<BoardOp> part(c.ops.begin() + ptrdiff_t(c.from), c.ops.begin() + ptrdiff_t(end));
        std::vector<BoardOp> read;
        std::string error;
        // Parsing applies the reader's own limits to the slice, so the splitting side and the
        // reading side cannot drift apart unnoticed.
        EXPECT_TRUE(ParseBoardOps(FormatBoardOps(part), &read, &error)) << error;
        EXPECT_EQ(read, part);
    }
}

TEST(BoardEntry, WholeBoardOperationsGoAndComeBackAsTheyWere)
{
    // Takes the radius at both ends of its range, 1 and kMaxStrokeEraseRadius. The expected text
    // pins that constant to 64 and shows that colours are written in decimal: 0xFFFFFF becomes
    // 16777215.
    const BoardEntry entry{"w", 3,
                           {StrokeOp(OpKind::EraseDown, 1, 2, 5), StrokeOp(OpKind::EraseMove, -32767, 32767, 5),
                            StrokeOp(OpKind::EraseUp, 3, 4, 5), ClearOp(), BkColorOp(0xFFFFFF),
                            StrokeEraseOp(10, -20, kMaxStrokeEraseRadius), StrokeEraseOp(0, 0, 1), UndoOp()}};
    ExpectRoundTrip(entry, "edown 1 2 5\nemove -32767 32767 5\neup 3 4 5\nclear\nbkcolor 16777215\n"
                           "serase 10 -20 64\nserase 0 0 1\nundo\n");
    BoardEntry back;
    std::string error;
    // Comments and blanks around the board's own words, as around the others.
    ASSERT_TRUE(DecodeBoardEntry(WithOps("  serase 1 +2 3 # touch\n\tundo  # mine\n"), &back, &error)) << error;
    // The blanks, the tab, the plus sign and the text after # leave no trace, so +2 is read as 2.
    EXPECT_EQ(back.ops, (std::vector<BoardOp>{StrokeEraseOp(1, 2, 3), UndoOp()}));
    // The older kinds keep their words.
    EXPECT_EQ(FormatBoardOps(SampleEntry().ops),
              "pentype 3\nwidth 9\ncolor 2097280\ndown 10 -10 7\nmove 32767 -32767 7\nup 0 0 7\n"
              "dot 5 5 4294967295\nline 1 2 3 4 9\n");
}

TEST(BoardEntry, StylusOperationsGoAndComeBackAndOlderWordsKeepTheirMeaning)
{
    // A scale is written only when one is given: WidthOp(6, 2000) becomes "width 6 2000", while
    // WidthOp(6) stays "width 6". Pressures 0 and 1000 are the ends of their range and must pass.
    const BoardEntry entry{"s", 1,
                           {WidthOp(6, 2000), PressureMoveOp(3, -4, 2, 0), PressureMoveOp(32767, 0, 2, 1000),
                            WidthOp(6), WidthOp(20, kMinBoardWidthScale), WidthOp(0, kMaxBoardWidthScale)}};
    ExpectRoundTrip(entry, "width 6 2000\npmove 3 -4 2 0\npmove 32767 0 2 1000\nwidth 6\nwidth 20 250\n"
                           "width 0 8000\n");
    BoardEntry back;
    std::string error;
    // A width without a scale is in pixels, as it always was; a move is a
    // plain move.
    ASSERT_TRUE(DecodeBoardEntry(WithOps("width 9\nmove 1 2 3\n"), &back, &error)) << error;
    // A scale of 0 means that none was given, which is why plain "width 9" equals WidthOp(9, 0).
    EXPECT_EQ(back.ops, (std::vector<BoardOp>{WidthOp(9, 0), StrokeOp(OpKind::Move, 1, 2, 3)}));
    EXPECT_TRUE(back.ops[1].IsStroke() && PressureMoveOp(1, 2, 3, 4).IsStroke());
    // The contact is the third number and the pressure the fourth, so 3 is expected and not 4.
    EXPECT_EQ(PressureMoveOp(1, 2, 3, 4).Contact(), 3u);
}

TEST(BoardEntry, HostileWholeBoardOperationsAreRefusedWithAReason)
{
    // Radii 0 and 65 are the first ones outside 1 to 64. For serase, 99999999999 is reported as
    // not a number, whereas the width row in the table above calls the same value out of range.
    // Errors number operations from 1, so the bad second line of the last row is operation 2.
    const std::pair<const char*, const char*> cases[] = {
        {"edown 32768 0 1", "out of range"},
        {"emove 0 -99999 1", "out of range"},
        {"eup 1 2", "missing argument"},
        {"edown 1 2 3 4", "too many arguments"},
        {"bkcolor 0x1000000", "out of range"},
        {"bkcolor", "missing argument"},
        {"bkcolor -1", "out of range"},
        {"clear 1", "too many arguments"},
        {"serase 1 2", "takes 3 numbers"},
        {"serase 1 2 3 4", "takes 3 numbers"},
        {"serase 1 2 0", "radius 0 is out of range"},
        {"serase 1 2 65", "radius 65 is out of range"},
        {"serase 40000 0 5", "out of range"},
        {"serase 1 x 5", "not a number"},
        {"serase 1 99999999999 5", "not a number"},
        {"serase 1 - 5", "not a number"},
        {"undo 1", "takes 0 numbers"},
        {"undo\nundo 2", "operation 2"},
    };
    for (const auto& [ops, reason] : cases) {
        SCOPED_TRACE(ops);
        BoardEntry entry;
        std::string error;
        EXPECT_FALSE(DecodeBoardEntry(WithOps(ops), &entry, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST(BoardEntry, RandomBytesNeverCrash)
{
    // A fixed seed feeds the same 3000 texts on every run, so a failure can be repeated.
    uint32_t state = 12345;
    // Unsigned arithmetic wraps at 2^32 by definition, so the sequence can run on without
    // overflow.
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    const char alphabet[] = "downmveplicat 0123456789-x\n#\t";
    for (int round = 0; round < 3000; ++round) {
        std::string ops;
        const size_t length = next() % 200;
        // Some characters are raw bytes and the rest come from the alphabet, where sizeof less one
        // leaves out the literal's closing NUL.
        for (size_t i = 0; i < length; ++i)
            ops += (next() % 8 == 0) ? char(next() & 0xFF) : alphabet[next() % (sizeof alphabet - 1)];
        BoardEntry entry;
        std::string error;
        // Either outcome is accepted if it is consistent: a decoded operation's first number stays
        // within 32 bits in size, and a refusal comes with a reason.
        if (DecodeBoardEntry(WithOps(ops), &entry, &error)) {
            for (const BoardOp& op : entry.ops)
                EXPECT_LE(std::abs(op.args[0]), 0xFFFFFFFFll);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(BoardEntry, StreamIdsOrderAndFollow)
{
    StreamId a, b;
    ASSERT_TRUE(ParseStreamId("1700000000000-5", &a));
    ASSERT_TRUE(ParseStreamId("1700000000000-10", &b));
    EXPECT_LT(a, b);   // numerically, not as text
    EXPECT_EQ(FormatStreamId(NextStreamId(a)), "1700000000000-6");
    // The second half is already at its largest, so the next id carries into the first: 7 becomes
    // 8 and the count restarts at 0.
    EXPECT_EQ(FormatStreamId(NextStreamId(StreamId{7, UINT64_MAX})), "8-0");
    // Both halves must be there, in plain digits, with a single dash between them; the first half
    // of the last id does not fit in 64 bits.
    for (const char* bad : {"", "-", "1-", "-1", "1-2-3", "a-1", "1 -2", "99999999999999999999999-0"}) {
        StreamId id;
        EXPECT_FALSE(ParseStreamId(bad, &id)) << bad;
    }
}

TEST(BoardSnapshot, EntriesComeBackAsTheyWent)
{
    // Includes an entry without operations, so an empty body has to survive too. The ids rise, as
    // the decoder insists.
    std::vector<StreamEntry> entries{{"1-0", SampleEntry()}, {"1-1", BoardEntry{"other", 1, {}}},
                                     {"20-0", BoardEntry{"client-1", 43, {StrokeOp(OpKind::Up, 1, 1, 7)}}}};
    const std::string data = EncodeBoardSnapshot(entries);
    std::vector<StreamEntry> back;
    std::string error;
    ASSERT_TRUE(DecodeBoardSnapshot(data, &back, &error)) << error;
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].id, entries[i].id);
        EXPECT_EQ(back[i].entry, entries[i].entry);
    }
}

// Compresses hand-written text so that it gets past unpacking and reaches the checks on the text
// itself. qCompress puts the unpacked length in front of the data, as four bytes with the highest
// first.
std::string Packed(const std::string& text)
{
    const QByteArray packed = qCompress(QByteArray::fromStdString(text));
    return packed.toStdString();
}

TEST(BoardSnapshot, BrokenSnapshotsAreRefused)
{
    const std::string good = EncodeBoardSnapshot({{"1-0", SampleEntry()}});
    std::string claimsHuge = good;
    // This is the highest byte of the length, so the claim is at least 0x7F000000, or 2130706432
    // bytes, whatever the other three hold.
    claimsHuge[0] = char(0x7F);   // says it unpacks to about 2 GB
    // The number that ends an entry heading is the byte length of its operations: "grow 1 1" with
    // its line break takes 9, while the overlong row claims 500 and supplies 11. Sixty-four
    // letters x fail as a size claim, because their first four bytes, 0x78787878, read as a length
    // of 2021161080. Cutting good data in half keeps the length intact, so that row gets as far as
    // decompression.
    const struct {
        const char* what;
        std::string data;
        const char* reason;
    } cases[] = {
        {"empty", "", "truncated"},
        {"cut short", good.substr(0, good.size() / 2), "not valid compressed"},
        {"huge claim", claimsHuge, "would unpack"},
        {"not compressed", std::string(64, 'x'), "would unpack"},
        {"no header", Packed("hello\n"), "header"},
        {"bad heading", Packed("inkora-board-snapshot 1\nentry 1-0 c 1\n"), "bad heading"},
        {"bad length", Packed("inkora-board-snapshot 1\nentry 1-0 c 1 x\n"), "bad length"},
        {"overlong", Packed("inkora-board-snapshot 1\nentry 1-0 c 1 500\nmove 1 1 1\n"), "truncated"},
        {"order", Packed("inkora-board-snapshot 1\nentry 2-0 c 1 0\nentry 1-0 c 2 0\n"), "out of order"},
        {"bad op", Packed("inkora-board-snapshot 1\nentry 1-0 c 1 9\ngrow 1 1\n"), "not a board operation"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        std::vector<StreamEntry> entries;
        std::string error;
        EXPECT_FALSE(DecodeBoardSnapshot(bad.data, &entries, &error));
        EXPECT_NE(error.find(bad.reason), std::string::npos) << error;
    }
}

} // namespace

namespace {

using namespace std::chrono_literals;

TEST(SnapshotTimer, DueOnlyWhenQuietAndEnoughHasPiledUp)
{
    // A quiet time of 1000 ms, no spread between members and three entries needed. Without a
    // spread the due time is exact for any member id.
    const SnapshotPolicy policy{1000ms, 0ms, 3};
    CSnapshotTimer timer(policy, "member");
    const auto t0 = CSnapshotTimer::Clock::time_point{} + 100s;
    timer.Activity(t0, 2);
    EXPECT_FALSE(timer.Due(t0 + 5s));   // two entries are not enough
    // Brings the count to 2 + 1 = 3 and restarts the quiet time, so the timer falls due at t0 + 1
    // s + 1000 ms = t0 + 2 s, that moment included.
    timer.Activity(t0 + 1s, 1);
    EXPECT_FALSE(timer.Due(t0 + 1999ms));   // not quiet long enough
    EXPECT_TRUE(timer.Due(t0 + 2s));
    // Clears what has piled up, so nine seconds of quiet after the last activity no longer make
    // the timer due.
    timer.Covered();
    EXPECT_FALSE(timer.Due(t0 + 10s));
}

TEST(SnapshotTimer, MembersWaitDifferentlyButEachAlwaysTheSame)
{
    // One entry is enough, so only the wait matters: 1000 ms plus a part of the 2000 ms spread
    // that depends on the member id.
    const SnapshotPolicy policy{1000ms, 2000ms, 1};
    const auto t0 = CSnapshotTimer::Clock::time_point{} + 100s;
    std::set<int64_t> delays;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) {
        CSnapshotTimer timer(policy, id);
        CSnapshotTimer again(policy, id);
        timer.Activity(t0, 1);
        again.Activity(t0, 1);
        int64_t ms = 0;
        // Steps to the first millisecond at which the timer is due, which is this member's exact
        // wait.
        while (!timer.Due(t0 + std::chrono::milliseconds(ms)))
            ++ms;
        EXPECT_GE(ms, 1000);
        EXPECT_LE(ms, 3000);
        EXPECT_TRUE(again.Due(t0 + std::chrono::milliseconds(ms)));
        // Due at ms but not one earlier, so the second timer with the same id has exactly the same
        // wait.
        EXPECT_FALSE(again.Due(t0 + std::chrono::milliseconds(ms - 1)));
        delays.insert(ms);
    }
    // Asks for at least four different waits among six ids, not six, since two ids may land on the
    // same value.
    EXPECT_GT(delays.size(), 3u);
}

} // namespace
