// Counts every allocation and (on Linux, outside the sanitizer builds) every mutex lock of
// the test program linked with plomtrill-audio-path-probes, while `counting` is set, so that
// a test can prove that code on the audio path allocates nothing and takes no lock.
#pragma once

#include <atomic>

namespace audio_path_probes {
extern std::atomic<long> allocations;
extern std::atomic<long> locks;
extern std::atomic<bool> counting;
} // namespace audio_path_probes

#if defined(__linux__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// Locks are counted in this build (the sanitizers' runtimes take over the lock functions).
#define PLOMTRILL_COUNT_LOCKS 1
#endif
