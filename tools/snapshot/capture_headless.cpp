// Capture on the in-memory window system, with the plug-in's code linked into this program so
// that its windows and the host's share one window system.
#include "platform/headless/headless.h"
#include "platform/soft/pixels.h"
#include "plugin/entry.h"
#include "tools/snapshot/capture.h"

namespace snapshot {

// The path is ignored because the plug-in's entry point is linked into this program. Its windows
// therefore live in the same in-memory window system that the host reads back.
std::unique_ptr<host::PluginInstance> loadPlugin(const std::string& /*pluginPath*/,
                                                 std::string& error) {
    return host::PluginInstance::linkedIn(&VSTPluginMain, error);
}

// Reads the surface pixel by pixel, row by row from the top, giving width times height entries in
// Picture's order. The size comes from the editor rectangle, not from the surface.
std::vector<std::uint32_t> readWindowPixels(void* window, std::int32_t width, std::int32_t height) {
    const platform::Image shown =
        platform::headless::windowSurface(static_cast<platform::Window>(window));
    std::vector<std::uint32_t> pixels;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels.push_back(platform::soft::pixel(shown, x, y));
    return pixels;
}

bool showAndRead(host::PluginInstance& plugin, Picture& picture, std::string& error) {
    const platform::Window host = platform::headless::createHostWindow(
        "SnapshotHost", nullptr, platform::Rect{0, 0, picture.width, picture.height}, true);
    bool captured = false;
    if (plugin.dispatch(effEditOpen, 0, 0, host) != 1) {
        error = "the editor did not open";
    } else {
        // Drains every pending paint message before reading, so the editor's first paint has
        // landed in its surface.
        while (platform::dispatchOnePaintMessage()) {
        }
        const auto children = platform::headless::childrenOf(host);
        // The editor must have made exactly one child of the host window. None, or more than one,
        // counts as failure.
        if (children.size() != 1) {
            error = "the editor made no window";
        } else {
            picture.pixels = readWindowPixels(children[0], picture.width, picture.height);
            captured = true;
        }
        // effEditClose follows only a successful open. The host window is destroyed on every path.
        plugin.dispatch(effEditClose);
    }
    platform::destroyWindow(host);
    return captured;
}

} // namespace snapshot
