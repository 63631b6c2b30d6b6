// The inkora-render program itself: examples, picture types, faults and exit status.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include "InkToolSupport.h"

using namespace inktest;

namespace {

// Runs the renderer through RunTool and judges it from outside: by exit status, stdout, stderr and
// the files it leaves. Tests that write files each work in a QTemporaryDir of their own, so no run
// sees another's output. The success tests load the written picture and check its size or pixels.
// Faults are rows of a table, and one parameterised test runs each row, comparing the folder's
// listing before and after the run.
const QString kExamples = QStringLiteral(INKORA_SOURCE_DIR "/tools/examples");

// The size of a script's first attach, read with the tool's own parser.
QSize FirstAttachSize(const QString& path)
{
    const QList<QByteArray> lines = ReadFile(path).split('\n');
    for (const QByteArray& line : lines) {
        InkCommand command;
        bool hasCommand = false;
        QString error;
        // A line that fails to parse or holds no command is passed over, so the arguments are read
        // only from a parsed attach, where they are width and height.
        if (ParseInkLine(line, &command, &hasCommand, &error) && hasCommand && command.op == OpKind::Attach)
            return QSize(int(command.args[0]), int(command.args[1]));
    }
    // A default QSize is -1 by -1, so isValid() is false and the caller's assertion reports a
    // script without an attach.
    return QSize();
}

// Files and folders in dir, for checking that a failed run left nothing behind.
QStringList Entries(const QString& dir)
{
    // Hidden entries are included because a temporary file's name may begin with a dot. Sorting by
    // name lets two listings be compared with ==.
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

TEST(InkRenderToolTest, EveryExampleRenders)
{
    // The folder itself supplies the list, so a new example is tested without an edit here. The
    // names below keep an empty or wrong folder from passing with nothing rendered.
    const QStringList scripts = QDir(kExamples).entryList({"*.ink"}, QDir::Files, QDir::Name);
    for (const char* expected : {"demo.ink", "pen.ink", "brush.ink", "highlighter.ink", "waterpen.ink",
                                 "multitouch.ink", "line.ink"})
        EXPECT_TRUE(scripts.contains(QLatin1String(expected))) << expected;

    QTemporaryDir out;
    for (const QString& script : scripts) {
        SCOPED_TRACE(script.toStdString());
        const QSize size = FirstAttachSize(QDir(kExamples).filePath(script));
        ASSERT_TRUE(size.isValid());
        const QString picture = out.filePath(QFileInfo(script).baseName() + ".png");
        // Run from another folder: the examples' background is found next to them.
        const ToolRun run = RunTool({QDir(kExamples).filePath(script), picture}, out.path());
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const QImage image(picture);
        ASSERT_FALSE(image.isNull());
        // The picture must have the size of the first attach, so an example that ends on a surface
        // of another size would fail here.
        EXPECT_EQ(image.size(), size);
        // Ink was drawn: many pixels differ from the corner's background.
        const QRgb paper = image.pixel(image.width() - 1, image.height() - 1);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixel(x, y) != paper;
        // More than a fiftieth of the pixels must differ: for 400 by 300 that is 120000 / 50, so
        // at least 2401.
        EXPECT_GT(inked, image.width() * image.height() / 50);
    }
}

TEST(InkRenderToolTest, PictureTypeFollowsTheExtension)
{
    QTemporaryDir dir;
    // At three bytes a pixel a row of 21 is 63 bytes, not a multiple of four, so mishandled row
    // padding would show in the comparison.
    ASSERT_TRUE(WriteFile(dir.filePath("s.ink"), "attach 21 13\nwidth 4\ncolor 0x3366CC\nline 1 1 19 11\ndot 3 10\n"));
    QImage first;
    // The upper-case name checks that the extension is matched without regard to case.
    for (const char* name : {"o.png", "o.bmp", "o.ppm", "O2.PNG"}) {
        const ToolRun run = RunTool({"s.ink", name}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << name << run.err.toStdString();
        // QImage's == also compares formats, and the file types may load in different ones, so
        // each picture is brought to one format first.
        const QImage image = QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(image.size(), QSize(21, 13)) << name;
        if (first.isNull())
            first = image;
        EXPECT_EQ(image, first) << name << " holds the same pixels";
    }
    // The dot is drawn last and this is its centre, so the pixel has the full pen colour and no
    // edge blending.
    EXPECT_EQ(first.pixelColor(3, 10), QColor(0xCC, 0x66, 0x33)) << "colour 0x00BBGGRR, red in the low byte";
    // The leading bytes prove the encoding: QImage can recognise a picture by its content, so a
    // PNG written under another extension could still load above.
    EXPECT_TRUE(ReadFile(dir.filePath("o.ppm")).startsWith("P6\n21 13\n255\n"));
    EXPECT_TRUE(ReadFile(dir.filePath("o.png")).startsWith("\x89PNG"));
    EXPECT_TRUE(ReadFile(dir.filePath("o.bmp")).startsWith("BM"));
}

TEST(InkRenderToolTest, ReadsStandardInputWithPathsFromTheCurrentFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteSolidPng(dir.filePath("blue.png"), 2, 2, QColor(0, 0, 255)));
    const ToolRun run = RunTool({"-", "out.png"}, dir.path(), "attach 9 6\nbackground blue.png\nclear\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    // This pixel lies outside the picture's own 2 by 2 area, so the background must also have been
    // spread over the surface.
    EXPECT_EQ(QImage(dir.filePath("out.png")).pixelColor(4, 3), QColor(0, 0, 255));
}

// Without a platform named, the tool draws offscreen, even where DISPLAY names
// a display that cannot be reached.
TEST(InkRenderToolTest, NeedsNoDisplay)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test run may itself name a platform; with that inherited, the tool's own choice would
    // not be tested.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", ":99.0");
    const ToolRun run = RunTool({"-", "out.png"}, dir.path(), "attach 300 250\nbkcolor 0xF0F0F0\nclear\n", environment);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage image(dir.filePath("out.png"));
    ASSERT_EQ(image.size(), QSize(300, 250));
    // The banner's text reached the surface: blue pixels in its first line.
    int blue = 0;
    // The paper, 0xF0F0F0, has blue 240 but also red 240, so the red limit keeps it out of the
    // count.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 300; ++x)
            blue += qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 120;
    EXPECT_GT(blue, 50);
}

TEST(InkRenderToolTest, UsageAndHelp)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{"only.ink"}, QStringList{"a", "b", "c"}}) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("usage: inkora-render SCRIPT OUTPUT")) << run.err.toStdString();
    }
    // Help that was asked for goes to stdout with status 0, while the same usage text after wrong
    // arguments goes to stderr with status 2.
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: inkora-render SCRIPT OUTPUT"));
}

