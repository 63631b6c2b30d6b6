// The ink script parser and runner, in process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>

#include "InkToolSupport.h"

using namespace inktest;

namespace {

// Tests that a line of an ink script is parsed into a command or refused with a given message,
// that a runner carries out whole scripts on a canvas, and that the resulting surface is written
// to picture files. Tables of single lines check number ranges and argument counts through
// ParseInkLine. Whole scripts then go through RunScript into a CInkScriptRunner, whose canvas and
// picture are compared with direct canvas calls or known pixels. Where a fault is expected, the
// message text is part of the contract, including the script name and line number the runner puts
// in front.
struct NumberCase {
    const char* line;
    int argIndex;
    bool ok;
    // 64 bits wide so that one field can hold both the lowest signed and the highest unsigned
    // 32-bit argument.
    int64_t value;       // when ok
    const char* error;   // part of the message when not ok
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its script line
// instead of dumping the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.line; }

class InkNumberTest : public ::testing::TestWithParam<NumberCase> {};

// A row passes in one of two ways: the argument at argIndex has the value, or the message contains
// the error text. For refused rows argIndex and value are not looked at, so what stands there has
// no effect.
TEST_P(InkNumberTest, ParsesOrRejects)
{
    const NumberCase& c = GetParam();
    InkCommand command;
    bool hasCommand = false;
    QString error;
    const bool ok = ParseInkLine(c.line, &command, &hasCommand, &error);
    // This has to be an ASSERT: when the verdict is wrong, neither the arguments nor the message
    // checked below mean anything.
    ASSERT_EQ(ok, c.ok) << c.line << ": " << error.toStdString();
    if (c.ok) {
        EXPECT_TRUE(hasCommand);
        EXPECT_EQ(command.args[c.argIndex], c.value) << c.line;
    } else {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.line << ": " << error.toStdString();
    }
}

// The limits are int64_t so that going one past them, as the edge test does, stays defined: kMin32
// - 1 is -2147483649, which would overflow a 32-bit int.
constexpr int64_t kMin32 = INT32_MIN;
constexpr int64_t kMax32 = INT32_MAX;
constexpr int64_t kMaxU32 = UINT32_MAX;

// Hex is judged by its value, not its bit pattern: 0x80000000 is 2147483648 and so too large for
// width, while color takes everything up to 0xFFFFFFFF. A sign may stand before decimal digits but
// not before 0x. A number too long even for 64 bits must still be called out of range rather than
// not an integer.
INSTANTIATE_TEST_SUITE_P(
    Numbers, InkNumberTest,
    ::testing::Values(
        NumberCase{"width 7", 0, true, 7, ""}, NumberCase{"width +7", 0, true, 7, ""},
        NumberCase{"width -7", 0, true, -7, ""}, NumberCase{"width 007", 0, true, 7, ""},
        NumberCase{"width 0x14", 0, true, 20, ""}, NumberCase{"width 0X1f", 0, true, 31, ""},
        NumberCase{"width 2147483647", 0, true, kMax32, ""},
        NumberCase{"width -2147483648", 0, true, kMin32, ""},
        NumberCase{"width 0x7FFFFFFF", 0, true, kMax32, ""},
        NumberCase{"width 2147483648", 0, false, 0, "W: '2147483648' is out of range (-2147483648 to 2147483647)"},
        NumberCase{"width -2147483649", 0, false, 0, "out of range"},
        NumberCase{"width 0x80000000", 0, false, 0, "out of range"},
        NumberCase{"width 99999999999999999999999999999", 0, false, 0, "out of range"},
        NumberCase{"color 0xFFFFFFFF", 0, true, kMaxU32, ""},
        NumberCase{"color 4294967295", 0, true, kMaxU32, ""},
        NumberCase{"color 0xFF0000FF", 0, true, 0xFF0000FF, ""},
        NumberCase{"color -0", 0, true, 0, ""},
        NumberCase{"color 4294967296", 0, false, 0, "C: '4294967296' is out of range (0 to 4294967295)"},
        NumberCase{"color 0x100000000", 0, false, 0, "out of range"},
        NumberCase{"color -1", 0, false, 0, "out of range"},
        NumberCase{"down -2147483648 2147483647 4294967295", 2, true, kMaxU32, ""},
        NumberCase{"down -2147483648 2147483647 4294967295", 0, true, kMin32, ""},
        NumberCase{"down 1 2 -1", 0, false, 0, "ID: '-1' is out of range"},
        NumberCase{"down 1 2 4294967296", 0, false, 0, "ID: '4294967296' is out of range"},
        NumberCase{"width 7.5", 0, false, 0, "W: '7.5' is not an integer"},
        NumberCase{"width 1e3", 0, false, 0, "not an integer"},
        NumberCase{"width 0x", 0, false, 0, "not an integer"},
        NumberCase{"width -0x10", 0, false, 0, "not an integer"},
        NumberCase{"width 0xG", 0, false, 0, "not an integer"},
        NumberCase{"width +", 0, false, 0, "not an integer"},
        NumberCase{"width --1", 0, false, 0, "not an integer"},
        NumberCase{"width 12abc", 0, false, 0, "'12abc' is not an integer"},
        NumberCase{"attach 10 ten", 1, false, 0, "H: 'ten' is not an integer"},
        NumberCase{"line 1 2 3 y4", 0, false, 0, "Y2: 'y4' is not an integer"}));

// Every number the parser accepts for a range, written in decimal and in hex,
// comes back as written; just outside the range it is refused.
TEST(InkNumberTest, RangeEdgesRoundTrip)
{
    struct Edge {
        const char* command;
        int64_t low, high;
    };
    for (const Edge& edge : {Edge{"width", kMin32, kMax32}, Edge{"color", 0, kMaxU32}}) {
        // Some values repeat for color, whose low edge is 0, which does no harm. The last two lie
        // just outside: for width -2147483649 and 2147483648, for color -1 and 4294967296.
        for (int64_t v : {edge.low, edge.low + 1, int64_t(0), int64_t(1), edge.high - 1, edge.high,
                          edge.low - 1, edge.high + 1}) {
            const bool inside = v >= edge.low && v <= edge.high;
            QList<QByteArray> forms{QByteArray::number(qlonglong(v))};
            // Only values from zero up get a hex form, because the parser takes no sign before 0x.
            // For width, 2147483648 is thus tried as 0x80000000 too and must be refused in both
            // forms.
            if (v >= 0)
                forms.append("0x" + QByteArray::number(qlonglong(v), 16));
            for (const QByteArray& form : forms) {
                InkCommand command;
                bool hasCommand = false;
                QString error;
                const QByteArray line = QByteArray(edge.command) + ' ' + form;
                ASSERT_EQ(ParseInkLine(line, &command, &hasCommand, &error), inside) << line.constData();
                if (inside) {
                    EXPECT_EQ(command.args[0], v) << line.constData();
                } else {
                    EXPECT_TRUE(error.contains(QLatin1String("out of range"))) << error.toStdString();
                }
            }
        }
    }
}

// op counts only when ok and hasCommand are both true; the other rows carry OpKind::Clear as a
// filler. Unlike in NumberCase, error must be the start of the message, so nothing may come before
// it.
struct LineCase {
    const char* line;
    bool ok;
    bool hasCommand;
    OpKind op;
    const char* error;
};

// The quotes make empty and blank lines visible in the test output.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class InkLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InkLineTest, SplitsWordsAndChecksArguments)
{
    const LineCase& c = GetParam();
    InkCommand command;
    // Starts as true, the opposite of what a blank or comment line must give, so those rows pass
    // only if the parser itself sets it to false.
    bool hasCommand = true;
    QString error;
    // The view covers the whole string, line breaks included. For "# only\nclear" the parser
    // therefore sees the newline, and the comment must run past it to the end of the view, leaving
    // no command.
    ASSERT_EQ(ParseInkLine(QByteArrayView(c.line, qsizetype(strlen(c.line))), &command, &hasCommand, &error), c.ok)
        << c.line << ": " << error.toStdString();
    if (c.ok) {
        EXPECT_EQ(hasCommand, c.hasCommand) << c.line;
        if (c.hasCommand) {
            EXPECT_EQ(int(command.op), int(c.op)) << c.line;
        }
    } else {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.line << ": " << error.toStdString();
    }
}

// A carriage return counts as white space, so lines ending in CRLF parse like others. A # starts a
// comment even in the middle of a word: "3#glued" leaves the argument 3. Command names are
// case-sensitive, and unprintable bytes appear in messages as \x escapes. A wrong number of
// arguments is answered with the usage text, where square brackets mark what may be left out.
INSTANTIATE_TEST_SUITE_P(
    Lines, InkLineTest,
    ::testing::Values(
        LineCase{"", true, false, OpKind::Clear, ""}, LineCase{"   \t ", true, false, OpKind::Clear, ""},
        LineCase{"# a comment", true, false, OpKind::Clear, ""},
        LineCase{"   # indented comment clear", true, false, OpKind::Clear, ""},
        LineCase{"\r", true, false, OpKind::Clear, ""},
        LineCase{"clear", true, true, OpKind::Clear, ""},
        LineCase{"\t clear \t", true, true, OpKind::Clear, ""},
        LineCase{"clear\r", true, true, OpKind::Clear, ""},
        LineCase{"clear # and a comment", true, true, OpKind::Clear, ""},
        LineCase{"move 1 2 3#glued comment", true, true, OpKind::Move, ""},
        LineCase{"attach\t640\t480", true, true, OpKind::Attach, ""},
        LineCase{"background paper.png", true, true, OpKind::Background, ""},
        LineCase{"bkcolor 0xF0F0F0", true, true, OpKind::BkColor, ""},
        LineCase{"pentype 3", true, true, OpKind::PenType, ""},
        LineCase{"down 1 2 3", true, true, OpKind::Down, ""}, LineCase{"up 1 2 3", true, true, OpKind::Up, ""},
        LineCase{"dot 1 2", true, true, OpKind::Dot, ""}, LineCase{"dot 1 2 3", true, true, OpKind::Dot, ""},
        LineCase{"line 1 2 3 4", true, true, OpKind::Line, ""},
        LineCase{"line 1 2 3 4 5", true, true, OpKind::Line, ""},
        LineCase{"frobnicate 1", false, false, OpKind::Clear, "unknown command 'frobnicate'"},
        LineCase{"Clear", false, false, OpKind::Clear, "unknown command 'Clear'"},
        LineCase{"# only\nclear", true, false, OpKind::Clear, ""},
        LineCase{"\x01\x7f", false, false, OpKind::Clear, "unknown command '\\x01\\x7f'"},
        LineCase{"clear now", false, false, OpKind::Clear, "too many arguments (usage: clear)"},
        LineCase{"move 1 2", false, false, OpKind::Clear, "missing argument (usage: move X Y ID)"},
        LineCase{"down 1 2 3 4", false, false, OpKind::Clear, "too many arguments (usage: down X Y ID)"},
        LineCase{"dot 1", false, false, OpKind::Clear, "missing argument (usage: dot X Y [ID])"},
        LineCase{"dot 1 2 3 4", false, false, OpKind::Clear, "too many arguments"},
        LineCase{"line 1 2 3", false, false, OpKind::Clear, "missing argument (usage: line X1 Y1 X2 Y2 [ID])"},
        LineCase{"line 1 2 3 4 5 6", false, false, OpKind::Clear, "too many arguments"},
        LineCase{"attach 1", false, false, OpKind::Clear, "missing argument (usage: attach W H)"},
        LineCase{"background", false, false, OpKind::Clear, "missing argument (usage: background PATH)"},
        LineCase{"background a b", false, false, OpKind::Clear, "too many arguments"},
        LineCase{"width", false, false, OpKind::Clear, "missing argument (usage: width W [S])"}));

TEST(InkLineTest, OmittedContactIdIsZeroAndLongWordsAreCutInMessages)
{
    InkCommand command;
    bool hasCommand = false;
    QString error;
    // A leftover from an earlier parse: it would survive if the parser wrote only the arguments
    // present in the line, and the dot would then belong to contact 77 instead of 0.
    command.args[2] = 77;
    ASSERT_TRUE(ParseInkLine("dot 4 5", &command, &hasCommand, &error));
    EXPECT_EQ(command.args[0], 4);
    EXPECT_EQ(command.args[1], 5);
    EXPECT_EQ(command.args[2], 0);
    ASSERT_TRUE(ParseInkLine("line 1 2 3 4", &command, &hasCommand, &error));
    // The optional ID of line follows its four coordinates, so it sits at index 4, not at 2 as for
    // dot.
    EXPECT_EQ(command.args[4], 0);

    const QByteArray longWord(5000, 'z');
    ASSERT_FALSE(ParseInkLine(longWord, &command, &hasCommand, &error));
    // The word alone has 5000 characters, so staying under 100 proves the cut; the check after it
    // wants the dots inside the closing quote.
    EXPECT_LT(error.size(), 100) << "a long word is shortened in the message";
    EXPECT_TRUE(error.endsWith(QLatin1String("...'")));
}

// The runner's effect equals calling the canvas operations directly.
struct EquivalenceCase {
    const char* name;
    const char* script;
    // Must make the same calls in the same order as script, on a canvas that has no surface yet,
    // so it has to attach the given device context itself.
    std::function<void(CInkCanvas&, CDC&)> direct;
};

// Each script and its lambda have to be changed together. An ID left out of the script is written
// as 0 in the direct call, since that is what the parser fills in.
std::vector<EquivalenceCase> EquivalenceCases()
{
    return {
        {"settings", "attach 30 20\nbkcolor 0x01F0E0D0\nclear\npentype 5\nwidth 25\ncolor 0xFF0000FF\n",
         [](CInkCanvas& c, CDC& dc) {
             c.Attach(&dc, 30, 20);
             c.SetBkColor(0x01F0E0D0);
             c.Clear();
             c.SetPenType(5);
             c.SetWidth(25);
             c.SetColor(0xFF0000FF);
         }},
        {"pen stroke",
         "attach 60 40\npentype 2\nwidth 3\ncolor 0x0000C0\ndown 5 30 4294967295\nmove 20 5 4294967295\n"
         "move 40 35 4294967295\nmove 55 10 4294967295\nup 1 1 4294967295\n",
         [](CInkCanvas& c, CDC& dc) {
             c.Attach(&dc, 60, 40);
             c.SetPenType(2);
             c.SetWidth(3);
             c.SetColor(0x0000C0);
             // 4294967295 in the script is this same value, so the highest contact id has to pass
             // through the runner without being cut or turned negative.
             c.PenDown(5, 30, 0xFFFFFFFF);
             c.PenMove(POINT{20, 5}, 0xFFFFFFFF);
             c.PenMove(POINT{40, 35}, 0xFFFFFFFF);
             c.PenMove(POINT{55, 10}, 0xFFFFFFFF);
             c.PenUp(1, 1, 0xFFFFFFFF);
         }},
        {"brush and two contacts",
         "attach 60 40\npentype 3\nwidth 9\ndown 5 5 1\ndown 5 35 2\nmove 30 8 1\nmove 30 30 2\n"
         "move 55 5 1\nmove 55 35 2\nup 0 0 2\nup 0 0 1\n",
         [](CInkCanvas& c, CDC& dc) {
             c.Attach(&dc, 60, 40);
             c.SetPenType(3);
             c.SetWidth(9);
             // The two strokes are interleaved and lifted in the opposite order, so the result is
             // right only if each move reaches the contact named by its id.
             c.PenDown(5, 5, 1);
             c.PenDown(5, 35, 2);
             c.PenMove(POINT{30, 8}, 1);
             c.PenMove(POINT{30, 30}, 2);
             c.PenMove(POINT{55, 5}, 1);
             c.PenMove(POINT{55, 35}, 2);
             c.PenUp(0, 0, 2);
             c.PenUp(0, 0, 1);
         }},
        {"dots and lines", "attach 50 30\nwidth 4\ndot 10 10\ndot -2 -3 7\nline 5 25 45 5\nline 45 25 5 20 9\n",
         [](CInkCanvas& c, CDC& dc) {
             c.Attach(&dc, 50, 30);
             c.SetWidth(4);
             c.Dot(10, 10, 0);
             c.Dot(-2, -3, 7);
             c.Line(5, 25, 45, 5, 0);
             c.Line(45, 25, 5, 20, 9);
         }},
        {"re-attach", "attach 20 20\ndot 5 5\nattach 35 25\ndot 30 20\n",
         [](CInkCanvas& c, CDC& dc) {
             c.Attach(&dc, 20, 20);
             c.Dot(5, 5, 0);
             c.Attach(&dc, 35, 25);
             // This point lies outside the first 20 x 20 surface but inside the second of 35 x 25,
             // so the dot depends on the second attach having taken effect.
             c.Dot(30, 20, 0);
         }},
    };
}

void PrintTo(const EquivalenceCase& c, std::ostream* os) { *os << c.name; }

class InkEquivalenceTest : public ::testing::TestWithParam<EquivalenceCase> {};

// Compares settings first, then contact ids, then the raw surface bytes, so that a failure shows
// whether the state or only the drawing differs.
TEST_P(InkEquivalenceTest, ScriptEqualsDirectCalls)
{
    const EquivalenceCase& c = GetParam();
    // None of the scripts in the table loads a background, so the base folder has no influence
    // here.
    CInkScriptRunner runner(QDir::currentPath());
    QString error;
    ASSERT_TRUE(RunScript(runner, c.script, &error)) << error.toStdString();

    // Declared before the canvas that is given its address, so that it is destroyed after the
    // canvas.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CInkCanvas direct;
    c.direct(direct, dc);

    CInkCanvas& ran = runner.Canvas();
    EXPECT_EQ(ran.m_nPenType, direct.m_nPenType);
    EXPECT_EQ(ran.m_nPenWidth, direct.m_nPenWidth);
    EXPECT_EQ(ran.m_crBack, direct.m_crBack);
    EXPECT_EQ(ran.m_pTip->GetColor(), direct.m_pTip->GetColor());
    std::vector<uint32_t> ranIds, directIds;
    for (const auto& [id, tip] : ran.m_tips)
        ranIds.push_back(id);
    for (const auto& [id, tip] : direct.m_tips)
        directIds.push_back(id);
    EXPECT_EQ(ranIds, directIds);
    // The size checks are ASSERTs because the byte count below is worked out from one canvas and
    // used to read both buffers; a smaller second surface would be read past its end.
    ASSERT_EQ(ran.m_nWidth, direct.m_nWidth);
    ASSERT_EQ(ran.m_nHeight, direct.m_nHeight);
    ASSERT_TRUE(ran.HasSurface());
    // Stride times height takes in whole rows, any padding at their ends included. The factors are
    // widened first so that the product is not computed in int.
    const size_t bytes = size_t(ran.m_nStride) * size_t(ran.m_nHeight);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ran.m_pBits), qsizetype(bytes)),
              QByteArray(reinterpret_cast<const char*>(direct.m_pBits), qsizetype(bytes)));
    const QImage picture = runner.Picture();
    EXPECT_EQ(picture.size(), QSize(ran.m_nWidth, ran.m_nHeight));
}

