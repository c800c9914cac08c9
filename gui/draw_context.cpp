// CDrawContext: state changes, clip, fills and outlines through the platform surface.
#include "gui/draw_context.h"

#include "gui/frame_services.h"
#include "gui/view.h"

namespace gui {

// Sizes are character heights in device units; selectFont negates the one it reads, and reads row
// 0 only.
const std::array<CFontRow, 8> kFontTable = {{
    {"Arial", 12},
    {"Arial", 18},
    {"Arial", 14},
    {"Arial", 12},
    {"Arial", 11},
    {"Arial", 10},
    {"Arial", 9},
    {"Symbol", 13},
}};

// The order matters: the device is found first, then its current brush, pen and font are saved
// before any of this context's own are selected, so the destructor can put the originals back. The
// setters that follow each act because the fields start at values that differ from their targets:
// lineWidth 0 against 1, fontId 8 against 0.
CDrawContext::CDrawContext(CFrame* frame, platform::Device device, platform::Window window)
    : deviceContext(device), window(window), frame(frame) {
    // Only recorded: no region is selected, so a later equal setClipBox leaves the device
    // unclipped.
    if (frame)
        frameView(frame)->getBounds(clipBox);
    else
        clipBox = CBox{0, 0, 1000, 1000};
    // Only a device taken here is kept in ownDeviceContext, so only it is given back to the window
    // at destruction; a device passed in stays the caller's.
    if (!deviceContext && window) {
        deviceContext = platform::windowDevice(window);
        ownDeviceContext = deviceContext;
    }
    if (deviceContext) {
        savedBrush = platform::currentBrush(deviceContext);
        savedPen = platform::currentPen(deviceContext);
        savedFont = platform::currentFont(deviceContext);
        platform::setTransparentBackgroundMode(deviceContext);
    }
    penStyle = platform::PenStyle::solid;
    // screenOffset starts at the window's top-left in screen coordinates; OffsetGuard moves it
    // from there.
    if (window) {
        const platform::Rect rect = platform::windowScreenRect(window);
        screenOffset = CPos{rect.left, rect.top};
    }
    setFrameColor(kColorWhite);
    setLineStyle(CLineStyle::solid);
    setLineWidth(1);
    setFillColor(kColorBlack);
    // fontColor is assigned and applied by hand rather than through setFontColor, so the text
    // colour reaches the device even if it equals the field's starting value.
    fontColor = kColorWhite;
    platform::setTextColour(deviceContext, fontColor.colourRef());
    selectFont();
    setDrawMode(CDrawMode::copy);
}

// The saved objects are reselected first, so this context's brush, pen and font are no longer
// selected when they are deleted; the taken device is released last.
CDrawContext::~CDrawContext() {
    if (deviceContext) {
        if (savedBrush) platform::selectBrush(deviceContext, savedBrush);
        if (savedPen) platform::selectPen(deviceContext, savedPen);
        if (savedFont) platform::selectFont(deviceContext, savedFont);
    }
    platform::deleteBrush(brush);
    platform::deletePen(pen);
    platform::deleteFont(font);
    if (ownDeviceContext) platform::releaseWindowDevice(window, ownDeviceContext);
}

// The new pen is selected before the old one is deleted, so the device never holds a deleted pen;
// it is built from the current penStyle, lineWidth and frameColor, so each setter changes one
// value and rebuilds the whole pen.
void CDrawContext::makePen() {
    platform::Pen made = platform::createPen(penStyle, lineWidth, frameColor.colourRef());
    platform::selectPen(deviceContext, made);
    platform::deletePen(pen);
    pen = made;
}

void CDrawContext::setFrameColor(CRgba color) {
    if (color == frameColor) return;
    frameColor = color;
    makePen();
}

void CDrawContext::setLineWidth(std::int32_t width) {
    if (width == lineWidth) return;
    lineWidth = width;
    makePen();
}

// The style number is recorded, but the pen is always made solid.
void CDrawContext::setLineStyle(CLineStyle style) {
    if (lineStyle == static_cast<std::int32_t>(style)) return;
    lineStyle = static_cast<std::int32_t>(style);
    penStyle = platform::PenStyle::solid;
    makePen();
}

void CDrawContext::setFillColor(CRgba color) {
    if (color == fillColor) return;
    // The colour is recorded and set as the device's background before the brush is made, so both
    // happen even when no brush can be made.
    fillColor = color;
    platform::setBackgroundColour(deviceContext, color.colourRef());
    platform::Brush made = platform::createSolidBrush(color.colourRef());
    if (!made) return; // the old brush stays in use
    platform::selectBrush(deviceContext, made);
    platform::deleteBrush(brush);
    brush = made;
}

// Whatever mode is passed, the device is put in copy pen mode.
void CDrawContext::setDrawMode(CDrawMode mode) {
    if (drawMode == static_cast<std::int32_t>(mode)) return;
    drawMode = static_cast<std::int32_t>(mode);
    platform::setCopyPenMode(deviceContext);
}

void CDrawContext::setFontColor(CRgba color) {
    if (color == fontColor) return;
    fontColor = color;
    platform::setTextColour(deviceContext, color.colourRef());
}

// Always the bold default of row 0: on the first call fontId 8 differs from 0, so a font is made
// and fontId, fontStyle and fontSize become 0, 0 and 12; later calls return at once.
void CDrawContext::selectFont() {
    const CFontRow& row = kFontTable[0];
    if (fontId == 0 && fontSize == row.size && fontStyle == 0) return;
    fontId = 0;
    fontStyle = 0;
    fontSize = row.size;
    platform::FontDescription description;
    description.height = -fontSize; // a character height, not a cell height
    description.weight = 700;
    description.charSet = 0;         // ANSI
    description.outputPrecision = 1; // string precision
    description.clipPrecision = 2;   // stroke precision
    description.quality = 0;
    description.pitchAndFamily = 34; // variable pitch, Swiss family
    // Stops one short of faceName's end, so its last element is never written; "Arial" copies five
    // characters.
    for (std::size_t i = 0; row.face[i] && i + 1 < description.faceName.size(); ++i)
        description.faceName[i] = row.face[i];
    platform::Font made = platform::createFont(description);
    platform::selectFont(deviceContext, made);
    platform::deleteFont(font);
    font = made;
}

// The inverse of setClipBox: clipBox {10,10,110,60} with drawOffset (10,10) gives {0,0,100,50}.
CBox& CDrawContext::getClipBox(CBox& out) const {
    out = clipBox;
    out.offset(-drawOffset.x, -drawOffset.y);
    return out;
}

// Compared in device coordinates, so a box equal to the recorded clip selects no region at all.
void CDrawContext::setClipBox(const CBox& box) {
    CBox device = box;
    device.offset(drawOffset.x, drawOffset.y);
    if (device == clipBox) return;
    clipBox = device;
    platform::setClipRect(deviceContext,
                          platform::Rect{device.left, device.top, device.right, device.bottom});
}

// Box {0,0,10,10} at offset (0,0) fills from (1,1) to (10,10), nine pixels square. The null pen is
// selected only for the fill and the previous pen put back.
void CDrawContext::fillBox(const CBox& box) {
    const platform::Rect rect{box.left + drawOffset.x + 1, box.top + drawOffset.y + 1,
                              box.right + drawOffset.x, box.bottom + drawOffset.y};
    platform::Pen previous = platform::selectPen(deviceContext, platform::nullPen());
    platform::fillRect(deviceContext, rect, brush);
    if (previous) platform::selectPen(deviceContext, previous);
}

void CDrawContext::frameBox(const CBox& box) {
    const std::int32_t l = box.left + drawOffset.x, t = box.top + drawOffset.y;
    // Right and bottom are pulled in by one so the lines run on the box's last column and row:
    // {0,0,10,10} gives corners (0,0) and (9,9).
    const std::int32_t r = box.right + drawOffset.x - 1, b = box.bottom + drawOffset.y - 1;
    platform::moveTo(deviceContext, l, t);
    platform::lineTo(deviceContext, r, t);
    platform::lineTo(deviceContext, r, b);
    platform::lineTo(deviceContext, l, b);
    platform::lineTo(deviceContext, l, t);
}

void CDrawContext::copyFrom(platform::Device source, CPos sourceOrigin, const CBox& area,
                            platform::BlockMode mode) {
    // Only the destination moves by drawOffset; sourceOrigin is a pixel of the source as given.
    platform::copyBlock(deviceContext, area.left + drawOffset.x, area.top + drawOffset.y,
                        area.width(), area.height(), source, sourceOrigin.x, sourceOrigin.y, mode);
}

bool CDrawContext::copyTransparentFrom(platform::Device source, CPos sourceOrigin, const CBox& area,
                                       platform::TransparentCopyFunction copy,
                                       platform::ColourRef key) {
    if (!copy) return false;
    // Source and destination get the same size, so the system's copy stretches nothing.
    return copy(deviceContext, area.left + drawOffset.x, area.top + drawOffset.y, area.width(),
                area.height(), source, sourceOrigin.x, sourceOrigin.y, area.width(), area.height(),
                key);
}

bool CDrawContext::blendFrom(platform::Device source, CPos sourceOrigin, const CBox& area,
                             platform::BlendFunction blend, std::uint8_t alpha) {
    if (!blend) return false;
    return blend(deviceContext, area.left + drawOffset.x, area.top + drawOffset.y, area.width(),
                 area.height(), source, sourceOrigin.x, sourceOrigin.y, area.width(), area.height(),
                 alpha);
}

// Both offsets move by the same amount and are put back to exactly the saved values, so nested
// guards unwind in reverse: drawOffset (5,5) with a guard by (10,0) is (15,5) until the guard
// ends.
CDrawContext::OffsetGuard::OffsetGuard(CDrawContext* context, CPos by) : context(context) {
    if (!context) return;
    savedScreen = context->screenOffset;
    savedDraw = context->drawOffset;
    context->screenOffset.x += by.x;
    context->screenOffset.y += by.y;
    context->drawOffset.x += by.x;
    context->drawOffset.y += by.y;
}

CDrawContext::OffsetGuard::~OffsetGuard() {
    if (!context) return;
    context->screenOffset = savedScreen;
    context->drawOffset = savedDraw;
}

} // namespace gui
