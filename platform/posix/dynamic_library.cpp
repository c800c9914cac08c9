// Dynamic libraries on POSIX systems: dlopen and /proc/self/exe.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

namespace platform {

// Closes any library already open first, so a failed open leaves none open. A bare name such as
// "libfoo.so" becomes "./libfoo.so", relative to the working directory. RTLD_NOW makes unresolved
// symbols fail here rather than at first use.
bool DynamicLibrary::open(const std::string& path) {
    close();
    // A path without a slash would make dlopen search the library path instead.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        lastError = reason ? reason : "dlopen failed";
        return false;
    }
    lastError.clear();
    return true;
}

void DynamicLibrary::close() {
    if (handle != nullptr) {
        dlclose(handle);
        handle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle ? dlsym(handle, name) : nullptr;
}

// readlink does not terminate the text, so the length it returns bounds the string. The directory
// keeps its trailing slash: "/opt/app/bin/host" gives "/opt/app/bin/". On failure the answer is
// "./".
std::string executableDirectory() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return "./";
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
}

// "synth" becomes "synth.so".
std::string pluginFileName(const std::string& name) {
    return name + ".so";
}

} // namespace platform
