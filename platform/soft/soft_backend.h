// What only the software backend offers: windows that are pixel surfaces at a screen
// position, direct pixel access, and a pointer and key state that its owner sets.
#pragma once

#include <cstdint>

#include "platform/input.h"
#include "platform/surface.h"

namespace platform::soft {

// [ui thread] A window of width x height pixels at a screen position, cleared to black;
// the caller owns it and ends it with destroyWindow after its devices were released.
Window createWindow(std::int32_t width, std::int32_t height, Point screenPosition);
void destroyWindow(Window window);
// The surface a window draws into; owned by the window.
Image windowSurface(Window window);

// Pixels as 0xRRGGBB (monochrome images answer 0 or 0xFFFFFF); points outside answer 0
// and are not written.
std::uint32_t pixel(Image image, std::int32_t x, std::int32_t y);
void setPixel(Image image, std::int32_t x, std::int32_t y, std::uint32_t rgb);

// The pointer and keys as cursorPosition() and isDown() report them.
void setCursorPosition(Point position);
void setDown(InputKey key, bool down);

} // namespace platform::soft
