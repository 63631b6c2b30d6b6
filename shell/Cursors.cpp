#include "shell/Cursors.h"

#include <QPixmap>

#include "shell/Commands.h"

namespace {

QCursor FromResource(const char* path, int hotX, int hotY)
{
    const QPixmap picture(QString::fromLatin1(path));
    if (picture.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(picture, hotX, hotY);
}

} // namespace

// Outside any namespace: the resource's init function is a global symbol.
static void InitCursorResources()
{
    // The pictures live in a static library: name them so the linker keeps them.
    static const bool done = [] {
        Q_INIT_RESOURCE(cursors);
        return true;
    }();
    (void)done;
}

QCursor LoadCursor(UINT id)
{
    InitCursorResources();
    switch (id) {
    case IDC_CURSOR_TOUCH:
        return FromResource(":/cursors/touch.png", 16, 9);
    case IDC_CURSOR_MOUSE:
        return FromResource(":/cursors/mouse.png", 4, 26);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}
