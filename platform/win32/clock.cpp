// The millisecond clock from the system's tick counter, and sleeping the calling thread.
#include <windows.h>

#include "platform/clock.h"

namespace platform {

std::uint32_t tickCount() {
    return GetTickCount();
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace platform
