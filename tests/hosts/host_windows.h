// The window system of a test host: the top-level windows it gives editors, its own message
// handling, and what it can count of the window system's resources. Linux: a virtual X server
// the program starts, reached through the host's own connection; Windows: windows of a class
// this host registers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plugin/vst_interface.h"

namespace hosttest {

class HostWindows {
  public:
    virtual ~HostWindows() = default;
    // Empty when windows can be made, else why not.
    virtual std::string error() const = 0;
    // [main thread] A new top-level window, as effEditOpen's pointer carries it; owned by this
    // object until destroyWindow. Null on failure.
    virtual void* makeWindow() = 0;
    // [main thread] Destroys a window made here, at once (the server or system knows at return).
    virtual void destroyWindow(void* window) = 0;
    // [main thread] Handles the host's own pending window messages.
    virtual void pump() = 0;
    // [main thread] The number of child windows the window has (an open editor makes one).
    virtual int childCount(void* window) = 0;
    // [main thread] What a host of this system may pass in effEditOpen's value: on X the host's
    // Display*, elsewhere 0.
    virtual VstIntPtr displayValue() = 0;
    // [main thread] Windows the window system holds for every client (X: all windows on the
    // server; Windows: 0, counted through handles instead).
    virtual std::int64_t serverWindows() = 0;
};

// [main thread] The window system for this program; one per program.
std::unique_ptr<HostWindows> startHostWindows();

} // namespace hosttest
