// Opening PlomTrill's editor through the effect record in a window of this platform's window
// system and reading back what the editor's window shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// [main thread] The same with the Linux plug-in loaded from pluginPath, in a top-level window
// of the running X server (DISPLAY), idled as Linux hosts idle it. Built where libX11 is.
bool captureEditorInX(const std::string& pluginPath, Picture& picture, std::string& error);

} // namespace snapshot
