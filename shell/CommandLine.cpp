/*
 * Turns the argument list into a CommandLine in one pass from left to right, stopping at the first
 * help or version request or the first mistake. What stands earlier therefore wins: "--help
 * --bogus" shows the help, while "--bogus --help" fails. Qt's options are recognised from two name
 * tables only so that they and their values are not taken for a file or a mistake; nothing about
 * them is stored. The remaining functions return fixed texts.
 */
#include "shell/CommandLine.h"

#include <QCoreApplication>

#include "board/BoardAddress.h"

#ifndef INKORA_VERSION
// Has to be a string literal, since CommandLineVersion joins it to its neighbours at compile time.
#define INKORA_VERSION "0"
#endif

namespace {

// QGuiApplication's and QApplication's options, with one or two leading
// dashes: those that take the next word as their value, and those that don't.
const char* const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowicon", "icon", "qwindowtitle", "title", "session", "display", "name", "style", "stylesheet",
};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "visual", "ncols", "cmap",
                                "sync", "qdebug"};

// The option's name without its dashes, and whether it came with "=value".
QString OptionName(const QString& word, bool* hasValue)
{
    // Both "-style=x" and "--style=x" give "style". The cut is at the first '=', so a value may
    // contain more of them.
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    *hasValue = equals >= 0;
    return equals >= 0 ? name.left(equals) : name;
}

// N is deduced from the table, so a name can be added there without a count to update.
template <size_t N>
bool IsOneOf(const QString& name, const char* const (&names)[N])
{
    for (const char* candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    // Returns a copy of the line, so a file or board found before the mistake stays filled in
    // beside the error.
    auto fail = [&line](const QString& error) {
        line.action = CommandLine::Fail;
        line.error = error;
        return line;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // A lone "-" is too short to be an option and counts as a file name.
        const bool isOption = !optionsEnded && word.size() > 1 && word.startsWith(QLatin1Char('-'));
        if (!isOption) {
            if (!line.fileName.isEmpty())
                return fail(QStringLiteral("only one FILE can be opened, got '%1' and '%2'").arg(line.fileName, word));
            line.fileName = word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            line.action = CommandLine::ShowHelp;
            return line;
        }
        if (word == QLatin1String("--version")) {
            line.action = CommandLine::ShowVersion;
            return line;
        }
        bool hasValue = false;
        const QString name = OptionName(word, &hasValue);
        if (word.startsWith(QLatin1String("--")) && name == QLatin1String("board")) {
            // Without "=value" the increment takes the next word, whatever it starts with, and the
            // loop then steps past it.
            if (!hasValue && ++i >= arguments.size())
                return fail(QStringLiteral("option '--board' needs an address (redis://[USER:PASSWORD@]HOST:PORT/NAME)"));
            line.board = hasValue ? word.mid(word.indexOf(QLatin1Char('=')) + 1) : arguments[i];
            // Parsed only to report a bad address early; the result is dropped and line.board
            // keeps the text as given. A repeated --board replaces the earlier one.
            BoardAddress address;
            std::string error;
            if (!ParseBoardAddress(line.board.toStdString(), &address, &error))
                return fail(QStringLiteral("--board: %1").arg(QString::fromStdString(error)));
            continue;
        }
        if (IsOneOf(name, kQtOptionsWithValue)) {
            if (!hasValue && ++i >= arguments.size())
                return fail(QStringLiteral("option '%1' needs a value").arg(word));
            continue;
        }
        // A flag given a value, such as "-reverse=1", drops through to the unknown option error.
        if (IsOneOf(name, kQtFlags) && !hasValue)
            continue;
        return fail(QStringLiteral("unknown option '%1'").arg(word));
    }
    return line;
}

QString CommandLineHelp()
{
    return QStringLiteral(
        "Usage: inkora [OPTION]... [FILE]\n"
        "A multi-touch ink canvas: draw with the mouse, a pen or several fingers at once.\n"
        "FILE, a PNG, BMP or JPEG picture, is opened as the drawing.\n"
        "\n"
        "      --board redis://[USER:PASSWORD@]HOST:PORT/NAME\n"
        "                 draw on the shared board NAME of that Redis server with\n"
        "                 every other window on it\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "  --             end of options: a FILE may then start with '-'\n"
        "\n"
        "Qt's own options such as -platform NAME, -style NAME and -reverse are accepted.\n"
        "The language follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG: Chinese (zh*)\n"
        "or English.\n");
}

QString CommandLineVersion()
{
    return QStringLiteral("inkora " INKORA_VERSION "\n");
}

QString CommandLineHint()
{
    return QStringLiteral("Try 'inkora --help' for more information.\n");
}
