// plomtrill-snapshot: opens PlomTrill's editor through the effect record, lets it paint, and
// writes what its window shows to a PNG file.
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FOPEN_WARNINGS
#include <stb_image_write.h>

#include "host/plugin_host.h"
#include "tools/snapshot/capture.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: plomtrill-snapshot OUT.png [--plugin PATH] [--x11]\n"
                 "Opens PlomTrill's editor, lets it paint and writes what it shows.\n"
                 "--x11: the Linux plug-in from PATH, in a window of the running X server.\n");
    return 1;
}

} // namespace

// pluginPath starts as host::defaultPluginPath() and is replaced only when a value follows
// --plugin.
int main(int argc, char** argv) {
    std::string output, pluginPath = host::defaultPluginPath();
    bool inX = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A trailing --plugin with no value falls through to the last branch and prints usage.
        if (argument == "--plugin" && i + 1 < argc)
            pluginPath = argv[++i];
        else if (argument == "--x11")
            inX = true;
        else if (argument == "-h" || argument == "--help")
            return usage() - 1;
        else if (output.empty() && !argument.empty() && argument[0] != '-')
            output = argument;
        else
            return usage();
    }
    if (output.empty()) return usage();

    snapshot::Picture picture;
    std::string error;
#ifdef PLOMTRILL_SNAPSHOT_X11
    const bool captured = inX ? snapshot::captureEditorInX(pluginPath, picture, error)
                              : snapshot::captureEditor(pluginPath, picture, error);
#else
    // When built without PLOMTRILL_SNAPSHOT_X11, asking for --x11 exits with 2, the same code as a
    // failed capture.
    if (inX) {
        std::fprintf(stderr, "plomtrill-snapshot: built without X11\n");
        return 2;
    }
    const bool captured = snapshot::captureEditor(pluginPath, picture, error);
#endif
    if (!captured) {
        std::fprintf(stderr, "plomtrill-snapshot: %s\n", error.c_str());
        return 2;
    }
    // Splits each 0xRRGGBB word into three bytes, red first. For example, 0x336699 gives 0x33,
    // 0x66, 0x99, the layout stbi_write_png takes with 3 components.
    std::vector<unsigned char> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (std::uint32_t pixel : picture.pixels) {
        rgb.push_back(static_cast<unsigned char>(pixel >> 16));
        rgb.push_back(static_cast<unsigned char>(pixel >> 8));
        rgb.push_back(static_cast<unsigned char>(pixel));
    }
    // The stride is width times 3 bytes, because the rows are packed without padding.
    if (!stbi_write_png(output.c_str(), picture.width, picture.height, 3, rgb.data(),
                        picture.width * 3)) {
        std::fprintf(stderr, "plomtrill-snapshot: cannot write %s\n", output.c_str());
        return 2;
    }
    std::printf("wrote %s (%d x %d)\n", output.c_str(), picture.width, picture.height);
    return 0;
}
