// POSIX shared objects have no instance handle to keep.
#include "platform/module_instance.h"

namespace platform {
void* moduleInstanceHandle() {
    return nullptr;
}
} // namespace platform
