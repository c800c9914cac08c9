// The editor's picture as the source tree holds it (resources/background.bmp), decoded
// independently of the drawing backends, for comparing what a window shows.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace editortest {

constexpr std::int32_t kPictureWidth = 480;
constexpr std::int32_t kPictureHeight = 285;

// 0xRRGGBB of the picture at (x, y); 0xBAD when the file cannot be read.
inline std::uint32_t picturePixel(std::int32_t x, std::int32_t y) {
    static const std::vector<unsigned char> file = [] {
        std::ifstream in(PLOMTRILL_SOURCE_DIR "/resources/background.bmp", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    if (file.size() != 54u + 410400u) return 0xBAD;
    // 24-bit rows of 1,440 bytes, stored bottom-up after a 54-byte header.
    const unsigned char* p = file.data() + 54 + 1440 * static_cast<std::size_t>(284 - y) +
                             3 * static_cast<std::size_t>(x);
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Counts the pixels of a width x height picture that differ from the editor's picture.
template <typename PixelAt> long differingPixels(PixelAt pixelAt) {
    long differing = 0;
    for (std::int32_t y = 0; y < kPictureHeight; ++y)
        for (std::int32_t x = 0; x < kPictureWidth; ++x)
            if (pixelAt(x, y) != picturePixel(x, y)) ++differing;
    return differing;
}

} // namespace editortest
