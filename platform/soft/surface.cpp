// Drawing in memory with GDI's pixel rules: 32-bit colour and 1-bit images, devices with
// pen, brush, colours and a clip rectangle, block copies with colour/monochrome conversion.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/embedded_pictures.h"
#include "platform/soft/pixels.h"
#include "platform/surface.h"

namespace platform {

// Used both for plain images and for window surfaces; pixels is row-major with width * height
// entries.
struct ImageObject {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool monochrome = false;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, or 0 / 1 for monochrome
    // The one memory device holding this image, or null. While it is set, selectImage refuses the
    // image to other devices and deleteImage refuses to free it.
    Device selectedInto = nullptr;
    bool isSurface = false; // stands for a window: never selected or deleted as an image

    // Half-open bounds: x in [0, width), y in [0, height).
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    // Does no bounds check; callers first test contains or cut to drawableArea. With width 4,
    // (1,2) is entry 9.
    std::uint32_t& at(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

struct PenObject {
    PenStyle style = PenStyle::solid;
    std::int32_t width = 1;
    ColourRef colour = 0;
    // Stock objects are static, and deletePen ignores them; the brush and font flags work the same
    // way.
    bool stock = false;
};

struct BrushObject {
    ColourRef colour = 0xFFFFFF;
    bool stock = false;
};

struct FontObject {
    FontDescription description;
    bool stock = false;
};

namespace {

// The stock objects every new device starts with; they live for the whole program.
PenObject stockBlackPen{PenStyle::solid, 1, 0, true};
PenObject stockNullPen{PenStyle::none, 1, 0, true};
BrushObject stockWhiteBrush{0xFFFFFF, true};
FontObject stockSystemFont{{}, true};

// Editors on several threads draw at once (hosts that open editors from more than one).
std::array<std::atomic<long>, static_cast<int>(ObjectKind::count)> createdCount{};
std::array<std::atomic<long>, static_cast<int>(ObjectKind::count)> deletedCount{};

void countCreated(ObjectKind kind) {
    createdCount[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}
void countDeleted(ObjectKind kind) {
    deletedCount[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// A device draws into one image: a window surface, or for memory devices the selected image. Pen,
// brush and font start as stock objects, the background as white and the text as black.
struct DeviceObject {
    bool memory = false;
    Image surface = nullptr; // surface devices draw into it; null: the screen
    Image image = nullptr;   // memory devices draw into the selected image
    // An owned 1 x 1 monochrome image that a new memory device starts with; it is freed with the
    // device.
    std::unique_ptr<ImageObject> defaultImage;
    Pen pen = &stockBlackPen;
    Brush brush = &stockWhiteBrush;
    Font font = &stockSystemFont;
    ColourRef background = 0xFFFFFF;
    ColourRef text = 0;
    // Set by setClipRect; until then the whole target is drawable.
    bool clipped = false;
    Rect clip{};
    // The current point for lineTo, set by moveTo and by each lineTo.
    Point position{};

    // Null for a screen device; surfaceOf maps null to the empty noSurface.
    ImageObject* target() const {
        if (memory) return image;
        return surface;
    }
};

namespace {

// Swaps the low and high bytes: ColourRef 0x0000FF becomes pixel 0xFF0000. The swap is its own
// inverse.
std::uint32_t toPixel(ColourRef colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Monochrome surfaces take the nearer of black and white, as a two-entry palette does.
std::uint32_t toMonochrome(ColourRef colour) {
    // Example: 0x808080 is 48,387 from white and 49,152 from black, so it gives 1; 0x7F7F7F gives
    // 0.
    const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    const int toBlack = red * red + green * green + blue * blue;
    const int toWhite =
        (255 - red) * (255 - red) + (255 - green) * (255 - green) + (255 - blue) * (255 - blue);
    return toWhite < toBlack ? 1 : 0;
}

// Colour images store 0xRRGGBB and monochrome ones store 0 or 1.
std::uint32_t surfaceValue(const ImageObject& image, ColourRef colour) {
    return image.monochrome ? toMonochrome(colour) : toPixel(colour);
}

// The pixels a device may touch: its surface, narrowed by the clip rectangle.
Rect drawableArea(const DeviceObject& device, const ImageObject& image) {
    // Empty for noSurface, so drawing on a screen device touches nothing. A clip lying outside the
    // image leaves right below left, and callers' loops then run zero times.
    Rect area{0, 0, image.width, image.height};
    if (device.clipped) {
        area.left = std::max(area.left, device.clip.left);
        area.top = std::max(area.top, device.clip.top);
        area.right = std::min(area.right, device.clip.right);
        area.bottom = std::min(area.bottom, device.clip.bottom);
    }
    return area;
}

// Every pixel starts at 0, which is black in either format.
std::unique_ptr<ImageObject> newImage(std::int32_t width, std::int32_t height, bool monochrome) {
    auto image = std::make_unique<ImageObject>();
    image->width = width;
    image->height = height;
    image->monochrome = monochrome;
    image->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return image;
}

// The bytes 36 00 00 00 give 54.
std::uint32_t readLittleEndian(const unsigned char* bytes, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Decodes an uncompressed 24- or 32-bit BMP file; null when the bytes are not one or are cut short.
Image decodeBitmapFile(const unsigned char* file, std::size_t size) {
    // Fewer than 54 bytes cannot hold the file header and the 40-byte info header whose fields are
    // read below.
    if (size < 54 || file[0] != 'B' || file[1] != 'M') return nullptr;
    const std::uint32_t dataOffset = readLittleEndian(file + 10, 4);
    const std::uint32_t headerSize = readLittleEndian(file + 14, 4);
    const auto width = static_cast<std::int32_t>(readLittleEndian(file + 18, 4));
    const auto rawHeight = static_cast<std::int32_t>(readLittleEndian(file + 22, 4));
    const std::uint32_t bitsPerPixel = readLittleEndian(file + 28, 2);
    const std::uint32_t compression = readLittleEndian(file + 30, 4);
    if (headerSize < 40 || width <= 0 || rawHeight == 0 || compression != 0 ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || width > 65536 || rawHeight > 65536 ||
        rawHeight < -65536)
        return nullptr;
    // A positive height stores rows bottom-up and a negative one top-down.
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to whole 4-byte words: 3 pixels of 24 bits take 9 bytes, so the stride is
    // 12.
    const std::size_t stride =
        (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t{3};
    // dataOffset is tested first so that size - dataOffset cannot wrap. Dividing by stride, rather
    // than multiplying stride by height, keeps the check free of overflow.
    if (dataOffset > size || (size - dataOffset) / stride < static_cast<std::size_t>(height))
        return nullptr;
    auto image = newImage(width, height, false);
    for (std::int32_t row = 0; row < height; ++row) {
        const unsigned char* line = file + dataOffset + stride * static_cast<std::size_t>(row);
        const std::int32_t y = bottomUp ? height - 1 - row : row;
        for (std::int32_t x = 0; x < width; ++x) {
            const unsigned char* p = line + static_cast<std::size_t>(x) * bytesPerPixel;
            // Each pixel is stored as blue, green, red; the fourth byte of a 32-bit pixel is
            // skipped.
            image->at(x, y) = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
    // Counted as an image so that deleteImage balances it.
    countCreated(ObjectKind::image);
    return image.release();
}

// A device's surface, or an empty one for devices without (the screen).
ImageObject noSurface;

ImageObject& surfaceOf(Device device) {
    ImageObject* image = device ? device->target() : nullptr;
    return image ? *image : noSurface;
}

} // namespace

// Colours are masked to 24 bits here and in the brush and colour setters, so the top byte of a
// ColourRef never reaches a pixel.
Pen createPen(PenStyle style, std::int32_t width, ColourRef colour) {
    countCreated(ObjectKind::pen);
    return new PenObject{style, width, colour & 0xFFFFFF, false};
}

Brush createSolidBrush(ColourRef colour) {
    countCreated(ObjectKind::brush);
    return new BrushObject{colour & 0xFFFFFF, false};
}

Font createFont(const FontDescription& description) {
    countCreated(ObjectKind::font);
    return new FontObject{description, false};
}

Pen nullPen() {
    return &stockNullPen;
}

// Null and stock pens are ignored and not counted; deleteBrush and deleteFont follow the same
// rule.
void deletePen(Pen pen) {
    if (!pen || pen->stock) return;
    countDeleted(ObjectKind::pen);
    delete pen;
}

void deleteBrush(Brush brush) {
    if (!brush || brush->stock) return;
    countDeleted(ObjectKind::brush);
    delete brush;
}

void deleteFont(Font font) {
    if (!font || font->stock) return;
    countDeleted(ObjectKind::font);
    delete font;
}

Pen currentPen(Device device) {
    return device ? device->pen : nullptr;
}
Brush currentBrush(Device device) {
    return device ? device->brush : nullptr;
}
Font currentFont(Device device) {
    return device ? device->font : nullptr;
}

// Returns the pen selected before, for the caller to restore. A null device or pen changes nothing
// and returns null.
Pen selectPen(Device device, Pen pen) {
    if (!device || !pen) return nullptr;
    return std::exchange(device->pen, pen);
}

Brush selectBrush(Device device, Brush brush) {
    if (!device || !brush) return nullptr;
    return std::exchange(device->brush, brush);
}

Font selectFont(Device device, Font font) {
    if (!device || !font) return nullptr;
    return std::exchange(device->font, font);
}

void setTransparentBackgroundMode(Device /*device*/) {
    // Only text and hatched brushes paint a background, and neither is drawn here.
}

// Returns the previous colour, or 0 for a null device.
ColourRef setBackgroundColour(Device device, ColourRef colour) {
    if (!device) return 0;
    return std::exchange(device->background, colour & 0xFFFFFF);
}

ColourRef setTextColour(Device device, ColourRef colour) {
    if (!device) return 0;
    return std::exchange(device->text, colour & 0xFFFFFF);
}

void setCopyPenMode(Device /*device*/) {
    // Copying the pen is the only raster mode this backend draws with.
}

// The region counters move together, so their balance stays zero while each call still shows in
// the created total. The rectangle is normalised, so (10,10,0,0) becomes (0,0,10,10), and it
// replaces any earlier clip rather than narrowing it.
void setClipRect(Device device, const Rect& rect) {
    countCreated(ObjectKind::region);
    if (device) {
        device->clipped = true;
        device->clip = Rect{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    }
    countDeleted(ObjectKind::region);
}

// Right and bottom edges are exclusive. The rectangle is cut to the drawable area, so a clip that
// misses it leaves the loops empty.
void fillRect(Device device, const Rect& rect, Brush brush) {
    if (!device) return;
    ImageObject& image = surfaceOf(device);
    if (!brush || rect.right <= rect.left || rect.bottom <= rect.top) return;
    const Rect area = drawableArea(*device, image);
    const std::uint32_t value = surfaceValue(image, brush->colour);
    const std::int32_t left = std::max(rect.left, area.left),
                       right = std::min(rect.right, area.right);
    const std::int32_t top = std::max(rect.top, area.top),
                       bottom = std::min(rect.bottom, area.bottom);
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x)
            image.at(x, y) = value;
}

void moveTo(Device device, std::int32_t x, std::int32_t y) {
    if (device) device->position = Point{x, y};
}

// The current point moves to the end even when nothing is drawn, as with a null pen or a
// zero-length line.
void lineTo(Device device, std::int32_t x, std::int32_t y) {
    if (!device) return;
    const Point from = std::exchange(device->position, Point{x, y});
    ImageObject& image = surfaceOf(device);
    if (device->pen->style == PenStyle::none) return;
    const Rect area = drawableArea(*device, image);
    const std::uint32_t value = surfaceValue(image, device->pen->colour);
    // One pixel per step along the major axis, from the start pixel up to but not including
    // the end pixel. The minor coordinate is the ideal one rounded to the nearest pixel, a tie
    // going to the smaller coordinate whichever way the line runs, as GDI draws. The closed
    // form lets the walk begin and stop at the surface's edges however long the line is.
    const std::int64_t dx = static_cast<std::int64_t>(x) - from.x;
    const std::int64_t dy = static_cast<std::int64_t>(y) - from.y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t major = std::abs(xMajor ? dx : dy), minorDelta = xMajor ? dy : dx;
    if (major == 0) return;
    const int stepMajor = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t majorStart = xMajor ? from.x : from.y, minorStart = xMajor ? from.y : from.x;
    const std::int64_t low = xMajor ? area.left : area.top,
                       high = xMajor ? area.right : area.bottom;
    // first and last limit i so that the major coordinate stays inside [low, high): a rightward
    // line from x -10 with low 0 starts its walk at i 10. The minor coordinate is still checked
    // pixel by pixel.
    const std::int64_t first =
        std::max<std::int64_t>(0, stepMajor > 0 ? low - majorStart : majorStart - high + 1);
    const std::int64_t last =
        std::min<std::int64_t>(major - 1, stepMajor > 0 ? high - 1 - majorStart : majorStart - low);
    // Rounds a / b up for positive b. C++ division truncates toward zero, so for a negative
    // numerator, truncating its magnitude and negating already rounds up.
    const auto ceilDiv = [](std::int64_t a, std::int64_t b) {
        return a >= 0 ? (a + b - 1) / b : -((-a) / b);
    };
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t m = majorStart + stepMajor * i;
        // ceil((2·i·d − M) / 2M) is the nearest integer to i·d/M, with a tie rounding down. From
        // (0,0) to (4,1), M is 4 and d is 1, giving minor values 0,0,0,1 for i 0..3; at i 2 the
        // tie 0.5 takes 0.
        const std::int64_t n = minorStart + ceilDiv(2 * i * minorDelta - major, 2 * major);
        const std::int64_t px = xMajor ? m : n, py = xMajor ? n : m;
        if (px >= area.left && px < area.right && py >= area.top && py < area.bottom)
            image.at(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)) = value;
    }
}

// The device starts with its own 1 x 1 monochrome image, so images made compatible with a fresh
// memory device are monochrome.
Device createMemoryDevice(Device /*compatibleWith*/) {
    countCreated(ObjectKind::memoryDevice);
    auto* device = new DeviceObject;
    device->memory = true;
    device->defaultImage = newImage(1, 1, true);
    device->image = device->defaultImage.get();
    device->image->selectedInto = device;
    return device;
}

// Deletes only memory devices. The selected image is marked free so deleteImage can release it;
// the default image goes with the device.
void deleteMemoryDevice(Device device) {
    if (!device || !device->memory) return;
    if (device->image && device->image->selectedInto == device)
        device->image->selectedInto = nullptr;
    countDeleted(ObjectKind::memoryDevice);
    delete device;
}

// The image is monochrome only when the device is a memory device whose selected image is
// monochrome; a null or surface device gives colour. Negative sizes fail, and zero sizes give an
// empty image.
Image createCompatibleImage(Device device, std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    const bool monochrome = device && device->memory && device->image && device->image->monochrome;
    countCreated(ObjectKind::image);
    return newImage(width, height, monochrome).release();
}

Image createMonochromeImage(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    countCreated(ObjectKind::image);
    return newImage(width, height, true).release();
}

// Fails for devices that are not memory devices, for window surfaces and for images held by
// another device. Selecting the image already held succeeds again. Returns the image selected
// before, which is no longer marked as held.
Image selectImage(Device device, Image image) {
    if (!device || !device->memory || !image || image->isSurface) return nullptr;
    if (image->selectedInto && image->selectedInto != device) return nullptr;
    Image previous = device->image;
    if (previous) previous->selectedInto = nullptr;
    device->image = image;
    image->selectedInto = device;
    return previous;
}

// Window surfaces are refused too; soft::destroySurface ends them.
void deleteImage(Image image) {
    // As with the system's bitmaps, an image still selected into a device is not deleted.
    if (!image || image->selectedInto || image->isSurface) return;
    countDeleted(ObjectKind::image);
    delete image;
}

// Each call decodes a new image from the registered file, which the caller ends with deleteImage.
// Answers null when nothing is registered or the file is not a supported BMP.
Image loadPicture(std::int32_t resourceId) {
    const unsigned char* file = nullptr;
    std::size_t size = 0;
    if (!findEmbeddedPicture(resourceId, file, size)) return nullptr;
    return decodeBitmapFile(file, size);
}

bool imageSize(Image image, std::int32_t& width, std::int32_t& height) {
    if (!image) return false;
    width = image->width;
    height = image->height;
    return true;
}

// Copies the width x height block at (sourceX, sourceY) to (x, y), cut to the destination's
// drawable area. Pixels whose source lies outside the source image keep their old value; -1 in
// values marks them.
void copyBlock(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height, Device source, std::int32_t sourceX, std::int32_t sourceY,
               BlockMode mode) {
    if (!destination || !source || width <= 0 || height <= 0) return;
    ImageObject& to = surfaceOf(destination);
    ImageObject& from = surfaceOf(source);
    const Rect area = drawableArea(*destination, to);
    // Read the whole source block first: source and destination may be the same surface.
    const std::int64_t left = std::max<std::int64_t>(area.left, x);
    const std::int64_t top = std::max<std::int64_t>(area.top, y);
    const std::int64_t right = std::min<std::int64_t>(area.right, std::int64_t{x} + width);
    const std::int64_t bottom = std::min<std::int64_t>(area.bottom, std::int64_t{y} + height);
    if (left >= right || top >= bottom) return;
    // A colour source becomes monochrome by matching the source's background colour: that colour
    // gives 1 and any other gives 0. A monochrome source becomes colour with 1 as the
    // destination's background colour and 0 as its text colour.
    const std::uint32_t sourceKey = toPixel(source->background);
    const std::uint32_t oneAs = toPixel(destination->background);
    const std::uint32_t zeroAs = toPixel(destination->text);
    std::vector<std::int64_t> values;
    values.reserve(static_cast<std::size_t>((right - left) * (bottom - top)));
    for (std::int64_t py = top; py < bottom; ++py) {
        for (std::int64_t px = left; px < right; ++px) {
            const std::int64_t sx = px - x + sourceX, sy = py - y + sourceY;
            if (sx < 0 || sy < 0 || sx >= from.width || sy >= from.height) {
                values.push_back(-1);
                continue;
            }
            std::uint32_t value =
                from.at(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
            if (from.monochrome && !to.monochrome) value = value ? oneAs : zeroAs;
            if (!from.monochrome && to.monochrome) value = value == sourceKey ? 1 : 0;
            values.push_back(value);
        }
    }
    std::size_t next = 0;
    for (std::int64_t py = top; py < bottom; ++py) {
        for (std::int64_t px = left; px < right; ++px) {
            const std::int64_t value = values[next++];
            if (value < 0) continue;
            std::uint32_t& target =
                to.at(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py));
            const auto s = static_cast<std::uint32_t>(value);
            // invert XORs the source into the destination and and_ ANDs it, value by stored value;
            // on monochrome targets both act on 0 and 1.
            switch (mode) {
            case BlockMode::copy:
                target = s;
                break;
            case BlockMode::invert:
                target ^= s;
                break;
            case BlockMode::and_:
                target &= s;
                break;
            }
        }
    }
}

namespace {

// Source block fully inside its image, as the system's blend demands.
bool sourceInside(const ImageObject& from, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height) {
    // The sums are made in 64 bits so that a position near the int32 limit cannot wrap.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && std::int64_t{x} + width <= from.width &&
           std::int64_t{y} + height <= from.height;
}

// The offsets i in [0, size) for which start + i lies in [low, high).
struct Span {
    std::int64_t first, end;
};
// Start -3 and size 10 in [0, 5) give offsets 3 to 7, which are positions 0 to 4. Taking the max
// keeps an empty span's end no smaller than its first.
Span visibleSpan(std::int64_t start, std::int64_t size, std::int64_t low, std::int64_t high) {
    const std::int64_t first = std::max<std::int64_t>(0, low - start);
    const std::int64_t end = std::min<std::int64_t>(size, high - start);
    return Span{first, std::max(first, end)};
}

// Nearest source pixel for destination offset i of n, over a source span of m.
std::int64_t scaled(std::int64_t i, std::int64_t n, std::int64_t m) {
    // Rounds down to the source pixel: stretching 2 source pixels over 4 gives 0,0,1,1, and
    // shrinking 4 onto 2 gives 0,2.
    return n == m ? i : i * m / n;
}

// Stretches the source block over the destination block and skips pixels equal to key in the
// source's own format. Unlike softBlend, source pixels outside the source image are skipped rather
// than refused.
bool softTransparentCopy(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, Device source, std::int32_t sourceX,
                         std::int32_t sourceY, std::int32_t sourceWidth, std::int32_t sourceHeight,
                         ColourRef key) {
    if (!destination || !source || width <= 0 || height <= 0 || sourceWidth <= 0 ||
        sourceHeight <= 0)
        return false;
    ImageObject& to = surfaceOf(destination);
    ImageObject& from = surfaceOf(source);
    const Rect area = drawableArea(*destination, to);
    const std::uint32_t keyPixel = from.monochrome ? toMonochrome(key) : toPixel(key);
    const Span columns = visibleSpan(x, width, area.left, area.right);
    const Span rows = visibleSpan(y, height, area.top, area.bottom);
    for (std::int64_t j = rows.first; j < rows.end; ++j) {
        for (std::int64_t i = columns.first; i < columns.end; ++i) {
            const std::int64_t px = x + i, py = y + j;
            const std::int64_t sx = sourceX + scaled(i, width, sourceWidth);
            const std::int64_t sy = sourceY + scaled(j, height, sourceHeight);
            if (px < area.left || px >= area.right || py < area.top || py >= area.bottom) continue;
            if (sx < 0 || sy < 0 || sx >= from.width || sy >= from.height) continue;
            std::uint32_t value =
                from.at(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
            if (value == keyPixel) continue;
            if (from.monochrome != to.monochrome)
                value = from.monochrome ? (value ? 0xFFFFFF : 0) : toMonochrome(toPixel(value));
            to.at(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)) = value;
        }
    }
    return true;
}

// Rounds to nearest: under 0, over 255 and alpha 128 give (32,640 + 127) / 255 = 128.
std::uint32_t blendChannel(std::uint32_t under, std::uint32_t over, std::uint32_t alpha) {
    return (over * alpha + under * (255 - alpha) + 127) / 255;
}

// Blends with one constant alpha, colour images only. A monochrome side or a source block not
// wholly inside its image fails, and a zero size succeeds without drawing.
bool softBlend(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height, Device source, std::int32_t sourceX, std::int32_t sourceY,
               std::int32_t sourceWidth, std::int32_t sourceHeight, std::uint8_t alpha) {
    if (!destination || !source || width < 0 || height < 0) return false;
    ImageObject& to = surfaceOf(destination);
    ImageObject& from = surfaceOf(source);
    if (!sourceInside(from, sourceX, sourceY, sourceWidth, sourceHeight) || to.monochrome ||
        from.monochrome)
        return false;
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return true;
    const Rect area = drawableArea(*destination, to);
    const Span columns = visibleSpan(x, width, area.left, area.right);
    const Span rows = visibleSpan(y, height, area.top, area.bottom);
    for (std::int64_t j = rows.first; j < rows.end; ++j) {
        for (std::int64_t i = columns.first; i < columns.end; ++i) {
            const std::int64_t px = x + i, py = y + j;
            if (px < area.left || px >= area.right || py < area.top || py >= area.bottom) continue;
            const std::uint32_t over =
                from.at(static_cast<std::int32_t>(sourceX + scaled(i, width, sourceWidth)),
                        static_cast<std::int32_t>(sourceY + scaled(j, height, sourceHeight)));
            std::uint32_t& under =
                to.at(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py));
            std::uint32_t blended = 0;
            // Each of the three 8-bit channels is blended on its own; the top byte ends up zero.
            for (int shift = 0; shift < 24; shift += 8)
                blended |= blendChannel((under >> shift) & 0xFF, (over >> shift) & 0xFF, alpha)
                           << shift;
            under = blended;
        }
    }
    return true;
}

// Its address is the non-null library value, so both optional operations are always reported as
// available.
int softLibraryToken = 0;

} // namespace

OptionalBlockOperations::OptionalBlockOperations() : library(&softLibraryToken) {}
OptionalBlockOperations::~OptionalBlockOperations() = default;
TransparentCopyFunction OptionalBlockOperations::transparentCopy() const {
    return library ? &softTransparentCopy : nullptr;
}
BlendFunction OptionalBlockOperations::blend() const {
    return library ? &softBlend : nullptr;
}

bool readSystemVersion(SystemVersion& version) {
    // Reported as an NT-family system, whose transparent copy the toolkit may use.
    version.platformId = 2;
    version.majorVersion = 10;
    version.minorVersion = 0;
    return true;
}

// Each counter is read on its own with relaxed order, so counts taken while other threads draw may
// come from slightly different moments.
ObjectCounts objectCounts() {
    ObjectCounts counts;
    for (std::size_t kind = 0; kind < counts.created.size(); ++kind) {
        counts.created[kind] = createdCount[kind].load(std::memory_order_relaxed);
        counts.deleted[kind] = deletedCount[kind].load(std::memory_order_relaxed);
    }
    return counts;
}

namespace soft {

// Sizes below zero become zero. isSurface keeps the surface away from selectImage and deleteImage.
Image createSurface(std::int32_t width, std::int32_t height) {
    auto surface = newImage(std::max(width, 0), std::max(height, 0), false);
    surface->isSurface = true;
    return surface.release();
}

// Deletes only surfaces; plain images are left alone.
void destroySurface(Image surface) {
    if (surface && surface->isSurface) delete surface;
}

// Keeps the overlapping top-left block, and new pixels are black. A 4 x 3 surface resized to 2 x 5
// keeps columns 0-1 of rows 0-2, and rows 3-4 are black.
void resizeSurface(Image surface, std::int32_t width, std::int32_t height) {
    if (!surface || !surface->isSurface) return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < std::min(height, surface->height); ++y)
        for (std::int32_t x = 0; x < std::min(width, surface->width); ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] = surface->at(x, y);
    surface->width = width;
    surface->height = height;
    surface->pixels = std::move(pixels);
}

// The device only points to the surface, so the surface has to outlive it.
Device createSurfaceDevice(Image surface) {
    auto* device = new DeviceObject;
    device->surface = surface;
    return device;
}

// Refuses memory devices, just as deleteMemoryDevice refuses surface devices.
void deleteSurfaceDevice(Device device) {
    if (device && !device->memory) delete device;
}

std::uint32_t pixel(Image image, std::int32_t x, std::int32_t y) {
    if (!image || !image->contains(x, y)) return 0;
    const std::uint32_t value = image->at(x, y);
    return image->monochrome ? (value ? 0xFFFFFF : 0) : value;
}

void setPixel(Image image, std::int32_t x, std::int32_t y, std::uint32_t rgb) {
    if (!image || !image->contains(x, y)) return;
    // On monochrome images any non-zero colour stores 1, so 0x000001 reads back as 0xFFFFFF.
    image->at(x, y) = image->monochrome ? (rgb & 0xFFFFFF ? 1 : 0) : rgb & 0xFFFFFF;
}

} // namespace soft

} // namespace platform
