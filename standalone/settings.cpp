// The remembered program: read leniently, written through a temporary file and a rename, so
// that a run ended in the middle of writing leaves the old file or the new one, never half.
#include "standalone/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace standalone {

namespace {

// Makes every missing folder of path's parent; false when one cannot be made.
bool makeParentFolders(const std::string& path) {
    // Each slash's prefix is one folder, so "/h/a/plomtrill/program" makes "/h", "/h/a" and
    // "/h/a/plomtrill" but never the file's own name; starting at 1 skips the leading slash, which
    // would give an empty prefix.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder that already exists counts as made.
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::string settingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
    if (config && config[0] == '/') return std::string(config) + "/plomtrill/program";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/plomtrill/program";
    return {};
}

std::int32_t readRememberedProgram(const std::string& path, std::string& warning) {
    if (path.empty()) return -1;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        // A missing file or folder just means nothing is remembered yet, so no warning.
        if (errno != ENOENT && errno != ENOTDIR)
            warning = "cannot read " + path + " (" + std::strerror(errno) + ")";
        return -1;
    }
    // Zero-filled, so an empty file leaves an empty line that parses as no number and gets the
    // warning below.
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    // errno is taken before fclose, which could change it.
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (!read && error != 0) {
        warning = "cannot read " + path + " (" + std::strerror(error) + ")";
        return -1;
    }
    std::istringstream fields(line);
    int program = -1;
    std::string rest;
    // A second field rejects lines such as "2 x", and the range check keeps only programs 0 to 3.
    if (!(fields >> program) || (fields >> rest) || program < 0 || program > 3) {
        warning = path + " names no program 0-3; starting on program 0";
        return -1;
    }
    return program;
}

bool rememberProgram(const std::string& path, std::int32_t program, std::string& reason) {
    if (path.empty()) {
        reason = "neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    // The process id keeps two runs from writing the same temporary file.
    const std::string temporary = path + ".new." + std::to_string(getpid());
    bool written = makeParentFolders(path);
    if (written) {
        std::FILE* file = std::fopen(temporary.c_str(), "w");
        written = file != nullptr;
        if (file) {
            // Every step runs after a failed one so the file is still closed, and each keeps the
            // earlier result.
            written = std::fprintf(file, "%d\n", static_cast<int>(program)) > 0;
            written = std::fflush(file) == 0 && written;
            written = fsync(fileno(file)) == 0 && written;
            written = std::fclose(file) == 0 && written;
        }
        // The rename comes only after the data is synced, so the path gets the whole new file or
        // keeps the old one.
        written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!written) {
        reason = "cannot write " + path + " (" + std::strerror(errno) + ")";
        std::remove(temporary.c_str());
    }
    return written;
}

} // namespace standalone
