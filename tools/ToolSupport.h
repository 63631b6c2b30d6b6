// What the command-line programs share: the value of an option, and a GUI
// application on the offscreen platform that keeps Qt's harmless complaints
// off standard error.
#pragma once

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tool {

// An option's value: the word after argv[*i], which must be there. Null,
// with "PROGRAM: option '...' needs a value" and the hint told, when not.
inline const char* OptionValue(int argc, char** argv, int* i, const char* program, const char* hint)
{
    if (*i + 1 >= argc) {
        std::fprintf(stderr, "%s: option '%s' needs a value\n%s", program, argv[*i], hint);
        return nullptr;
    }
    return argv[++*i];
}

// Qt complains on stderr when XDG_RUNTIME_DIR is unset, which is usual for a
// command-line run and harmless here; stderr stays for our own messages and
// Qt's other warnings.
inline void FilterQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

// Text and pictures need a GUI application. Offscreen unless asked otherwise:
// the picture must not depend on (or fail for want of) a display. Qt gets no
// arguments of ours, so a file named like a Qt option stays a file.
inline std::unique_ptr<QGuiApplication> StartApplication(char* program)
{
    static int argc = 1;
    static char* argv[] = {program, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(FilterQtMessages);
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace tool
