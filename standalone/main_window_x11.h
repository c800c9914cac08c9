// MainWindow: the program's top-level X window, titled, with the editor's picture inside it
// (the editor opens in it through the X11 window system, as in a host's window). It reports
// key presses and releases and its closing; the window system has no top-level windows or keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PlomTrillEditor;

namespace standalone {

// The exit code when the window's display connection breaks (the server ended); the JACK
// server drops the vanished client's ports itself.
constexpr int kExitDisplayLost = 6;

// [main thread] Told of the window's keys.
class KeyListener {
  public:
    // symbol: the key's unshifted character (lower case), or 0 for a key that carries none.
    virtual void keyPressed(std::uint32_t keycode, char symbol) = 0;
    virtual void keyReleased(std::uint32_t keycode) = 0;
    // The window lost the keyboard: keys released meanwhile are never reported.
    virtual void keyboardLost() = 0;

  protected:
    ~KeyListener() = default;
};

class MainWindow {
  public:
    // [main thread] Opens the display DISPLAY names and shows the window; null with a one-line
    // reason when the display cannot be opened or the editor cannot open in it. Owned by the
    // caller.
    // When the display's connection breaks, atDisplayLost runs (on the main thread), then the
    // program ends with kExitDisplayLost.
    static std::unique_ptr<MainWindow> open(const std::string& title, void (*atDisplayLost)(),
                                            std::string& reason);
    // [main thread] Closes the editor, the window and the display.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // [main thread] Sets the title (UTF-8).
    void setTitle(const std::string& title);
    // [main thread] Handles the waiting events, telling listener of keys, and lets the editor
    // paint; false once the window was closed (by its window manager) or its display is lost.
    bool pump(KeyListener& listener);
    // [main thread] The display connection's descriptor, to wait on.
    int connectionDescriptor() const;

  private:
    struct Xlib;
    MainWindow();
    std::unique_ptr<Xlib> x;
    std::unique_ptr<PlomTrillEditor> editor;
};

} // namespace standalone
