// Capture under the running X server: the Linux .so is loaded from a file and its editor
// opened in a top-level X window made here; the host idles it as Linux hosts do and reads the
// child window's pixels back from the server.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/plugin_host.h"
#include "tools/snapshot/capture.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tools/snapshot/x_image_pixel_x11.h"

namespace snapshot {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// A mapped top-level window at the screen's corner, left alone by the window manager so that
// nothing covers or moves it; destroyed with the object.
class HostWindow {
  public:
    HostWindow(Display* display, std::int32_t width, std::int32_t height) : display(display) {
        XSetWindowAttributes settings{};
        settings.override_redirect = True;
        settings.event_mask = StructureNotifyMask;
        window =
            XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &settings);
        XStoreName(display, window, "PlomTrill");
        XMapRaised(display, window);
        XEvent event;
        do
            XWindowEvent(display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
    }
    ~HostWindow() {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    ::Window id() const { return window; }

  private:
    Display* display;
    ::Window window = 0;
};

// Opens the editor in a host window of the running X server, idles it and reads its window.
bool showInX(host::PluginInstance& plugin, Picture& picture, std::string& error) {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        error = "no X display (is DISPLAY set?)";
        return false;
    }
    const HostWindow host(display.get(), picture.width, picture.height);
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(host.id()));
    if (plugin.dispatch(effEditOpen, 0, 0, parent) != 1) {
        error = "the editor did not open";
        return false;
    }
    // The editor paints synchronously from its idle: a few calls take it past every exposure
    // its new window gets.
    for (int call = 0; call < 3; ++call)
        plugin.dispatch(effEditIdle);
    ::Window root = 0, parentOfHost = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display.get(), host.id(), &root, &parentOfHost, &children, &count);
    const ::Window editor = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    const std::unique_ptr<XImage, ImageDestroyer> image(
        editor ? XGetImage(display.get(), editor, 0, 0, static_cast<unsigned>(picture.width),
                           static_cast<unsigned>(picture.height), AllPlanes, ZPixmap)
               : nullptr);
    bool captured = false;
    if (!image) {
        error = "the editor made no window to read";
    } else {
        for (std::int32_t y = 0; y < picture.height; ++y)
            for (std::int32_t x = 0; x < picture.width; ++x)
                picture.pixels.push_back(rgbOf(image.get(), x, y));
        captured = true;
    }
    plugin.dispatch(effEditClose);
    return captured;
}

std::unique_ptr<host::PluginInstance> loadFromFile(const std::string& pluginPath,
                                                   std::string& error) {
    return host::PluginInstance::load(pluginPath, error);
}

} // namespace

bool captureEditorInX(const std::string& pluginPath, Picture& picture, std::string& error) {
    return captureEditorWith(&loadFromFile, &showInX, pluginPath, picture, error);
}

} // namespace snapshot
