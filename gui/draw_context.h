// CDrawContext: a device to draw on together with the pen, fill, font and clip state that
// views use, and the offsets that place a view's coordinates on the device.
#pragma once

#include <array>

#include "gui/records.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace gui {

class CFrame;

enum class CLineStyle : std::int32_t { solid = 0 };
enum class CDrawMode : std::int32_t { copy = 0 };

struct CFontRow {
    const char* face;
    std::int32_t size;
};
// Rows by font id; only row 0, the default font, is selected by this toolkit.
extern const std::array<CFontRow, 8> kFontTable;

// Every setting is applied to the device at once and remembered; asking for the state that
// is current does nothing, so repeated settings make no new objects. [main thread] throughout.
class CDrawContext : public CReferenceCounter {
  public:
    // Either device or window may be null: with only a window, the context takes the
    // window's device itself and gives it back at destruction. frame is not owned.
    CDrawContext(CFrame* frame, platform::Device device, platform::Window window);
    ~CDrawContext() override;

    void setFrameColor(CRgba color);
    void setFillColor(CRgba color);
    void setLineWidth(std::int32_t width);
    void setLineStyle(CLineStyle style);
    void setDrawMode(CDrawMode mode);
    void selectFont();
    void setFontColor(CRgba color);

    // The clip in the caller's drawing coordinates (clipBox less drawOffset).
    CBox& getClipBox(CBox& out) const;
    void setClipBox(const CBox& box);

    // Fills the box less its top row and left column (right and bottom stay exclusive).
    void fillBox(const CBox& box);
    // Outlines exactly the border pixels of the box with the pen.
    void frameBox(const CBox& box);

    CRgba getFrameColor() const { return frameColor; }
    CRgba getFillColor() const { return fillColor; }
    CRgba getFontColor() const { return fontColor; }
    std::int32_t getLineWidth() const { return lineWidth; }
    std::int32_t getFontId() const { return fontId; }
    std::int32_t getFontSize() const { return fontSize; }
    const CBox& getDeviceClipBox() const { return clipBox; }
    CFrame* getFrame() const { return frame; }
    platform::Window getWindow() const { return window; }

    // Block operations onto this context's device from source, whose pixel sourceOrigin lands
    // on area's top-left corner; area is in drawing coordinates and gives the size.
    void copyFrom(platform::Device source, CPos sourceOrigin, const CBox& area,
                  platform::BlockMode mode = platform::BlockMode::copy);
    // Leaves out the source pixels of colour key; false when the system cannot.
    bool copyTransparentFrom(platform::Device source, CPos sourceOrigin, const CBox& area,
                             platform::TransparentCopyFunction copy, platform::ColourRef key);
    // Blends source over the device with a constant opacity; false when the system cannot.
    bool blendFrom(platform::Device source, CPos sourceOrigin, const CBox& area,
                   platform::BlendFunction blend, std::uint8_t alpha);

    // Moves a context's two offsets by an origin for the guard's lifetime; null does nothing.
    class OffsetGuard {
      public:
        OffsetGuard(CDrawContext* context, CPos by);
        ~OffsetGuard();
        OffsetGuard(const OffsetGuard&) = delete;
        OffsetGuard& operator=(const OffsetGuard&) = delete;

      private:
        CDrawContext* const context;
        CPos savedScreen, savedDraw;
    };

    // Moved by containers and the frame while they draw (through OffsetGuard).
    CPos screenOffset;
    CPos drawOffset;
    platform::Device deviceContext = nullptr;

  protected:
    void makePen();

    platform::Window window = nullptr;
    CFrame* frame = nullptr;
    std::int32_t fontSize = -1;
    std::int32_t fontStyle = 0;
    std::int32_t fontId = 8;
    CRgba fontColor{0, 0, 0, 0};
    std::int32_t lineWidth = 0;
    CRgba frameColor{0, 0, 0, 0};
    CRgba fillColor{0, 0, 0, 0};
    std::int32_t lineStyle = 1; // not yet solid, so the constructor's setting acts
    std::int32_t drawMode = 3;  // not yet copy, likewise
    CBox clipBox;               // device coordinates: drawOffset already added
    platform::Brush brush = nullptr;
    platform::Pen pen = nullptr;
    platform::Font font = nullptr;
    platform::Brush savedBrush = nullptr;
    platform::Pen savedPen = nullptr;
    platform::Font savedFont = nullptr;
    platform::PenStyle penStyle = platform::PenStyle::solid;
    platform::Device ownDeviceContext = nullptr;
};

} // namespace gui
