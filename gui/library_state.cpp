// The library-wide values of library_state.h, empty until a frame fills them.
#include "gui/library_state.h"

namespace gui {

platform::TransparentCopyFunction transparentBltProc = nullptr;
platform::BlendFunction alphaBlendProc = nullptr;
platform::SystemVersion systemVersion{};
bool buttonsSwapped = false;
std::int32_t knobMode = 0;

} // namespace gui
