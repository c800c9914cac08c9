// Drawing services under the GUI toolkit: devices with pen, brush and font state, fills,
// lines, a rectangular clip, images, memory devices and block copies. CMake links one
// backend: gdi (win32/) or soft (soft/, software pixels). Window devices come from window.h.
#pragma once

#include <array>
#include <cstdint>

// [main thread] for every function here (the user-interface thread). Handles are opaque; each
// backend maps them onto its own objects (GDI handles in win32/, pixel surfaces in soft/).
namespace platform {

struct DeviceObject;
struct ImageObject;
struct PenObject;
struct BrushObject;
struct FontObject;
using Device = DeviceObject*; // where drawing goes: a window's or a memory device
using Image = ImageObject*;   // a picture in memory, colour or monochrome
using Pen = PenObject*;
using Brush = BrushObject*;
using Font = FontObject*;

// A colour as the system takes it: red | green << 8 | blue << 16.
using ColourRef = std::uint32_t;
constexpr ColourRef colourRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return red | (green << 8) | (static_cast<std::uint32_t>(blue) << 16);
}

struct Rect {
    std::int32_t left, top, right, bottom;
};
struct Point {
    std::int32_t x, y;
};

enum class PenStyle { solid, none };

struct FontDescription {
    std::int32_t height = 0; // negative: a character height in pixels
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::uint8_t charSet = 0;
    std::uint8_t outputPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    std::array<char, 32> faceName{};
};

// Block copies combine source S and destination D per pixel.
enum class BlockMode {
    copy,   // D = S
    invert, // D = D xor S
    and_,   // D = D and S
};

// --- Drawing objects; each create is balanced by a delete, except the stock null pen ---
Pen createPen(PenStyle style, std::int32_t width, ColourRef colour);
Brush createSolidBrush(ColourRef colour); // null when it cannot be made
Font createFont(const FontDescription& description);
Pen nullPen();
void deletePen(Pen pen);
void deleteBrush(Brush brush);
void deleteFont(Font font);

// The object the device has selected now, and selection answering the previous one.
Pen currentPen(Device device);
Brush currentBrush(Device device);
Font currentFont(Device device);
Pen selectPen(Device device, Pen pen);
Brush selectBrush(Device device, Brush brush);
Font selectFont(Device device, Font font);

// --- Device state ---
void setTransparentBackgroundMode(Device device);
ColourRef setBackgroundColour(Device device, ColourRef colour); // answers the previous one
ColourRef setTextColour(Device device, ColourRef colour);       // answers the previous one
void setCopyPenMode(Device device);
// Clips every later drawing to rect, in device pixels. A rectangle region is made, selected
// and deleted; an inverted rectangle is taken with its corners swapped, an empty one clips all.
void setClipRect(Device device, const Rect& rect);

// --- Drawing ---
// Fills [left, right) x [top, bottom) with brush; an empty or inverted rectangle fills nothing.
void fillRect(Device device, const Rect& rect, Brush brush);
// Lines with the selected pen: each includes its start pixel and excludes its end pixel.
void moveTo(Device device, std::int32_t x, std::int32_t y);
void lineTo(Device device, std::int32_t x, std::int32_t y);

// --- Memory devices and images ---
// A memory device compatible with device (the screen for null); it starts with a 1 x 1
// monochrome image selected. Deleted with deleteMemoryDevice.
Device createMemoryDevice(Device compatibleWith);
void deleteMemoryDevice(Device device);
// An image in device's format (monochrome when device is a memory device holding a
// monochrome image). Null for a negative size.
Image createCompatibleImage(Device device, std::int32_t width, std::int32_t height);
Image createMonochromeImage(std::int32_t width, std::int32_t height);
Image selectImage(Device device, Image image); // answers the previous one
void deleteImage(Image image);
// The library's picture with this resource identifier, or null when there is none: the
// binary's bitmap resources (gdi), or the pictures registered in embedded_pictures.h (soft).
Image loadPicture(std::int32_t resourceId);
// The image's size; false for a null or unknown handle.
bool imageSize(Image image, std::int32_t& width, std::int32_t& height);

// Copies a width x height block from source at (sourceX, sourceY) to destination at (x, y),
// clipped to the destination's clip and to both images. Colour to monochrome: pixels equal to
// the source's background colour become 1 (white), others 0; monochrome to colour: 1 becomes
// the destination's background colour, 0 its text colour. Nothing for a size <= 0.
void copyBlock(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height, Device source, std::int32_t sourceX, std::int32_t sourceY,
               BlockMode mode);

// --- Optional block operations ("msimg32.dll" on Windows) ---
// Copies a block leaving out the pixels of colour key.
using TransparentCopyFunction = bool (*)(Device destination, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height, Device source,
                                         std::int32_t sourceX, std::int32_t sourceY,
                                         std::int32_t sourceWidth, std::int32_t sourceHeight,
                                         ColourRef key);
// Blends a block source-over the destination with a constant opacity (0 … 255).
using BlendFunction = bool (*)(Device destination, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height, Device source,
                               std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                               std::int32_t sourceHeight, std::uint8_t alpha);

// Owns one load of the system library that offers the two optional operations.
class OptionalBlockOperations {
  public:
    OptionalBlockOperations();
    ~OptionalBlockOperations();
    OptionalBlockOperations(const OptionalBlockOperations&) = delete;
    OptionalBlockOperations& operator=(const OptionalBlockOperations&) = delete;

    bool loaded() const { return library != nullptr; }
    // Entry points of the loaded library, null when it lacks them; valid while this lives.
    TransparentCopyFunction transparentCopy() const;
    BlendFunction blend() const;

  private:
    void* library = nullptr;
};

// The system's platform identifier (2 and more: the NT family) and version numbers.
struct SystemVersion {
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
};
bool readSystemVersion(SystemVersion& version);

// --- Bookkeeping, so that callers can see which settings made new objects ---
enum class ObjectKind { pen, brush, font, region, image, memoryDevice, count };
struct ObjectCounts {
    std::array<long, static_cast<int>(ObjectKind::count)> created{};
    std::array<long, static_cast<int>(ObjectKind::count)> deleted{};
    long made(ObjectKind kind) const { return created[static_cast<int>(kind)]; }
    long freed(ObjectKind kind) const { return deleted[static_cast<int>(kind)]; }
};
// Objects this backend created and deleted since the program started.
ObjectCounts objectCounts();

} // namespace platform
