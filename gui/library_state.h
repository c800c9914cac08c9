// Library-wide values the frame fills and the bitmap and views read: the optional block
// operations, the system's version, whether the mouse buttons are swapped, and the editors'
// shared knob mode.
#pragma once

#include "platform/surface.h"

namespace gui {

// [main thread] Set by frame construction; null while no frame has found them.
extern platform::TransparentCopyFunction transparentBltProc;
extern platform::BlendFunction alphaBlendProc;
extern platform::SystemVersion systemVersion;
// [main thread] Set by the frame's window-class registration.
extern bool buttonsSwapped;
// [main thread] The knob mode all editors share, set through the host's knob-mode opcode.
extern std::int32_t knobMode;

} // namespace gui
