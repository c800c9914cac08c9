// Capture in a real window: the DLL is loaded from a file and its editor opened in a top-level
// window made here; the child window's pixels are read through a 32-bit DIB section.
#include <windows.h>

#include "tools/snapshot/capture.h"

namespace snapshot {

namespace {

// Dispatches every message already queued for this thread without waiting, so the editor handles
// what its creation posted before its window is read.
void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace

std::unique_ptr<host::PluginInstance> loadPlugin(const std::string& pluginPath,
                                                 std::string& error) {
    return host::PluginInstance::load(pluginPath, error);
}

std::vector<std::uint32_t> readWindowPixels(void* handle, std::int32_t width, std::int32_t height) {
    HWND window = static_cast<HWND>(handle);
    // A negative biHeight makes the DIB top-down, so its first row is the window's top row,
    // matching Picture's order. At 32 bits per pixel, each pixel is one word.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDevice = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDevice);
    HBITMAP image = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, image);
    // Copies the window's area from its device context into the DIB. GdiFlush ensures the copy has
    // finished before bits is read.
    BitBlt(memory, 0, 0, width, height, windowDevice, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(words, words + static_cast<std::size_t>(width) * height);
    // A 32-bit BI_RGB word holds blue in its low byte and red in bits 16 to 23, so it is already
    // 0xRRGGBB. The mask clears the unused top byte.
    for (auto& pixel : pixels)
        pixel &= 0xFFFFFF;
    // The original bitmap goes back into the memory DC before the DIB is deleted, since a bitmap
    // still selected into a DC cannot be deleted. Both DCs are released afterwards.
    SelectObject(memory, previous);
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(window, windowDevice);
    return pixels;
}

bool showAndRead(host::PluginInstance& plugin, Picture& picture, std::string& error) {
    // A repeated RegisterClassA in the same process fails, but the first registration stays
    // usable. CreateWindowExA below is what decides success.
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PlomTrillSnapshotHost";
    RegisterClassA(&windowClass);
    // A borderless WS_POPUP makes the window's area equal the picture's size. It sits at the
    // screen's top-left corner and is visible at once.
    HWND host = CreateWindowExA(0, "PlomTrillSnapshotHost", "PlomTrill", WS_POPUP | WS_VISIBLE, 0,
                                0, picture.width, picture.height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!host) {
        error = "cannot make a host window";
        return false;
    }
    bool captured = false;
    if (plugin.dispatch(effEditOpen, 0, 0, host) != 1) {
        error = "the editor did not open";
    } else {
        // The editor's window is taken to be the host's first child. pump, then UpdateWindow, has
        // its paint handled before the pixels are read.
        HWND child = GetWindow(host, GW_CHILD);
        pump();
        UpdateWindow(child);
        picture.pixels = readWindowPixels(child, picture.width, picture.height);
        captured = true;
        plugin.dispatch(effEditClose);
    }
    DestroyWindow(host);
    return captured;
}

} // namespace snapshot
