// Capture in a real window: the DLL is loaded from a file and its editor opened in a top-level
// window made here; the child window's pixels are read through a 32-bit DIB section.
#include <windows.h>

#include "host/plugin_host.h"
#include "tools/snapshot/capture.h"

namespace snapshot {

namespace {

void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void readWindow(HWND window, Picture& picture) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDevice = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDevice);
    HBITMAP image = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, image);
    BitBlt(memory, 0, 0, picture.width, picture.height, windowDevice, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(words, words + static_cast<std::size_t>(picture.width) * picture.height);
    for (auto& pixel : picture.pixels)
        pixel &= 0xFFFFFF;
    SelectObject(memory, previous);
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(window, windowDevice);
}

} // namespace

bool captureEditor(const std::string& pluginPath, Picture& picture, std::string& error) {
    auto plugin = host::PluginInstance::load(pluginPath, error);
    if (!plugin) return false;
    ERect* rect = nullptr;
    if (plugin->dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) {
        error = "the plug-in reports no editor rectangle";
        return false;
    }
    picture.width = rect->right - rect->left;
    picture.height = rect->bottom - rect->top;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PlomTrillSnapshotHost";
    RegisterClassA(&windowClass);
    HWND host = CreateWindowExA(0, "PlomTrillSnapshotHost", "PlomTrill", WS_POPUP | WS_VISIBLE, 0,
                                0, picture.width, picture.height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    bool captured = false;
    if (!host) {
        error = "cannot make a host window";
    } else if (plugin->dispatch(effEditOpen, 0, 0, host) != 1) {
        error = "the editor did not open";
    } else {
        HWND child = GetWindow(host, GW_CHILD);
        pump();
        UpdateWindow(child);
        readWindow(child, picture);
        captured = true;
        plugin->dispatch(effEditClose);
    }
    plugin->close();
    if (host) DestroyWindow(host);
    return captured;
}

} // namespace snapshot
