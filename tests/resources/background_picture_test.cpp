// Checks the committed editor background: the exact BMP layout the editor loads, and that it holds
// a picture.

#include "tests/resources/wav_file.h" // readBytes, le16, le32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace plomtrill::test {
namespace {

constexpr std::uint32_t kWidth = 480;
constexpr std::uint32_t kHeight = 285;
constexpr std::uint32_t kPixelBytes = kWidth * 3 * kHeight; // rows of 1440 bytes need no padding

class BackgroundPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        bytes_ = readBytes(std::string(PLOMTRILL_SOURCE_DIR) + "/resources/background.bmp");
        ASSERT_GE(bytes_.size(), 54u) << "background.bmp is missing or truncated";
    }

    std::uint32_t u32(std::size_t at) const { return le32(bytes_.data() + at); }
    std::uint16_t u16(std::size_t at) const { return le16(bytes_.data() + at); }

    std::vector<unsigned char> bytes_;
};

TEST_F(BackgroundPicture, HasTheExactHeaders) {
    struct Field {
        const char* name;
        std::size_t offset;
        int width; // bytes
        std::uint32_t expected;
    };
    const Field fields[] = {
        {"file size", 2, 4, 410454},
        {"reserved", 6, 4, 0},
        {"pixel data offset", 10, 4, 54},
        {"info header size", 14, 4, 40},
        {"width", 18, 4, kWidth},
        {"height (bottom-up)", 22, 4, kHeight},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 24},
        {"compression", 30, 4, 0},
        {"image size", 34, 4, kPixelBytes},
        {"horizontal resolution", 38, 4, 31496},
        {"vertical resolution", 42, 4, 31496},
        {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    EXPECT_EQ(bytes_[0], 'B');
    EXPECT_EQ(bytes_[1], 'M');
    for (const Field& f : fields) {
        EXPECT_EQ(f.width == 2 ? u16(f.offset) : u32(f.offset), f.expected) << f.name;
    }
}

TEST_F(BackgroundPicture, HoldsExactlyThePixelData) {
    EXPECT_EQ(bytes_.size(), 54u + kPixelBytes);
}

// A blank or flat fill would pass the header checks; a panel with lettering has light and dark
// areas and many shades.
TEST_F(BackgroundPicture, ShowsADrawnPanel) {
    ASSERT_EQ(bytes_.size(), 54u + kPixelBytes);
    std::set<std::uint32_t> colours;
    int darkest = 255 * 3;
    int lightest = 0;
    for (std::size_t i = 54; i + 2 < bytes_.size(); i += 3) {
        colours.insert(static_cast<std::uint32_t>(bytes_[i]) | bytes_[i + 1] << 8 |
                       bytes_[i + 2] << 16);
        const int sum = bytes_[i] + bytes_[i + 1] + bytes_[i + 2];
        darkest = std::min(darkest, sum);
        lightest = std::max(lightest, sum);
    }
    EXPECT_GT(colours.size(), 500u);
    EXPECT_GT(lightest - darkest, 3 * 120);
}

} // namespace
} // namespace plomtrill::test
