// Loading a code module (shared object or DLL) at run time, and finding the running
// program's own folder. Backends: posix/ (dlopen) and win32/ (LoadLibrary).
#pragma once

#include <string>

namespace platform {

// Owns one reference to a loaded module; the module is released with the object.
class DynamicLibrary {
  public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // [any thread] Loads path; on failure answers false and leaves the reason in error().
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle != nullptr; }
    // [any thread] Address of an exported symbol, or null; valid while the module is open.
    void* symbol(const char* name) const;
    const std::string& error() const { return lastError; }

  private:
    void* handle = nullptr;
    std::string lastError;
};

// [any thread] The folder of the running program, with a trailing separator.
std::string executableDirectory();

// The file name a plug-in binary called `name` has on this platform.
std::string pluginFileName(const std::string& name);

} // namespace platform
