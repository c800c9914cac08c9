// The millisecond clock and short sleeps under the editor's idle pacing and the frame.
// Backends: win32/ (the system tick counter), posix/ (the steady clock), headless/ (a clock
// the tests set; sleeping advances it).
#pragma once

#include <cstdint>

namespace platform {

// [any thread] Milliseconds since an arbitrary start; wraps around after 2^32.
std::uint32_t tickCount();
// [any thread] Blocks the calling thread for about this many milliseconds.
void sleepMilliseconds(std::uint32_t milliseconds);

} // namespace platform
