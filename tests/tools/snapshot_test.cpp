// plomtrill-snapshot run as a process: the PNG it writes holds exactly the editor's picture,
// from the in-process window system and, where the Linux plug-in shows its editor in X, from
// the built .so under a virtual X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "tests/editor/picture.h"
#ifdef PLOMTRILL_SNAPSHOT_X11
#include "tests/editor/xvfb_server.h"
#endif

namespace {

// Runs the snapshot program with extra arguments (and environment settings before it) and
// answers the pixels of its PNG that differ from the picture (-1: no PNG of the picture's size).
long snapshotDifference(const std::string& arguments, const std::string& environment = "") {
    const std::string png = ::testing::TempDir() + "/plomtrill-editor.png";
    std::remove(png.c_str());
    const std::string command =
        environment + " \"" + SNAPSHOT_PROGRAM + "\" \"" + png + "\" " + arguments + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
    if (!rgb) return -1;
    long differing = -1;
    if (width == editortest::kPictureWidth && height == editortest::kPictureHeight)
        differing = editortest::differingPixels([&](int x, int y) {
            const unsigned char* p = rgb + 3 * (static_cast<std::size_t>(y) * width + x);
            return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        });
    stbi_image_free(rgb);
    std::remove(png.c_str());
    return differing;
}

TEST(SnapshotProgram, WritesWhatTheEditorShows) {
    EXPECT_EQ(snapshotDifference(""), 0);
}

#ifdef PLOMTRILL_SNAPSHOT_X11
TEST(SnapshotProgram, WritesWhatTheLinuxPlugInShowsInAnXWindow) {
    const editortest::XvfbServer server;
    ASSERT_FALSE(server.display().empty()) << server.error();
    EXPECT_EQ(
        snapshotDifference("--x11 --plugin \"" PLUGIN_PATH "\"", "DISPLAY=" + server.display()), 0);
}
#endif

TEST(SnapshotProgram, WithoutAnOutputItSaysHowToUseIt) {
    const std::string command = std::string("\"") + SNAPSHOT_PROGRAM + "\" 2> /dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

} // namespace
