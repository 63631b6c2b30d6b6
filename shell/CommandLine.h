// The inkora command line, read before Qt starts so that --help, --version
// and mistakes need no display.
//
//   const CommandLine line = ParseCommandLine({"inkora", "-platform", "xcb", "a.png"});
//   line.action;     // CommandLine::Run
//   line.fileName;   // "a.png"
//
// Qt's own options (-platform NAME, -style NAME, -reverse, ...) are left for
// QApplication; any other word that starts with '-' is a mistake, as is a
// second file name. "--" ends the options: a file may then start with '-'.
// --board ADDRESS (or --board=ADDRESS) joins a shared board at start; an
// address that does not parse is a mistake.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Run;
    QString fileName;   // the file to open (Run), or empty
    QString board;      // --board: the shared board's address as given, or empty
    QString error;      // what is wrong (Fail), without the program's name
};

CommandLine ParseCommandLine(const QStringList& arguments);

// The texts printed for --help and --version, and the hint after a mistake.
QString CommandLineHelp();
QString CommandLineVersion();
QString CommandLineHint();

// Exit status for a command-line mistake, as for other command-line tools.
constexpr int kCommandLineMistake = 2;
