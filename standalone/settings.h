// The program last used, remembered between runs in $XDG_CONFIG_HOME/plomtrill/program (or
// ~/.config/plomtrill/program): one line with the program's number.
#pragma once

#include <cstdint>
#include <string>

namespace standalone {

// [main thread] The settings file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string settingsPath();

// [main thread] The remembered program, or -1 when none is remembered. A file that exists but
// cannot be read or holds no program 0-3 also answers -1 and sets warning to one line.
std::int32_t readRememberedProgram(const std::string& path, std::string& warning);

// [main thread] Writes the program whole or not at all (a new file renamed over the old one,
// its folder made when missing); false with a one-line reason when it cannot.
bool rememberProgram(const std::string& path, std::int32_t program, std::string& reason);

} // namespace standalone
