// The inkora command line as main() reads it, before Qt starts.
#include <gtest/gtest.h>

#include "shell/CommandLine.h"

namespace {

// Runs ParseCommandLine over a table of argument lists and compares the action, file name and
// error text of each result with the row. A row leaves out the program's name, which the test body
// puts in front before parsing. All three results are compared in every row, so a failing line
// also fixes what the file name holds: "a.png b.png" fails but still reports a.png. Two plain
// tests after the table cover the board address and the help and version texts.
struct ParseCase {
    std::vector<const char*> arguments;   // after the program's name
    CommandLine::Action action;
    const char* fileName;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. A failing row is then shown as a command line, such as "inkora a.png -h", instead of
// as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << "inkora";
    for (const char* a : c.arguments)
        *os << ' ' << a;
}

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, FindsActionFileAndMistake)
{
    const ParseCase& c = GetParam();
    QStringList arguments{QStringLiteral("inkora")};
    for (const char* a : c.arguments)
        arguments << QString::fromUtf8(a);
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.action, c.action);
    // toStdString() gives UTF-8 and the comparison is by content, so the row with 画.png survives
    // the trip through QString unchanged.
    EXPECT_EQ(line.fileName.toStdString(), c.fileName);
    EXPECT_EQ(line.error.toStdString(), c.error);
}

// An option that takes a value consumes the next argument even when it begins with a dash: "-style
// -weird a.png" leaves a.png as the file. After "--" nothing is an option, so "--help" there is a
// file name.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParseTest,
    ::testing::Values(
        ParseCase{{}, CommandLine::Run, "", ""},
        ParseCase{{"picture.png"}, CommandLine::Run, "picture.png", ""},
        ParseCase{{"/tmp/画.png"}, CommandLine::Run, "/tmp/画.png", ""},
        ParseCase{{"-"}, CommandLine::Run, "-", ""},
        // Qt's options, with their values, are left for Qt.
        ParseCase{{"-platform", "offscreen", "a.png"}, CommandLine::Run, "a.png", ""},
        ParseCase{{"--platform=offscreen", "-reverse", "a.png"}, CommandLine::Run, "a.png", ""},
        ParseCase{{"-style", "-weird", "a.png"}, CommandLine::Run, "a.png", ""},
        ParseCase{{"--", "-dash.png"}, CommandLine::Run, "-dash.png", ""},
        ParseCase{{"--help"}, CommandLine::ShowHelp, "", ""},
        ParseCase{{"a.png", "-h"}, CommandLine::ShowHelp, "a.png", ""},
        ParseCase{{"--version"}, CommandLine::ShowVersion, "", ""},
        ParseCase{{"--", "--help"}, CommandLine::Run, "--help", ""},
        ParseCase{{"--bogus"}, CommandLine::Fail, "", "unknown option '--bogus'"},
        ParseCase{{"-reverse=1"}, CommandLine::Fail, "", "unknown option '-reverse=1'"},
        ParseCase{{"-platform"}, CommandLine::Fail, "", "option '-platform' needs a value"},
        ParseCase{{"a.png", "b.png"}, CommandLine::Fail, "a.png", "only one FILE can be opened, got 'a.png' and 'b.png'"},
        // A shared board: the address must parse before anything starts.
        ParseCase{{"--board", "redis://127.0.0.1:6379/lesson", "a.png"}, CommandLine::Run, "a.png", ""},
        ParseCase{{"--board=redis://t:pw@host/lesson"}, CommandLine::Run, "", ""},
        ParseCase{{"--board"}, CommandLine::Fail, "",
                  "option '--board' needs an address (redis://[USER:PASSWORD@]HOST:PORT/NAME)"},
        ParseCase{{"-board", "redis://h/x"}, CommandLine::Fail, "", "unknown option '-board'"}));

TEST(CommandLineBoardTest, AddressIsKeptAsGivenAndAWrongOneIsAMistake)
{
    const CommandLine line = ParseCommandLine({"inkora", "--board", "redis://t:pw@127.0.0.1:7000/lesson"});
    EXPECT_EQ(line.board.toStdString(), "redis://t:pw@127.0.0.1:7000/lesson");
    // One fault each: another scheme, a port above 65535, a colon in the board name, and an empty
    // name.
    for (const char* wrong : {"http://h/x", "redis://h:99999/x", "redis://h/bad:name", "redis://h/"}) {
        const CommandLine bad = ParseCommandLine(QStringList{"inkora", "--board", QString::fromUtf8(wrong)});
        EXPECT_EQ(bad.action, CommandLine::Fail) << wrong;
        // Only the prefix is fixed here, so the wording after it may change freely.
        EXPECT_TRUE(bad.error.startsWith(QLatin1String("--board: "))) << bad.error.toStdString();
    }
    EXPECT_TRUE(CommandLineHelp().contains(QLatin1String("--board redis://")));
}

TEST(CommandLineTextTest, HelpNamesEveryOptionAndVersionTheProgram)
{
    for (const char* option : {"--help", "-h", "--version", "--", "[FILE]", "LANGUAGE"})
        EXPECT_TRUE(CommandLineHelp().contains(QLatin1String(option))) << option;
    EXPECT_TRUE(CommandLineVersion().startsWith(QLatin1String("inkora ")));
    EXPECT_TRUE(CommandLineVersion().endsWith(QLatin1Char('\n')));
}

} // namespace
