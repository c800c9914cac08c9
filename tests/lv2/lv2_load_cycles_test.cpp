// Hosts load and unload the LV2 libraries often: lilv when an instance's last user goes, and
// several hosts' UI loaders each time an editor window closes. Each cycle here loads a library
// of the built bundle as they do, uses it and unloads it; what the process holds afterwards must
// be what it held before.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "tests/hosts/process_resources.h"
#include "tests/lv2/lv2_test_host.h"

namespace {

constexpr int kCycles = 20;

// As for the VST 2 library: nothing remains on Linux (counted without the C library's
// per-thread cache); the sanitizer builds' list of exit handlers grows by 260 bytes a cycle;
// one cycle of the C++ runtime's exception pool (about 72 KB) fails at once.
// The sanitizers' allocators map memory for themselves as they go, so mappings are counted only
// in the ordinary builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::int64_t kHeapTolerance = kCycles * 325;
constexpr bool kMappingsCounted = false;
#else
constexpr std::int64_t kHeapTolerance = 4096;
constexpr bool kMappingsCounted = true;
#endif

// Loads the DSP library, plays a block through one instance and unloads it.
void dspCycle() {
    lv2test::DspLibrary dsp;
    ASSERT_NE(dsp.get(), nullptr) << dsp.error();
    lv2test::UridMap urids;
    std::vector<float> left(256), right(256);
    EXPECT_TRUE(dsp.playOneBlock(urids, nullptr, 1.0f, left, right));
    EXPECT_EQ(dsp.unload(), 0);
}

// Loads the UI library, asks for its descriptor and unloads it, as a host's UI loader does
// around an editor window (the window itself needs an X server: the UI tests open it).
void uiCycle() {
    void* library =
        dlopen((lv2test::bundlePath() + "plomtrill_ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry(0), nullptr);
    EXPECT_EQ(dlclose(library), 0);
}

void expectNothingLeftAfterCycles(const char* what, const std::function<void()>& cycle) {
    for (int warmUp = 0; warmUp < 2; ++warmUp)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const hosttest::ProcessResources before = hosttest::measureProcess();
    for (int i = 0; i < kCycles; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const hosttest::ProcessResources after = hosttest::measureProcess();
    const std::int64_t grown = after.heapBytes - before.heapBytes;
    std::printf("%s, %d cycles: descriptors %lld -> %lld, mappings %lld -> %lld, heap %lld -> "
                "%lld bytes (%s)\n",
                what, kCycles, static_cast<long long>(before.descriptors),
                static_cast<long long>(after.descriptors), static_cast<long long>(before.mappings),
                static_cast<long long>(after.mappings), static_cast<long long>(before.heapBytes),
                static_cast<long long>(after.heapBytes), hosttest::heapSource().c_str());
    EXPECT_EQ(after.descriptors, before.descriptors) << what;
    if (kMappingsCounted) {
        EXPECT_EQ(after.mappings, before.mappings) << what;
    }
    EXPECT_LE(grown, kHeapTolerance) << what << ": " << grown / kCycles << " bytes per cycle";
}

TEST(Lv2LoadUnloadCycles, TheDspLibraryLeavesNothingBehind) {
    expectNothingLeftAfterCycles("plomtrill_dsp.so", dspCycle);
}

TEST(Lv2LoadUnloadCycles, TheUiLibraryLeavesNothingBehind) {
    expectNothingLeftAfterCycles("plomtrill_ui.so", uiCycle);
}

} // namespace
