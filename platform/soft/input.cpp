// Pointer and key state of the software backend: whatever its owner last set.
#include <array>

#include "platform/input.h"
#include "platform/soft/soft_backend.h"

namespace platform {

namespace {
Point cursor{};
std::array<bool, 6> keysDown{};
} // namespace

Point cursorPosition() {
    return cursor;
}

bool isDown(InputKey key) {
    return keysDown[static_cast<std::size_t>(key)];
}

namespace soft {
void setCursorPosition(Point position) {
    cursor = position;
}
void setDown(InputKey key, bool down) {
    keysDown[static_cast<std::size_t>(key)] = down;
}
} // namespace soft

} // namespace platform
