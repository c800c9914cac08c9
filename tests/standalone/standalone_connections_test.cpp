// Where the program connects itself: by default its outputs to the physical playback ports and
// every physical MIDI capture port to its input (the comparison with the VST 2 face relies on
// it); with --no-connect nowhere, and what the user connects plays.
#include <gtest/gtest.h>

#include <string>

#include "tests/standalone/jack_fixture.h"

namespace {

using namespace standalonetest;
using std::chrono::seconds;

TEST(StandaloneConnections, NoConnectLeavesTheConnectionsToTheUser) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    KeysAndTape keysAndTape(server, {{0, {0x90, 60, 100}}}, 4096);
    ASSERT_TRUE(keysAndTape.ready()) << keysAndTape.error();
    const std::string folder = freshFolder("no-connect");
    Child program({programPath(), "--no-gui", "--no-connect", "--name", "loose"},
                  {server.environment(), "XDG_CONFIG_HOME=" + folder}, folder + "/stderr");
    ASSERT_TRUE(waitUntilPlaying(folder + "/stderr")) << readFile(folder + "/stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(keysAndTape.connected());

    jack_client_t* user = server.openClient("user");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(jack_connect(user, "keys:midi_out", "loose:midi_in"), 0);
    EXPECT_EQ(jack_connect(user, "loose:out_left", "tape:in_1"), 0);
    EXPECT_EQ(jack_connect(user, "loose:out_right", "tape:in_2"), 0);
    ASSERT_TRUE(keysAndTape.connected());
    keysAndTape.start();
    ASSERT_TRUE(waitFor([&] { return keysAndTape.finished(); }));
    EXPECT_NE(keysAndTape.left[100], 0.0f) << "the user's connections play";
    jack_client_close(user);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(seconds(5)), 0);
}

} // namespace
