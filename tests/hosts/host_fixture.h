// Fixture of the host-behaviour tests: the built plug-in loaded through the host harness and
// reached only through its effect record, and the test host's window system, started once for
// each test suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/plugin_host.h"
#include "tests/hosts/host_windows.h"

namespace hosttest {

class HostFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { windows() = startHostWindows(); }
    static void TearDownTestSuite() { windows().reset(); }
    void SetUp() override { ASSERT_TRUE(windows()->error().empty()) << windows()->error(); }

    // The window system while a suite runs.
    static std::unique_ptr<HostWindows>& windows() {
        static std::unique_ptr<HostWindows> system;
        return system;
    }

    // A new instance of the built plug-in; null (with a failure recorded) when it cannot load.
    static std::unique_ptr<host::PluginInstance> load() {
        std::string error;
        auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    // A window of the host's, destroyed with this object unless the test destroyed it first.
    struct OwnWindow {
        OwnWindow() : window(windows()->makeWindow()) {}
        ~OwnWindow() {
            if (window) windows()->destroyWindow(window);
        }
        OwnWindow(const OwnWindow&) = delete;
        OwnWindow& operator=(const OwnWindow&) = delete;
        void destroyNow() {
            windows()->destroyWindow(window);
            window = nullptr;
        }
        void* window;
    };
};

} // namespace hosttest
