// Many instances of the built plug-in in one process, as a host opening a large project
// makes them: each costs a few kilobytes of heap, and a project closed and opened again
// takes no more resident memory than it did the first time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "host/plugin_host.h"
#include "tests/hosts/process_resources.h"

namespace {

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

using Instances = std::vector<std::unique_ptr<host::PluginInstance>>;

// Each instance resumed at 48 kHz, one block played with a note, as a host starting a session.
void openInstances(Instances& instances, int count) {
    for (int i = 0; i < count; ++i) {
        std::string error;
        auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(48000.0f, 512, i % 4);
        plugin->sendMidi({{10, 0x90, static_cast<std::uint8_t>(48 + i % 24), 100}});
        std::vector<float> left, right;
        plugin->render(512, left, right);
        instances.push_back(std::move(plugin));
    }
}

void closeInstances(Instances& instances) {
    while (!instances.empty()) {
        instances.back()->dispatch(effMainsChanged, 0, 0);
        instances.pop_back();
    }
}

constexpr int kInstances = 50;
// What an instance may hold: its voices and note map, a few kilobytes; the release curve and
// the editor's picture are not its own.
constexpr std::int64_t kHeapPerInstance = 64 * 1024;
constexpr std::int64_t kResidentGrowth = 2 * 1024 * 1024;

TEST(ManyInstances, ReopeningFiftyTakesNoMoreMemoryAndEachHoldsUnder64KB) {
    // One instance stays open throughout, as on a track the host keeps: the library and what
    // the process shares stay loaded.
    Instances holder;
    ASSERT_NO_FATAL_FAILURE(openInstances(holder, 1));
    Instances instances;
    const hosttest::ProcessResources before = hosttest::measureProcess();
    ASSERT_NO_FATAL_FAILURE(openInstances(instances, kInstances));
    const hosttest::ProcessResources opened = hosttest::measureProcess();
    const std::int64_t firstResident = residentBytes();
    closeInstances(instances);
    const hosttest::ProcessResources closed = hosttest::measureProcess();
    ASSERT_NO_FATAL_FAILURE(openInstances(instances, kInstances));
    const std::int64_t againResident = residentBytes();
    closeInstances(instances);

    const std::int64_t heapEach = (opened.heapBytes - before.heapBytes) / kInstances;
    std::printf("heap per instance %lld bytes (%s); resident after %d: %lld KB, after closing and "
                "opening them again: %lld KB\n",
                static_cast<long long>(heapEach), hosttest::heapSource().c_str(), kInstances,
                static_cast<long long>(firstResident / 1024),
                static_cast<long long>(againResident / 1024));
    EXPECT_LT(heapEach, kHeapPerInstance);
    EXPECT_LE(closed.heapBytes - before.heapBytes, 4096) << "closing gives the heap back";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed blocks in quarantine and their own shadow pages: resident
    // memory says nothing of the plug-in there.
#else
    EXPECT_LE(againResident - firstResident, kResidentGrowth);
#endif
}

} // namespace