INSTANTIATE_TEST_SUITE_P(Runner, InkEquivalenceTest, ::testing::ValuesIn(EquivalenceCases()),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "re-attach" becomes "re_attach". The results must also
                             // differ from one another, which matters when a case is added. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(InkRunnerTest, DrawingBeforeAttachIsRefusedButSettingsAreNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteSolidPng(dir.filePath("p.png"), 4, 4, Qt::white));
    for (const char* line : {"clear", "down 1 1 0", "move 1 1 0", "up 1 1 0", "dot 1 1", "line 1 1 5 5"}) {
        CInkScriptRunner runner(dir.path());
        QString error;
        const QByteArray script = QByteArray("width 4\n\n") + line + "\nattach 10 10\n";
        EXPECT_FALSE(RunScript(runner, script, &error)) << line;
        const QString word = QString::fromLatin1(line).section(' ', 0, 0);
        EXPECT_EQ(error, QStringLiteral("test.ink:3: '%1' before the first 'attach': there is no surface to draw on")
                             .arg(word));
        EXPECT_FALSE(runner.IsAttached()) << "the run stops at the fault";
    }
    CInkScriptRunner runner(dir.path());
    QString error;
    EXPECT_TRUE(RunScript(runner, "pentype 3\nwidth 6\ncolor 0xFF\nbkcolor 0x10\nbackground p.png\nattach 8 8\nclear\n",
                          &error))
        << error.toStdString();
    EXPECT_EQ(runner.Canvas().m_nPenType, 3);
    // The background colour was set to 0x10, which is not white, so a white pixel after clear has
    // to come from the picture loaded before there was a surface.
    EXPECT_EQ(runner.Picture().pixelColor(3, 3), QColor(Qt::white)) << "the background was loaded before attach";
}

