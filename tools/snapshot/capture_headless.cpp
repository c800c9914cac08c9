// Capture on the in-memory window system, with the plug-in's code linked into this program so
// that its windows and the host's share one window system.
#include "host/plugin_host.h"
#include "platform/headless/headless.h"
#include "platform/soft/pixels.h"
#include "plugin/entry.h"
#include "tools/snapshot/capture.h"

namespace snapshot {

bool captureEditor(const std::string& /*pluginPath*/, Picture& picture, std::string& error) {
    auto plugin = host::PluginInstance::linkedIn(&VSTPluginMain, error);
    if (!plugin) return false;
    ERect* rect = nullptr;
    if (plugin->dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) {
        error = "the plug-in reports no editor rectangle";
        return false;
    }
    picture.width = rect->right - rect->left;
    picture.height = rect->bottom - rect->top;
    const platform::Window host = platform::headless::createHostWindow(
        "SnapshotHost", nullptr, platform::Rect{0, 0, picture.width, picture.height}, true);
    bool captured = false;
    if (plugin->dispatch(effEditOpen, 0, 0, host) != 1) {
        error = "the editor did not open";
    } else {
        while (platform::dispatchOnePaintMessage()) {
        }
        const auto children = platform::headless::childrenOf(host);
        if (children.size() != 1) {
            error = "the editor made no window";
        } else {
            const platform::Image shown = platform::headless::windowSurface(children[0]);
            for (std::int32_t y = 0; y < picture.height; ++y)
                for (std::int32_t x = 0; x < picture.width; ++x)
                    picture.pixels.push_back(platform::soft::pixel(shown, x, y));
            captured = true;
        }
        plugin->dispatch(effEditClose);
    }
    plugin->close();
    platform::destroyWindow(host);
    return captured;
}

} // namespace snapshot
