// Opening PlomTrill's editor through the effect record in a window of this platform's window
// system and reading back what the editor's window shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_host.h"

namespace snapshot {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row from the top
};

// [main thread] Makes a host window, opens the editor in it, lets it paint and copies its
// pixels. pluginPath is used where the plug-in is loaded from a file (Windows); elsewhere the
// plug-in is linked in. Answers false with a reason in error.
bool captureEditor(const std::string& pluginPath, Picture& picture, std::string& error);

// What each window system supplies: the plug-in instance, and showing its editor (whose size
// picture already holds) in a host window of its own and reading the pixels.
std::unique_ptr<host::PluginInstance> loadPlugin(const std::string& pluginPath, std::string& error);
bool showAndRead(host::PluginInstance& plugin, Picture& picture, std::string& error);

// [main thread] Pixels of a window of the system's window system as 0xRRGGBB, from its
// top-left corner (Windows: read through a 32-bit DIB section).
std::vector<std::uint32_t> readWindowPixels(void* window, std::int32_t width, std::int32_t height);

// [main thread] The capture sequence with the given steps (captureEditor uses the two above).
using PluginLoader = std::unique_ptr<host::PluginInstance> (*)(const std::string& pluginPath,
                                                               std::string& error);
using EditorShower = bool (*)(host::PluginInstance& plugin, Picture& picture, std::string& error);
bool captureEditorWith(PluginLoader load, EditorShower show, const std::string& pluginPath,
                       Picture& picture, std::string& error);

// [main thread] The same with the Linux plug-in loaded from pluginPath, in a top-level window
// of the running X server (DISPLAY), idled as Linux hosts idle it. Built where the plug-in
// shows its editor in X (capture_x11.cpp).
bool captureEditorInX(const std::string& pluginPath, Picture& picture, std::string& error);

} // namespace snapshot