TEST(InkRunnerTest, ReportsTheLineOfTheFirstFaultAndStopsThere)
{
    CInkScriptRunner runner(QDir::currentPath());
    QString error;
    EXPECT_FALSE(RunScript(runner, "# header\n\nattach 10 10\r\nwidth 5\nwidth x\nwidth 7\n", &error, "a/b.ink"));
    EXPECT_EQ(error, QStringLiteral("a/b.ink:5: W: 'x' is not an integer"));
    // 5 shows both that the lines before the fault keep their effect and that "width 7" after it
    // did not run.
    EXPECT_EQ(runner.Canvas().GetWidth(), 5);
}

TEST(InkRunnerTest, BackgroundPathsStartAtTheBaseFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    ASSERT_TRUE(WriteSolidPng(dir.filePath("sub/green.png"), 3, 2, QColor(10, 200, 30)));
    ASSERT_TRUE(WriteFile(dir.filePath("sub/notes.txt"), "not a picture\n"));

    CInkScriptRunner runner(dir.path());
    QString error;
    ASSERT_TRUE(RunScript(runner, "attach 12 9\nbackground sub/green.png\nclear\n", &error)) << error.toStdString();
    const QImage picture = runner.Picture();
    // Stretched over the whole surface, corners included.
    for (QPoint p : {QPoint(0, 0), QPoint(11, 0), QPoint(0, 8), QPoint(11, 8), QPoint(6, 4)})
        EXPECT_EQ(picture.pixelColor(p), QColor(10, 200, 30)) << p.x() << "," << p.y();

    const QString abs = dir.filePath("sub/green.png");
    // Its base folder is not the one holding the picture, so the file has to be found through the
    // full path in the script. There is no attach either: loading a background needs no surface.
    CInkScriptRunner elsewhere(QDir::rootPath());
    EXPECT_TRUE(RunScript(elsewhere, "background " + QFile::encodeName(abs) + "\n", &error)) << "absolute path";

    // message leaves out the script name and line, which the loop adds; the bad line is always the
    // second, after the attach.
    struct Bad {
        const char* line;
        QString message;
    };
    // Messages give the path joined to the base folder, not as written in the script. The reason
    // for the missing file is taken from strerror, so the test does not depend on the wording of
    // the system's C library.
    for (const Bad& bad : {Bad{"background missing.png",
                               "cannot read background '" + dir.filePath("missing.png") + "': " + QString::fromLocal8Bit(std::strerror(ENOENT))},
                           Bad{"background sub/notes.txt",
                               "background '" + dir.filePath("sub/notes.txt") + "' is not a picture that can be read"},
                           Bad{"background sub", "cannot read background '" + dir.filePath("sub") + "': it is a folder"}}) {
        CInkScriptRunner failing(dir.path());
        EXPECT_FALSE(RunScript(failing, QByteArray("attach 4 4\n") + bad.line + "\n", &error)) << bad.line;
        EXPECT_EQ(error, "test.ink:2: " + bad.message);
    }
}

