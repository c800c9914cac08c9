// The in-memory window system's clock: the steady clock until a test sets it, then a value
// that moves only when a test advances it or the code sleeps, so pacing is exact to test.
#include <atomic>
#include <chrono>

#include "platform/clock.h"
#include "platform/headless/headless.h"

namespace platform {

namespace {
std::atomic<bool> manual{false};
std::atomic<std::uint32_t> manualTicks{0};
std::atomic<std::uint32_t> slept{0};

std::uint32_t steadyTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
} // namespace

std::uint32_t tickCount() {
    return manual ? manualTicks.load() : steadyTicks();
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    if (!manual) return; // nothing waits on an in-memory system
    manualTicks += milliseconds;
    slept += milliseconds;
}

namespace headless {

void setTicks(std::uint32_t ticks) {
    manualTicks = ticks;
    slept = 0;
    manual = true;
}

void advanceTicks(std::uint32_t milliseconds) {
    manualTicks += milliseconds;
}

std::uint32_t sleptMilliseconds() {
    return slept;
}

} // namespace headless

} // namespace platform
