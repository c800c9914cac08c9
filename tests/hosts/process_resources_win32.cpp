// Process resources on Windows: the process's open handles and the busy blocks of every heap of
// the process (the C runtime's allocator takes its memory from them).
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/hosts/process_resources.h"

namespace hosttest {

ProcessResources measureProcess() {
    ProcessResources now;
    // Every handle value that names an open handle; Wine answers 0 to GetProcessHandleCount.
    DWORD flags = 0;
    for (std::uintptr_t value = 4; value < 0x10000; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++now.descriptors;
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count + 16);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    }
    heaps.resize(count <= heaps.size() ? count : 0);
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) now.heapBytes += entry.cbData;
        HeapUnlock(heap);
    }
    return now;
}

std::string heapSource() {
    return "busy blocks of every process heap";
}

} // namespace hosttest
