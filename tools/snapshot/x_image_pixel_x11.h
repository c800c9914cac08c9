// Reading a pixel of an image the X server sent back, whatever its visual's channel masks.
#pragma once

#include <cstdint>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace snapshot {

// [main thread] 0xRRGGBB of a pixel of a true-colour image.
inline std::uint32_t rgbOf(XImage* image, int x, int y) {
    const unsigned long value = XGetPixel(image, x, y);
    const auto channel = [&](unsigned long mask) {
        int shift = 0;
        while (mask && !((mask >> shift) & 1))
            ++shift;
        const unsigned long maximum = mask >> shift;
        return maximum ? static_cast<std::uint32_t>(((value & mask) >> shift) * 255 / maximum) : 0u;
    };
    return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
           channel(image->blue_mask);
}

} // namespace snapshot
