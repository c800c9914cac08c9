// The instance handle of the loaded plug-in module, as the operating system gave it.
#pragma once

namespace platform {

// [any thread] The module's handle (an HINSTANCE on Windows), set by the library-load
// notification; null where the platform has none. Not owned.
void* moduleInstanceHandle();

} // namespace platform
