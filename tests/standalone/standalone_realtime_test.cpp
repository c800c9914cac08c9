// The standalone program's process callback allocates nothing and takes no lock: the JACK face
// runs in-process against a test server, with MIDI events, program changes and the computer
// keyboard's messages in every cycle, and every allocation and mutex lock counted while the
// callback runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "standalone/jack_instrument.h"
#include "tests/standalone/jack_fixture.h"
#include "tests/support/audio_path_probes.h"

namespace {

using namespace standalonetest;

std::atomic<long> cycles{0};

// The face's callback with the probes counting around it.
int countedProcess(jack_nframes_t frames, void* arg) {
    const CycleOrder order;
    audio_path_probes::counting = true;
    const int result = JackInstrument::process(frames, arg);
    audio_path_probes::counting = false;
    ++cycles;
    return result;
}

TEST(StandaloneRealtime, ProcessCallbackAllocatesNothingAndTakesNoLock) {
    JackServer server(48000, 128);
    ASSERT_TRUE(server.ready());
    std::vector<Event> events;
    for (int i = 0; i < 40; ++i) {
        events.push_back({i * 300 + 1, {0x90, static_cast<std::uint8_t>(40 + i % 30), 100}});
        events.push_back({i * 300 + 150, {0x80, static_cast<std::uint8_t>(40 + (i + 7) % 30), 0}});
        events.push_back(
            {i * 300 + 299,
             {static_cast<std::uint8_t>(0xC0 | (i % 16)), static_cast<std::uint8_t>(i % 5)}});
    }
    KeysAndTape keysAndTape(server, events, 12000);
    ASSERT_TRUE(keysAndTape.ready()) << keysAndTape.error();

    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    JackInstrument::OpenStatus status{};
    std::string reason;
    auto instrument = JackInstrument::open("counted", status, reason);
    ASSERT_NE(instrument, nullptr) << reason;
    ASSERT_EQ(jack_set_process_callback(instrument->client(), countedProcess, instrument.get()), 0);
    ASSERT_TRUE(instrument->activate());
    EXPECT_EQ(instrument->connectToPhysicalPorts(), 3);
    ASSERT_TRUE(waitFor([&] { return keysAndTape.connected(); }));
    keysAndTape.start();
    // The computer keyboard's messages arrive from this thread meanwhile.
    for (int i = 0; !keysAndTape.finished() && i < 2000; ++i) {
        instrument->queueMessage(i % 2 ? 0x80 : 0x90, 60, 100);
        instrument->setProgram(i % 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(waitFor([&] { return keysAndTape.finished(); }));
    EXPECT_GT(cycles.load(), 12000 / 128);
    EXPECT_EQ(audio_path_probes::allocations.load(), 0);
#ifdef PLOMTRILL_COUNT_LOCKS
    EXPECT_EQ(audio_path_probes::locks.load(), 0);
#endif
    float peak = 0.0f;
    for (float v : keysAndTape.left)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.0f) << "the cycles sounded";
    instrument.reset();
}

} // namespace
