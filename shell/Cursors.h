// The view's two cursors, from the program's resources:
// IDC_CURSOR_TOUCH (130) shows nothing (fingers need no pointer), hot spot
// (16, 9); IDC_CURSOR_MOUSE (131) is a writing brush with its tip, the hot
// spot, at (4, 26).
#pragma once

#include <QCursor>

#include "platform/WinTypes.h"

// The cursor of the given id; the arrow for an id we do not have.
QCursor LoadCursor(UINT id);
