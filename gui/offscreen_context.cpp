// COffscreenContext: the memory device and its image, clearing, and the copy to a window.
#include "gui/offscreen_context.h"

#include <algorithm>

#include "gui/bitmap.h"
#include "gui/frame_services.h"

namespace gui {

COffscreenContext::COffscreenContext(CFrame* frame, std::int32_t width, std::int32_t height,
                                     CRgba background)
    : CDrawContext(frame, nullptr, nullptr), height(height), width(width),
      backgroundColor(background) {
    clipBox =
        CBox{std::min(0, width), std::min(0, height), std::max(0, width), std::max(0, height)};

    const platform::Window window = frame ? frameWindow(frame) : nullptr;
    const platform::Device windowDevice = platform::windowDevice(window);
    deviceContext = platform::createMemoryDevice(windowDevice);
    // Compatible with the window's device: the fresh memory device holds a monochrome image.
    image = platform::createCompatibleImage(windowDevice, width, height);
    savedImage = platform::selectImage(deviceContext, image);
    platform::releaseWindowDevice(window, windowDevice);

    // The pen, brush and font were made before the memory device existed; select them now so
    // the clearing below uses them whatever colour was already current.
    platform::selectPen(deviceContext, pen);
    platform::selectBrush(deviceContext, brush);
    platform::selectFont(deviceContext, font);
    platform::setBackgroundColour(deviceContext, fillColor.colourRef());

    setFillColor(backgroundColor);
    setFrameColor(backgroundColor);
    const CBox all{0, 0, width, height};
    fillBox(all);
    frameBox(all);
}

COffscreenContext::~COffscreenContext() {
    if (bitmap) bitmap->dropReference();
    platform::deleteMemoryDevice(deviceContext);
    deviceContext = nullptr;
    if (ownsImage && image) platform::deleteImage(image);
}

void COffscreenContext::copyTo(CDrawContext* destination, const CBox& destinationBox,
                               CPos sourceOffset) {
    if (destination) destination->copyFrom(deviceContext, sourceOffset, destinationBox);
}

} // namespace gui
