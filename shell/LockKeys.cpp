#include "shell/LockKeys.h"

#include <QGuiApplication>

#include <dlfcn.h>

// Xlib's keyboard extension, looked up at run time: the program must start on
// any display server, and needs no link-time dependency for three lights. Its
// headers come last, as they define plain macros (Bool, Status, None).
#if QT_CONFIG(xcb) && __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#define INKORA_HAVE_XKB 1
#endif

namespace {

#ifdef INKORA_HAVE_XKB

struct XkbIndicators {
    Display* display = nullptr;
    decltype(&XkbGetIndicatorState) getState = nullptr;
    int index[3] = {-1, -1, -1};   // indicator number of Caps, Num, Scroll
};

// Finds the display Qt talks to and the indicators named for the three keys;
// null when there is no X display or no keyboard extension.
const XkbIndicators* FindIndicators()
{
    static XkbIndicators found;
    static bool tried = false;
    if (tried)
        return found.display ? &found : nullptr;
    tried = true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return nullptr;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
    auto getNamed = reinterpret_cast<decltype(&XkbGetNamedIndicator)>(dlsym(lib, "XkbGetNamedIndicator"));
    found.getState = reinterpret_cast<decltype(&XkbGetIndicatorState)>(dlsym(lib, "XkbGetIndicatorState"));
    if (!internAtom || !getNamed || !found.getState)
        return nullptr;
    const char* const names[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (int i = 0; i < 3; ++i) {
        const Atom atom = internAtom(display, names[i], True);
        int index = -1;
        Bool on = False;
        if (atom != None && getNamed(display, atom, &index, &on, nullptr, nullptr))
            found.index[i] = index;
    }
    found.display = display;
    return &found;
}

#endif

} // namespace

int GetLockKeyState(LockKey key)
{
#ifdef INKORA_HAVE_XKB
    const XkbIndicators* indicators = FindIndicators();
    const int index = indicators ? indicators->index[int(key)] : -1;
    if (index < 0 || index > 31)
        return -1;
    unsigned int state = 0;
    if (indicators->getState(indicators->display, XkbUseCoreKbd, &state) != Success)
        return -1;
    return (state >> index) & 1u;
#else
    (void)key;
    return -1;
#endif
}
