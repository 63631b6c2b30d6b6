/*
 * Turns the argument list into a CommandLine in one pass from left to right, and supplies the
 * texts for help, version and the hint. Each word is tried as a file name, then as one of the
 * program's own options, then against two tables of Qt options. Qt's words are only stepped over,
 * so that their values are not taken for file names. The first mistake ends the pass.
 */
#include "shell/CommandLine.h"

#include <QCoreApplication>

#include "board/BoardAddress.h"

#ifndef INKORA_VERSION
// Must be a string literal, because CommandLineVersion joins it to its neighbours at compile time.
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
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    // Cuts at the first '=', so "-style=a=b" gives the name "style".
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    *hasValue = equals >= 0;
    return equals >= 0 ? name.left(equals) : name;
}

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
    // Returns a copy of line, so a failed result still carries the file name or board read before
    // the mistake.
    auto fail = [&line](const QString& error) {
        line.action = CommandLine::Fail;
        line.error = error;
        return line;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // A lone "-" counts as a file name, and so does every word after "--".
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
        // Returns at once, so order matters: "--help --bogus" shows the help, while "--bogus
        // --help" fails.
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
        // OptionName drops one or two dashes alike, hence the separate test: "-board" ends as an
        // unknown option.
        if (word.startsWith(QLatin1String("--")) && name == QLatin1String("board")) {
            // ++i runs only without "=value"; it moves on to the next word, which is taken even if
            // it starts with '-'.
            if (!hasValue && ++i >= arguments.size())
                return fail(QStringLiteral("option '--board' needs an address (redis://[USER:PASSWORD@]HOST:PORT/NAME)"));
            line.board = hasValue ? word.mid(word.indexOf(QLatin1Char('=')) + 1) : arguments[i];
            // Parsed only to check it; line.board keeps the text as given.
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
        // A flag takes no value, so "-reverse=1" falls through to the error.
        if (IsOneOf(name, kQtFlags) && !hasValue)
            continue;
        return fail(QStringLiteral("unknown option '%1'").arg(word));
    }
    return line;
}

QString CommandLineHelp()
{
    // In the window's language (main installs its translator first).
    return QCoreApplication::translate(
        "CommandLine",
        "用法：inkora [选项]... [FILE]\n"
        "多点触控墨迹画布：用鼠标、手写笔或几根手指同时书写。\n"
        "FILE 是要打开的绘图（.ink，或带笔画的 PNG）或图片（PNG、BMP、JPEG）。\n"
        "\n"
        "      --board redis://[USER:PASSWORD@]HOST:PORT/NAME\n"
        "                 与其他所有窗口一起在该 Redis 服务器的\n"
        "                 共享画板 NAME 上书写\n"
        "  -h, --help     显示本帮助并退出\n"
        "      --version  显示版本并退出\n"
        "  --             选项到此为止：之后的 FILE 可以以 '-' 开头\n"
        "\n"
        "也接受 Qt 自己的选项，如 -platform NAME、-style NAME 和 -reverse。\n"
        "语言依次取决于 LANGUAGE、LC_ALL、LC_MESSAGES 和 LANG：中文（zh*）\n"
        "或英文。\n");
}

QString CommandLineVersion()
{
    return QStringLiteral("inkora " INKORA_VERSION "\n");
}

QString CommandLineHint()
{
    // Without a translator for it, translate returns this source text unchanged.
    return QCoreApplication::translate("CommandLine", "请用 'inkora --help' 查看更多信息。\n");
}
