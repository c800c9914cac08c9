// The pointer and key state the toolkit reads from the system: cursor position in screen
// pixels and whether a mouse button or modifier key is down at this moment.
#pragma once

#include "platform/surface.h"

namespace platform {

enum class InputKey { leftButton, middleButton, rightButton, shift, control, alt };

// [ui thread] Cursor position in screen pixels.
Point cursorPosition();
// [ui thread] True while the button or key is held down.
bool isDown(InputKey key);

} // namespace platform
