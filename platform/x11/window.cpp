// Windows and events on an X server through Xlib: child windows of a host's X window that show
// soft pixel surfaces, their paint cycle, the button, wheel and destroy events the idle pump
// delivers, the pointer and modifier state, and cursors from the cursor font. A Window is the
// X window's XID; only windows this library made carry data, and every XID from outside is
// checked with X errors trapped before it is used.
//
// Threads: each thread that makes windows has its own display connection, opened for its first
// window and closed when its last one goes, and used only by that thread (as a desktop window
// belongs to the thread that made it). Hosts open editors from different threads, and no
// connection is then shared between them. What the threads share — the window classes, the
// cursor shape, the process-wide X error handler — is held under locks.
#include "platform/window.h"
#include "platform/window_class_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/soft/pixels.h"

// After the platform's own headers: Xlib's macros would rename their words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#undef CursorShape // a query class of XQueryBestSize, not used here

namespace platform {

struct CursorObject {
    CursorShape shape;
};

namespace {

// The largest value an X resource identifier can take (the top three bits are always clear).
constexpr std::uintptr_t kLargestId = 0x1FFFFFFF;

::Window xid(Window window) {
    return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(window));
}

Window handle(::Window window) {
    return reinterpret_cast<Window>(static_cast<std::uintptr_t>(window));
}

// The image a window's pixels are put through, over a buffer this program owns.
class WindowImage {
  public:
    WindowImage(Display* display, Visual* visual, int depth, std::int32_t width,
                std::int32_t height) {
        if (width <= 0 || height <= 0) return;
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!image) return;
        buffer.resize(static_cast<std::size_t>(image->bytes_per_line) * height);
        image->data = buffer.data();
    }
    ~WindowImage() {
        if (!image) return;
        image->data = nullptr; // the buffer is ours, not Xlib's to free
        XDestroyImage(image);
    }
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;

    XImage* get() const { return image; }

  private:
    XImage* image = nullptr;
    std::vector<char> buffer;
};

struct WindowData {
    std::string className;
    ::Window parent = 0;
    void* userData = nullptr;
    Image surface = nullptr;
    std::int32_t width = 0, height = 0;
    Visual* visual = nullptr;
    int depth = 0;
    bool hasUpdate = false;
    Rect update{0, 0, 0, 0};
};

