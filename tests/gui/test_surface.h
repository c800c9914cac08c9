// What the toolkit tests need of the backend under them: a device drawing into pixels the
// test can read, pictures with chosen pixels, and the pointer. One source per backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/surface.h"

namespace guitest {

// A memory device over a 32-bit colour image, standing where a window's device would be.
class TestSurface {
  public:
    TestSurface(std::int32_t width, std::int32_t height, std::uint32_t rgb = 0);
    ~TestSurface();
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    platform::Device device() const;
    // All pixels as 0xRRGGBB, row by row from the top.
    std::vector<std::uint32_t> pixels() const;
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const;
    void fill(std::uint32_t rgb);

    const std::int32_t width;
    const std::int32_t height;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

// A picture in the form a loaded bitmap resource has, with pixelAt(x, y) as 0xRRGGBB.
// The caller owns it (platform::deleteImage, or hand it to a bitmap).
platform::Image
makePicture(std::int32_t width, std::int32_t height,
            const std::function<std::uint32_t(std::int32_t, std::int32_t)>& pixelAt);

// Puts the system's cursor at a screen point; false where the backend cannot.
bool moveCursor(std::int32_t x, std::int32_t y);

// Holds the given keys and buttons down (platform::InputKey order: left, middle, right,
// shift, control, alt) and releases the others; false where the backend cannot.
bool holdKeys(const std::vector<int>& keys);

} // namespace guitest
