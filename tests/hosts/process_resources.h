// What a process holds that a plug-in could fail to give back: open descriptors or handles, heap
// bytes in use and memory mappings. Test hosts compare them before and after loading and unloading
// a plug-in.
#pragma once

#include <cstdint>
#include <string>

namespace hosttest {

struct ProcessResources {
    std::int64_t descriptors = 0; // open file descriptors (POSIX) or kernel handles (Windows)
    std::int64_t heapBytes = 0;   // bytes of heap blocks in use
    std::int64_t mappings = 0;    // memory mappings (Linux; 0 where not counted)
};

// [any thread] The process's resources now. Counting allocates a little itself, but gives it
// back before it answers.
ProcessResources measureProcess();

// [any thread] Where heapBytes comes from, for messages.
std::string heapSource();

} // namespace hosttest
