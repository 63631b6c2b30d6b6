// Fuzzing the ink script runner in process with a fixed seed: random bytes and
// random well-formed lines with extreme numbers. Nothing may crash (this suite
// runs under the address and undefined-behaviour sanitizers), every verdict
// must come with a message naming a line of the script, and well-formed lines
// must run. Some scripts also go through the inkora-render program itself,
// which must agree with the runner, and faults planted at a known line must be
// reported at exactly that line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <random>

#include "InkToolSupport.h"
#include "support/HostileFiles.h"

using namespace inktest;

namespace {

constexpr uint32_t kSeed = 20240611;

// The line number in "fuzz.ink:N: ...", or -1 when the message has another form.
int MessageLine(const QString& error)
{
    static const QString prefix = QStringLiteral("fuzz.ink:");
    if (!error.startsWith(prefix))
        return -1;
    const int colon = int(error.indexOf(QLatin1Char(':'), prefix.size()));
    bool ok = false;
    const int line = error.mid(prefix.size(), colon - prefix.size()).toInt(&ok);
    return ok && error.mid(colon, 2) == QLatin1String(": ") ? line : -1;
}

class Generator {
public:
    explicit Generator(uint32_t seed) : m_random(seed) {}

    int64_t Between(int64_t low, int64_t high)
    {
        return std::uniform_int_distribution<int64_t>(low, high)(m_random);
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[size_t(Between(0, int64_t(N) - 1))];
    }

    // A signed 32-bit value: mostly near the surface, often at the extremes.
    int64_t Coordinate()
    {
        static const int64_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -1000000, -1, 0, 1, 1000000,
                                            INT32_MAX - 1, INT32_MAX};
        switch (Between(0, 3)) {
        case 0:
            return Pick(kExtremes);
        case 1:
            return Between(INT32_MIN, INT32_MAX);
        default:
            return Between(-40, 200);
        }
    }
    int64_t ContactId()
    {
        static const int64_t kIds[] = {0, 1, 2, 7, 255, 65536, 0x7FFFFFFF, 0x80000000, UINT32_MAX};
        return Chance(50) ? Pick(kIds) : Between(0, 60);
    }
    int64_t Colour() { return Between(0, UINT32_MAX); }

    // Writes a number in one of the accepted forms.
    QByteArray Number(int64_t v)
    {
        if (v >= 0 && Chance(30))
            return (Chance(50) ? "0x" : "0X") + QByteArray::number(qlonglong(v), 16);
        if (v >= 0 && Chance(10))
            return "+" + QByteArray::number(qlonglong(v));
        return QByteArray::number(qlonglong(v));
    }

    // A line the runner must accept once a surface is attached.
    QByteArray ValidLine()
    {
        static const int64_t kPenTypes[] = {2, 3, 4, 5, 2, 3, 4, 5, -1, 0, 1, 6, 7, INT32_MIN, INT32_MAX};
        static const int64_t kWidths[] = {INT32_MIN, -100, -1, 0, 1, 2, 3, 8, 13, 19, 20, 21, 100, INT32_MAX};
        static const char* const kStroke[] = {"down", "move", "move", "move", "move", "up"};
        static const char* const kBackgrounds[] = {"solid.png", "tall.png", "sub/../solid.png"};
        switch (Between(0, 11)) {
        case 0:
            return "pentype " + Number(Pick(kPenTypes));
        case 1:
            return "width " + Number(Chance(70) ? Pick(kWidths) : Between(INT32_MIN, INT32_MAX));
        case 2:
            return "color " + Number(Colour());
        case 3:
            return "bkcolor " + Number(Colour());
        case 4:
            return Chance(20) ? QByteArray("clear") : "background " + QByteArray(Pick(kBackgrounds));
        case 5:
            return "dot " + Number(Coordinate()) + ' ' + Number(Coordinate())
                + (Chance(50) ? ' ' + Number(ContactId()) : QByteArray());
        case 6:
            return "line " + Number(Coordinate()) + ' ' + Number(Coordinate()) + ' ' + Number(Coordinate()) + ' '
                + Number(Coordinate()) + (Chance(50) ? ' ' + Number(ContactId()) : QByteArray());
        default:
            return QByteArray(Pick(kStroke)) + ' ' + Number(Coordinate()) + ' ' + Number(Coordinate()) + ' '
                + Number(ContactId());
        }
    }

