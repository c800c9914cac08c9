// Dynamic libraries on Windows: LoadLibrary and the module file name.
#include "platform/dynamic_library.h"

#include <windows.h>

#include <array>

namespace platform {

// Closing first means a second open frees the module loaded before; on failure handle stays null
// and lastError holds the system's error number.
bool DynamicLibrary::open(const std::string& path) {
    close();
    handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    if (handle == nullptr) {
        lastError = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    lastError.clear();
    return true;
}

void DynamicLibrary::close() {
    if (handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle));
        handle = nullptr;
    }
}

// Null when no library is open; otherwise GetProcAddress's result, which is null for a name the
// module does not export.
void* DynamicLibrary::symbol(const char* name) const {
    return handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name))
                  : nullptr;
}

std::string executableDirectory() {
    std::array<char, MAX_PATH + 1> buffer{};
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), MAX_PATH);
    if (length == 0) return ".\\";
    std::string path(buffer.data(), length);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string pluginFileName(const std::string& name) {
    return name + ".dll";
}

} // namespace platform
