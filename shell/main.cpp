// Inkora: a multi-touch ink drawing program.
#include <QApplication>

#include "shell/InkoraApp.h"

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    // The one application object, made once Qt is up: it owns windows.
    CInkoraApp theApp;
    if (!theApp.InitInstance(QCoreApplication::arguments()))
        return 1;
    return theApp.Run();
}
