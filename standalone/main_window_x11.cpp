// MainWindow: an Xlib top-level window of the picture's size that the editor opens in, its
// title in both the old and the UTF-8 property, fixed size hints, the window manager's close
// request, and key events with auto-repeat told apart from real presses.
#include "standalone/main_window_x11.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>

#include "editor/plomtrill_editor.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace standalone {

struct MainWindow::Xlib {
    Display* display = nullptr;
    ::Window window = 0;
    Atom deleteWindow = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    bool closed = false;
    bool detectableRepeat = false; // held keys send presses only
};

MainWindow::MainWindow() : x(std::make_unique<Xlib>()) {}

MainWindow::~MainWindow() {
    // The editor's child window goes first, through its own connection, then the parent.
    if (editor) editor->close();
    editor.reset();
    if (x->display) {
        if (x->window) XDestroyWindow(x->display, x->window);
        XCloseDisplay(x->display);
    }
}

namespace {

void (*lostAction)() = nullptr;

// Xlib ends the process after its handler returns when a connection breaks: the handler says
// so in the program's words, runs the program's action, and ends it with its own exit code.
int displayLost(Display*) {
    std::fputs("plomtrill: the X display went away\n", stderr);
    if (lostAction) lostAction();
    std::_Exit(kExitDisplayLost);
}

} // namespace

std::unique_ptr<MainWindow> MainWindow::open(const std::string& title, void (*atDisplayLost)(),
                                             std::string& reason) {
    std::unique_ptr<MainWindow> made(new MainWindow());
    Xlib& x = *made->x;
    const char* name = std::getenv("DISPLAY");
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr) {
        reason = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    lostAction = atDisplayLost;
    XSetIOErrorHandler(displayLost);
    made->editor = std::make_unique<PlomTrillEditor>(nullptr);
    ERect* rect = nullptr;
    made->editor->getRect(&rect);
    const int width = rect ? rect->right - rect->left : 1;
    const int height = rect ? rect->bottom - rect->top : 1;

    const int screen = DefaultScreen(x.display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(x.display, screen);
    attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    x.window =
        XCreateWindow(x.display, RootWindow(x.display, screen), 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask, &attributes);
    XSizeHints* size = XAllocSizeHints();
    if (size) {
        size->flags = PMinSize | PMaxSize;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
        XSetWMNormalHints(x.display, x.window, size);
        XFree(size);
    }
    XClassHint* kind = XAllocClassHint();
    if (kind) {
        char instanceName[] = "plomtrill", className[] = "PlomTrill";
        kind->res_name = instanceName;
        kind->res_class = className;
        XSetClassHint(x.display, x.window, kind);
        XFree(kind);
    }
    XWMHints* hints = XAllocWMHints();
    if (hints) {
        hints->flags = InputHint;
        hints->input = True;
        XSetWMHints(x.display, x.window, hints);
        XFree(hints);
    }
    x.deleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    x.netWmName = XInternAtom(x.display, "_NET_WM_NAME", False);
    x.utf8String = XInternAtom(x.display, "UTF8_STRING", False);
    XSetWMProtocols(x.display, x.window, &x.deleteWindow, 1);
    // Held keys send presses only, without a release before each repeat, where the server can.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(x.display, True, &detectable);
    x.detectableRepeat = detectable == True;
    made->setTitle(title);
    XMapWindow(x.display, x.window);
    XSync(x.display, False);

    if (!made->editor->open(reinterpret_cast<void*>(static_cast<std::uintptr_t>(x.window)))) {
        reason = "the editor could not open in its window";
        return nullptr;
    }
    return made;
}

void MainWindow::setTitle(const std::string& title) {
    // WM_NAME holds Latin-1 text: there the dash is plain.
    std::string plain = title;
    for (std::size_t at; (at = plain.find("\u2014")) != std::string::npos;)
        plain.replace(at, std::strlen("\u2014"), "-");
    XStoreName(x->display, x->window, plain.c_str());
    XChangeProperty(x->display, x->window, x->netWmName, x->utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(x->display);
}

int MainWindow::connectionDescriptor() const {
    return ConnectionNumber(x->display);
}

namespace {

// How long a key's release waits for an auto-repeat's press of the same time.
constexpr int kRepeatWaitMilliseconds = 20;

char symbolOf(XKeyEvent& event) {
    const KeySym symbol = XLookupKeysym(&event, 0);
    if (symbol >= 0x20 && symbol <= 0x7E) return static_cast<char>(symbol);
    return 0;
}

} // namespace

bool MainWindow::pump(KeyListener& listener) {
    Display* d = x->display;
    while (!x->closed && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        switch (event.type) {
        case KeyPress:
            listener.keyPressed(event.xkey.keycode, symbolOf(event.xkey));
            break;
        case KeyRelease: {
            // Without detectable auto-repeat a held key sends a release and a press with the
            // same time: both are skipped. The press may still be on its way: it gets a few
            // milliseconds to arrive.
            if (!x->detectableRepeat && XEventsQueued(d, QueuedAfterReading) == 0) {
                pollfd more{ConnectionNumber(d), POLLIN, 0};
                poll(&more, 1, kRepeatWaitMilliseconds);
            }
            if (XEventsQueued(d, QueuedAfterReading) > 0) {
                XEvent next;
                XPeekEvent(d, &next);
                if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
                    next.xkey.time == event.xkey.time) {
                    XNextEvent(d, &next);
                    break;
                }
            }
            listener.keyReleased(event.xkey.keycode);
            break;
        }
        case FocusOut:
            listener.keyboardLost();
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == x->deleteWindow) x->closed = true;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == x->window) {
                x->closed = true;
                x->window = 0;
            }
            break;
        default:
            break;
        }
    }
    if (!x->closed) editor->idle();
    return !x->closed;
}

} // namespace standalone
