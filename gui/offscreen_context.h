// COffscreenContext: a draw context whose device is an image in memory, copied to a window
// in one block so the window never shows a half-drawn state.
#pragma once

#include "gui/draw_context.h"

namespace gui {

class CBitmap;

// [main thread] throughout. Its coordinates start at (0, 0) at the image's top-left corner.
class COffscreenContext : public CDrawContext {
  public:
    // The image is made compatible with the frame's window (the screen without a frame or
    // window) and cleared to background. frame is not owned.
    COffscreenContext(CFrame* frame, std::int32_t width, std::int32_t height, CRgba background);
    ~COffscreenContext() override;

    // Copies destinationBox's size from this image at sourceOffset to destination's device at
    // destinationBox's top-left corner plus destination's drawOffset, pixel for pixel.
    void copyTo(CDrawContext* destination, const CBox& destinationBox, CPos sourceOffset);

    std::int32_t getWidth() const { return width; }
    std::int32_t getHeight() const { return height; }
    CRgba getBackgroundColor() const { return backgroundColor; }
    platform::Image getImage() const { return image; }

  protected:
    CBitmap* bitmap = nullptr;
    std::int32_t height;
    std::int32_t width;
    bool ownsImage = true;
    CRgba backgroundColor;
    platform::Image image = nullptr; // the image the memory device draws into
    platform::Image savedImage = nullptr;
};

} // namespace gui