TEST(InkRunnerTest, AttachWithoutSurfaceLeavesNoPicture)
{
    // Zero and negative sides are no fault, unlike sides that are too large: the attach succeeds
    // but makes no surface.
    for (const char* size : {"0 0", "-5 10", "10 0", "-2147483648 1"}) {
        CInkScriptRunner runner(QDir::currentPath());
        QString error;
        // Drawing after such an attach is allowed and draws nowhere.
        ASSERT_TRUE(RunScript(runner, QByteArray("attach ") + size + "\nclear\ndown 1 1 0\nmove 5 5 0\nup 5 5 0\n"
                                  "dot 1 1\nline 0 0 9 9\n",
                              &error))
            << size << ": " << error.toStdString();
        // IsAttached tells that an attach has run, not that there is a surface, so code that needs
        // pixels has to check the picture as well.
        EXPECT_TRUE(runner.IsAttached());
        EXPECT_TRUE(runner.Picture().isNull()) << size;
    }
}

// Sizes no surface may have are refused where they stand, before anything is
// allocated, naming the limit.
TEST(InkRunnerTest, AttachTooLargeIsRefusedAtItsLine)
{
    // The last case keeps both sides within 32767, so only the memory limit can refuse it. At
    // three bytes a pixel it needs 1073741823 bytes, one less than 1024 MiB; with each row padded
    // from 98301 to 98304 bytes it needs 1073774592, which is too much.
    const std::pair<const char*, const char*> cases[] = {
        {"2147483647 1", "surface 2147483647 x 1 is too large (at most 32767 pixels a side)"},
        {"1 2147483647", "surface 1 x 2147483647 is too large (at most 32767 pixels a side)"},
        {"32768 5", "surface 32768 x 5 is too large (at most 32767 pixels a side)"},
        {"32767 10923", "surface 32767 x 10923 is too large (at most 1024 MiB of surface memory)"},
    };
    for (const auto& [size, message] : cases) {
        CInkScriptRunner runner(QDir::currentPath());
        QString error;
        EXPECT_FALSE(RunScript(runner, QByteArray("attach 5 5\nwidth 3\nattach ") + size + "\nclear\n", &error));
        EXPECT_EQ(error, QStringLiteral("test.ink:3: ") + QLatin1String(message));
        EXPECT_EQ(runner.Picture().size(), QSize(5, 5)) << "the surface before stays";
    }
    // The largest sides that are allowed, in the thin shapes.
    CInkScriptRunner runner(QDir::currentPath());
    QString error;
    EXPECT_TRUE(RunScript(runner, "attach 32767 1\nattach 1 32767\nclear\n", &error)) << error.toStdString();
    EXPECT_EQ(runner.Picture().size(), QSize(1, 32767));
}