// Collects the X errors of one connection while installed; the previous handler gets those of
// other connections and comes back when the outermost trap ends. Errors never reach Xlib's
// default handler, which would end the host.
// The handler is the process's, so one trap at a time in the whole library: a thread waits for
// another's trap to end (traps are short and call nothing outside Xlib).
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : hold(trapLock()), display(display), startErrors(errors) {
        if (depth++ != 0) return;
        trapped = display;
        errors = 0;
        startErrors = 0;
        previous = XSetErrorHandler(&ErrorTrap::handle);
    }
    ~ErrorTrap() {
        XSync(display, False); // errors of requests made under the trap arrive now
        if (--depth != 0) return;
        XSetErrorHandler(previous);
        trapped = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // True when a request made so far under the trap failed.
    bool failed() {
        XSync(display, False);
        return errors != startErrors;
    }

  private:
    static int handle(Display* from, XErrorEvent* error) {
        if (from == trapped) {
            ++errors;
            return 0;
        }
        return previous ? previous(from, error) : 0;
    }

    static std::recursive_mutex& trapLock() {
        static std::recursive_mutex lock;
        return lock;
    }

    std::lock_guard<std::recursive_mutex> hold;
    Display* display;
    int startErrors;
    static inline int depth = 0;
    static inline Display* trapped = nullptr;
    static inline int errors = 0;
    static inline XErrorHandler previous = nullptr;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The connection while this library has windows, with their data and the cursors made on it.
struct Connection {
    std::unique_ptr<Display, DisplayCloser> display;
    std::map<::Window, WindowData> windows;
    std::array<::Cursor, 9> cursors{};
};

// The calling thread's connection (a plain pointer: a thread-local object with a destructor
// would keep the library loaded until the thread ends).
thread_local Connection* connection = nullptr;
WindowClassTable classes;
std::array<CursorObject, 9> cursorShapes{{{CursorShape::arrow},
                                          {CursorShape::wait},
                                          {CursorShape::sizeAll},
                                          {CursorShape::sizeNS},
                                          {CursorShape::sizeWE},
                                          {CursorShape::sizeNESW},
                                          {CursorShape::sizeNWSE},
                                          {CursorShape::notAllowed},
                                          {CursorShape::hand}}};
std::atomic<Cursor> cursorNow{&cursorShapes[0]};

Display* display() {
    return connection ? connection->display.get() : nullptr;
}

WindowData* dataOf(Window window) {
    if (!connection || !window) return nullptr;
    const auto found = connection->windows.find(xid(window));
    return found == connection->windows.end() ? nullptr : &found->second;
}

bool openConnection() {
    if (connection) return true;
    Display* opened = XOpenDisplay(nullptr);
    if (!opened) return false;
    connection = new Connection();
    connection->display.reset(opened);
    return true;
}

// Ends the connection once the last window of this library is gone.
void closeConnectionWhenUnused() {
    if (!connection || !connection->windows.empty()) return;
    Display* d = display();
    for (::Cursor cursor : connection->cursors)
        if (cursor) XFreeCursor(d, cursor);
    delete connection;
    connection = nullptr;
}

// The attributes of any window on the connection, with its errors trapped; false when the
// XID names no window.
bool attributesOf(::Window window, XWindowAttributes& attributes) {
    Display* d = display();
    if (!d || window == 0 || window > kLargestId) return false;
    ErrorTrap trap(d);
    const Status status = XGetWindowAttributes(d, window, &attributes);
    return status != 0 && !trap.failed();
}

// The window's parent, or 0 for the root or on failure.
::Window parentXid(::Window window) {
    Display* d = display();
    if (!d || window == 0 || window > kLargestId) return 0;
    ErrorTrap trap(d);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const Status status = XQueryTree(d, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (!status || trap.failed() || parent == root) return 0;
    return parent;
}

Rect clientRect(const WindowData& data) {
    return Rect{0, 0, data.width, data.height};
}

void addUpdate(WindowData& data, Rect wanted) {
    const Rect all = clientRect(data);
    wanted = Rect{std::max(wanted.left, all.left), std::max(wanted.top, all.top),
                  std::min(wanted.right, all.right), std::min(wanted.bottom, all.bottom)};
    if (wanted.right <= wanted.left || wanted.bottom <= wanted.top) return;
    if (!data.hasUpdate) {
        data.update = wanted;
        data.hasUpdate = true;
        return;
    }
    Rect& u = data.update;
    u = Rect{std::min(u.left, wanted.left), std::min(u.top, wanted.top),
             std::max(u.right, wanted.right), std::max(u.bottom, wanted.bottom)};
}

// One colour channel of a true-colour visual: where its bits sit and how many values it has.
struct Channel {
    explicit Channel(unsigned long mask) {
        while (mask && !((mask >> shift) & 1))
            ++shift;
        maximum = mask >> shift;
    }
    unsigned long of(std::uint32_t value8) const {
        return ((static_cast<unsigned long>(value8) * maximum + 127) / 255) << shift;
    }
    int shift = 0;
    unsigned long maximum = 0;
};

// Shows area of the window's surface in the X window.
void putPixels(Window window, WindowData& data, Rect area) {
    Display* d = display();
    area = Rect{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, data.width),
                std::min(area.bottom, data.height)};
    if (area.right <= area.left || area.bottom <= area.top) return;
    const std::int32_t width = area.right - area.left, height = area.bottom - area.top;
    WindowImage image(d, data.visual, data.depth, width, height);
    XImage* x = image.get();
    if (!x) return;
    const Channel red(x->red_mask), green(x->green_mask), blue(x->blue_mask);
    // Bits of the depth that are no colour channel are alpha in a visual with one: opaque.
    const unsigned long depthBits = data.depth >= 32 ? ~0ul : (1ul << data.depth) - 1;
    const unsigned long opaque = depthBits & ~(x->red_mask | x->green_mask | x->blue_mask);
    for (std::int32_t row = 0; row < height; ++row)
        for (std::int32_t column = 0; column < width; ++column) {
            const std::uint32_t rgb = soft::pixel(data.surface, area.left + column, area.top + row);
            XPutPixel(x, column, row,
                      opaque | red.of(rgb >> 16) | green.of((rgb >> 8) & 0xFF) |
                          blue.of(rgb & 0xFF));
        }
    ErrorTrap trap(d);
    GC gc = XCreateGC(d, xid(window), 0, nullptr);
    XPutImage(d, xid(window), gc, x, 0, 0, area.left, area.top, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(d, gc);
}

// Hands message to the window's procedure; true when it handled it.
bool deliver(Window window, const Message& message) {
    WindowData* data = dataOf(window);
    if (!data || !data->userData) return false;
    const WindowProcedure procedure = classes.find(data->className);
    if (!procedure) return false;
    const bool handled = procedure(window, data->userData, message);
    // Default processing validates a paint nobody handled; the procedure may have destroyed
    // the window.
    if (!handled && message.kind == MessageKind::paint)
        if (WindowData* still = dataOf(window)) still->hasUpdate = false;
    return handled;
}

// The window is gone on the server (its host's window went): its procedure hears of it and
// its data goes.
void forget(::Window window) {
    if (!dataOf(handle(window))) return;
    deliver(handle(window), Message{MessageKind::destroy, {}, 0});
    WindowData* data = dataOf(handle(window));
    if (!data) return;
    soft::destroySurface(data->surface);
    connection->windows.erase(window);
}

// The buttons and keys a press reports as one bit per InputKey: its state (held before it)
// and the pressed button.
std::uint32_t keysOfPress(unsigned state, unsigned button) {
    static constexpr std::array<std::pair<unsigned, InputKey>, 6> masks{{
        {Button1Mask, InputKey::leftButton},
        {Button2Mask, InputKey::middleButton},
        {Button3Mask, InputKey::rightButton},
        {ShiftMask, InputKey::shift},
        {ControlMask, InputKey::control},
        {Mod1Mask, InputKey::alt},
    }};
    if (button >= Button1 && button <= Button3) state |= Button1Mask << (button - Button1);
    std::uint32_t keys = 0;
    for (const auto& [mask, key] : masks)
        if (state & mask) keys |= 1u << static_cast<unsigned>(key);
    return keys;
}

// Takes the X events waiting on the connection: exposures join update areas, presses and
// ends go to their windows.
void readEvents() {
    while (Display* d = display()) {
        if (XPending(d) == 0) return;
        XEvent event;
        XNextEvent(d, &event);
        switch (event.type) {
        case Expose:
            if (WindowData* data = dataOf(handle(event.xexpose.window)))
                addUpdate(*data, Rect{event.xexpose.x, event.xexpose.y,
                                      event.xexpose.x + event.xexpose.width,
                                      event.xexpose.y + event.xexpose.height});
            break;
        case ButtonPress: {
            const XButtonEvent& press = event.xbutton;
            const Point client{press.x, press.y};
            // The event's own state: by the time the pump runs the buttons may be up again.
            const std::uint32_t keys = keysOfPress(press.state, press.button);
            Message message;
            switch (press.button) {
            case Button1:
                message = Message{MessageKind::leftButtonDown, client, 0};
                break;
            case Button2:
                message = Message{MessageKind::middleButtonDown, client, 0};
                break;
            case Button3:
                message = Message{MessageKind::rightButtonDown, client, 0};
                break;
            case Button4: // the wheel turned away from the user
            case Button5:
                message = Message{MessageKind::wheel, Point{press.x_root, press.y_root},
                                  press.button == Button4 ? 120 : -120};
                break;
            default:
                continue;
            }
            message.keysDown = keys;
            deliver(handle(press.window), message);
            break;
        }
        case DestroyNotify:
            forget(event.xdestroywindow.window);
            closeConnectionWhenUnused();
            break;
        default:
            break;
        }
    }
}

// Delivers a paint to one window waiting for it; true when one was delivered.
bool deliverOnePaint() {
    if (!connection) return false;
    for (const auto& entry : connection->windows) {
        if (!entry.second.hasUpdate) continue;
        deliver(handle(entry.first), Message{MessageKind::paint, {}, 0});
        return true;
    }
    return false;
}

// The X cursor of a shape, made from the cursor font on first use; None (the parent's cursor)
// when the server cannot make it. Not called under another trap, which would count the failure.
::Cursor xCursor(Cursor cursor) {
    static constexpr std::array<unsigned, 9> glyphs{XC_left_ptr,
                                                    XC_watch,
                                                    XC_fleur,
                                                    XC_sb_v_double_arrow,
                                                    XC_sb_h_double_arrow,
                                                    XC_bottom_left_corner,
                                                    XC_bottom_right_corner,
                                                    XC_X_cursor,
                                                    XC_hand2};
    const auto index = static_cast<std::size_t>(cursor->shape);
    ::Cursor& made = connection->cursors[index];
    if (!made) {
        ErrorTrap trap(display());
        made = XCreateFontCursor(display(), glyphs[index]);
        if (trap.failed()) made = None;
    }
    return made;
}

} // namespace

bool registerWindowClass(const std::string& name, WindowProcedure procedure) {
    return classes.add(name, procedure);
}

void unregisterWindowClass(const std::string& name) {
    classes.remove(name);
}

Window createChildWindow(const std::string& className, Window parent, std::int32_t width,
                         std::int32_t height) {
    if (!classes.contains(className) || width < 0 || height < 0) return nullptr;
    if (!openConnection()) return nullptr;
    Display* d = display();
    XWindowAttributes parentAttributes;
    if (!attributesOf(xid(parent), parentAttributes)) {
        closeConnectionWhenUnused();
        return nullptr;
    }
    ::Window made = 0;
    XWindowAttributes attributes;
    const ::Cursor arrow = xCursor(&cursorShapes[0]);
    const ::Cursor chosen = xCursor(cursorNow);
    {
        ErrorTrap trap(d);
        XSetWindowAttributes settings{};
        settings.background_pixmap = None; // the frame paints every pixel
        settings.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
        settings.cursor = arrow;
        // X has no windows of no size: such a frame gets one pixel, which it never paints.
        made = XCreateWindow(d, xid(parent), 0, 0, static_cast<unsigned>(std::max(width, 1)),
                             static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixmap | CWEventMask | CWCursor,
                             &settings);
        XMapWindow(d, made);
        if (trap.failed() || !XGetWindowAttributes(d, made, &attributes) || trap.failed()) {
            if (made) XDestroyWindow(d, made);
            made = 0;
        }
    }
    if (!made) {
        closeConnectionWhenUnused();
        return nullptr;
    }
    WindowData& data = connection->windows[made];
    data.className = className;
    data.parent = xid(parent);
    data.width = width;
    data.height = height;
    data.visual = attributes.visual;
    data.depth = attributes.depth;
    data.surface = soft::createSurface(width, height);
    // A new window waits for its first paint, whether or not the server exposes it yet.
    data.hasUpdate = true;
    data.update = clientRect(data);
    if (chosen != arrow) {
        ErrorTrap trap(d);
        XDefineCursor(d, made, chosen);
    }
    return handle(made);
}

void destroyWindow(Window window) {
    if (!dataOf(window)) return;
    deliver(window, Message{MessageKind::destroy, {}, 0});
    WindowData* data = dataOf(window);
    if (!data) return;
    Display* d = display();
    {
        ErrorTrap trap(d); // the host may have destroyed it on the server already
        XDestroyWindow(d, xid(window));
    }
    soft::destroySurface(data->surface);
    connection->windows.erase(xid(window));
    closeConnectionWhenUnused();
}

void setWindowUserData(Window window, void* data) {
    if (WindowData* own = dataOf(window)) own->userData = data;
}

void* windowUserData(Window window) {
    const WindowData* data = dataOf(window);
    return data ? data->userData : nullptr;
}

Window parentOf(Window window) {
    if (const WindowData* data = dataOf(window)) return handle(data->parent);
    return handle(parentXid(xid(window)));
}

std::string classNameOf(Window window) {
    const WindowData* data = dataOf(window);
    return data ? data->className : std::string();
}

Rect windowScreenRect(Window window) {
    XWindowAttributes attributes;
    if (!attributesOf(xid(window), attributes)) return Rect{0, 0, 0, 0};
    Display* d = display();
    ErrorTrap trap(d);
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(d, xid(window), attributes.root, 0, 0, &x, &y, &child) ||
        trap.failed())
        return Rect{0, 0, 0, 0};
    return Rect{x, y, x + attributes.width, y + attributes.height};
}

