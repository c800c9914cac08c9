// The capture sequence shared by every window system: load, ask the rectangle, show, close.
#include "tools/snapshot/capture.h"

namespace snapshot {

bool captureEditor(const std::string& pluginPath, Picture& picture, std::string& error) {
    return captureEditorWith(&loadPlugin, &showAndRead, pluginPath, picture, error);
}

bool captureEditorWith(PluginLoader load, EditorShower show, const std::string& pluginPath,
                       Picture& picture, std::string& error) {
    auto plugin = load(pluginPath, error);
    if (!plugin) return false;
    ERect* rect = nullptr;
    // The effEditGetRect call fills rect with a pointer owned by the plug-in. Any result other
    // than 1, or a null pointer, ends the capture before any host window is made.
    if (plugin->dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) {
        error = "the plug-in reports no editor rectangle";
        return false;
    }
    // The size is right minus left and bottom minus top. For example, a rectangle with top 0, left
    // 0, bottom 300 and right 400 gives 400 by 300. The shower sizes its host window from these
    // values.
    picture.width = rect->right - rect->left;
    picture.height = rect->bottom - rect->top;
    const bool captured = show(*plugin, picture, error);
    // close runs whether or not show succeeded, and show's result is answered unchanged.
    plugin->close();
    return captured;
}

} // namespace snapshot
