// Export PDF: a document of 20 pages of a PDF (A4, text on every page), each
// written on with 200 strokes (the benchmarks' stroke set, every pen in turn)
// on a canvas 1,920 pixels wide, exported at 300 dpi to a file. Plain timing,
// median and spread over repeats:
//
//   build-rel/bench/inkora-bench-pdf-export [--quick] [--pages N]
//
// Run it on two cores (taskset -c A,B): the two replays of a PDF page (on
// black and on white, for the ink's coverage) run side by side.
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/StrokeSet.h"
#include "document/Pages.h"
#include "document/PdfExport.h"
#include "document/PdfSource.h"
#include "tests/support/MadePdf.h"

namespace {

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QByteArray TextPdf(int pages)
{
    return PdfOfPages(pages, QPageSize::A4, [](QPdfWriter& writer, QPainter& painter, int page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPoint(60, 60 + 18 * line), QStringLiteral("Page %1, line %2 of a worksheet").arg(page + 1).arg(line + 1));
    });
}

// 200 strokes over the page, the pen changing every 50.
QByteArray Ink(const QSize& canvas, uint64_t seed)
{
    const inkbench::StrokeSet set = inkbench::MakeStrokeSet(seed, 200, canvas.width(), canvas.height());
    std::string text;
    int stroke = 0;
    for (const inkbench::InkEvent& e : set.events) {
        if (e.kind == inkbench::InkEvent::Down) {
            if (stroke % 50 == 0)
                text += "pentype " + std::to_string(inkbench::kPenTypes[(stroke / 50) % 4]) + "\nwidth 9\n";
            ++stroke;
        }
        const char* word = e.kind == inkbench::InkEvent::Down ? "down" : e.kind == inkbench::InkEvent::Move ? "move" : "up";
        text += std::string(word) + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " 0\n";
    }
    return QByteArray::fromStdString(text);
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    int pageCount = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            pageCount = std::max(1, std::atoi(argv[++i]));
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QString why;
    const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(TextPdf(pageCount), &why);
    if (!pdf) {
        std::fprintf(stderr, "the PDF: %s\n", why.toLocal8Bit().constData());
        return 1;
    }
    std::vector<QByteArray> pages = PdfPageTexts(*pdf, 1920);
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] += Ink(PdfPageCanvasSize(pdf->PageSize(int(i)), 1920), inkbench::kSeed + i);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("export.pdf"));
    std::vector<double> ms;
    const int repeats = quick ? 1 : 5;
    for (int r = 0; r < repeats; ++r) {
        const double start = Now();
        if (!ExportDocumentPdf(pages, pdf.get(), target, {}, &why)) {
            std::fprintf(stderr, "export: %s\n", why.toLocal8Bit().constData());
            return 1;
        }
        ms.push_back(Now() - start);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("export %d A4 pages of 200 strokes at 300 dpi: median %.0f ms  min %.0f  max %.0f  (n=%d, %lld bytes)\n",
                pageCount, ms[ms.size() / 2], ms.front(), ms.back(), repeats,
                static_cast<long long>(QFileInfo(target).size()));
    return 0;
}
