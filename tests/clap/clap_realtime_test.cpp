// The CLAP face's process, with the engine under it, allocates nothing and takes no lock:
// blocks full of CLAP note events, MIDI events and Program values (which split the blocks),
// and reset, run in-process with every allocation and mutex lock of this program counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/clap/clap_host.h"
#include "tests/support/audio_path_probes.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

using namespace claptest;

TEST(ClapRealtime, ProcessAndResetAllocateNothingAndTakeNoLock) {
    ASSERT_TRUE(clap_entry.init(""));
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    TestHost host;
    const clap_plugin_t* plugin = factory->create_plugin(factory, host.get(), kPluginId);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
    ASSERT_TRUE(plugin->start_processing(plugin));

    // One block's list, made once and read every block.
    EventList list;
    for (int i = 0; i < 20; ++i) {
        const auto key = static_cast<std::int16_t>(40 + i);
        if (i % 2)
            list.add(noteEvent(i < 18 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF,
                               static_cast<std::uint32_t>(i * 3), key, 0.7));
        else
            list.add(midiEvent(static_cast<std::uint32_t>(i * 3), i < 18 ? 0x90 : 0x80,
                               static_cast<std::uint8_t>(key), 100));
        if (i % 5 == 0) list.add(programEvent(static_cast<std::uint32_t>(i * 3 + 1), i % 4));
    }
    list.add(noteEvent(CLAP_EVENT_NOTE_OFF, 300, -1, 0.0, -1));
    std::vector<float> left(512), right(512);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t out{channels, nullptr, 2, 0, 0};
    clap_process_t process{};
    process.frames_count = 512;
    process.audio_outputs = &out;
    process.audio_outputs_count = 1;
    process.in_events = list.get();

    float loudest = 0.0f;
    audio_path_probes::counting = true;
    for (int block = 0; block < 50; ++block) {
        EXPECT_EQ(plugin->process(plugin, &process), CLAP_PROCESS_CONTINUE);
        for (float v : left)
            loudest = std::max(loudest, std::abs(v));
        if (block % 10 == 9) plugin->reset(plugin);
    }
    audio_path_probes::counting = false;
    EXPECT_EQ(audio_path_probes::allocations.load(), 0);
    EXPECT_EQ(audio_path_probes::locks.load(), 0);
    EXPECT_GT(loudest, 0.0f) << "the blocks sounded";
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    clap_entry.deinit();
}

} // namespace
