// The one vocabulary: every kind a drawing holds goes to its line of text and
// comes back the same, and the table names every kind once.
#include <gtest/gtest.h>

#include <set>

#include "document/Operation.h"

namespace {

// Checks how drawing operations turn into text and back, using a table of commands paired with the
// exact line each should give. A command is written with AppendOpLine, read again with ParseOpLine
// and compared field by field; kinds made of numbers alone also pass through ToRecordOp and
// CommandOf. The same table is then held against FormOf, so a kind that may stand in a drawing but
// has no case fails. Further tests cover where the record form puts contacts, which lines each
// dialect refuses and with what message, and the limits on notice text.
struct TextCase {
    const char* what;
    InkCommand command;   // op, args, list, data, hidden, undone
    const char* line;     // as a drawing writes it
};

// The caller must pass no more numbers than command.args holds, as the copy does not check; the
// longest case here passes five. Places not given keep the value InkCommand starts them with.
InkCommand Command(OpKind kind, std::initializer_list<int64_t> args, bool hidden = false)
{
    InkCommand command;
    command.op = kind;
    std::copy(args.begin(), args.end(), command.args);
    command.hidden = hidden;
    return command;
}

// Takes the command by value, so it can wrap a Command(...) that already has numbers or the hidden
// mark, as the image case does.
InkCommand WithData(InkCommand command, const QByteArray& data)
{
    command.data = data;
    return command;
}

// For kinds with a varying count of numbers: these go in list, and args stays as InkCommand starts
// it.
InkCommand Listed(OpKind kind, std::vector<int64_t> list, bool undone)
{
    InkCommand command;
    command.op = kind;
    command.list = std::move(list);
    command.undone = undone;
    return command;
}

// Uses EXPECT throughout, so one run reports each field that differs. All five args are compared,
// which also catches a number turning up in a place the line never gave.
void ExpectSame(const InkCommand& got, const InkCommand& want)
{
    EXPECT_EQ(int(got.op), int(want.op));
    for (int a = 0; a < 5; ++a)
        EXPECT_EQ(got.args[a], want.args[a]) << a;
    EXPECT_EQ(got.list, want.list);
    EXPECT_EQ(got.data, want.data);
    EXPECT_EQ(got.hidden, want.hidden);
    EXPECT_EQ(got.undone, want.undone);
}

std::vector<TextCase> DrawingCases()
{
    // Lines are compared exactly, so the form matters as well as the value: colours take eight hex
    // digits (0x200080 becomes 0x00200080), and a width without a scale ends after its first
    // number. The extreme values, such as contact 4294967295, show that numbers beyond a signed
    // 32-bit int survive.
    return {
        {"attach", Command(OpKind::Attach, {640, 480}), "attach 640 480"},
        {"bkcolor", Command(OpKind::BkColor, {0xF0F0F0}), "bkcolor 0x00F0F0F0"},
        {"hidden bkcolor", Command(OpKind::BkColor, {0xFF000000u}, true), "hide bkcolor 0xFF000000"},
        {"clear", Command(OpKind::Clear, {}), "clear"},
        {"hidden clear", Command(OpKind::Clear, {}, true), "hide clear"},
        {"pentype", Command(OpKind::PenType, {-7}), "pentype -7"},
        {"width", Command(OpKind::Width, {9}), "width 9"},
        {"scaled width", Command(OpKind::Width, {9, 2000}), "width 9 2000"},
        {"color", Command(OpKind::Color, {0x200080}), "color 0x00200080"},
        {"down", Command(OpKind::Down, {-5, 2147483647, 4294967295u}), "down -5 2147483647 4294967295"},
        {"move", Command(OpKind::Move, {1, 2, 3}), "move 1 2 3"},
        {"hidden up", Command(OpKind::Up, {1, 2, 3}, true), "hide up 1 2 3"},
        {"dot", Command(OpKind::Dot, {4, 5, 0}), "dot 4 5 0"},
        {"line", Command(OpKind::Line, {1, 2, 3, 4, 5}), "line 1 2 3 4 5"},
        {"edown", Command(OpKind::EraseDown, {1, 2, 9}), "edown 1 2 9"},
        {"emove", Command(OpKind::EraseMove, {-1, -2, 9}), "emove -1 -2 9"},
        {"eup", Command(OpKind::EraseUp, {1, 2, 9}, true), "hide eup 1 2 9"},
        {"picture", WithData(Command(OpKind::Picture, {}), QByteArray("\x89PNG", 4)), "picture iVBORw=="},
        {"grow", Command(OpKind::Grow, {800, 600}), "grow 800 600"},
        {"pmove", Command(OpKind::PressureMove, {3, 4, 2, 1000}), "pmove 3 4 2 1000"},
        {"notice", WithData(Command(OpKind::Notice, {}), "a\n\n"), "notice YQoK"},
        {"step", Command(OpKind::Step, {12}), "step 12"},
        {"undone step", [] { InkCommand c = Command(OpKind::Step, {7}); c.undone = true; return c; }(), "undone step 7"},
        {"erased", Listed(OpKind::Erased, {3, 40, 41}, false), "erased 3 40 41"},
        {"undone erased", Listed(OpKind::Erased, {5}, true), "undone erased 5"},
        {"edited: its operations, then what it hid", Listed(OpKind::Edited, {90, 120, 3, 40}, false), "edited 90 120 3 40"},
        {"undone edited, a paste hiding nothing", Listed(OpKind::Edited, {7, 9}, true), "undone edited 7 9"},
        {"page", Command(OpKind::Page, {}), "page"},
        {"time", Command(OpKind::Time, {1500}), "time 1500"},
        {"pause", Command(OpKind::Pause, {}), "pause"},
        {"paper", Command(OpKind::Paper, {1, 24}), "paper 1 24"},
        {"pdf", WithData(Command(OpKind::Pdf, {}), QByteArray("%PDF", 4)), "pdf JVBERg=="},
        {"pdfpage", Command(OpKind::PdfPage, {2}), "pdfpage 2"},
        {"hidden image", WithData(Command(OpKind::Image, {-3, 4, 20, 10}, true), QByteArray("\x89PNG", 4)),
         "hide image -3 4 20 10 iVBORw=="},
        {"after", Command(OpKind::After, {41}), "after 41"},
        {"undid", Listed(OpKind::Undid, {12, 30}, false), "undid 12 30"},
    };
}

// Every kind a drawing holds: written as the line, read back as written, and
// through the record's form and back (what a drawing file keeps).
TEST(OperationWords, EveryDrawingKindGoesToItsLineAndBack)
{
    // Kinds are collected as the cases run and checked against the table of forms at the end.
    std::set<int> covered;
    for (const TextCase& c : DrawingCases()) {
        SCOPED_TRACE(c.what);
        covered.insert(int(c.command.op));
        QByteArray text;
        AppendOpLine(text, c.command, OpNumbers::Drawing);
        EXPECT_EQ(text, QByteArray(c.line) + '\n');
        InkCommand back;
        bool has = false;
        QString error;
        // The writer ends its line with a break; the parser is given the line without it.
        ASSERT_TRUE(ParseOpLine(text.chopped(1), OpDialect::Text, &back, &has, &error)) << error.toStdString();
        ASSERT_TRUE(has);
        ExpectSame(back, c.command);

        const OpForm& form = FormOf(c.command.op);
        // Kinds with a repeating list or a Data or Path argument skip the record trip, since their
        // content is more than the fixed numbers. A kind without arguments, such as clear, still
        // takes it.
        const bool numbersOnly = !form.repeats && std::none_of(std::begin(form.args), std::end(form.args), [](ArgKind kind) {
            return kind == ArgKind::Data || kind == ArgKind::Path;
        });
        if (numbersOnly) {
            InkCommand again = CommandOf(ToRecordOp(back));
            // The marks are copied over by hand, so the comparison below tests just the kind and
            // the numbers that made the trip.
            again.hidden = back.hidden;
            again.undone = back.undone;
            ExpectSame(again, c.command);
        }
    }
    // The table's kinds a drawing may hold: each has a case above.
    for (int k = 0; k <= int(kLastOpKind); ++k) {
        // The loop includes kLastOpKind. Each form must also name the kind it was looked up by,
        // which catches a table entry out of order.
        const OpForm& form = FormOf(OpKind(k));
        EXPECT_EQ(int(form.kind), k) << "no form for kind " << k;
        if (form.places & kInDrawing)
            EXPECT_TRUE(covered.count(k)) << form.name;
    }
}

// The record's form puts the contact apart and the other numbers in order.
TEST(OperationWords, RecordFormKeepsContactsApart)
{
    // The fifth number, 99, is the contact and goes to id; the four coordinates keep their order
    // in a.
    const RecordOp line = ToRecordOp(Command(OpKind::Line, {1, 2, 3, 4, 99}));
    EXPECT_EQ(line.id, 99u);
    EXPECT_EQ(line.a[3], 4);
    // Here the contact stands third in the text, not last. Taking out the 7 closes the gap, so the
    // pressure 500 moves from args[3] to a[2].
    const RecordOp pmove = ToRecordOp(Command(OpKind::PressureMove, {1, 2, 7, 500}));
    EXPECT_EQ(pmove.id, 7u);
    EXPECT_EQ(pmove.a[2], 500);
    const RecordOp color = ToRecordOp(Command(OpKind::Color, {0xFFFFFFFFu}));
    // Compared as unsigned 32-bit, so the check is on the bits, whatever sign a[0] gives them.
    EXPECT_EQ(uint32_t(color.a[0]), 0xFFFFFFFFu);
    // A scale the canvas draws as pixels is written as none.
    for (int scale : {0, 1000, -5}) {
        // Built directly as a record operation, so the scale reaches CommandOf unaltered by
        // ToRecordOp.
        RecordOp width{OpKind::Width, {9, scale}};
        EXPECT_EQ(CommandOf(width).args[1], 0) << scale;
    }
}

// Words of one place are not words of another: the board's own are unknown
// to a script, prefixes stand only before the steps they mark.
TEST(OperationWords, EachPlaceKeepsItsWords)
{
    // The dialects also differ in how they read numbers: the board line refuses 0x2, while the
    // text dialect reads the hex colours written in the cases above. The board also reports a
    // wrong count with the number it got.
    const struct {
        const char* line;
        OpDialect dialect;
        const char* says;
    } cases[] = {
        {"serase 1 2 3", OpDialect::Text, "unknown command 'serase'"},
        {"undo", OpDialect::Text, "unknown command 'undo'"},
        {"hide step 3", OpDialect::Text, "'step' cannot be hidden"},
        {"undone down 1 2 3", OpDialect::Text, "'down' cannot be marked undone"},
        {"undone", OpDialect::Text, "missing command after 'undone'"},
        {"erased", OpDialect::Text, "missing argument (usage: erased OP [OP ...])"},
        {"erased 1 -2", OpDialect::Text, "OP: '-2' is out of range"},
        {"edited 4", OpDialect::Text, "missing argument (usage: edited FROM TO [OP ...])"},
        {"edited 4 -5", OpDialect::Text, "TO: '-5' is out of range"},
        {"notice @@", OpDialect::Text, "DATA: not base64 data"},
        {"serase 1 2", OpDialect::Board, "serase takes 3 numbers, got 2"},
        {"serase 1 0x2 3", OpDialect::Board, "serase: '0x2' is not a number"},
    };
    for (const auto& c : cases) {
        InkCommand command;
        bool has = false;
        QString error;
        EXPECT_FALSE(ParseOpLine(c.line, c.dialect, &command, &has, &error)) << c.line;
        // Only a part of the message is compared, so wording around it may change without failing
        // the case.
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.line << ": " << error.toStdString();
    }
}

TEST(OperationWords, NoticesAreLinesWithinLimits)
{
    // The empty middle line must survive the trip as a line of its own.
    const std::vector<std::string> lines{"Inkora: how to use it", "", "2 the brush"};
    std::vector<std::string> back;
    ASSERT_TRUE(NoticeLinesOf(NoticeText(lines), &back));
    EXPECT_EQ(back, lines);
    EXPECT_FALSE(NoticeLinesOf("no line break", &back));
    // Breaks alone make empty lines, so this is one line over the limit.
    EXPECT_FALSE(NoticeLinesOf(QByteArray(kMaxNoticeLines + 1, '\n'), &back));
    // The x's fill the byte limit exactly and the closing break goes one past it, so the break
    // counts too.
    EXPECT_FALSE(NoticeLinesOf(QByteArray(kMaxNoticeBytes, 'x') + '\n', &back));
    // The length is given because a plain C string would end at the zero byte, leaving "a" without
    // a break, which is refused for another reason.
    EXPECT_FALSE(NoticeLinesOf(QByteArray("a\0b\n", 4), &back));
}

} // namespace
