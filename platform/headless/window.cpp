// The in-memory window system: a tree of windows with classes, screen rectangles, user data,
// update areas and soft pixel surfaces; messages are delivered synchronously. Every handle
// is checked against the live windows first, so a handle it did not make is never followed.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/soft/pixels.h"
#include "platform/window.h"
#include "platform/window_class_table.h"

namespace platform {

// Each handle is the address of one of these, made with new in makeWindow and deleted only in
// destroyWindow after it has left liveWindows and its parent's children.
struct WindowObject {
    std::string className;
    Window parent = nullptr;
    // Kept in creation order; destroyWindow ends them front first.
    std::vector<Window> children;
    Rect screenRect{0, 0, 0, 0};
    bool captionOrBorder = false;
    void* userData = nullptr;
    Image surface = nullptr;
    bool hasUpdate = false;
    // One bounding rectangle in client coordinates, meaningful only while hasUpdate is set.
    Rect update{0, 0, 0, 0};
    // Holds a reference taken by registerDropTarget and given back by revokeDropTarget.
    DropTargetInterface* dropTarget = nullptr;
};

// Cursor handles are addresses of entries in the fixed cursors array, so they are never freed and
// shapeOf can read the shape back.
struct CursorObject {
    CursorShape shape;
};

namespace {

// Kept in creation order. Every handle check is a linear search of it, and dispatchOnePaintMessage
// paints the earliest-created window first.
std::vector<Window> liveWindows;
WindowClassTable classes;
// One counter per message kind, indexed by the enumerator's value; the size assumes other is the
// last kind.
std::array<int, static_cast<int>(MessageKind::other) + 1> defaultCounts{};
Point cursor{};
// One slot per InputKey, indexed by its value.
std::array<bool, 6> keysDown{};
bool buttonsSwapped = false;
// Answered by dialogFrameHeight until a test calls setDialogFrameHeight.
std::int32_t dialogFrame = 3;
// Rises with initializeOle and falls with uninitializeOle, so a test can check that the two calls
// balance.
int oleBalance = 0;
// Counts windows destroyed while a drop target was still registered; it never decreases.
int unrevoked = 0;
// systemCursor indexes this array by the CursorShape value, so the entries must follow the
// enumeration's order.
std::array<CursorObject, 9> cursors{{{CursorShape::arrow},
                                     {CursorShape::wait},
                                     {CursorShape::sizeAll},
                                     {CursorShape::sizeNS},
                                     {CursorShape::sizeWE},
                                     {CursorShape::sizeNESW},
                                     {CursorShape::sizeNWSE},
                                     {CursorShape::notAllowed},
                                     {CursorShape::hand}}};
// Stays the arrow until setCursor is given a cursor.
Cursor cursorNow = &cursors[0];

// A null handle is never live; any other handle is compared against every live window before it is
// dereferenced.
bool live(Window window) {
    return window && std::find(liveWindows.begin(), liveWindows.end(), window) != liveWindows.end();
}

// Does not check that the class is registered: createChildWindow checks this, createHostWindow
// does not. The surface takes the rectangle's size, and createSurface turns negative sizes into
// zero.
Window makeWindow(const std::string& className, Window parent, Rect screenRect) {
    auto* window = new WindowObject;
    window->className = className;
    window->parent = parent;
    window->screenRect = screenRect;
    window->surface =
        soft::createSurface(screenRect.right - screenRect.left, screenRect.bottom - screenRect.top);
    liveWindows.push_back(window);
    if (parent) parent->children.push_back(window);
    // A new visible window waits for its first paint.
    window->hasUpdate = true;
    window->update =
        Rect{0, 0, screenRect.right - screenRect.left, screenRect.bottom - screenRect.top};
    return window;
}

// What the system's default processing does with a message nobody handled.
void defaultProcessing(Window window, const Message& message) {
    ++defaultCounts[static_cast<int>(message.kind)];
    // Paint is the only kind with default behaviour here: it clears the pending update, so an
    // unhandled paint is not sent again.
    if (message.kind == MessageKind::paint) window->hasUpdate = false;
}

// A message counts as handled only when the class has a procedure, the window has user data and
// the procedure returns true. A window without user data always falls to default processing.
bool deliver(Window window, const Message& message) {
    const WindowProcedure procedure = classes.find(window->className);
    const bool handled =
        procedure && window->userData && procedure(window, window->userData, message);
    // The procedure may have destroyed the window.
    if (!handled && live(window)) defaultProcessing(window, message);
    return handled;
}

// The client area starts at 0,0 and has the screen rectangle's size: screen (100,50,300,150) gives
// (0,0,200,100).
Rect clientRect(Window window) {
    return Rect{0, 0, window->screenRect.right - window->screenRect.left,
                window->screenRect.bottom - window->screenRect.top};
}

} // namespace

bool registerWindowClass(const std::string& name, WindowProcedure procedure) {
    return classes.add(name, procedure);
}

void unregisterWindowClass(const std::string& name) {
    classes.remove(name);
}

// The child sits at its parent's top-left corner in screen coordinates: a parent at (100,50) with
// 20 x 10 gives (100,50,120,60). Answers null when the parent is not live or the class is not
// registered.
Window createChildWindow(const std::string& className, Window parent, std::int32_t width,
                         std::int32_t height) {
    if (!live(parent) || !classes.contains(className)) return nullptr;
    const Point at{parent->screenRect.left, parent->screenRect.top};
    return makeWindow(className, parent, Rect{at.x, at.y, at.x + width, at.y + height});
}

// Null handles and handles already ended are ignored, so destroying a window twice does nothing
// the second time.
void destroyWindow(Window window) {
    if (!live(window)) return;
    // The window hears of its end before its children do, as on the desktop systems.
    deliver(window, Message{MessageKind::destroy, {}, 0});
    // The procedure may have destroyed the window while handling its destroy message, and that
    // inner call already finished the job, so the window must not be touched past this check.
    if (!live(window)) return;
    // Each recursive call removes the child from this list, which is what ends the loop.
    while (!window->children.empty())
        destroyWindow(window->children.front());
    if (window->parent) {
        auto& siblings = window->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    // Removed before deletion so that live() stops accepting the handle.
    liveWindows.erase(std::remove(liveWindows.begin(), liveWindows.end(), window),
                      liveWindows.end());
    // A registration the window's owner did not revoke stays behind with its reference, as
    // on the desktop system.
    if (window->dropTarget) ++unrevoked;
    soft::destroySurface(window->surface);
    delete window;
}

void setWindowUserData(Window window, void* data) {
    if (live(window)) window->userData = data;
}

void* windowUserData(Window window) {
    return live(window) ? window->userData : nullptr;
}

Window parentOf(Window window) {
    return live(window) ? window->parent : nullptr;
}

std::string classNameOf(Window window) {
    return live(window) ? window->className : std::string();
}

Rect windowScreenRect(Window window) {
    return live(window) ? window->screenRect : Rect{0, 0, 0, 0};
}

// Keeps the top-left corner and clamps negative sizes to zero; resizeSurface keeps the overlapping
// pixels. The update area is left as it was, so this call requests no repaint.
void resizeWindow(Window window, std::int32_t width, std::int32_t height) {
    if (!live(window)) return;
    window->screenRect.right = window->screenRect.left + std::max(width, 0);
    window->screenRect.bottom = window->screenRect.top + std::max(height, 0);
    soft::resizeSurface(window->surface, width, height);
}

// A stale handle gets the point back unchanged. For a window at left 100, top 50, screen (110,70)
// becomes (10,20).
Point screenToClient(Window window, Point screenPoint) {
    if (!live(window)) return screenPoint;
    return Point{screenPoint.x - window->screenRect.left, screenPoint.y - window->screenRect.top};
}

bool hasCaptionOrBorder(Window window) {
    return live(window) && window->captionOrBorder;
}

std::int32_t dialogFrameHeight() {
    return dialogFrame;
}

// A null window gives a device for the screen, which has no pixels, so drawing through it changes
// nothing. A handle that is not live gives null.
Device windowDevice(Window window) {
    if (window && !live(window)) return nullptr;
    return soft::createSurfaceDevice(window ? window->surface : nullptr);
}

void releaseWindowDevice(Window /*window*/, Device device) {
    soft::deleteSurfaceDevice(device);
}

// Writes area whenever an update is pending, but answers true only when that area is non-empty.
bool updateRect(Window window, Rect& area) {
    if (!live(window) || !window->hasUpdate) return false;
    area = window->update;
    return area.right > area.left && area.bottom > area.top;
}

// The requested area (null: the whole client area) is cut to the client area and ignored if
// nothing is left. Otherwise it joins any pending area as their bounding box: pending (0,0,10,10)
// plus (20,20,30,30) becomes (0,0,30,30).
void invalidateWindow(Window window, const Rect* area) {
    if (!live(window)) return;
    const Rect all = clientRect(window);
    Rect wanted = area ? *area : all;
    wanted = Rect{std::max(wanted.left, all.left), std::max(wanted.top, all.top),
                  std::min(wanted.right, all.right), std::min(wanted.bottom, all.bottom)};
    if (wanted.right <= wanted.left || wanted.bottom <= wanted.top) return;
    if (!window->hasUpdate) {
        window->update = wanted;
        window->hasUpdate = true;
        return;
    }
    Rect& u = window->update;
    u = Rect{std::min(u.left, wanted.left), std::min(u.top, wanted.top),
             std::max(u.right, wanted.right), std::max(u.bottom, wanted.bottom)};
}

// Constructing the cycle validates the window at once, so invalidations made while painting start
// a fresh update area for the next paint.
PaintCycle::PaintCycle(Window window) : window(window) {
    if (!live(window)) return;
    paintDevice = soft::createSurfaceDevice(window->surface);
    if (window->hasUpdate) paintArea = window->update;
    // Painting is clipped to the area that waited for it.
    setClipRect(paintDevice, paintArea);
    window->hasUpdate = false;
}

PaintCycle::~PaintCycle() {
    soft::deleteSurfaceDevice(paintDevice);
}

// Sends at most one paint per call, to the first window in creation order that has a pending
// update. If the procedure handles the paint without validating the window (no PaintCycle), the
// same window is picked again on the next call.
bool dispatchOnePaintMessage() {
    for (Window window : liveWindows) {
        if (!window->hasUpdate) continue;
        deliver(window, Message{MessageKind::paint, {}, 0});
        return true;
    }
    return false;
}

// There is nothing to pump, because messages reach procedures synchronously through sendMessage.
void pumpEvents() {}

// There is no file descriptor to wait on; -1 says so.
int eventDescriptor() {
    return -1;
}

Point cursorPosition() {
    return cursor;
}

bool isDown(InputKey key) {
    return keysDown[static_cast<std::size_t>(key)];
}

bool mouseButtonsSwapped() {
    return buttonsSwapped;
}

Cursor currentCursor() {
    return cursorNow;
}

// A null cursor leaves the current one in place.
void setCursor(Cursor cursor) {
    if (cursor) cursorNow = cursor;
}

Cursor systemCursor(CursorShape shape) {
    return &cursors[static_cast<std::size_t>(shape)];
}

void initializeOle() {
    ++oleBalance;
}

void uninitializeOle() {
    --oleBalance;
}

// Fails for a stale window, a null target or a window that already has a target. Success takes one
// reference on the target.
bool registerDropTarget(Window window, DropTargetInterface* target) {
    if (!live(window) || !target || window->dropTarget) return false;
    target->AddRef();
    window->dropTarget = target;
    return true;
}

// Gives back the reference that registration took and clears the slot, so a second revoke does
// nothing.
void revokeDropTarget(Window window) {
    if (!live(window) || !window->dropTarget) return;
    std::exchange(window->dropTarget, nullptr)->Release();
}

// DataObject handles here are FakeDragData pointers (see FakeDragData::object). Every query adds
// to requests; released moves only when the answer is yes.
bool dataOffersText(DataObject data) {
    auto* fake = reinterpret_cast<headless::FakeDragData*>(data);
    if (!fake) return false;
    ++fake->requests;
    if (!fake->offersText) return false;
    ++fake->released;
    return true;
}

// Counts the same way as dataOffersText: a fileCount of zero or below answers 0 and adds only a
// request.
std::int32_t dataFileCount(DataObject data) {
    auto* fake = reinterpret_cast<headless::FakeDragData*>(data);
    if (!fake) return 0;
    ++fake->requests;
    if (fake->fileCount <= 0) return 0;
    ++fake->released;
    return fake->fileCount;
}

namespace headless {

// Unlike createChildWindow, takes any class name and the full screen rectangle; a parent, when
// given, must be live.
Window createHostWindow(const std::string& className, Window parent, Rect screenRect,
                        bool captionOrBorder) {
    if (parent && !live(parent)) return nullptr;
    Window window = makeWindow(className, parent, screenRect);
    window->captionOrBorder = captionOrBorder;
    return window;
}

bool isWindow(Window window) {
    return live(window);
}

std::vector<Window> childrenOf(Window window) {
    return live(window) ? window->children : std::vector<Window>{};
}

Image windowSurface(Window window) {
    return live(window) ? window->surface : nullptr;
}

bool isClassRegistered(const std::string& name) {
    return classes.contains(name);
}

// A stale handle answers false without reaching default processing or its counters.
bool sendMessage(Window window, const Message& message) {
    return live(window) && deliver(window, message);
}

int defaultProcessed(MessageKind kind) {
    return defaultCounts[static_cast<std::size_t>(kind)];
}

// Counts windows with hasUpdate set; the count falls only when a paint validates a window or a
// window is destroyed.
int pendingPaints() {
    return static_cast<int>(std::count_if(liveWindows.begin(), liveWindows.end(),
                                          [](Window w) { return w->hasUpdate; }));
}

void setCursorPosition(Point position) {
    cursor = position;
}

void setDown(InputKey key, bool down) {
    keysDown[static_cast<std::size_t>(key)] = down;
}

void setButtonsSwapped(bool swapped) {
    buttonsSwapped = swapped;
}

void setDialogFrameHeight(std::int32_t pixels) {
    dialogFrame = pixels;
}

// Null reads as the arrow.
CursorShape shapeOf(Cursor cursor) {
    return cursor ? cursor->shape : CursorShape::arrow;
}

int oleInitializations() {
    return oleBalance;
}

int unrevokedDropTargets() {
    return unrevoked;
}

DropTargetInterface* dropTargetOf(Window window) {
    return live(window) ? window->dropTarget : nullptr;
}

} // namespace headless

} // namespace platform
