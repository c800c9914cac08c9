// Where the program connects itself: by default its outputs to the physical playback ports and
// every physical MIDI capture port to its input (the comparison with the VST 2 face relies on
// it), also one that appears while it plays; with --no-connect nowhere, and what the user
// connects plays.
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

TEST(StandaloneConnections, MidiKeyboardPluggedInWhilePlayingIsConnected) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    jack_client_t* keyboards = server.openClient("keyboards");
    ASSERT_NE(keyboards, nullptr);
    // An active client without a process callback would hold up every cycle of a synchronous
    // server until its client timeout.
    jack_set_process_callback(
        keyboards, [](jack_nframes_t, void*) { return 0; }, nullptr);
    ASSERT_EQ(jack_activate(keyboards), 0);
    for (const bool connect : {true, false}) {
        const std::string folder = freshFolder("plugged-in");
        std::vector<std::string> arguments{programPath(), "--no-gui", "--name", "listener"};
        if (!connect) arguments.push_back("--no-connect");
        Child program(arguments, {server.environment(), "XDG_CONFIG_HOME=" + folder},
                      folder + "/stderr");
        ASSERT_TRUE(waitUntilPlaying(folder + "/stderr")) << readFile(folder + "/stderr");
        jack_port_t* keyboard = jack_port_register(keyboards, "capture", JACK_DEFAULT_MIDI_TYPE,
                                                   JackPortIsOutput | JackPortIsPhysical, 0);
        ASSERT_NE(keyboard, nullptr);
        // Not a physical port: not a keyboard, left alone.
        jack_port_t* other =
            jack_port_register(keyboards, "software", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        ASSERT_NE(other, nullptr);
        if (connect) {
            EXPECT_TRUE(waitFor([&] { return jack_port_connected(keyboard) == 1; }, seconds(5)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(jack_port_connected(keyboard), connect ? 1 : 0);
        EXPECT_EQ(jack_port_connected(other), 0);
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(seconds(5)), 0);
        jack_port_unregister(keyboards, keyboard);
        jack_port_unregister(keyboards, other);
    }
    jack_client_close(keyboards);
}

} // namespace
