// CBitmap: loading and the three ways of drawing, through memory devices and block copies.
#include "gui/bitmap.h"

#include "gui/draw_context.h"
#include "gui/library_state.h"

namespace gui {

namespace {

// A memory device holding the picture as drawing source, for the length of one call.
class PictureDevice {
  public:
    PictureDevice(platform::Device compatibleWith, platform::Image picture)
        : device(platform::createMemoryDevice(compatibleWith)),
          previous(platform::selectImage(device, picture)) {}
    ~PictureDevice() {
        if (previous) platform::selectImage(device, previous);
        platform::deleteMemoryDevice(device);
    }
    PictureDevice(const PictureDevice&) = delete;
    PictureDevice& operator=(const PictureDevice&) = delete;

    const platform::Device device;

  private:
    const platform::Image previous;
};

bool isWindows98Family() {
    return systemVersion.platformId == 1 && systemVersion.majorVersion == 4 &&
           systemVersion.minorVersion == 10;
}

} // namespace

CBitmap::CBitmap(std::int32_t resourceId) : resourceId(resourceId) {
    unload();
    handle = platform::loadPicture(resourceId);
    std::int32_t w = 0, h = 0;
    if (handle && platform::imageSize(handle, w, h)) {
        width = w;
        height = h;
    }
    transparentColor = kColorTransparent;
}

CBitmap::~CBitmap() {
    platform::deleteImage(handle);
    width = height = 0;
}

void CBitmap::unload() {
    platform::deleteImage(handle);
    handle = nullptr;
    width = height = 0;
}

bool CBitmap::loadResource(std::int32_t id) {
    unload();
    handle = platform::loadPicture(id & 0xFFFF);
    std::int32_t w = 0, h = 0;
    if (!handle || !platform::imageSize(handle, w, h)) return false;
    width = w;
    height = h;
    return true;
}

bool CBitmap::loadFile(const void* /*path*/) {
    unload();
    return false;
}

void CBitmap::draw(CDrawContext* context, CBox& area, CPos& offset) {
    if (!handle || !context) return;
    PictureDevice picture(context->deviceContext, handle);
    context->copyFrom(picture.device, offset, area);
}

void CBitmap::drawTransparent(CDrawContext* context, CBox& area, CPos& offset) {
    // An empty bitmap has nothing to show; the memory device's own 1 x 1 image is no picture.
    if (!handle || !context) return;
    const platform::Device target = context->deviceContext;
    const std::int32_t w = area.width(), h = area.height();
    const platform::ColourRef key = transparentColor.colourRef();
    PictureDevice picture(target, handle);
    if (transparentBltProc) {
        context->copyTransparentFrom(picture.device, offset, area, transparentBltProc, key);
        return;
    }
    // The mask method: key-coloured pixels become 1 in the mask, so after
    // D ^ P, & mask, ^ P they show the former destination and all others the picture.
    const platform::Device maskDevice = platform::createMemoryDevice(target);
    const platform::ColourRef oldBackground = platform::setBackgroundColour(target, 0xFFFFFF);
    const platform::ColourRef oldText = platform::setTextColour(target, 0);
    const platform::Image mask = platform::createMonochromeImage(w, h);
    const platform::Image oldMask = platform::selectImage(maskDevice, mask);
    platform::setBackgroundColour(picture.device, key);
    platform::copyBlock(maskDevice, 0, 0, w, h, picture.device, offset.x, offset.y,
                        platform::BlockMode::copy);
    context->copyFrom(picture.device, offset, area, platform::BlockMode::invert);
    context->copyFrom(maskDevice, CPos{0, 0}, area, platform::BlockMode::and_);
    context->copyFrom(picture.device, offset, area, platform::BlockMode::invert);
    if (oldMask) platform::selectImage(maskDevice, oldMask);
    platform::deleteImage(mask);
    platform::deleteMemoryDevice(maskDevice);
    platform::setBackgroundColour(target, oldBackground);
    platform::setTextColour(target, oldText);
}

void CBitmap::drawBlended(CDrawContext* context, CBox& area, CPos& offset, std::uint8_t alpha) {
    // Without the system's blend there is no fallback: nothing is drawn.
    if (!handle || !context || !alphaBlendProc) return;
    const std::int32_t w = area.width(), h = area.height();
    PictureDevice picture(context->deviceContext, handle);
    if (isWindows98Family()) {
        // That family blends only from a source block starting at the image's origin.
        const platform::Image temporary = platform::createCompatibleImage(picture.device, w, h);
        {
            PictureDevice copy(picture.device, temporary);
            platform::copyBlock(copy.device, 0, 0, w, h, picture.device, offset.x, offset.y,
                                platform::BlockMode::copy);
            context->blendFrom(copy.device, CPos{0, 0}, area, alphaBlendProc, alpha);
        } // the copy's device lets go of the image before it is deleted
        platform::deleteImage(temporary);
        return;
    }
    context->blendFrom(picture.device, offset, area, alphaBlendProc, alpha);
}

} // namespace gui
