// A host's window for X11 tests: a mapped top-level window without a window manager's frame,
// made on the test's own connection and returned once the server has mapped it.
#pragma once

#include <X11/Xlib.h>

namespace editortest {

inline ::Window mappedTopLevelWindow(Display* display, int x, int y, unsigned width,
                                     unsigned height) {
    XSetWindowAttributes settings{};
    settings.override_redirect = True;
    settings.event_mask = StructureNotifyMask;
    const ::Window made =
        XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &settings);
    XMapRaised(display, made);
    XEvent event;
    do
        XWindowEvent(display, made, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return made;
}

} // namespace editortest
