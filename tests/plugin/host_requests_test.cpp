// What the plug-in asks of its host: the version at entry, MIDI on every switch-on,
// and nothing else in ordinary use.
#include "tests/plugin/loaded_plugin.h"

// The single request at entry is made without a record (fromEffect is false), and all of its other
// arguments are zero.
TEST_F(LoadedPlugin, EntryAsksOnlyForTheHostVersionWithoutARecord) {
    const auto requests = plugin->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].fromEffect);
    EXPECT_EQ(requests[0].opcode, audioMasterVersion);
    EXPECT_EQ(requests[0].index, 0);
    EXPECT_EQ(requests[0].value, 0);
    EXPECT_EQ(requests[0].ptr, nullptr);
    EXPECT_EQ(requests[0].opt, 0.0f);
}

TEST_F(LoadedPlugin, EverySwitchOnAsksForMidi) {
    // Cleared first, so the version request made at entry is not counted.
    plugin->clearRequests();
    for (VstIntPtr value : {1, 0, 2, 0, -1})
        dispatch(effMainsChanged, 0, value);
    const auto requests = plugin->requests();
    ASSERT_EQ(requests.size(), 3u); // value 0 suspends and asks nothing
    for (const auto& r : requests) {
        // Each switch-on sends the same request, with value 1 and no other arguments.
        EXPECT_TRUE(r.fromEffect);
        EXPECT_EQ(r.opcode, audioMasterWantMidi);
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.value, 1);
        EXPECT_EQ(r.ptr, nullptr);
        EXPECT_EQ(r.opt, 0.0f);
    }
}

TEST_F(LoadedPlugin, PlayingAsksTheHostNothing) {
    plugin->start();
    // Cleared after start, so only what follows is checked: notes, rendering, program changes and
    // a suspend must send nothing.
    plugin->clearRequests();
    std::vector<float> left, right;
    plugin->sendMidi({{0, 0x90, 60, 100}, {10, 0x80, 60, 0}});
    plugin->render(512, left, right);
    dispatch(effSetProgram, 0, 3);
    dispatch(effGetProgram);
    dispatch(effMainsChanged, 0, 0);
    EXPECT_TRUE(plugin->requests().empty());
}
