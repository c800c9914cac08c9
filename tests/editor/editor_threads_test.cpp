// The editor on the host's user-interface thread while its audio thread renders and switches
// programs, as hosts run them; the thread sanitizer build checks that nothing races.
#include <atomic>
#include <thread>

#include "host/plugin_host.h"
#include "plugin/entry.h"
#include "tests/editor/headless_fixture.h"

namespace {

using EditorThreads = editortest::HostWindow;

TEST_F(EditorThreads, EditorWorkRacesNothingOnTheAudioPath) {
    std::string error;
    auto plugin = host::PluginInstance::linkedIn(&VSTPluginMain, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->start(44100.0f, 256);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> left, right;
        for (int block = 0; !stop; ++block) {
            plugin->sendMidi({{0, 0x90, static_cast<std::uint8_t>(48 + block % 24), 100}});
            plugin->render(256, left, right);
            if (block % 7 == 0) plugin->dispatch(effSetProgram, 0, block % 4);
        }
    });
    for (int round = 0; round < 40; ++round) {
        ERect* rect = nullptr;
        plugin->dispatch(effEditGetRect, 0, 0, &rect);
        ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1);
        pumpPaints();
        for (int i = 0; i < 5; ++i)
            plugin->dispatch(effEditIdle);
        plugin->dispatch(effEditClose);
    }
    stop = true;
    audio.join();
}

} // namespace
