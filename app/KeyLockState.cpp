/*
 * Asks the X server for the keyboard's lock indicators, and gives nullopt in a build without X11
 * or when Qt is not running on an X11 display.
 */
#include "app/KeyLockState.h"

#ifdef LUMO_HAVE_X11
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/XKBlib.h>
#endif

namespace lumo {

std::optional<std::array<bool, 3>> readKeyLocks() {
#ifdef LUMO_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    std::array<bool, 3> on{};
    const char* names[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
    for (std::size_t i = 0; i < on.size(); ++i) {
        // By name: keyboards map their indicators to different bits.
        const Atom atom = XInternAtom(display, names[i], True);
        // Stays False when the atom does not exist or the keyboard lacks that indicator, so such a
        // lock reads as off.
        Bool state = False;
        if (atom != None && XkbGetNamedIndicator(display, atom, nullptr, &state, nullptr, nullptr))
            on[i] = state == True;
    }
    return on;
#else
    return std::nullopt;
#endif
}

} // namespace lumo
