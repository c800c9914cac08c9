// Converts a binary PPM (P6, 8 bits per channel) into the 24-bit bottom-up BMP the editor draws as
// its background: 14-byte file header, 40-byte info header, no colour table, rows padded to 4
// bytes.

#include "tools/little_endian.h"
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Both resolution fields carry 800 pixels per inch; drawing ignores them, the header checks do not.
constexpr std::uint32_t kPixelsPerMetre = 31496;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> rgb; // top row first, as PPM stores it
};

// Reads the next header number, skipping whitespace and '#' comments.
std::optional<std::uint32_t> headerNumber(const std::vector<unsigned char>& in, std::size_t& pos) {
    for (;;) {
        while (pos < in.size() && std::isspace(in[pos]))
            ++pos;
        if (pos < in.size() && in[pos] == '#') {
            while (pos < in.size() && in[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    std::uint64_t value = 0;
    const std::size_t start = pos;
    while (pos < in.size() && in[pos] >= '0' && in[pos] <= '9' && value < 1000000) {
        value = value * 10 + static_cast<std::uint64_t>(in[pos++] - '0');
    }
    if (pos == start || value >= 1000000) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<Image> parsePpm(const std::vector<unsigned char>& in) {
    if (in.size() < 2 || in[0] != 'P' || in[1] != '6') return std::nullopt;
    std::size_t pos = 2;
    const auto width = headerNumber(in, pos);
    const auto height = headerNumber(in, pos);
    const auto maxValue = headerNumber(in, pos);
    if (!width || !height || !maxValue || *maxValue != 255 || *width == 0 || *height == 0)
        return std::nullopt;
    ++pos; // the single whitespace byte before the raster
    const std::size_t bytes = static_cast<std::size_t>(*width) * *height * 3;
    if (pos + bytes > in.size()) return std::nullopt;
    Image image;
    image.width = *width;
    image.height = *height;
    image.rgb.assign(in.begin() + static_cast<std::ptrdiff_t>(pos),
                     in.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
    return image;
}

std::vector<unsigned char> encodeBmp(const Image& image) {
    const std::uint32_t rowBytes = (image.width * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = rowBytes * image.height;
    constexpr std::uint32_t headerBytes = 14 + 40;

    std::vector<unsigned char> out;
    out.reserve(headerBytes + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    putU32(out, headerBytes + pixelBytes);
    putU32(out, 0); // reserved
    putU32(out, headerBytes);
    putU32(out, 40);
    putU32(out, image.width);
    putU32(out, image.height); // positive: rows run bottom-up
    putU16(out, 1);            // planes
    putU16(out, 24);           // bits per pixel
    putU32(out, 0);            // BI_RGB, uncompressed
    putU32(out, pixelBytes);
    putU32(out, kPixelsPerMetre);
    putU32(out, kPixelsPerMetre);
    putU32(out, 0); // colours used
    putU32(out, 0); // important colours
    for (std::uint32_t row = image.height; row-- > 0;) {
        const unsigned char* src =
            image.rgb.data() + static_cast<std::size_t>(row) * image.width * 3;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            out.push_back(src[3 * x + 2]);
            out.push_back(src[3 * x + 1]);
            out.push_back(src[3 * x]);
        }
        for (std::uint32_t pad = image.width * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " INPUT.ppm OUTPUT.bmp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    const auto image = parsePpm(bytes);
    if (!image) {
        std::cerr << argv[1] << ": not a binary PPM with 8-bit channels\n";
        return 1;
    }
    const std::vector<unsigned char> bmp = encodeBmp(*image);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
