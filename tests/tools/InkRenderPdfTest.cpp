// inkora-render --pdf PDF DRAWING: every page of a drawing (a page of the PDF
// it carries, and a page of its own) written as a PDF, as Export PDF writes
// it; its faults follow the tool's contract (a message naming the drawing
// and line, exit status 2, no file left).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "document/Pages.h"
#include "document/PdfSource.h"
#include "tests/support/MadePdf.h"
#include "tests/tools/InkToolSupport.h"

namespace {

using inktest::RunTool;
using inktest::ToolRun;

// Two pages: page 1 of the PDF written on, and a plain page.
QByteArray TwoPageDrawing(const CPdfSource& pdf)
{
    const QByteArray ink = "pentype 3\nwidth 9\ndown 40 60 0\nmove 120 80 0\nmove 200 70 0\nup 260 90 0\n";
    return "pdf " + pdf.Bytes().toBase64() + "\npage\n" + PdfPageTexts(pdf, 600)[0] + ink +
           "page\nattach 400 300\nbkcolor 0x00F0F0F0\nclear\n" + ink;
}

TEST(InkRenderPdf, EveryPageOfTheDrawingIsAPageOfThePdf)
{
    QTemporaryDir dir;
    QString why;
    const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(MadePdf(), &why);
    ASSERT_TRUE(pdf) << why.toStdString();
    ASSERT_TRUE(inktest::WriteFile(dir.filePath("notes.ink"), TwoPageDrawing(*pdf)));
    const ToolRun run = RunTool({"--pdf", "notes.pdf", "notes.ink"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    const std::shared_ptr<const CPdfSource> out = CPdfSource::Open(inktest::ReadFile(dir.filePath("notes.pdf")), &why);
    ASSERT_TRUE(out) << why.toStdString();
    ASSERT_EQ(out->PageCount(), 2);
    EXPECT_NEAR(out->PageSize(0).width(), pdf->PageSize(0).width(), 0.01);
    EXPECT_NEAR(out->PageSize(0).height(), pdf->PageSize(0).height(), 0.01);
    // The plain page at the PDF page's points per pixel, in whole dots at
    // 300 dpi.
    const double perPixel = pdf->PageSize(0).width() / 600;
    EXPECT_NEAR(out->PageSize(1).width(), 400 * perPixel, 72.0 / 300);
    EXPECT_NEAR(out->PageSize(1).height(), 300 * perPixel, 72.0 / 300);
}

TEST(InkRenderPdf, FaultsFollowTheToolsContract)
{
    QTemporaryDir dir;
    ASSERT_TRUE(inktest::WriteFile(dir.filePath("d.ink"), "attach 100 100\nclear\ndot 5 5\n"));
    ASSERT_TRUE(inktest::WriteFile(dir.filePath("bad.ink"), "attach 100 100\nclear\nmove x\n"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pdf"));
    struct Case {
        QStringList arguments;
        const char* says;
        const char* mustNotExist;
    } const cases[] = {
        {{"--pdf", "out.pdf", "bad.ink"}, "bad.ink:3: ", "out.pdf"},
        {{"--pdf", "out.pdf", "none.ink"}, "none.ink:0: cannot read the drawing: ", "out.pdf"},
        {{"--pdf", "out.png", "d.ink"}, "d.ink:0: cannot write 'out.png': the file to write is a .pdf", "out.png"},
        {{"--pdf", "folder.pdf", "d.ink"}, "d.ink:0: cannot write 'folder.pdf': ", nullptr},
        {{"--pdf", "out.pdf", "--replay", "out.webm", "d.ink"}, "inkora-render: --replay and --pdf write different things",
         "out.pdf"},
        {{"d.ink", "--pdf"}, "inkora-render: option '--pdf' needs a value", "out.pdf"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.err.startsWith(c.says)) << run.err.toStdString();
        if (c.mustNotExist)
            EXPECT_FALSE(QFile::exists(dir.filePath(c.mustNotExist))) << c.says;
    }
    // Nothing left beside them: no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

} // namespace
