// Move operations shared by both dynamic-library backends.
#include "platform/dynamic_library.h"

#include <utility>

namespace platform {

// Destroying the object releases its module reference through close.
DynamicLibrary::~DynamicLibrary() {
    close();
}

// The source is left with a null handle, so only one object releases the module.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), lastError(std::move(other.lastError)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this check, close would release the module before the handle could be taken from
    // itself.
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, nullptr);
        lastError = std::move(other.lastError);
    }
    return *this;
}

} // namespace platform
