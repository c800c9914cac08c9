// The library-load notification of the Windows plug-in DLL: it keeps the module's
// instance handle for the parts that register windows and load bitmap resources.
#include <windows.h>

#include "platform/module_instance.h"

namespace {
HINSTANCE moduleInstance = nullptr;
}

namespace platform {
void* moduleInstanceHandle() {
    return moduleInstance;
}
} // namespace platform

// [any thread] (the loader's) Called with every notification; each stores the handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    moduleInstance = instance;
    return TRUE;
}