struct BadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* scriptName;     // as given on the command line; "-" reads stdin
    const char* script;         // contents; null: the script file is not made
    const char* output;
    const char* message;        // what stderr starts with
    bool outputCanPreexist;     // false where OUTPUT's folder does not exist or OUTPUT is a folder
    // Runs before the folder is first listed, so what it makes does not count as left by the tool.
    std::function<void(const QString& dir)> setup;
};

std::vector<BadCase> BadCases()
{
    // Rows with nothing to prepare still need a callable, since calling an empty std::function
    // throws.
    const auto none = [](const QString&) {};
    return {
        {"unknown_word", "bad.ink", "attach 8 8\nfrobnicate 1\n", "out.png", "bad.ink:2: unknown command 'frobnicate'",
         true, none},
        {"missing_argument", "bad.ink", "attach 8 8\nmove 1 2\n", "out.png",
         "bad.ink:2: missing argument (usage: move X Y ID)", true, none},
        {"extra_argument", "bad.ink", "attach 8 8\n\nclear now\n", "out.png",
         "bad.ink:3: too many arguments (usage: clear)", true, none},
        {"bad_number", "bad.ink", "attach 8 eight\n", "out.png", "bad.ink:1: H: 'eight' is not an integer", true, none},
        {"coordinate_out_of_range", "bad.ink", "attach 8 8\ndot 2147483648 1\n", "out.png",
         "bad.ink:2: X: '2147483648' is out of range (-2147483648 to 2147483647)", true, none},
        {"colour_out_of_range", "bad.ink", "color 0x1FFFFFFFF\nattach 8 8\n", "out.png",
         "bad.ink:1: C: '0x1FFFFFFFF' is out of range (0 to 4294967295)", true, none},
        {"drawing_before_attach", "bad.ink", "# comment\ndown 1 1 0\nattach 8 8\n", "out.png",
         "bad.ink:2: 'down' before the first 'attach'", true, none},
        {"unreadable_background", "bad.ink", "attach 8 8\nbackground nowhere.png\n", "out.png",
         "bad.ink:2: cannot read background '", true, none},
        {"non_picture_background", "bad.ink", "attach 8 8\nbackground notes.png\n", "out.png",
         "bad.ink:2: background '", true,
         [](const QString& dir) { WriteFile(dir + "/notes.png", "these are notes, not a picture\n"); }},
        {"output_folder_missing", "bad.ink", "attach 8 8\n", "missing/out.png", "bad.ink:0: cannot write 'missing/out.png'",
         false, none},
        {"output_is_a_folder", "bad.ink", "attach 8 8\n", "taken.png", "bad.ink:0: cannot write 'taken.png'", false,
         [](const QString& dir) { QDir(dir).mkdir("taken.png"); }},
        {"unknown_output_extension", "bad.ink", "attach 8 8\n", "out.gif",
         "bad.ink:0: cannot write 'out.gif': unknown picture type", true, none},
        {"no_output_extension", "bad.ink", "attach 8 8\n", "out", "bad.ink:0: cannot write 'out': unknown picture type",
         true, none},
        {"unreadable_script", "absent.ink", nullptr, "out.png", "absent.ink:0: cannot read the script", true, none},
        {"script_is_a_folder", "folder.ink", nullptr, "out.png", "folder.ink:0: cannot read the script: it is a folder",
         true, [](const QString& dir) { QDir(dir).mkdir("folder.ink"); }},
        {"no_attach", "bad.ink", "width 3\n", "out.png", "bad.ink:0: no 'attach' in the script", true, none},
        {"attach_without_surface", "bad.ink", "width 1\nattach 0 0\ndot 1 1\n", "out.png",
         "bad.ink:2: this 'attach' made no surface", true, none},
        {"stdin_fault", "-", "attach 8 8\nbogus\n", "out.png", "<stdin>:2: unknown command 'bogus'", true, none},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in BadCase's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class InkRenderFaultTest : public ::testing::TestWithParam<BadCase> {};

// Runs each row twice where possible, first with no output present and then with an older one,
// which a failed run must neither replace nor remove.
TEST_P(InkRenderFaultTest, ExitsTwoWithMessageAndNoOutput)
{
    const BadCase& c = GetParam();
    for (const bool preexisting : {false, true}) {
        if (preexisting && !c.outputCanPreexist)
            continue;
        SCOPED_TRACE(preexisting ? "older output present" : "no output before");
        QTemporaryDir dir;
        c.setup(dir.path());
        const bool fromStdin = QLatin1String(c.scriptName) == QLatin1String("-");
        if (c.script && !fromStdin) {
            ASSERT_TRUE(WriteFile(dir.filePath(c.scriptName), c.script));
        }
        const QByteArray older = "an older picture\n";
        if (preexisting) {
            ASSERT_TRUE(WriteFile(dir.filePath(c.output), older));
        }
        // Taken after the script, the setup's files and any older output are in place, so any
        // difference afterwards comes from the run.
        const QStringList before = Entries(dir.path());

        const ToolRun run = RunTool({c.scriptName, c.output}, dir.path(), fromStdin ? QByteArray(c.script) : QByteArray());
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith('\n'));
        // Together with the check above, this means the only newline is the last character.
        EXPECT_EQ(run.err.count('\n'), 1) << "one line: " << run.err.toStdString();
        // The listing compares names only, so an overwritten older output is caught by the content
        // check that follows.
        EXPECT_EQ(Entries(dir.path()), before) << "nothing created, no temporary file left";
        if (preexisting) {
            EXPECT_EQ(ReadFile(dir.filePath(c.output)), older) << "the older output is untouched";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InkRenderFaultTest, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
