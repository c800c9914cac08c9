// The millisecond clock from the system's tick counter.
#include <windows.h>

#include "platform/clock.h"

namespace platform {

std::uint32_t tickCount() {
    return GetTickCount();
}

} // namespace platform
