// The millisecond clock under the toolkit's frame and views.
#pragma once

#include <cstdint>

namespace platform {

// [any thread] Milliseconds since an arbitrary start; wraps around after 2^32.
std::uint32_t tickCount();

} // namespace platform
