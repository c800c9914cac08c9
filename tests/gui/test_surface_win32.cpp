// Test surfaces on GDI: a 32-bit DIB section in a memory device context, read back with
// GetDIBits; pictures as screen-compatible bitmaps, as LoadBitmapA makes them.
#include <windows.h>

#include "tests/gui/test_surface.h"

namespace guitest {

// GDI handles: the memory DC, the DIB section drawn into, and the object the DC held before, which
// the destructor selects back.
struct TestSurface::Parts {
    HDC device = nullptr;
    HBITMAP image = nullptr;
    HGDIOBJ previous = nullptr;
};

namespace {

// A negative height makes the DIB top-down, so row 0 is the top row, matching the order pixels()
// promises. Each pixel is 32-bit uncompressed.
BITMAPINFO topDown32(std::int32_t width, std::int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

std::uint32_t fromDib(std::uint32_t value) {
    return value & 0xFFFFFF;
}

} // namespace

// A DIB section keeps 32 bits per pixel whatever the screen depth. Its bits pointer goes unused
// because reads and writes go through GetDIBits and SetDIBits.
TestSurface::TestSurface(std::int32_t width, std::int32_t height, std::uint32_t rgb)
    : width(width), height(height), parts(std::make_unique<Parts>()) {
    BITMAPINFO info = topDown32(width, height);
    void* bits = nullptr;
    parts->device = CreateCompatibleDC(nullptr);
    parts->image = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    parts->previous = SelectObject(parts->device, parts->image);
    fill(rgb);
}

// The bitmap is selected out before DeleteObject, since GDI does not delete a bitmap that is still
// selected into a DC.
TestSurface::~TestSurface() {
    SelectObject(parts->device, parts->previous);
    DeleteDC(parts->device);
    DeleteObject(parts->image);
}

platform::Device TestSurface::device() const {
    // The platform layer receives the HDC itself as its device handle.
    return reinterpret_cast<platform::Device>(parts->device);
}

std::vector<std::uint32_t> TestSurface::pixels() const {
    // GdiFlush makes sure batched GDI drawing has reached the bitmap before it is read.
    GdiFlush();
    std::vector<std::uint32_t> all(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
    BITMAPINFO info = topDown32(width, height);
    // A screen DC is borrowed as GetDIBits' device context and released right after.
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, parts->image, 0, static_cast<UINT>(height), all.data(), &info,
              DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (auto& value : all)
        value = fromDib(value);
    return all;
}

std::uint32_t TestSurface::pixel(std::int32_t x, std::int32_t y) const {
    // A point outside the surface reads as 0, which is black. Every call reads back the whole
    // bitmap to return one value.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
}

// A buffer of width * height copies of the colour is written in one SetDIBits call, then flushed.
void TestSurface::fill(std::uint32_t rgb) {
    std::vector<std::uint32_t> all(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), rgb);
    BITMAPINFO info = topDown32(width, height);
    SetDIBits(parts->device, parts->image, 0, static_cast<UINT>(height), all.data(), &info,
              DIB_RGB_COLORS);
    GdiFlush();
}

// The bitmap is made compatible with the screen, so its format follows the display, and SetDIBits
// converts the top-down 32-bit buffer into it.
platform::Image
makePicture(std::int32_t width, std::int32_t height,
            const std::function<std::uint32_t(std::int32_t, std::int32_t)>& pixelAt) {
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, width, height);
    std::vector<std::uint32_t> all;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            all.push_back(pixelAt(x, y) & 0xFFFFFF);
    BITMAPINFO info = topDown32(width, height);
    SetDIBits(screen, image, 0, static_cast<UINT>(height), all.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return reinterpret_cast<platform::Image>(image);
}

bool moveCursor(std::int32_t x, std::int32_t y) {
    // SetCursorPos can succeed while the cursor ends up elsewhere, so the position is read back.
    // Any mismatch returns false, and tests then skip their cursor checks.
    if (!SetCursorPos(x, y)) return false;
    POINT at{0, 0};
    return GetCursorPos(&at) && at.x == x && at.y == y;
}

bool holdKeys(const std::vector<int>& keys) {
    // Releases all six first, then presses the wanted ones, through the system's input queue.
    static const DWORD buttonUp[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_MIDDLEUP, MOUSEEVENTF_RIGHTUP};
    static const DWORD buttonDown[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_MIDDLEDOWN,
                                       MOUSEEVENTF_RIGHTDOWN};
    static const WORD virtualKeys[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
    std::vector<INPUT> events;
    // Keys 0 to 2 are the left, middle and right mouse buttons, sent as mouse events; keys 3 to 5
    // are shift, control and alt (VK_MENU), sent as keyboard events.
    const auto add = [&events](int key, bool down) {
        INPUT input{};
        if (key < 3) {
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = down ? buttonDown[key] : buttonUp[key];
        } else {
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = virtualKeys[key - 3];
            input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        }
        events.push_back(input);
    };
    for (int key = 0; key < 6; ++key)
        add(key, false);
    for (int key : keys)
        add(key, true);
    // SendInput returns how many events it inserted, so anything fewer than all of them counts as
    // failure.
    return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)) ==
           events.size();
}

} // namespace guitest
