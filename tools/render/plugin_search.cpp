// The renderer's plug-in search: explicit choices first, then the build-tree and
// installed locations relative to the program itself, so that any prefix works.
#include "tools/render/plugin_search.h"

#include <cstdlib>
#include <filesystem>

#include "platform/dynamic_library.h"

namespace render {

namespace {

const std::string kPluginName = "PlomTrillVST";

// Uses the error_code overload, so a missing or unreadable path answers false instead of throwing;
// a directory or other non-regular entry also answers false.
bool isFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// Joins the paths as prose: one path stays alone, two become "a and b", three become "a, b and c",
// and no paths give an empty text.
std::string joined(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    return text;
}

} // namespace

PluginSearch findPlugin(const std::string& chosen, const char* environment,
                        const std::string& programFolder) {
    PluginSearch search;
    if (!chosen.empty()) {
        search.path = chosen;
        search.source = PluginSource::Option;
        return search;
    }
    // An empty $PLOMTRILL_PLUGIN counts as unset, so the search goes on to the program's folder.
    if (environment != nullptr && *environment != '\0') {
        search.path = environment;
        search.source = PluginSource::Environment;
        return search;
    }
    const std::filesystem::path folder(programFolder);
    // The platform turns the base name into the file name searched for in each candidate folder.
    const std::string file = platform::pluginFileName(kPluginName);
    // Shown to the user, so "/usr/bin/../lib/vst" is written as "/usr/lib/vst".
    const std::pair<std::filesystem::path, PluginSource> candidates[] = {
        {folder / file, PluginSource::Beside},
        {folder / ".." / "lib" / "vst" / file, PluginSource::Installed},
    };
    // Stops at the first existing file, so a binary beside the program wins over an installed one;
    // each path tried is kept in looked, the found one included.
    for (const auto& [candidate, source] : candidates) {
        const std::string path = candidate.lexically_normal().string();
        search.looked.push_back(path);
        if (isFile(path)) {
            search.path = path;
            search.source = source;
            return search;
        }
    }
    // Nothing found: path stays empty, source stays NotFound, and looked holds both candidates for
    // the error texts.
    return search;
}

PluginSearch findPlugin(const std::string& chosen) {
    return findPlugin(chosen, std::getenv("PLOMTRILL_PLUGIN"), platform::executableDirectory());
}

std::string pluginHelpText(const PluginSearch& search) {
    switch (search.source) {
    case PluginSource::Option:
        return "Plug-in: " + search.path + " (from --plugin)\n";
    case PluginSource::Environment:
        return "Plug-in: " + search.path + " (from $PLOMTRILL_PLUGIN)\n";
    case PluginSource::Beside:
    // Found by the search: no source note, since the path itself shows which folder it came from.
    case PluginSource::Installed:
        return "Plug-in: " + search.path + "\n";
    case PluginSource::NotFound:
        break;
    }
    std::string text = "Plug-in: none found; looked for\n";
    for (const std::string& path : search.looked)
        text += "  " + path + "\n";
    return text + "Name one with --plugin PATH or $PLOMTRILL_PLUGIN.\n";
}

std::string pluginNotFoundText(const PluginSearch& search) {
    return "no plug-in found: looked for " + joined(search.looked) +
           "; name one with --plugin PATH or $PLOMTRILL_PLUGIN";
}

} // namespace render
