// The millisecond clock from the C++ steady clock.
#include <chrono>

#include "platform/clock.h"

namespace platform {

std::uint32_t tickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace platform
