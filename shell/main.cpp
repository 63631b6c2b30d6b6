// Inkora: a multi-touch ink drawing program.
#include <QApplication>
#include <QCoreApplication>
#include <QTranslator>
#include <QFile>

#include <cstdio>
#include <memory>

#include "board/BoardAddress.h"
#include "shell/CommandLine.h"
#include "shell/InkoraApp.h"
#include "shell/Language.h"
#include "shell/WindowUpdates.h"

namespace {

// Help, version and mistakes: what the program prints instead of starting.
int AnswerCommandLine(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::ShowHelp:
        std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::ShowVersion:
        std::fputs(CommandLineVersion().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Fail:
    default:
        std::fprintf(stderr, "inkora: %s\n%s", line.error.toLocal8Bit().constData(),
                     CommandLineHint().toLocal8Bit().constData());
        return kCommandLineMistake;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Read before Qt starts: help, version and mistakes need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const CommandLine line = ParseCommandLine(arguments);
    if (line.action != CommandLine::Run) {
        // Help and hints in the window's language; still no display needed.
        QCoreApplication core(argc, argv);
        const std::unique_ptr<QTranslator> translator = LoadProgramTranslator();
        if (translator)
            QCoreApplication::installTranslator(translator.get());
        return AnswerCommandLine(line);
    }
    const bool copiedUpdates = PreferCopiedWindowUpdates();
    QApplication qtApp(argc, argv);
    ForgetWindowUpdatesChoice(copiedUpdates);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.inkora.Inkora"));
    // The one application object, made once Qt is up: it owns windows.
    CInkoraApp theApp;
    QStringList appArguments{arguments.constFirst()};
    // The application takes a word starting with '-' for a switch; a file
    // named so after "--" is handed over as a path.
    if (!line.fileName.isEmpty())
        appArguments.append(line.fileName.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + line.fileName
                                                                        : line.fileName);
    if (!line.board.isEmpty()) {
        std::string error;
        BoardAddress address;
        ParseBoardAddress(line.board.toStdString(), &address, &error);   // checked already
        theApp.JoinBoardAtStart(address);
    }
    if (!theApp.InitInstance(appArguments))
        return 1;
    return theApp.Run();
}
