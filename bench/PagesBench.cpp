// Pages: turning to a drawn page (one that kept its canvas, and one that kept
// only its text and is replayed), and opening a PDF of 100 pages until its
// first page is shown. Plain timing, median and spread over repeats:
//
//   build-rel/bench/inkora-bench-pages [--quick]
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/StrokeSet.h"
#include "document/Drawing.h"
#include "document/Pages.h"
#include "document/PdfSource.h"
#include "document/RecordText.h"
#include "tests/support/MadePdf.h"

namespace {

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Summary {
    double median, p95, low, high;
};

Summary Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), ms.front(), ms.back()};
}

void Print(const char* what, const Summary& s, size_t n)
{
    std::printf("%-52s median %8.3f ms  p95 %8.3f ms  min %8.3f  max %8.3f  (n=%zu)\n", what, s.median, s.p95, s.low,
                s.high, n);
}

struct Window {
    CDC dc;
    CDrawing drawing;
    Window(int width, int height)
    {
        dc.CreateCompatibleDC(nullptr);
        drawing.Attach(&dc, width, height, ChangeOrigin::Open);
        drawing.SetPenType(PENTYPE_BRUSH, ChangeOrigin::Open);
        drawing.SetWidth(9, ChangeOrigin::Open);
        drawing.SetBkColor(0xF0F0F0, ChangeOrigin::Open);
        drawing.StartClear(ChangeOrigin::Open);
    }
};

QByteArray HundredPagePdf()
{
    return PdfOfPages(100, QPageSize::A4, [](QPdfWriter& writer, QPainter& painter, int page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPoint(60, 60 + 18 * line), QStringLiteral("Page %1, line %2: a lesson of many pages").arg(page + 1).arg(line + 1));
        painter.fillRect(QRect(60, 780, 200, 30), QColor(40, 80, 160));
        painter.drawEllipse(QRect(300, 760, 80, 60));
    });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int strokes = quick ? 200 : 2000;

    // Five pages of 1920 x 1080, each of 2,000 strokes.
    Window window(1920, 1080);
    CPages pages(window.drawing);
    for (int p = 0; p < 5; ++p) {
        if (p > 0)
            pages.Insert();
        PlayEvents(window.drawing, inkbench::MakeStrokeSet(inkbench::kSeed + uint64_t(p), strokes));
    }
    std::printf("5 pages of %d strokes (1920 x 1080); the shown page's history keeps %.1f MB\n", strokes,
                double(window.drawing.Record().HistoryBytes()) / (1 << 20));

    // To a page that kept its canvas: back and forth between two.
    std::vector<double> live;
    for (int i = 0; i < 60; ++i) {
        const double t0 = Now();
        pages.Show(i % 2 == 0 ? 3 : 4);
        live.push_back(Now() - t0);
    }
    Print("turn to a drawn page that kept its canvas", Summarise(live), live.size());
    size_t kept = 0;
    for (size_t i = 0; i < pages.Count(); ++i)
        kept += i != pages.Current() && pages.IsLive(i);
    std::printf("pages besides the shown one that keep their canvas: %zu, %.1f MB\n", kept,
                double(pages.LiveBytes()) / (1 << 20));

    // To a page that kept only its text, jumping two pages on (never the
    // page replayed ahead): replayed there and then.
    std::vector<double> replayed;
    for (int i = 0; i < (quick ? 10 : 20); ++i) {
        const size_t to = size_t((2 * i) % 5);
        if (to == pages.Current())
            continue;
        pages.WaitForPageAhead();
        const bool wasLive = pages.IsLive(to);
        const double t0 = Now();
        pages.Show(to);
        if (!wasLive)
            replayed.push_back(Now() - t0);
    }
    if (!replayed.empty())
        Print("jump to a drawn page replayed from its text", Summarise(replayed), replayed.size());

    // Leafing through: to the next page, a moment after the last turn (the
    // user looked at the page), by which time it was replayed ahead.
    std::vector<double> ahead;
    size_t kept2000 = 0;
    while (ahead.size() < (quick ? 8u : 20u)) {
        // From the first page on, each time (the jump back is not timed).
        pages.WaitForPageAhead();
        pages.Show(0);
        for (size_t to = 1; to < pages.Count(); ++to) {
            pages.WaitForPageAhead();
            kept2000 += !pages.IsLive(to);
            const double t0 = Now();
            pages.Show(to);
            ahead.push_back(Now() - t0);
        }
    }
    Print("turn to the next page, a moment after the last turn", Summarise(ahead), ahead.size());
    std::printf("  of them, pages that kept only their text until replayed ahead: %zu\n", kept2000);

    // Where a replay's time goes: reading the text, and loading the record
    // (replaying it on the canvas, with the pixel copies Undo starts from).
    {
        const QByteArray text = pages.PageScript(pages.Current() == 0 ? 1 : 0);
        std::vector<double> parse, load, loadPlain;
        for (int i = 0; i < (quick ? 3 : 7); ++i) {
            double t0 = Now();
            ParsedRecord parsed;
            QString error;
            ParseRecordScript(text, QString(), &parsed, &error);
            parse.push_back(Now() - t0);
            for (bool copies : {true, false}) {
                CDC dc;
                dc.CreateCompatibleDC(nullptr);
                CDrawing fresh;
                fresh.TuneLike(window.drawing);
                if (!copies)
                    fresh.Tuning().m_nCheckpointEvery = size_t(1) << 40;
                t0 = Now();
                fresh.Load(&dc, parsed.ops, parsed.hidden, parsed.pictures, ChangeOrigin::Page, parsed.notices, parsed.history);
                (copies ? load : loadPlain).push_back(Now() - t0);
            }
        }
        std::printf("a page's text: %.1f MB\n", double(text.size()) / (1 << 20));
        Print("  of which: read the text", Summarise(parse), parse.size());
        Print("  of which: load the record (with its copies)", Summarise(load), load.size());
        Print("  the same load without pixel copies", Summarise(loadPlain), loadPlain.size());
    }

    // A PDF of 100 pages until its first page is in the window.
    const QByteArray pdfBytes = HundredPagePdf();
    std::vector<double> open;
    for (int i = 0; i < (quick ? 3 : 11); ++i) {
        const double t0 = Now();
        QString why;
        const std::shared_ptr<const CPdfSource> pdf = CPdfSource::Open(pdfBytes, &why);
        if (!pdf) {
            std::fprintf(stderr, "PDF: %s\n", qPrintable(why));
            return 1;
        }
        std::vector<QByteArray> texts = PdfPageTexts(*pdf, 1920);
        ParsedRecord first;
        QString error;
        ParseRecordScript(texts.front(), QStringLiteral("pdf"), &first, &error);
        RenderPdfPictures(first.ops, first.pictures, pdf.get());
        Window shown(1920, 1080);
        shown.drawing.Load(&shown.dc, first.ops, first.hidden, first.pictures, ChangeOrigin::Open, first.notices,
                           first.history);
        CPages pdfPages(shown.drawing);
        pdfPages.Adopt(std::move(texts), 0, pdf);
        open.push_back(Now() - t0);
    }
    std::printf("PDF of 100 pages: %.1f KB\n", double(pdfBytes.size()) / 1024);
    Print("open a 100-page PDF until page 1 is shown", Summarise(open), open.size());
    return 0;
}
