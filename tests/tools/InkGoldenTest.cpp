// Golden pictures: each tests/goldens/NAME.ink must render exactly as the
// checked-in NAME.png, pixel for pixel. The pictures were looked at by eye
// before they were checked in (smooth curves, no gaps at speed, a thinner and
// paler brush when fast with a taper at the start, flat slanted nibs, a
// translucent highlighter).
//
// After a deliberate change to the drawing, regenerate them with
//   INKORA_UPDATE_GOLDENS=1 ./tests/tools_tests --gtest_filter='Goldens/*'
// (run in the build folder), look at every changed picture, and commit them.
// On a mismatch the rendered picture is written to
// <build folder>/golden-actual/NAME.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "InkToolSupport.h"

using namespace inktest;

namespace {

const QString kGoldens = QStringLiteral(INKORA_SOURCE_DIR "/tests/goldens");

class InkGoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(InkGoldenTest, RendersAsTheGoldenPicture)
{
    const QString name = QString::fromLatin1(GetParam());
    QFile script(QDir(kGoldens).filePath(name + ".ink"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly)) << name.toStdString();
    CInkScriptRunner runner(kGoldens);
    QString error;
    ASSERT_TRUE(runner.Run(script, name + ".ink", &error)) << error.toStdString();
    const QImage actual = runner.Picture().convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(actual.isNull());

    const QString goldenPath = QDir(kGoldens).filePath(name + ".png");
    if (qEnvironmentVariableIntValue("INKORA_UPDATE_GOLDENS") == 1) {
        ASSERT_TRUE(actual.save(goldenPath, "PNG"));
        GTEST_SKIP() << "wrote " << goldenPath.toStdString() << ": look at it before committing";
    }
    const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(golden.isNull()) << "missing " << goldenPath.toStdString();

    int differing = 0;
    QPoint first(-1, -1);
    if (golden.size() == actual.size()) {
        for (int y = 0; y < golden.height(); ++y) {
            for (int x = 0; x < golden.width(); ++x) {
                if (golden.pixel(x, y) != actual.pixel(x, y)) {
                    if (differing++ == 0)
                        first = QPoint(x, y);
                }
            }
        }
    }
    if (golden.size() != actual.size() || differing > 0) {
        const QString failures = QStringLiteral(INKORA_BINARY_DIR "/golden-actual");
        QDir().mkpath(failures);
        const QString written = QDir(failures).filePath(name + ".png");
        actual.save(written, "PNG");
        ADD_FAILURE() << name.toStdString() << ": " << differing << " pixels differ (first at " << first.x() << ","
                      << first.y() << "), sizes " << actual.width() << "x" << actual.height() << " against "
                      << golden.width() << "x" << golden.height() << "; rendered picture: " << written.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Goldens, InkGoldenTest,
                         ::testing::Values("pen", "brush", "brush_contacts", "highlighter", "waterpen", "line",
                                           "contacts", "offsurface", "widths"));

TEST(InkGoldenSetTest, EveryGoldenScriptIsTested)
{
    const QStringList scripts = QDir(kGoldens).entryList({"*.ink"}, QDir::Files, QDir::Name);
    EXPECT_EQ(scripts, (QStringList{"brush.ink", "brush_contacts.ink", "contacts.ink", "highlighter.ink", "line.ink",
                                    "offsurface.ink", "pen.ink", "waterpen.ink", "widths.ink"}));
}

} // namespace