TEST(InkRunnerTest, LimitsTheNumberOfContacts)
{
    CInkScriptRunner runner(QDir::currentPath());
    QString error;
    QByteArray script = "attach 20 20\n";
    // Contact 0 exists from the start: ids 0 .. kMaxContacts - 1 fit.
    for (size_t id = 1; id < kMaxContacts; ++id)
        script += "down 3 3 " + QByteArray::number(qulonglong(id)) + "\n";
    // These reuse ids that already exist and so must pass at the full count. This relies on
    // kMaxContacts being above 17.
    script += "move 9 9 0\nmove 9 9 17\nup 1 1 " + QByteArray::number(qulonglong(kMaxContacts - 1)) + "\n";
    ASSERT_TRUE(RunScript(runner, script, &error)) << error.toStdString();
    // The last contact was lifted just before, yet the count is still full: up does not free a
    // place.
    EXPECT_EQ(runner.Canvas().m_tips.size(), kMaxContacts);
    EXPECT_FALSE(RunScript(runner, "dot 1 1 4000000000\nmove 1 1 4000000000\n", &error));
    EXPECT_EQ(error, QStringLiteral("test.ink:2: too many contacts: a script may use at most %1 different contact ids")
                         .arg(kMaxContacts));
}

TEST(InkPictureTest, WritesEveryTypeLosslessly)
{
    QTemporaryDir dir;
    // Seven pixels take 21 bytes, which QImage pads to 24 per row, so a writer that copied the
    // rows whole would be caught by the size check on the ppm file.
    QImage surface(7, 5, QImage::Format_BGR888);
    // The three channels follow different formulas, so swapped colours or axes show up. The values
    // stay within 0 to 255: at most 216 and 240 for red and green, with the remainder taken for
    // blue.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            surface.setPixelColor(x, y, QColor(x * 36, y * 60, (x * y * 17) % 256));
    for (const char* name : {"a.png", "a.bmp", "a.ppm", "b.PNG", "c.Ppm"}) {
        const QString path = dir.filePath(name);
        QString error;
        ASSERT_TRUE(WritePicture(surface, path, &error)) << name << ": " << error.toStdString();
        const QImage back(path);
        ASSERT_EQ(back.size(), surface.size()) << name;
        // Both sides are brought to one format because a reader may return another pixel layout
        // than the one written.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), surface.convertToFormat(QImage::Format_RGB888)) << name;
    }
    const QByteArray ppm = ReadFile(dir.filePath("a.ppm"));
    EXPECT_TRUE(ppm.startsWith("P6\n7 5\n255\n"));
    // 11 bytes of header and 105 of pixels make 116; padded rows would give 131.
    EXPECT_EQ(ppm.size(), qsizetype(strlen("P6\n7 5\n255\n") + 7 * 5 * 3)) << "binary, no row padding";
    // For x = 6 and y = 4 the formulas give 216, 240 and 408 % 256 = 152, which are d8, f0 and 98
    // in hex.
    EXPECT_EQ(QByteArray(ppm.constData() + ppm.size() - 3, 3), QByteArray("\xd8\xf0\x98", 3))
        << "last pixel (6, 4) in red, green, blue order";
}

TEST(InkPictureTest, RefusesUnknownTypesAndMissingSurfacesWithoutWriting)
{
    QTemporaryDir dir;
    QString error;
    QImage surface(4, 4, QImage::Format_BGR888);
    surface.fill(Qt::red);
    // The type comes from the last suffix alone: "a.png.txt" counts as txt, and "png" without a
    // dot has no type at all.
    for (const char* name : {"a.gif", "a", "a.png.txt", "png"}) {
        EXPECT_EQ(PictureTypeOf(dir.filePath(name)), QString()) << name;
        EXPECT_FALSE(WritePicture(surface, dir.filePath(name), &error)) << name;
        EXPECT_TRUE(error.contains(QLatin1String("unknown picture type"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name;
    }
    EXPECT_FALSE(WritePicture(QImage(), dir.filePath("none.png"), &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.png")));
    // A folder that does not exist is an error; the writer must not create it, which the listing
    // below would show.
    EXPECT_FALSE(WritePicture(surface, dir.filePath("no/such/folder.png"), &error));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "no temporary file is left behind";
}

} // namespace
