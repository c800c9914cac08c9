// How far an X window's pixels, as the server holds them, are from the editor's picture.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/editor/picture.h"
#include "tools/snapshot/x_image_pixel_x11.h"

namespace editortest {

// Pixels of window that differ from the editor's picture (-1: not a window of the picture's
// size).
inline long windowDifferingFromPicture(Display* display, ::Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width != kPictureWidth ||
        attributes.height != kPictureHeight)
        return -1;
    XImage* image =
        XGetImage(display, window, 0, 0, kPictureWidth, kPictureHeight, AllPlanes, ZPixmap);
    if (!image) return -1;
    const long differing =
        differingPixels([&](int x, int y) { return snapshot::rgbOf(image, x, y); });
    XDestroyImage(image);
    return differing;
}

} // namespace editortest
