// Host windows for X11 tests: a mapped top-level window without a window manager's frame,
// made on the test's own connection, and the windows the server holds inside one.
#pragma once

#include <X11/Xlib.h>

#include <vector>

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

// The children of window as the server has them once every request so far has reached it.
inline std::vector<::Window> childWindowsOf(Display* display, ::Window window) {
    XSync(display, False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<::Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count))
        found.assign(children, children + count);
    if (children) XFree(children);
    return found;
}

} // namespace editortest
