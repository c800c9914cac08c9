// The library-load notification of the Windows plug-in DLL: it keeps the module's
// instance handle for the parts that register windows and load bitmap resources, and gives
// back at unload what the DLL's own (statically linked) runtime took from the process.
#include <windows.h>

#include "platform/module_instance.h"

// The C++ runtime's hook for releasing its emergency exception-handling pool (18 KB in a
// 32-bit build, 71 KB in a 64-bit one), the one memory checkers call at exit.
namespace __gnu_cxx {
void __freeres() noexcept;
}

// The POSIX-thread layer under the C++ runtime gives a thread a record (a duplicate of the
// thread's handle, an event and a few hundred bytes) the first time it runs a one-time
// initialisation there, and releases it from this thread-end callback. Nothing releases it at
// unload, and once the DLL is gone the callback is too.
extern "C" const PIMAGE_TLS_CALLBACK __xl_f;

namespace {
HINSTANCE moduleInstance = nullptr;
}

namespace platform {
void* moduleInstanceHandle() {
    return moduleInstance;
}
} // namespace platform

// [any thread] (the loader's) Called with every notification; each stores the handle. Hosts
// that scan in-process load and unload the DLL many times: when it is unloaded (not when the
// process ends, reserved then being non-null), the pool goes back and the unloading thread's
// record is released as at that thread's end (its handles close; its memory stays on the
// layer's list of free records, a remainder of 244 bytes (32-bit) or 528 bytes (64-bit) a
// cycle). Records of other threads that ran code of the DLL stay until the process ends.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    moduleInstance = instance;
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        __gnu_cxx::__freeres();
        __xl_f(instance, DLL_THREAD_DETACH, nullptr);
    }
    return TRUE;
}
