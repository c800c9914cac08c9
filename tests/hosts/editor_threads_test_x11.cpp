// Linux hosts and their threads: the editor opened and idled on a thread other than the one that
// loaded the library while that one keeps processing, editors of two instances worked on two
// threads at once, and the host's own Display* passed in effEditOpen's value. The plug-in keeps
// its X connections per thread, so none of this may corrupt one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "host/plugin_host.h"
#include "tests/hosts/host_fixture.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>

namespace {

using host::PluginInstance;

class LinuxHostThreads : public hosttest::HostFixture {
  protected:
    // The user-interface work of a host on the calling thread: open, idle, close, rounds times.
    // Answers how many openings failed.
    static int editorRounds(PluginInstance& plugin, void* window, int rounds) {
        int failed = 0;
        for (int round = 0; round < rounds; ++round) {
            ERect* rect = nullptr;
            plugin.dispatch(effEditGetRect, 0, 0, &rect);
            if (plugin.dispatch(effEditOpen, 0, 0, window) != 1) ++failed;
            for (int i = 0; i < 3; ++i)
                plugin.dispatch(effEditIdle);
            plugin.dispatch(effEditClose);
        }
        return failed;
    }
};

TEST_F(LinuxHostThreads, EditorOnAnotherThreadWhileTheLoadingThreadProcesses) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    void* window = host.window;
    plugin->start(44100.0f, 256);
    std::atomic<bool> done{false};
    int failed = -1;
    std::thread interface([&] {
        failed = editorRounds(*plugin, window, 30);
        done = true;
    });
    std::vector<float> left, right;
    int abnormal = 0;
    for (int block = 0; !done; ++block) {
        plugin->sendMidi({{0, 0x90, static_cast<std::uint8_t>(48 + block % 24), 100}});
        plugin->render(256, left, right);
        for (float sample : left)
            if (!std::isfinite(sample)) ++abnormal;
    }
    interface.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(abnormal, 0);
    EXPECT_EQ(windows()->childCount(window), 0);
    plugin->close();
}

TEST_F(LinuxHostThreads, EditorsOfTwoInstancesOnTwoThreadsAtOnce) {
    auto first = load();
    auto second = load();
    ASSERT_TRUE(first && second);
    OwnWindow firstHost, secondHost;
    void* firstWindow = firstHost.window;
    void* secondWindow = secondHost.window;
    int firstFailed = -1, secondFailed = -1;
    std::thread one([&] { firstFailed = editorRounds(*first, firstWindow, 60); });
    std::thread two([&] { secondFailed = editorRounds(*second, secondWindow, 60); });
    one.join();
    two.join();
    EXPECT_EQ(firstFailed, 0);
    EXPECT_EQ(secondFailed, 0);
    EXPECT_EQ(windows()->childCount(firstWindow), 0);
    EXPECT_EQ(windows()->childCount(secondWindow), 0);
    first->close();
    second->close();
}

TEST_F(LinuxHostThreads, TheHostsDisplayInValueLeavesTheHostsConnectionAlone) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    void* window = host.window;
    auto* hostDisplay = reinterpret_cast<Display*>(windows()->displayValue());
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, windows()->displayValue(), window), 1);
    EXPECT_EQ(windows()->childCount(window), 1);
    for (int i = 0; i < 5; ++i) {
        windows()->pump();
        plugin->dispatch(effEditIdle);
    }
    plugin->dispatch(effEditClose);
    EXPECT_EQ(windows()->childCount(window), 0);
    // The host's connection still answers on its own thread.
    EXPECT_NE(XSync(hostDisplay, False), 0);
    plugin->close();
}

} // namespace