    // Small surfaces, or sizes that leave none; never a huge allocation.
    // (Sizes too large for a surface are faults: see PlantedFaults.)
    QByteArray Attach()
    {
        static const int64_t kOdd[] = {0, -1, INT32_MIN};
        const int64_t w = Chance(10) ? Pick(kOdd) : Between(1, 96);
        const int64_t h = Chance(10) ? Pick(kOdd) : Between(1, 96);
        return "attach " + Number(w) + ' ' + Number(h);
    }

    // A line that may be malformed: a valid one with a word dropped, added,
    // replaced by junk or a number out of range, or random bytes.
    QByteArray MangledLine()
    {
        QList<QByteArray> words = ValidLine().split(' ');
        switch (Between(0, 5)) {
        case 0:
            words.removeAt(qsizetype(Between(0, words.size() - 1)));
            break;
        case 1:
            words.append(Number(Coordinate()));
            break;
        case 2:
            words[qsizetype(Between(0, words.size() - 1))] = RandomBytes(8, false);
            break;
        case 3:
            words[qsizetype(Between(0, words.size() - 1))] =
                QByteArray::number(qlonglong(Chance(50) ? Between(INT64_MIN / 2, -2147483649LL)
                                                        : Between(4294967296LL, INT64_MAX / 2)));
            break;
        case 4:
            return Chance(90) ? RandomBytes(60, false)
                              : "attach " + Number(Between(1, 9)) + ' ' + Number(Between(32768, INT32_MAX));
        default:
            break;
        }
        return words.join(Chance(20) ? '\t' : ' ');
    }

    QByteArray RandomBytes(int maxLength, bool newlines)
    {
        QByteArray bytes;
        const int64_t length = Between(0, maxLength);
        for (int64_t i = 0; i < length; ++i) {
            char c = char(Between(0, 255));
            if (!newlines && c == '\n')
                c = ' ';
            bytes += c;
        }
        return bytes;
    }

private:
    std::mt19937 m_random;
};

class InkScriptFuzzTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("sub"));
        ASSERT_TRUE(WriteSolidPng(m_dir.filePath("solid.png"), 5, 3, QColor(250, 248, 240)));
        ASSERT_TRUE(WriteSolidPng(m_dir.filePath("tall.png"), 2, 300, QColor(20, 40, 60)));
    }

    // Runs one script; checks the verdict's form and the surface's size.
    void Check(const QByteArray& script, bool mustSucceed)
    {
        CInkScriptRunner runner(m_dir.path());
        QString error;
        const bool ok = RunScript(runner, script, &error, QStringLiteral("fuzz.ink"));
        const int lines = int(script.count('\n')) + (script.endsWith('\n') || script.isEmpty() ? 0 : 1);
        if (mustSucceed) {
            ASSERT_TRUE(ok) << error.toStdString() << "\n--- script ---\n" << script.toStdString();
        }
        if (!ok) {
            const int line = MessageLine(error);
            EXPECT_GE(line, 1) << error.toStdString();
            EXPECT_LE(line, lines) << error.toStdString();
        }
        const QImage picture = runner.Picture();
        const CInkCanvas& canvas = runner.Canvas();
        if (canvas.HasSurface()) {
            EXPECT_EQ(picture.size(), QSize(canvas.m_nWidth, canvas.m_nHeight));
        } else {
            EXPECT_TRUE(picture.isNull());
        }
        ++m_runs;
        m_failures += ok ? 0 : 1;
    }

    QTemporaryDir m_dir;
    int m_runs = 0;
    int m_failures = 0;
};

TEST_F(InkScriptFuzzTest, RandomBytesNeverCrash)
{
    Generator random(kSeed);
    for (int i = 0; i < 1000; ++i)
        Check(random.RandomBytes(400, true), false);
    // Random bytes are almost never a script.
    EXPECT_GT(m_failures, m_runs * 8 / 10);
}

TEST_F(InkScriptFuzzTest, WellFormedScriptsRun)
{
    Generator random(kSeed + 1);
    for (int i = 0; i < 200; ++i) {
        QByteArray script = random.Attach() + '\n';
        const int64_t lines = random.Between(20, 200);
        for (int64_t k = 0; k < lines; ++k) {
            script += (random.Chance(3) ? random.Attach() : random.ValidLine());
            if (random.Chance(10))
                script += " # comment";
            script += random.Chance(10) ? "\r\n" : "\n";
        }
        Check(script, true);
    }
}

TEST_F(InkScriptFuzzTest, MangledScriptsFailCleanly)
{
    Generator random(kSeed + 2);
    for (int i = 0; i < 600; ++i) {
        QByteArray script = random.Attach() + '\n';
        const int64_t lines = random.Between(1, 40);
        for (int64_t k = 0; k < lines; ++k)
            script += (random.Chance(25) ? random.MangledLine() : random.ValidLine()) + '\n';
        Check(script, false);
    }
    EXPECT_GT(m_failures, 0);
    EXPECT_LT(m_failures, m_runs);
}

