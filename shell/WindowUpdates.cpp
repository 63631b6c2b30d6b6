#include "shell/WindowUpdates.h"

#include <QByteArray>
#include <QtGlobal>

namespace {
constexpr char kQtNoSharedMemory[] = "QT_XCB_NO_MITSHM";
constexpr char kKeepSharedMemory[] = "INKORA_X11_SHARED_MEMORY";
} // namespace

bool PreferCopiedWindowUpdates()
{
    // Qt reads only whether its variable is set, whatever its value.
    if (qEnvironmentVariableIsSet(kQtNoSharedMemory) || qgetenv(kKeepSharedMemory) == "1")
        return false;
    qputenv(kQtNoSharedMemory, QByteArray("1"));
    return true;
}

void ForgetWindowUpdatesChoice(bool madeHere)
{
    if (madeHere)
        qunsetenv(kQtNoSharedMemory);
}
