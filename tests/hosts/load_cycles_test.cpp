// Hosts that scan in-process load and unload a plug-in library many times: each cycle here loads
// the built binary, makes one instance, switches it on, plays a block, closes it and unloads
// the library. What the process holds afterwards must be what it held before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "host/plugin_host.h"
#include "tests/hosts/process_resources.h"

namespace {

void oneCycle() {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0f, 256);
    plugin->sendMidi({host::MidiMessage{0, 0x90, 60, 100}});
    std::vector<float> left, right;
    plugin->render(256, left, right);
    EXPECT_TRUE(std::isfinite(left[100]));
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin.reset(); // effClose, then the library is released
}

constexpr int kCycles = 20;

// Heap growth allowed over all the cycles together. The first cycles are not counted: the
// loader keeps its own bookkeeping (search-path caches, Wine's module records) from the first
// load on. On Linux nothing remains (the test runs with the C library's per-thread cache off,
// so counts are exact); 4 KB covers allocator rounding. In the sanitizer builds the C
// library's list of exit handlers grows by a block of 1,040 bytes every fourth cycle (the
// unloaded library's slots are not reused there; the block is freed at exit, and LeakSanitizer
// finds nothing), 260 bytes a cycle. The Windows DLLs keep what their POSIX-thread layer never
// gives back at unload (a thread record on its free list and the lazily made mutexes: 244
// bytes a cycle in a 32-bit build, 528 in a 64-bit one). These are allowed with a quarter
// more; one cycle of the smallest leak seen before, the C++ runtime's exception pool (18 KB in
// a 32-bit build), fails at once.
// Mappings are counted on Linux in the ordinary builds: the sanitizers' allocators map memory for
// themselves as they go.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMappingsCounted = false;
#else
constexpr bool kMappingsCounted = true;
#endif
#if defined(_WIN32)
constexpr std::int64_t kHeapTolerance = kCycles * (sizeof(void*) == 4 ? 305 : 660);
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::int64_t kHeapTolerance = kCycles * 325;
#else
constexpr std::int64_t kHeapTolerance = 4096;
#endif

TEST(LoadUnloadCycles, LeaveDescriptorsAndHeapAsTheyWere) {
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        ASSERT_NO_FATAL_FAILURE(oneCycle());
    const hosttest::ProcessResources before = hosttest::measureProcess();
    for (int cycle = 0; cycle < kCycles; ++cycle)
        ASSERT_NO_FATAL_FAILURE(oneCycle());
    const hosttest::ProcessResources after = hosttest::measureProcess();
    const std::int64_t grown = after.heapBytes - before.heapBytes;
    std::printf("%d cycles: descriptors %lld -> %lld, mappings %lld -> %lld, heap %lld -> %lld "
                "bytes (%s), %.1f per cycle\n",
                kCycles, static_cast<long long>(before.descriptors),
                static_cast<long long>(after.descriptors), static_cast<long long>(before.mappings),
                static_cast<long long>(after.mappings), static_cast<long long>(before.heapBytes),
                static_cast<long long>(after.heapBytes), hosttest::heapSource().c_str(),
                static_cast<double>(grown) / kCycles);
    EXPECT_EQ(after.descriptors, before.descriptors);
    if (kMappingsCounted) {
        EXPECT_EQ(after.mappings, before.mappings);
    }
    EXPECT_LE(grown, kHeapTolerance) << grown / kCycles << " bytes per cycle";
}

} // namespace
