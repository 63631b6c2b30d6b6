// Both programs' options, run as processes: help and version on stdout with
// status 0, mistakes on stderr with status 2, the usual file arguments still
// working. No display is offered: none of this may need one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ProcessSupport.h"

using namespace installtest;

namespace {

// Starts the two command-line programs as child processes and checks their exit status, what they
// print and the files they leave. A table of cases drives one parameterised test: a row names the
// program, its arguments and the text expected on stdout and stderr. Two further tests let the
// renderer draw a real script, once from standard input and once from a file whose name starts
// with a dash. The runs take place in a temporary directory, so relative output names land there
// and vanish with it.
enum class Program { Inkora, Render };

struct OptionCase {
    Program program;
    std::vector<const char*> arguments;
    int exitCode;
    const char* out;   // expected within stdout ("" : stdout must be empty)
    const char* err;   // expected within stderr ("" : stderr must be empty)
};

// GoogleTest finds this overload through the type's namespace and shows the failing row as a
// command line instead of raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << (c.program == Program::Inkora ? "inkora" : "inkora-render");
    for (const char* a : c.arguments)
        *os << ' ' << a;
}

QString PathOf(Program program)
{
    return QString::fromUtf8(program == Program::Inkora ? INKORA_PATH : INKORA_RENDER_PATH);
}

// An environment in which starting Qt's window system would fail: X11 asked
// for, no display to reach.
QProcessEnvironment NoDisplay()
{
    // Starting from the parent's environment keeps settings such as PATH, so only the display
    // differs from a normal run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Naming xcb outright matters: with the variable merely unset, inkora-render would choose
    // offscreen by itself, and a row would no longer show that the answer comes before any window
    // system is started.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// inkora-render picks the offscreen platform itself when none is asked for.
QProcessEnvironment RenderEnvironment()
{
    QProcessEnvironment environment = NoDisplay();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

class CommandLineOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineOptionsTest, AnswersOnTheRightStreamWithItsStatus)
{
    const OptionCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList arguments;
    for (const char* a : c.arguments)
        arguments << QString::fromUtf8(a);
    // The English texts (help speaks the window's language: see below).
    QProcessEnvironment environment = NoDisplay();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    const ProcessRun run = RunProgram(PathOf(c.program), arguments, environment, dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.crashed) << Describe(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    if (*c.out)
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.out))) << Describe(run);
    else
        EXPECT_TRUE(run.out.isEmpty()) << Describe(run);
    if (*c.err)
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err))) << Describe(run);
    else
        EXPECT_TRUE(run.err.isEmpty()) << Describe(run);
    // A mistake writes nothing: no picture appears in the working folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The newline after INKORA_VERSION keeps a longer version with the same beginning from matching.
// The row with two long options expects a complaint about the second one, so the first must have
// been accepted.
const OptionCase kOptionCases[] = {
    {Program::Inkora, {"--help"}, 0, "Usage: inkora [OPTION]... [FILE]", ""},
    {Program::Inkora, {"-h"}, 0, "--version", ""},
    {Program::Inkora, {"picture.png", "--help"}, 0, "Usage: inkora", ""},
    {Program::Inkora, {"--version"}, 0, "inkora " INKORA_VERSION "\n", ""},
    {Program::Inkora, {"--bogus"}, 2, "", "inkora: unknown option '--bogus'\nTry 'inkora --help'"},
    {Program::Inkora, {"-x", "picture.png"}, 2, "", "unknown option '-x'"},
    {Program::Inkora, {"--platform=offscreen=1", "--frobnicate=3"}, 2, "", "unknown option '--frobnicate=3'"},
    {Program::Inkora, {"a.png", "b.png"}, 2, "", "only one FILE can be opened, got 'a.png' and 'b.png'"},
    {Program::Inkora, {"-style"}, 2, "", "option '-style' needs a value"},
    {Program::Render, {"--help"}, 0, "usage: inkora-render SCRIPT OUTPUT", ""},
    {Program::Render, {"-h"}, 0, "--version", ""},
    {Program::Render, {"--version"}, 0, "inkora-render " INKORA_VERSION "\n", ""},
    {Program::Render, {"--bogus"}, 2, "", "inkora-render: unknown option '--bogus'\nTry 'inkora-render --help'"},
    {Program::Render, {"in.ink", "out.png", "-q"}, 2, "", "unknown option '-q'"},
    {Program::Render, {"in.ink"}, 2, "", "usage: inkora-render SCRIPT OUTPUT"},
    {Program::Render, {}, 2, "", "usage: inkora-render SCRIPT OUTPUT"},
    {Program::Render, {"a.ink", "b.png", "c.png"}, 2, "", "usage: inkora-render SCRIPT OUTPUT"},
};

INSTANTIATE_TEST_SUITE_P(Both, CommandLineOptionsTest, ::testing::ValuesIn(kOptionCases));

// The 32 24 in the attach line is the picture size that both tests below look for.
const QByteArray kDotScript = "attach 32 24\nwidth 9\ndot 16 12\n";

TEST(RenderArgumentsTest, DashReadsTheScriptFromStandardInput)
{
    QTemporaryDir dir;
    const ProcessRun run = RunProgram(PathOf(Program::Render), {"-", "dot.png"}, RenderEnvironment(), dir.path(), kDotScript);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    // A missing or unreadable file gives a null image of size 0 x 0, so this also proves that the
    // picture was written.
    EXPECT_EQ(QImage(dir.filePath("dot.png")).size(), QSize(32, 24));
}

TEST(RenderArgumentsTest, NamesAfterDoubleDashMayStartWithADash)
{
    QTemporaryDir dir;
    QFile script(dir.filePath("-dot.ink"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kDotScript);
    // Closing flushes the buffered script to disk before the other process reads it.
    script.close();
    // The names stay relative to the working folder; full paths would start with a slash and not
    // test the double dash.
    const ProcessRun run = RunProgram(PathOf(Program::Render), {"--", "-dot.ink", "-dot.png"}, RenderEnvironment(), dir.path());
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(QImage(dir.filePath("-dot.png")).size(), QSize(32, 24));
}

} // namespace

namespace {

// --help speaks the window's language, chosen as the window chooses it.
TEST(CommandLineLanguageTest, HelpSpeaksTheWindowsLanguage)
{
    struct Case {
        const char* language;
        const char* starts;
    };
    for (const Case& c : {Case{"zh_CN", "用法：inkora"}, Case{"en", "Usage: inkora"}, Case{"de:zh", "用法：inkora"}}) {
        QProcessEnvironment environment = NoDisplay();
        environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        QTemporaryDir dir;
        const ProcessRun run = RunProgram(PathOf(Program::Inkora), {"--help"}, environment, dir.path());
        EXPECT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(run.out.startsWith(QString::fromUtf8(c.starts))) << c.language << ": " << Describe(run);
    }
}

} // namespace
