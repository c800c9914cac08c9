// Process resources on Linux: the entries of /proc/self/fd, the lines of /proc/self/maps and the
// C library's (or the address sanitizer's) count of allocated bytes.
#include "tests/hosts/process_resources.h"

#include <dirent.h>
#include <malloc.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLOMTRILL_SANITIZER_HEAP 1
// The sanitizer runtime's count (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace hosttest {

ProcessResources measureProcess() {
    ProcessResources now;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.') ++now.descriptors;
        closedir(folder);
        --now.descriptors; // the folder's own descriptor
    }
    if (std::FILE* maps = std::fopen("/proc/self/maps", "r")) {
        for (int c; (c = std::fgetc(maps)) != EOF;)
            if (c == '\n') ++now.mappings;
        std::fclose(maps);
    }
#ifdef PLOMTRILL_SANITIZER_HEAP
    now.heapBytes = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    now.heapBytes = static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
    return now;
}

std::string heapSource() {
#ifdef PLOMTRILL_SANITIZER_HEAP
    return "the sanitizer's allocated bytes";
#else
    return "mallinfo2 (arena blocks in use + mapped blocks)";
#endif
}

} // namespace hosttest
