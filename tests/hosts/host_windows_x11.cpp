// The test host's windows on X: a virtual X server this program starts (DISPLAY is set to it
// for the plug-in), and override-redirect top-level windows on the host's own connection.
#include <cstdlib>
#include <functional>

#include "tests/editor/host_window_x11.h"
#include "tests/editor/xvfb_server.h"
#include "tests/hosts/host_windows.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>

namespace hosttest {

namespace {

// XHostWindows starts its virtual server as a member, points DISPLAY at it so the plug-in's own
// connections reach it, and opens the host's connection. Windows are mapped top-level windows
// whose XID travels as the void* of effEditOpen. destroyWindow, childCount and serverWindows
// synchronise with XSync so the server has handled every earlier request before they return or
// query.
class XHostWindows : public HostWindows {
  public:
    XHostWindows() {
        // An empty display name means the server did not start; display then stays null and
        // failure holds the reason.
        if (server.display().empty()) {
            failure = server.error();
            return;
        }
        // Overwrites any inherited DISPLAY, so a plug-in loaded later connects to this server.
        setenv("DISPLAY", server.display().c_str(), 1);
        display = XOpenDisplay(server.display().c_str());
        if (!display) failure = "cannot connect to " + server.display();
    }
    ~XHostWindows() override {
        if (display) XCloseDisplay(display);
    }

    std::string error() const override { return failure; }

    void* makeWindow() override {
        const ::Window made = editortest::mappedTopLevelWindow(display, 0, 0, 480, 285);
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(made));
    }

    void destroyWindow(void* window) override {
        XDestroyWindow(display, xid(window));
        XSync(display, False);
    }

    void pump() override {
        // Events are read and dropped; the host reacts to none of them.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

    int childCount(void* window) override {
        XSync(display, False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // -1 marks a window the server could not query.
        if (!XQueryTree(display, xid(window), &root, &parent, &children, &count)) return -1;
        if (children) XFree(children);
        return static_cast<int>(count);
    }

    VstIntPtr displayValue() override { return reinterpret_cast<VstIntPtr>(display); }

    std::int64_t serverWindows() override {
        XSync(display, False);
        // Counts every descendant recursively: a root with 3 children of 2 children each gives 3 +
        // 6 = 9.
        std::function<std::int64_t(::Window)> below = [&](::Window window) -> std::int64_t {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
            std::int64_t total = count;
            for (unsigned i = 0; i < count; ++i)
                total += below(children[i]);
            if (children) XFree(children);
            return total;
        };
        return below(DefaultRootWindow(display));
    }

  private:
    static ::Window xid(void* window) {
        return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(window));
    }

    editortest::XvfbServer server;
    Display* display = nullptr;
    std::string failure;
};

} // namespace

std::unique_ptr<HostWindows> startHostWindows() {
    return std::make_unique<XHostWindows>();
}

} // namespace hosttest
