// Test surfaces on the software backend (an image in a memory device, read directly), with
// the pointer and keys of the in-memory window system.
#include "platform/headless/headless.h"
#include "platform/soft/pixels.h"
#include "tests/gui/test_surface.h"

namespace guitest {

// The device, the image drawn into, and the image the device held before, which the destructor
// selects back.
struct TestSurface::Parts {
    platform::Device device = nullptr;
    platform::Image image = nullptr;
    platform::Image previous = nullptr;
};

// The device and image are made with no reference device, the image is selected in, and every
// pixel is set so the surface starts in one known colour.
TestSurface::TestSurface(std::int32_t width, std::int32_t height, std::uint32_t rgb)
    : width(width), height(height), parts(std::make_unique<Parts>()) {
    parts->device = platform::createMemoryDevice(nullptr);
    parts->image = platform::createCompatibleImage(nullptr, width, height);
    parts->previous = platform::selectImage(parts->device, parts->image);
    fill(rgb);
}

// The image is selected out before the device and image are deleted, the reverse of construction.
TestSurface::~TestSurface() {
    platform::selectImage(parts->device, parts->previous);
    platform::deleteMemoryDevice(parts->device);
    platform::deleteImage(parts->image);
}

platform::Device TestSurface::device() const {
    return parts->device;
}

// The pixels are read from the image through the software backend, row by row from the top,
// matching the y * width + x indexing in differences.
std::vector<std::uint32_t> TestSurface::pixels() const {
    std::vector<std::uint32_t> all;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            all.push_back(platform::soft::pixel(parts->image, x, y));
    return all;
}

// Reads the image directly, with no copy through the device.
std::uint32_t TestSurface::pixel(std::int32_t x, std::int32_t y) const {
    return platform::soft::pixel(parts->image, x, y);
}

// The image's pixels are written directly rather than drawn through the device, so fill leaves the
// device's selected pen and brush as they are.
void TestSurface::fill(std::uint32_t rgb) {
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            platform::soft::setPixel(parts->image, x, y, rgb);
}

// The caller owns the returned image, as test_surface.h states.
platform::Image
makePicture(std::int32_t width, std::int32_t height,
            const std::function<std::uint32_t(std::int32_t, std::int32_t)>& pixelAt) {
    platform::Image image = platform::createCompatibleImage(nullptr, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            platform::soft::setPixel(image, x, y, pixelAt(x, y));
    return image;
}

// The in-memory window system always accepts the position, so tests that depend on moveCursor
// always run on this backend.
bool moveCursor(std::int32_t x, std::int32_t y) {
    platform::headless::setCursorPosition(platform::Point{x, y});
    return true;
}

// All six platform::InputKey values are released, then the listed ones are set down. A key listed
// twice is simply set down twice.
bool holdKeys(const std::vector<int>& keys) {
    for (int key = 0; key < 6; ++key)
        platform::headless::setDown(static_cast<platform::InputKey>(key), false);
    for (int key : keys)
        platform::headless::setDown(static_cast<platform::InputKey>(key), true);
    return true;
}

} // namespace guitest
