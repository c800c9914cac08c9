// plomtrill-snapshot run as a process: the PNG it writes holds exactly the editor's picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "tests/editor/picture.h"

namespace {

TEST(SnapshotProgram, WritesWhatTheEditorShows) {
    const std::string png = ::testing::TempDir() + "/plomtrill-editor.png";
    std::remove(png.c_str());
    const std::string command =
        std::string("\"") + SNAPSHOT_PROGRAM + "\" \"" + png + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << png;
    EXPECT_EQ(width, editortest::kPictureWidth);
    EXPECT_EQ(height, editortest::kPictureHeight);
    const long differing = editortest::differingPixels([&](int x, int y) {
        const unsigned char* p = rgb + 3 * (static_cast<std::size_t>(y) * width + x);
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    });
    EXPECT_EQ(differing, 0);
    stbi_image_free(rgb);
    std::remove(png.c_str());
}

TEST(SnapshotProgram, WithoutAnOutputItSaysHowToUseIt) {
    const std::string command = std::string("\"") + SNAPSHOT_PROGRAM + "\" 2> /dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

} // namespace
