// Pointer and key state from the system: cursor position and the asynchronous key state.
#include <windows.h>

#include "platform/input.h"

namespace platform {

Point cursorPosition() {
    POINT point{0, 0};
    GetCursorPos(&point);
    return Point{point.x, point.y};
}

bool isDown(InputKey key) {
    static const int virtualKeys[] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON,
                                      VK_SHIFT,   VK_CONTROL, VK_MENU};
    return GetAsyncKeyState(virtualKeys[static_cast<int>(key)]) < 0;
}

} // namespace platform
