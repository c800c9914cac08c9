// The probes behind audio_path_probes.h: the program's operator new and delete, and (where
// locks are counted) its pthread_mutex_lock, each counting while the flag is set.
#include "tests/support/audio_path_probes.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace audio_path_probes {
std::atomic<long> allocations{0};
std::atomic<long> locks{0};
std::atomic<bool> counting{false};
} // namespace audio_path_probes

#ifdef PLOMTRILL_COUNT_LOCKS
#include <dlfcn.h>
#include <pthread.h>
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using Lock = int (*)(pthread_mutex_t*);
    static const Lock next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (audio_path_probes::counting.load(std::memory_order_relaxed))
        audio_path_probes::locks.fetch_add(1);
    return next(mutex);
}
#endif

// Every ordinary form of new and delete is replaced, so that what any new takes from malloc
// goes back to free (AddressSanitizer, which also replaces them, checks that the two match).
namespace {
void* countedAllocation(std::size_t size) noexcept {
    if (audio_path_probes::counting.load(std::memory_order_relaxed))
        audio_path_probes::allocations.fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
