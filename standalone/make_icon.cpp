// plomtrill-make-icon: the program's menu icon, made at build time from the editor's picture
// (resources/background.bmp): the whole picture averaged down into a square PNG with
// transparent margins above and below.
// Usage: plomtrill-make-icon background.bmp size icon.png
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

std::uint32_t little(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: plomtrill-make-icon background.bmp size icon.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bmp(std::istreambuf_iterator<char>(in), {});
    // An uncompressed bottom-up 24-bit picture, as the resources hold it.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || little(bmp, 30) != 0 ||
        (little(bmp, 28) & 0xFFFF) != 24) {
        std::fprintf(stderr, "plomtrill-make-icon: %s is no 24-bit BMP\n", argv[1]);
        return 1;
    }
    const int width = static_cast<int>(little(bmp, 18));
    const int height = static_cast<int>(little(bmp, 22));
    const std::size_t offset = little(bmp, 10);
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || bmp.size() < offset + row * height) return 1;
    const int size = std::atoi(argv[2]);
    if (size <= 0 || size > width) return 2;
    // The whole picture, its width fitted to the square, centred between transparent margins.
    const int shown = height * size / width;
    const int top = (size - shown) / 2;

    std::vector<unsigned char> icon(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < shown; ++y)
        for (int x = 0; x < size; ++x) {
            // Every source pixel whose square falls in this icon pixel counts once.
            const int x0 = x * width / size, x1 = (x + 1) * width / size;
            const int y0 = y * height / shown, y1 = (y + 1) * height / shown;
            unsigned sum[3] = {0, 0, 0}, count = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const unsigned char* p = bmp.data() + offset + row * (height - 1 - sy) + 3 * sx;
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                    ++count;
                }
            unsigned char* out = icon.data() + (static_cast<std::size_t>(top + y) * size + x) * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
            out[3] = 255;
        }
    if (!stbi_write_png(argv[3], size, size, 4, icon.data(), size * 4)) {
        std::fprintf(stderr, "plomtrill-make-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
