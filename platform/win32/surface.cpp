// Drawing through GDI: device contexts, pens, brushes, fonts, clip regions, bitmap
// resources, memory device contexts, block copies and "msimg32.dll" loaded at run time.
#include <windows.h>

#include <array>
#include <atomic>

#include "platform/module_instance.h"
#include "platform/surface.h"

namespace platform {

namespace {

// Editors on several threads draw at once (hosts that open editors from more than one).
std::array<std::atomic<long>, static_cast<int>(ObjectKind::count)> createdCount{};
std::array<std::atomic<long>, static_cast<int>(ObjectKind::count)> deletedCount{};

// Relaxed order is enough: each counter is an independent tally that no other data is published
// through, and objectCounts only reads them.
void countCreated(ObjectKind kind) {
    createdCount[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}
void countDeleted(ObjectKind kind) {
    deletedCount[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}

// The opaque handles are the HDC values themselves, so these casts convert both ways with no
// lookup or allocation.
HDC dc(Device device) {
    return reinterpret_cast<HDC>(device);
}
Device device(HDC handle) {
    return reinterpret_cast<Device>(handle);
}

HINSTANCE resourceModule() {
    // Test programs are not the plug-in DLL: their own executable holds the resources.
    if (void* module = moduleInstanceHandle()) return static_cast<HINSTANCE>(module);
    // moduleInstanceHandle is null until DllMain has run, so a plain executable falls through to
    // its own module handle.
    return GetModuleHandleA(nullptr);
}

using TransparentBltEntry = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
using AlphaBlendEntry = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int,
                                      BLENDFUNCTION);

// The entry points of the last load; the library's address does not change between loads.
TransparentBltEntry transparentBltEntry = nullptr;
// Written by each OptionalBlockOperations constructor that loads the library and read by the two
// wrappers below; every instance shares them.
AlphaBlendEntry alphaBlendEntry = nullptr;

bool systemTransparentCopy(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, Device source, std::int32_t sourceX,
                           std::int32_t sourceY, std::int32_t sourceWidth,
                           std::int32_t sourceHeight, ColourRef key) {
    // A zero or negative destination size answers false without calling the system.
    if (!transparentBltEntry || width <= 0 || height <= 0) return false;
    return transparentBltEntry(dc(destination), x, y, width, height, dc(source), sourceX, sourceY,
                               sourceWidth, sourceHeight, key) != FALSE;
}

bool systemBlend(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, Device source, std::int32_t sourceX, std::int32_t sourceY,
                 std::int32_t sourceWidth, std::int32_t sourceHeight, std::uint8_t alpha) {
    if (!alphaBlendEntry) return false;
    // AC_SRC_OVER with AlphaFormat 0 ignores any per-pixel alpha in the source and applies only
    // the constant: alpha 255 copies the source, 0 leaves the destination, 128 mixes them about
    // half and half.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
    return alphaBlendEntry(dc(destination), x, y, width, height, dc(source), sourceX, sourceY,
                           sourceWidth, sourceHeight, blend) != FALSE;
}

} // namespace

Pen createPen(PenStyle style, std::int32_t width, ColourRef colour) {
    LOGPEN description{};
    // none becomes the system's null pen style, which draws nothing; every other style is solid.
    description.lopnStyle = style == PenStyle::none ? PS_NULL : PS_SOLID;
    description.lopnWidth.x = width;
    description.lopnWidth.y = width;
    // The mask clears the top byte so only red, green and blue reach GDI: 0xFF0000FF becomes
    // 0x000000FF, pure red.
    description.lopnColor = colour & 0xFFFFFF;
    countCreated(ObjectKind::pen);
    return reinterpret_cast<Pen>(CreatePenIndirect(&description));
}

Brush createSolidBrush(ColourRef colour) {
    // Same masking as createPen; the brush count rises only when the system made one, so a failure
    // answers null without being counted.
    LOGBRUSH description{BS_SOLID, colour & 0xFFFFFF, 0};
    HBRUSH brush = CreateBrushIndirect(&description);
    if (!brush) {
        GetLastError();
        return nullptr;
    }
    countCreated(ObjectKind::brush);
    return reinterpret_cast<Brush>(brush);
}

Font createFont(const FontDescription& description) {
    LOGFONTA font{};
    font.lfHeight = description.height;
    font.lfWeight = description.weight;
    font.lfItalic = description.italic;
    font.lfUnderline = description.underline;
    font.lfStrikeOut = description.strikeOut;
    font.lfCharSet = description.charSet;
    font.lfOutPrecision = description.outputPrecision;
    font.lfClipPrecision = description.clipPrecision;
    font.lfQuality = description.quality;
    font.lfPitchAndFamily = description.pitchAndFamily;
    // At most 31 characters are copied, stopping at the first zero; lfFaceName was zeroed above,
    // so the name always ends with a zero byte.
    for (std::size_t i = 0; i + 1 < sizeof font.lfFaceName && description.faceName[i]; ++i)
        font.lfFaceName[i] = description.faceName[i];
    countCreated(ObjectKind::font);
    return reinterpret_cast<Font>(CreateFontIndirectA(&font));
}

Pen nullPen() {
    // A stock object owned by the system: it is not counted as created and is never deleted.
    return reinterpret_cast<Pen>(GetStockObject(NULL_PEN));
}

void deletePen(Pen pen) {
    // Null and the stock null pen are skipped, which keeps the pen counts matched to createPen
    // calls.
    if (!pen || pen == nullPen()) return;
    countDeleted(ObjectKind::pen);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

void deleteBrush(Brush brush) {
    if (!brush) return;
    countDeleted(ObjectKind::brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

void deleteFont(Font font) {
    if (!font) return;
    countDeleted(ObjectKind::font);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

Pen currentPen(Device handle) {
    return reinterpret_cast<Pen>(GetCurrentObject(dc(handle), OBJ_PEN));
}
Brush currentBrush(Device handle) {
    return reinterpret_cast<Brush>(GetCurrentObject(dc(handle), OBJ_BRUSH));
}
Font currentFont(Device handle) {
    return reinterpret_cast<Font>(GetCurrentObject(dc(handle), OBJ_FONT));
}

Pen selectPen(Device handle, Pen pen) {
    // SelectObject answers the object of the same kind that was selected before; selecting that
    // one back restores the device.
    return reinterpret_cast<Pen>(SelectObject(dc(handle), reinterpret_cast<HGDIOBJ>(pen)));
}
Brush selectBrush(Device handle, Brush brush) {
    return reinterpret_cast<Brush>(SelectObject(dc(handle), reinterpret_cast<HGDIOBJ>(brush)));
}
Font selectFont(Device handle, Font font) {
    return reinterpret_cast<Font>(SelectObject(dc(handle), reinterpret_cast<HGDIOBJ>(font)));
}

void setTransparentBackgroundMode(Device handle) {
    SetBkMode(dc(handle), TRANSPARENT);
}

ColourRef setBackgroundColour(Device handle, ColourRef colour) {
    const COLORREF previous = SetBkColor(dc(handle), colour & 0xFFFFFF);
    // CLR_INVALID means the call failed; it is reported as 0, the same value as a previous black.
    return previous == CLR_INVALID ? 0 : previous;
}

ColourRef setTextColour(Device handle, ColourRef colour) {
    const COLORREF previous = SetTextColor(dc(handle), colour & 0xFFFFFF);
    return previous == CLR_INVALID ? 0 : previous;
}

void setCopyPenMode(Device handle) {
    SetROP2(dc(handle), R2_COPYPEN);
}

void setClipRect(Device handle, const Rect& rect) {
    // SelectClipRgn uses a copy of the region, so deleting it right after leaves the clip in place
    // and keeps the region counts level.
    HRGN region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    countCreated(ObjectKind::region);
    SelectClipRgn(dc(handle), region);
    DeleteObject(region);
    countDeleted(ObjectKind::region);
}

void fillRect(Device handle, const Rect& rect, Brush brush) {
    // The system would fill a one-pixel strip for an inverted rectangle; nothing is meant.
    if (rect.right <= rect.left || rect.bottom <= rect.top || !brush) return;
    // FillRect excludes the right and bottom edges, which gives the half-open range the header
    // promises.
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(dc(handle), &area, reinterpret_cast<HBRUSH>(brush));
}

void moveTo(Device handle, std::int32_t x, std::int32_t y) {
    MoveToEx(dc(handle), x, y, nullptr);
}
void lineTo(Device handle, std::int32_t x, std::int32_t y) {
    LineTo(dc(handle), x, y);
}

Device createMemoryDevice(Device compatibleWith) {
    // A null compatibleWith gives a device compatible with the screen; only a successful creation
    // is counted, matching deleteMemoryDevice, which skips null.
    HDC memory = CreateCompatibleDC(dc(compatibleWith));
    if (memory) countCreated(ObjectKind::memoryDevice);
    return device(memory);
}

void deleteMemoryDevice(Device handle) {
    if (!handle) return;
    countDeleted(ObjectKind::memoryDevice);
    DeleteDC(dc(handle));
}

Image createCompatibleImage(Device handle, std::int32_t width, std::int32_t height) {
    // Negative sizes answer null before the system sees them; a zero size is passed through.
    if (width < 0 || height < 0) return nullptr;
    HBITMAP image = CreateCompatibleBitmap(dc(handle), width, height);
    if (image) countCreated(ObjectKind::image);
    return reinterpret_cast<Image>(image);
}

Image createMonochromeImage(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    // One plane of one bit per pixel; with no initial bits given, the pixel contents are not set.
    HBITMAP image = CreateBitmap(width, height, 1, 1, nullptr);
    if (image) countCreated(ObjectKind::image);
    return reinterpret_cast<Image>(image);
}

Image selectImage(Device handle, Image image) {
    return reinterpret_cast<Image>(SelectObject(dc(handle), reinterpret_cast<HGDIOBJ>(image)));
}

void deleteImage(Image image) {
    if (!image) return;
    // Counted only when DeleteObject reports success, so a refused delete leaves the image counted
    // as live.
    if (DeleteObject(reinterpret_cast<HGDIOBJ>(image))) countDeleted(ObjectKind::image);
}

Image loadPicture(std::int32_t resourceId) {
    // MAKEINTRESOURCE carries a 16-bit identifier, so only the low 16 bits are used: 0x10065 loads
    // resource 0x65, the same as 101.
    HBITMAP picture = LoadBitmapA(resourceModule(), MAKEINTRESOURCEA(resourceId & 0xFFFF));
    if (picture) countCreated(ObjectKind::image);
    return reinterpret_cast<Image>(picture);
}

bool imageSize(Image image, std::int32_t& width, std::int32_t& height) {
    BITMAP description{};
    // GetObjectA answers 0 for a handle it cannot describe, which gives false; width and height
    // are then left untouched.
    if (!image || !GetObjectA(reinterpret_cast<HGDIOBJ>(image), sizeof description, &description))
        return false;
    width = description.bmWidth;
    height = description.bmHeight;
    return true;
}

void copyBlock(Device destination, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height, Device source, std::int32_t sourceX, std::int32_t sourceY,
               BlockMode mode) {
    // Negative sizes would make the system mirror the block; nothing is meant.
    if (width <= 0 || height <= 0) return;
    // Modes other than copy and invert fall to SRCAND; the colour and monochrome conversions
    // described in the header are BitBlt's own, using the devices' background and text colours.
    const DWORD operation = mode == BlockMode::copy     ? SRCCOPY
                            : mode == BlockMode::invert ? SRCINVERT
                                                        : SRCAND;
    BitBlt(dc(destination), x, y, width, height, dc(source), sourceX, sourceY, operation);
}

OptionalBlockOperations::OptionalBlockOperations() {
    // The handle is stored even when null, which makes loaded() false and both accessors answer
    // null.
    HMODULE module = LoadLibraryA("msimg32.dll");
    library = module;
    // Each successful load overwrites the shared entry points; an export the module lacks sets its
    // entry to null.
    if (module) {
        transparentBltEntry = reinterpret_cast<TransparentBltEntry>(
            reinterpret_cast<void*>(GetProcAddress(module, "TransparentBlt")));
        alphaBlendEntry = reinterpret_cast<AlphaBlendEntry>(
            reinterpret_cast<void*>(GetProcAddress(module, "AlphaBlend")));
    }
}

OptionalBlockOperations::~OptionalBlockOperations() {
    // Releases only this object's load; the system unloads the library when its last load is
    // freed.
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

TransparentCopyFunction OptionalBlockOperations::transparentCopy() const {
    // The caller receives the wrapper, not the raw entry, so it works with this header's types and
    // gets the size check above.
    return library && transparentBltEntry ? &systemTransparentCopy : nullptr;
}

BlendFunction OptionalBlockOperations::blend() const {
    return library && alphaBlendEntry ? &systemBlend : nullptr;
}

bool readSystemVersion(SystemVersion& version) {
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The cast is needed because GetVersionExA takes the basic structure; the larger size in
    // dwOSVersionInfoSize tells it the extended one was passed.
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
#pragma GCC diagnostic pop
    version.platformId = info.dwPlatformId;
    version.majorVersion = info.dwMajorVersion;
    version.minorVersion = info.dwMinorVersion;
    return true;
}

ObjectCounts objectCounts() {
    ObjectCounts counts;
    // Each counter is loaded on its own, so counts of different kinds may come from slightly
    // different moments; made minus freed is what this backend counts as outstanding per kind.
    for (std::size_t kind = 0; kind < counts.created.size(); ++kind) {
        counts.created[kind] = createdCount[kind].load(std::memory_order_relaxed);
        counts.deleted[kind] = deletedCount[kind].load(std::memory_order_relaxed);
    }
    return counts;
}

} // namespace platform
