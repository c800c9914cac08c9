// The in-memory window system's controls for tests: windows a host would own, messages a
// system would send, the pointer, keys, clock and drags. Windows show soft pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

// [main thread] throughout; one window system per process.
namespace platform::headless {

// A window a host owns (no window procedure): at screenRect, inside parent (null: a top-level
// window). Ended with platform::destroyWindow, which also ends its children.
Window createHostWindow(const std::string& className, Window parent, Rect screenRect,
                        bool captionOrBorder = false);
// True while window is a live window of this system.
bool isWindow(Window window);
std::vector<Window> childrenOf(Window window);
// The pixels the window shows; owned by the window.
Image windowSurface(Window window);
// The class's window procedure, when the class is registered.
bool isClassRegistered(const std::string& name);

// Delivers a message to the window's procedure as the system would; answers whether the
// procedure handled it (false: default processing, which for a paint validates the window).
bool sendMessage(Window window, const Message& message);
// Messages that went on to default processing since the program started, by kind.
int defaultProcessed(MessageKind kind);
// Windows with an update area waiting for a paint message.
int pendingPaints();

// The pointer, keys and system settings the backend reports.
void setCursorPosition(Point position);
void setDown(InputKey key, bool down);
void setButtonsSwapped(bool swapped);
void setDialogFrameHeight(std::int32_t pixels);
CursorShape shapeOf(Cursor cursor);

// The clock: once set, tickCount() answers this value, advanced only by sleeps and
// advanceTicks; before, it follows the steady clock.
void setTicks(std::uint32_t ticks);
void advanceTicks(std::uint32_t milliseconds);
// Milliseconds slept through sleepMilliseconds since the clock was set.
std::uint32_t sleptMilliseconds();

// OLE initialisations not yet balanced by an uninitialise.
int oleInitializations();
// Drop registrations left behind by windows destroyed without a revoke (each keeps its target's
// reference, as the desktop system does).
int unrevokedDropTargets();
// The drop target registered for window, or null.
DropTargetInterface* dropTargetOf(Window window);

// Dragged data a test makes up: text and/or a number of files. Counts what was asked of it.
struct FakeDragData {
    bool offersText = false;
    std::int32_t fileCount = 0; // 0: no file list
    int requests = 0;           // storage asked for
    int released = 0;           // storage given back
    DataObject object() { return reinterpret_cast<DataObject>(this); }
};

} // namespace platform::headless
