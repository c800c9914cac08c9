// The CLAP face's editor: the instrument's editor embedded in the window the host hands to
// set_parent (an X11 window on Linux, a Win32 one on Windows), fixed at the picture's size,
// and fed its window events on the host's timer or, failing that, when the X connection's
// descriptor is readable.
#pragma once

#include <cstdint>
#include <memory>

#include "clap/clap_abi.h"

class PlomTrillEditor;

namespace clap_face {

// [main thread] throughout. Owned by one plug-in instance; destroying it closes the editor and
// gives back the timer or descriptor it registered.
class ClapEditor {
  public:
    // host stays the host's and must outlive the editor.
    explicit ClapEditor(const clap_host_t* host);
    ~ClapEditor();
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    // The window system this build embeds in ("x11" or "win32"); only embedded, never floating.
    static const char* windowApi();
    static bool supports(const char* api, bool floating);

    // Readies the editor (the picture and its size); no window yet. False for another window
    // system, a floating window, or a second create before destroy.
    bool create(const char* api, bool floating);
    // Closes the window, if open, and gives back the timer or descriptor.
    void destroy();
    bool created() const { return editor != nullptr; }

    // The picture's size; false before create.
    bool size(std::uint32_t& width, std::uint32_t& height) const;
    // Opens the editor as a child window of the host's window; false, with nothing left
    // behind, before create, for another window system, a window that is not one, or no
    // display. Asks the host for a timer (or registers the X connection's descriptor).
    bool setParent(const clap_window_t* window);
    // Delivers the window's events and paints; only for the timer or descriptor it registered.
    void onTimer(clap_id timer);
    void onDescriptor(int descriptor);

  private:
    void giveBackPacing();

    const clap_host_t* const host;
    std::unique_ptr<PlomTrillEditor> editor;
    bool open = false;
    clap_id timer = CLAP_INVALID_ID;
    int descriptor = -1;
};

} // namespace clap_face
