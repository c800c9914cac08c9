// Fixture for host-level tests: the built plug-in binary, loaded through the host
// harness and reached only through its effect record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/plugin_host.h"

class LoadedPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
        return plugin->dispatch(opcode, index, value, ptr, opt);
    }

    AEffect& record() { return *plugin->effect(); }

    std::unique_ptr<host::PluginInstance> plugin;
};