void resizeWindow(Window window, std::int32_t width, std::int32_t height) {
    Display* d = display();
    if (!d || xid(window) == 0 || xid(window) > kLargestId) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    {
        ErrorTrap trap(d);
        XResizeWindow(d, xid(window), static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    if (WindowData* data = dataOf(window)) {
        soft::resizeSurface(data->surface, width, height);
        data->width = width;
        data->height = height;
    }
}

Point screenToClient(Window window, Point screenPoint) {
    XWindowAttributes attributes;
    if (!window || !attributesOf(xid(window), attributes)) return screenPoint;
    Display* d = display();
    ErrorTrap trap(d);
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(d, attributes.root, xid(window), screenPoint.x, screenPoint.y, &x,
                               &y, &child) ||
        trap.failed())
        return screenPoint;
    return Point{x, y};
}

bool hasCaptionOrBorder(Window window) {
    // X draws no captions: a border, or a top-level window the window manager decorates.
    XWindowAttributes attributes;
    if (dataOf(window) || !attributesOf(xid(window), attributes)) return false;
    return attributes.border_width > 0 || parentXid(xid(window)) == 0;
}

std::int32_t dialogFrameHeight() {
    // Sizing the host's windows is the window manager's and the host's work under X.
    return 0;
}

Device windowDevice(Window window) {
    if (!window) return soft::createSurfaceDevice(nullptr);
    const WindowData* data = dataOf(window);
    return data ? soft::createSurfaceDevice(data->surface) : nullptr;
}

void releaseWindowDevice(Window window, Device device) {
    soft::deleteSurfaceDevice(device);
    if (WindowData* data = dataOf(window)) {
        putPixels(window, *data, clientRect(*data));
        XFlush(display());
    }
}

bool updateRect(Window window, Rect& area) {
    const WindowData* data = dataOf(window);
    if (!data || !data->hasUpdate) return false;
    area = data->update;
    return area.right > area.left && area.bottom > area.top;
}

void invalidateWindow(Window window, const Rect* area) {
    WindowData* data = dataOf(window);
    if (!data) return;
    addUpdate(*data, area ? *area : clientRect(*data));
}

PaintCycle::PaintCycle(Window window) : window(window) {
    WindowData* data = dataOf(window);
    if (!data) return;
    paintDevice = soft::createSurfaceDevice(data->surface);
    if (data->hasUpdate) paintArea = data->update;
    setClipRect(paintDevice, paintArea);
    data->hasUpdate = false;
}

PaintCycle::~PaintCycle() {
    if (!paintDevice) return;
    soft::deleteSurfaceDevice(paintDevice);
    if (WindowData* data = dataOf(window)) {
        putPixels(window, *data, paintArea);
        XFlush(display());
    }
}

bool dispatchOnePaintMessage() {
    // Only exposures are taken here; other events wait for the pump.
    if (Display* d = display()) {
        XEvent event;
        while (XCheckTypedEvent(d, Expose, &event))
            if (WindowData* data = dataOf(handle(event.xexpose.window)))
                addUpdate(*data, Rect{event.xexpose.x, event.xexpose.y,
                                      event.xexpose.x + event.xexpose.width,
                                      event.xexpose.y + event.xexpose.height});
    }
    return deliverOnePaint();
}

void pumpEvents() {
    // A procedure may run a modal loop that idles (a view tracking the mouse): events then wait
    // for the outer pump, so no second press reaches the frame inside the first.
    thread_local bool pumping = false;
    if (pumping) return;
    pumping = true;
    readEvents();
    // As a desktop message loop does: paints come when nothing else is waiting.
    for (int paints = 0; paints < 64 && deliverOnePaint(); ++paints) {
    }
    pumping = false;
}

int eventDescriptor() {
    Display* d = display();
    return d ? ConnectionNumber(d) : -1;
}

namespace {

// The pointer's root position and button and modifier mask; false without a connection.
bool queryPointer(Point& position, unsigned& mask) {
    Display* d = display();
    if (!d) return false;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return false;
    position = Point{rootX, rootY};
    return true;
}

} // namespace

Point cursorPosition() {
    Point position{0, 0};
    unsigned mask = 0;
    queryPointer(position, mask);
    return position;
}

bool isDown(InputKey key) {
    static constexpr std::array<unsigned, 6> masks{Button1Mask, Button2Mask, Button3Mask,
                                                   ShiftMask,   ControlMask, Mod1Mask};
    Point position{0, 0};
    unsigned mask = 0;
    return queryPointer(position, mask) && (mask & masks[static_cast<std::size_t>(key)]) != 0;
}

bool mouseButtonsSwapped() {
    // The server applies the pointer mapping before it reports buttons and their state.
    return false;
}

Cursor currentCursor() {
    return cursorNow;
}

void setCursor(Cursor cursor) {
    if (!cursor) return;
    cursorNow = cursor;
    if (!connection) return;
    Display* d = display();
    const ::Cursor shape = xCursor(cursor);
    ErrorTrap trap(d);
    for (const auto& entry : connection->windows)
        XDefineCursor(d, entry.first, shape);
}

Cursor systemCursor(CursorShape shape) {
    return &cursorShapes[static_cast<std::size_t>(shape)];
}

// X has no per-thread drag-and-drop start-up, and no drop protocol is spoken here: the frame
// keeps working without a drop target.
void initializeOle() {}

void uninitializeOle() {}

bool registerDropTarget(Window, DropTargetInterface*) {
    return false;
}

void revokeDropTarget(Window) {}

bool dataOffersText(DataObject) {
    return false;
}

std::int32_t dataFileCount(DataObject) {
    return 0;
}

} // namespace platform
