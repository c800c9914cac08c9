// Where plomtrill-render finds the instrument binary when the command line names none:
// beside the program (build tree), then ../lib/vst/ from it (installed under any prefix).
#pragma once

#include <string>
#include <vector>

namespace render {

enum class PluginSource { Option, Environment, Beside, Installed, NotFound };

struct PluginSearch {
    std::string path; // the binary to load; empty when nothing was found
    PluginSource source = PluginSource::NotFound;
    std::vector<std::string> looked; // the candidates tried, in order, when none was chosen
};

// The plug-in to load: `chosen` (--plugin) when given, else `environment`
// ($PLOMTRILL_PLUGIN) when set and not empty, else the first existing file among
// programFolder/NAME and programFolder/../lib/vst/NAME. An explicit choice is taken as
// it is, so that loading it reports its own error.
PluginSearch findPlugin(const std::string& chosen, const char* environment,
                        const std::string& programFolder);

// The same for the running program, its folder and environment.
PluginSearch findPlugin(const std::string& chosen);

// One paragraph for --help: the plug-in that would be used, or where it looked.
std::string pluginHelpText(const PluginSearch& search);

// The error when nothing was found, naming every place tried and the ways to choose one.
std::string pluginNotFoundText(const PluginSearch& search);

} // namespace render
