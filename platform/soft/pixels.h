// What only the software drawing backend offers: surfaces that stand for windows (a window
// system shows them), devices drawing straight into them, and direct pixel access.
#pragma once

#include <cstdint>

#include "platform/surface.h"

// [main thread] throughout.
namespace platform::soft {

// A colour surface of width x height pixels, cleared to black; images of it cannot be
// selected into memory devices or deleted with deleteImage. Ended with destroySurface.
Image createSurface(std::int32_t width, std::int32_t height);
void destroySurface(Image surface);
// Changes a surface's size; pixels that stay keep their values, new ones are black.
void resizeSurface(Image surface, std::int32_t width, std::int32_t height);
// A device drawing into surface, as a window's device does (null: the screen, which has no
// pixels). Ended with deleteSurfaceDevice.
Device createSurfaceDevice(Image surface);
void deleteSurfaceDevice(Device device);

// Pixels as 0xRRGGBB (monochrome images answer 0 or 0xFFFFFF); points outside answer 0
// and are not written.
std::uint32_t pixel(Image image, std::int32_t x, std::int32_t y);
void setPixel(Image image, std::int32_t x, std::int32_t y, std::uint32_t rgb);

} // namespace platform::soft
