// inkora-render SCRIPT OUTPUT: runs an ink script on a canvas in memory and
// writes the surface as a picture (.png, .bmp or .ppm). Exit status 0 on
// success, 2 on any fault (with "SCRIPT:LINE: what is wrong" on stderr).
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/InkScript.h"
#include "platform/SafeFile.h"

namespace {

#ifndef INKORA_VERSION
#define INKORA_VERSION "0"
#endif

const char kUsage[] =
    "usage: inkora-render SCRIPT OUTPUT\n"
    "  Runs the ink script SCRIPT ('-': standard input) on a canvas in memory and\n"
    "  writes the picture to OUTPUT; its extension picks the type: .png, .bmp, .ppm.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end of options: SCRIPT or OUTPUT may then start with '-'\n";

const char kHint[] = "Try 'inkora-render --help' for more information.\n";

constexpr int kFailure = 2;

// Qt complains on stderr when XDG_RUNTIME_DIR is unset, which is usual for a
// command-line run and harmless here; stderr stays for our own messages and
// Qt's other warnings.
void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    // Options may stand anywhere; "-" alone is standard input, and after "--"
    // every word is a name.
    std::vector<const char*> names;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (optionsEnded || word[0] != '-' || word[1] == '\0') {
            names.push_back(word);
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
    if (names.size() != 2) {
        std::fputs(kUsage, stderr);
        return kFailure;
    }
    // Ended by a signal while OUTPUT is written, no temporary file is left.
    RemoveTemporaryFilesOnSignals();
    const QString script = QFile::decodeName(names[0]);
    const QString output = QFile::decodeName(names[1]);

    // Banner text needs a GUI application. Offscreen unless asked otherwise:
    // the picture must not depend on (or fail for want of) a display. Qt gets
    // no arguments of ours, so a file named like a Qt option stays a file.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(FilterQtMessages);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    QString error;
    if (!RenderInkScript(script, output, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return kFailure;
    }
    return 0;
}
