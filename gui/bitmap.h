// CBitmap: a reference-counted picture from the library's bitmap resources, drawn plainly,
// with one colour left out, or blended with a constant opacity.
#pragma once

#include "gui/records.h"
#include "platform/surface.h"

namespace gui {

class CDrawContext;

// [main thread] throughout. In every drawing operation area is the destination in the
// context's drawing coordinates and offset the picture pixel that lands on its top-left
// corner; area's size is copied, nothing is scaled.
class CBitmap : public CReferenceCounter {
  public:
    // Loads the picture; a missing resource leaves the bitmap empty (0 x 0).
    explicit CBitmap(std::int32_t resourceId);
    ~CBitmap() override;

    virtual void draw(CDrawContext* context, CBox& area, CPos& offset);
    virtual void drawTransparent(CDrawContext* context, CBox& area, CPos& offset);
    virtual void drawBlended(CDrawContext* context, CBox& area, CPos& offset, std::uint8_t alpha);
    virtual void unload();
    virtual bool loadResource(std::int32_t id);
    // Loading from a file is not offered: empties the bitmap and answers false.
    virtual bool loadFile(const void* path);

    std::int32_t getResourceId() const { return resourceId; }
    std::int32_t getWidth() const { return width; }
    std::int32_t getHeight() const { return height; }
    CRgba getTransparentColor() const { return transparentColor; }
    void setTransparentColor(CRgba color) { transparentColor = color; }
    platform::Image getHandle() const { return handle; }

  protected:
    std::int32_t resourceId;
    std::int32_t width = 0;
    std::int32_t height = 0;
    CRgba transparentColor = kColorTransparent;
    platform::Image handle = nullptr;
};

} // namespace gui
