// Windows and events under the toolkit's frame and the editor: window classes, a child window
// inside a host's window, its rectangle and tree, the paint cycle, mouse and wheel messages,
// cursors, pointer and key state, paint pumping, OLE start-up and drop targets.
// Backends: win32/ (USER, OLE, shell), x11/ (Xlib, showing soft pixels), headless/ (an
// in-memory window system for tests).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/surface.h"

// The calling convention of the system's component interfaces (32-bit Windows: stdcall).
#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_SYSTEM_CALL __stdcall
#else
#define PLATFORM_SYSTEM_CALL
#endif

// [main thread] for every function here: the thread that opened the editor. Handles are
// opaque; nothing returned is owned by the caller unless said so.
namespace platform {

struct WindowObject;
using Window = WindowObject*; // a window; null stands for the whole screen
struct CursorObject;
using Cursor = CursorObject*; // a cursor shape; shared system objects, never freed

// --- Window classes ---
enum class MessageKind {
    destroy,          // the window is being destroyed
    paint,            // part of the window needs painting
    leftButtonDown,   // position: client pixels
    rightButtonDown,  // position: client pixels
    middleButtonDown, // position: client pixels
    wheel,            // position: screen pixels; wheelDelta: 120 per notch, away from the user
    other,
};

// keysDown of a message whose system reports no button or key state with it.
constexpr std::uint32_t kKeysUnknown = 0xFFFFFFFFu;

struct Message {
    MessageKind kind = MessageKind::other;
    Point position{};
    std::int32_t wheelDelta = 0;
    // Buttons and keys held as the event happened, one bit per InputKey (1 << key), the pressed
    // button included; kKeysUnknown where the receiver must ask isDown.
    std::uint32_t keysDown = kKeysUnknown;
};

// Handles one message for a window whose user data is set (userData is that value). Answers
// true when it handled the message; false sends it on to the system's default processing.
using WindowProcedure = bool (*)(Window window, void* userData, const Message& message);

// Registers a class of child windows with the arrow cursor and the button-face background;
// false when the system refuses. The name is copied.
bool registerWindowClass(const std::string& name, WindowProcedure procedure);
void unregisterWindowClass(const std::string& name);

// --- Windows ---
// A visible child window of parent at (0, 0), clipping its siblings and children; null when
// the parent is not a window or the system refuses. Destroyed with destroyWindow.
Window createChildWindow(const std::string& className, Window parent, std::int32_t width,
                         std::int32_t height);
void destroyWindow(Window window);
void setWindowUserData(Window window, void* data);
void* windowUserData(Window window);
Window parentOf(Window window);
std::string classNameOf(Window window); // empty for null
// The window's rectangle in screen pixels; all zero without a window.
Rect windowScreenRect(Window window);
// Resizes without moving it.
void resizeWindow(Window window, std::int32_t width, std::int32_t height);
// A screen point in the client coordinates of window (the screen itself for null).
Point screenToClient(Window window, Point screenPoint);
// True when the window has a caption or a border.
bool hasCaptionOrBorder(Window window);
// The height of a dialog frame's border, in pixels.
std::int32_t dialogFrameHeight();

// --- Painting ---
// A device drawing into the window (the screen for null); give it back with releaseWindowDevice.
Device windowDevice(Window window);
void releaseWindowDevice(Window window, Device device);
// The area waiting to be painted, without erasing it; false when there is none.
bool updateRect(Window window, Rect& area);
// Asks for the window to be painted; area null: all of it.
void invalidateWindow(Window window, const Rect* area);
// One paint of a window: begins in the constructor, ends in the destructor, and validates the
// area it painted.
class PaintCycle {
  public:
    explicit PaintCycle(Window window);
    ~PaintCycle();
    PaintCycle(const PaintCycle&) = delete;
    PaintCycle& operator=(const PaintCycle&) = delete;

    Device device() const { return paintDevice; }
    const Rect& area() const { return paintArea; }

  private:
    Window window;
    Device paintDevice = nullptr;
    Rect paintArea{0, 0, 0, 0};
    alignas(8) std::array<unsigned char, 96> systemState{}; // the system's paint record
};
// Takes at most one pending paint request of this thread, for any of its windows, and
// delivers it; true when one was delivered.
bool dispatchOnePaintMessage();
// Delivers the events waiting for this library's windows (exposures, buttons, the wheel, ends)
// and then their pending paints, where the host does not dispatch them itself (X11). Nothing
// where the host's message loop does (Win32) or the tests deliver (headless).
void pumpEvents();
// The descriptor of this thread's connection to the window system, readable when its events
// wait (X11, while an editor window is open); -1 where there is none (Win32, headless).
int eventDescriptor();

// --- Pointer, keys and cursors ---
enum class InputKey { leftButton, middleButton, rightButton, shift, control, alt };
enum class CursorShape {
    arrow,
    wait,
    sizeAll,
    sizeNS,
    sizeWE,
    sizeNESW,
    sizeNWSE,
    notAllowed,
    hand
};

// Cursor position in screen pixels.
Point cursorPosition();
// True while the button or key is held down.
bool isDown(InputKey key);
// True when the system swaps the left and right mouse buttons.
bool mouseButtonsSwapped();
Cursor currentCursor();
void setCursor(Cursor cursor);
Cursor systemCursor(CursorShape shape);

// --- Drag and drop ---
// OLE's per-thread start-up; each successful or failed initialise is balanced by one uninitialise.
void initializeOle();
void uninitializeOle();

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::array<std::uint8_t, 8> data4;
};
struct PointL {
    std::int32_t x, y;
};
struct DataObjectTag;
using DataObject = DataObjectTag*; // the system's description of dragged data; not owned

// The system's drop-target interface, slot for slot: a class deriving from it is a drop
// target the system can call.
class DropTargetInterface {
  public:
    virtual std::int32_t PLATFORM_SYSTEM_CALL QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t PLATFORM_SYSTEM_CALL AddRef() = 0;
    virtual std::uint32_t PLATFORM_SYSTEM_CALL Release() = 0;
    virtual std::int32_t PLATFORM_SYSTEM_CALL DragEnter(DataObject data, std::uint32_t keyState,
                                                        PointL point, std::uint32_t* effect) = 0;
    virtual std::int32_t PLATFORM_SYSTEM_CALL DragOver(std::uint32_t keyState, PointL point,
                                                       std::uint32_t* effect) = 0;
    virtual std::int32_t PLATFORM_SYSTEM_CALL DragLeave() = 0;
    virtual std::int32_t PLATFORM_SYSTEM_CALL Drop(DataObject data, std::uint32_t keyState,
                                                   PointL point, std::uint32_t* effect) = 0;

  protected:
    ~DropTargetInterface() = default;
};

constexpr std::int32_t kResultOk = 0;
constexpr std::int32_t kResultNoInterface = static_cast<std::int32_t>(0x80004002u);
// The system's drop effects: none, and a copy (its value 2 would tell the source to move).
constexpr std::uint32_t kDropEffectNone = 0;
constexpr std::uint32_t kDropEffectCopy = 1;
constexpr Guid kDropTargetInterfaceId{0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid kUnknownInterfaceId{0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// GUIDs compare as their 16 bytes.
inline bool sameGuid(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && a.data4 == b.data4;
}

// The system takes its own references to target while registered; false when it refuses.
bool registerDropTarget(Window window, DropTargetInterface* target);
void revokeDropTarget(Window window);
// Whether data offers text; the storage the system hands out for the question is released.
bool dataOffersText(DataObject data);
// The number of files data offers as a file list; 0 when it offers none.
std::int32_t dataFileCount(DataObject data);

} // namespace platform
