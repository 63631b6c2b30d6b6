// inkora-render SCRIPT OUTPUT: runs an ink script on a canvas in memory and
// writes the surface as a picture (.png, .bmp or .ppm). Exit status 0 on
// success, 2 on any fault (with "SCRIPT:LINE: what is wrong" on stderr).
// inkora-render --replay OUT.webm SCRIPT writes the drawing's replay as a video.
// inkora-render --pdf OUT.pdf DRAWING writes every page of the drawing as a PDF.
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/InkScript.h"
#include "document/PdfExport.h"
#include "document/ReplayVideo.h"
#include "platform/SafeFile.h"
#include "tools/ToolSupport.h"

namespace {

#ifndef INKORA_VERSION
#define INKORA_VERSION "0"
#endif

const char kUsage[] =
    "usage: inkora-render SCRIPT OUTPUT\n"
    "       inkora-render --replay VIDEO [--fps N] [--speed S] [--canvas-size] DRAWING\n"
    "       inkora-render --pdf PDF DRAWING\n"
    "  Runs the ink script SCRIPT ('-': standard input) on a canvas in memory and\n"
    "  writes the picture to OUTPUT; its extension picks the type: .png, .bmp, .ppm.\n"
    "  With --replay, writes the replay of the drawing DRAWING (.ink, or a PNG\n"
    "  saved by Inkora) as a video: .webm (VP9) or .webp (animated, lossless).\n"
    "  With --pdf, writes every page of DRAWING to PDF, as File > Export PDF does:\n"
    "  a page of the PDF the drawing carries stays that page with the ink over it,\n"
    "  the ink drawn again at 300 dpi.\n"
    "\n"
    "      --replay VIDEO   the video to write\n"
    "      --pdf PDF        the PDF to write\n"
    "      --fps N          frames a second, 1 to 120 (default 30)\n"
    "      --speed S        times the pace it was drawn at, 0.25 to 16 (default 1)\n"
    "      --canvas-size    the canvas's own size (up to 3840x2160) instead of\n"
    "                       scaled down to fit 1920x1080\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end of options: SCRIPT or OUTPUT may then start with '-'\n";

const char kHint[] = "Try 'inkora-render --help' for more information.\n";

constexpr int kFailure = 2;

} // namespace

int main(int argc, char** argv)
{
    // Options may stand anywhere; "-" alone is standard input, and after "--"
    // every word is a name.
    std::vector<const char*> names;
    bool optionsEnded = false;
    const char* video = nullptr;
    const char* pdf = nullptr;
    VideoOptions videoOptions;
    // An option's value: the next word, which must be there.
    const auto value = [&](int& i) { return tool::OptionValue(argc, argv, &i, "inkora-render", kHint); };
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (optionsEnded || word[0] != '-' || word[1] == '\0') {
            names.push_back(word);
        } else if (std::strcmp(word, "--replay") == 0) {
            if (!(video = value(i)))
                return kFailure;
        } else if (std::strcmp(word, "--pdf") == 0) {
            if (!(pdf = value(i)))
                return kFailure;
        } else if (std::strcmp(word, "--fps") == 0 || std::strcmp(word, "--speed") == 0) {
            const char* given = value(i);
            if (!given)
                return kFailure;
            char* end = nullptr;
            const double number = std::strtod(given, &end);
            const bool fps = word[2] == 'f';
            const bool whole = end != given && *end == '\0' && (!fps || number == std::floor(number));
            const double low = fps ? VideoOptions::kMinFps : VideoOptions::kMinSpeed;
            const double high = fps ? VideoOptions::kMaxFps : VideoOptions::kMaxSpeed;
            if (!whole || !(number >= low && number <= high)) {
                std::fprintf(stderr, "inkora-render: %s '%s': give %s from %g to %g\n%s", word, given,
                             fps ? "a whole number" : "a number", low, high, kHint);
                return kFailure;
            }
            if (fps)
                videoOptions.fps = int(number);
            else
                videoOptions.speed = number;
        } else if (std::strcmp(word, "--canvas-size") == 0) {
            videoOptions.fit = false;
        } else if (std::strcmp(word, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(word, "--version") == 0) {
            std::fputs("inkora-render " INKORA_VERSION "\n", stdout);
            return 0;
        } else {
            std::fprintf(stderr, "inkora-render: unknown option '%s'\n%s", word, kHint);
            return kFailure;
        }
    }
    if (video && pdf) {
        std::fprintf(stderr, "inkora-render: --replay and --pdf write different things: give one\n%s", kHint);
        return kFailure;
    }
    if (names.size() != (video || pdf ? 1u : 2u)) {
        std::fputs(kUsage, stderr);
        return kFailure;
    }
    // Ended by a signal while OUTPUT is written, no temporary file is left.
    RemoveTemporaryFilesOnSignals();
    const QString script = QFile::decodeName(names[0]);
    const QString output = QFile::decodeName(video ? video : pdf ? pdf : names[1]);

    // Banner text needs a GUI application.
    const auto app = tool::StartApplication(argv[0]);

    QString error;
    const bool done = video ? RenderReplayVideo(script, output, videoOptions, &error)
                      : pdf ? RenderDrawingPdf(script, output, &error)
                            : RenderInkScript(script, output, &error);
    if (!done) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return kFailure;
    }
    return 0;
}