// Lines that must fail where they stand, whatever came before them.
QByteArray PlantedFault(Generator& random)
{
    static const char* const kFaults[] = {
        "bogus 1 2",
        "dot 1",
        "width 0x1FFFFFFFF",
        "attach 40000 1",
        "attach 3 89478486",
        "background fifo.png",
        "background cut.bmp",
        "background cut.jpg",
        "background cut.gif",
        "background cut.png",
        "background /dev/zero",
        "background sub",
    };
    return random.Pick(kFaults);
}

class InkScriptPlantedFaultTest : public InkScriptFuzzTest {
protected:
    void SetUp() override
    {
        InkScriptFuzzTest::SetUp();
        ASSERT_TRUE(hostile::MakeFifo(m_dir.filePath("fifo.png")));
        for (const char* format : {"bmp", "jpeg", "gif", "png"}) {
            const QString name = QStringLiteral("cut.") + (QLatin1String(format) == QLatin1String("jpeg")
                                                             ? QStringLiteral("jpg")
                                                             : QString::fromLatin1(format));
            ASSERT_TRUE(hostile::Write(m_dir.filePath(name), hostile::Truncated(QLatin1String(format))));
        }
    }

    // A well-formed script of lines lines with a fault planted at line at.
    QByteArray ScriptWithFault(Generator& random, int lines, int at)
    {
        QByteArray script;
        for (int line = 1; line <= lines; ++line) {
            if (line == at)
                script += PlantedFault(random);
            else if (line == 1)
                script += random.Attach();
            else
                script += random.Chance(3) ? random.Attach() : random.ValidLine();
            script += '\n';
        }
        return script;
    }
};

TEST_F(InkScriptPlantedFaultTest, ReportedAtItsExactLine)
{
    Generator random(kSeed + 3);
    for (int i = 0; i < 150; ++i) {
        const int lines = int(random.Between(2, 60));
        const int at = int(random.Between(2, lines));
        const QByteArray script = ScriptWithFault(random, lines, at);
        CInkScriptRunner runner(m_dir.path());
        QString error;
        ASSERT_FALSE(RunScript(runner, script, &error, QStringLiteral("fuzz.ink"))) << script.toStdString();
        EXPECT_EQ(MessageLine(error), at) << error.toStdString() << "\n--- script ---\n" << script.toStdString();
    }
}

// The program itself, on scripts the runner also judges: the same verdict and
// message, nothing on stdout, and the output either the whole picture or, on
// a fault, exactly what was there before.
TEST_F(InkScriptPlantedFaultTest, ProgramAgreesWithTheRunner)
{
    Generator random(kSeed + 4);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const bool planted = i % 2 == 1;
        const int lines = int(random.Between(2, 30));
        // Without a planted fault (at line 0) the script may still make no
        // surface, which only the program reports.
        const QByteArray script = ScriptWithFault(random, lines, planted ? int(random.Between(2, lines)) : 0);
        ASSERT_TRUE(WriteFile(m_dir.filePath("fuzz.ink"), script));
        const QString output = m_dir.filePath("out.png");
        const bool older = i % 4 < 2;
        QFile::remove(output);
        if (older) {
            ASSERT_TRUE(WriteFile(output, "an older picture"));
        }
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                | QDir::NoDotAndDotDot);

        CInkScriptRunner runner(m_dir.path());
        QString error;
        const bool ok = RunScript(runner, script, &error, QStringLiteral("fuzz.ink"))
            && !runner.Picture().isNull();
        const ToolRun run = RunTool({QStringLiteral("fuzz.ink"), QStringLiteral("out.png")}, m_dir.path());
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        if (ok) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            EXPECT_EQ(QImage(output).convertToFormat(QImage::Format_RGB888),
                      runner.Picture().convertToFormat(QImage::Format_RGB888));
        } else {
            EXPECT_EQ(run.exitCode, 2);
            if (!error.isEmpty()) {
                EXPECT_EQ(QString::fromLocal8Bit(run.err), error + QLatin1Char('\n'));
            }
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            EXPECT_EQ(QFileInfo::exists(output), older);
            if (older) {
                EXPECT_EQ(ReadFile(output), QByteArray("an older picture"));
            }
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                  | QDir::NoDotAndDotDot),
                      before)
                << "no temporary file left";
        }
    }
}

} // namespace
