// The standalone program against the VST 2 face: the program runs as a JACK client of a test
// server, a test client plays notes and program changes into it at chosen frames and another
// records its outputs; the VST 2 .so, loaded by the host harness, renders the same events in
// the same cycles at the same rate, and every sample must have the same bits. Program Change
// switches at the start of the cycle it arrives in, as the plug-in faces switch at a block's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_host.h"
#include "tests/standalone/jack_fixture.h"

namespace {

using namespace standalonetest;

const std::vector<Event> kPerformance = {
    {3, {0x90, 60, 127}},     {1001, {0x91, 67, 33}},  {2999, {0x9F, 48, 1}},
    {4000, {0xC0, 2}},                                                    // program 2 from here on
    {4100, {0x90, 72, 110}},  {7777, {0x80, 60, 0}},   {9000, {0xC5, 1}}, // any channel
    {9050, {0x95, 55, 90}},   {12000, {0xC0, 7}}, // names no program: nothing changes
    {12001, {0x90, 64, 100}}, {12345, {0x81, 67, 0}},  {13000, {0xB0, 7, 0}},
    {16000, {0xC3, 3}},       {16001, {0x90, 60, 80}}, {16002, {0x90, 64, 0}},
    {20000, {0x80, 60, 0}},
};
constexpr std::int32_t kLength = 24000;

struct Setting {
    int rate;
    int period;
    int laterPeriod; // the buffer size the server changes to mid-run; 0: none
};
const Setting kSettings[] = {{48000, 256, 512}, {44100, 64, 0}, {96000, 1024, 0}};

// The VST 2 face with the same events in the recorded cycles; "" when every bit agrees.
std::string compareWithVst(const KeysAndTape& tape, double rate, long& sounding) {
    std::string error;
    auto vst = host::PluginInstance::load(host::defaultPluginPath(), error);
    if (!vst) return "VST 2 .so: " + error;
    vst->start(static_cast<float>(rate), 4096);
    std::vector<float> left, right;
    std::int32_t start = 0;
    sounding = 0;
    for (std::int32_t frames : tape.cycles) {
        std::vector<host::MidiMessage> messages;
        for (const Event& e : kPerformance) {
            if (e.frame < start || e.frame >= start + frames) continue;
            if ((e.bytes[0] & 0xF0) == 0xC0) {
                if (e.bytes[1] < 4) vst->dispatch(effSetProgram, 0, e.bytes[1]);
            } else {
                messages.push_back({e.frame - start, e.bytes[0], e.bytes[1], e.bytes[2]});
            }
        }
        if (!messages.empty()) vst->sendMidi(messages);
        vst->render(frames, left, right);
        for (std::int32_t i = 0; i < frames; ++i) {
            const auto at = static_cast<std::size_t>(start + i);
            if (std::memcmp(&left[i], &tape.left[at], sizeof(float)) != 0 ||
                std::memcmp(&right[i], &tape.right[at], sizeof(float)) != 0)
                return "frame " + std::to_string(start + i) + ": JACK " +
                       std::to_string(tape.left[at]) + ", VST 2 " + std::to_string(left[i]);
            if (left[i] != 0.0f) ++sounding;
        }
        start += frames;
    }
    return "";
}

TEST(StandaloneAgainstVst, RecordingIsBitIdenticalToTheVst2FaceAtEveryRateAndBufferSize) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(std::to_string(setting.rate) + " Hz, " + std::to_string(setting.period) +
                     " frames" +
                     (setting.laterPeriod ? ", then " + std::to_string(setting.laterPeriod) : ""));
        JackServer server(setting.rate, setting.period);
        ASSERT_TRUE(server.ready());
        KeysAndTape keysAndTape(server, kPerformance, kLength);
        ASSERT_TRUE(keysAndTape.ready()) << keysAndTape.error();
        const std::string settings = freshFolder("against-vst");
        Child program({programPath(), "--no-gui", "--name", "instrument"},
                      {server.environment(), "XDG_CONFIG_HOME=" + settings}, settings + "/stderr");
        ASSERT_TRUE(waitFor([&] { return keysAndTape.connected(); }))
            << "the program's ports were not connected: " << readFile(settings + "/stderr");
        keysAndTape.start();
        if (setting.laterPeriod) {
            ASSERT_TRUE(waitFor([&] { return keysAndTape.recorded() >= 8000; }));
            ASSERT_EQ(jack_set_buffer_size(keysAndTape.client(),
                                           static_cast<jack_nframes_t>(setting.laterPeriod)),
                      0);
        }
        ASSERT_TRUE(waitFor([&] { return keysAndTape.finished(); }));
        ASSERT_TRUE(keysAndTape.gapless()) << "the server skipped a cycle";
        if (setting.laterPeriod) {
            EXPECT_EQ(keysAndTape.cycles.front(), setting.period);
            EXPECT_NE(std::find(keysAndTape.cycles.begin(), keysAndTape.cycles.end(),
                                setting.laterPeriod),
                      keysAndTape.cycles.end())
                << "no buffer size change";
        }
        long sounding = 0;
        EXPECT_EQ(compareWithVst(keysAndTape, setting.rate, sounding), "");
        EXPECT_GT(sounding, kLength / 2);
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(std::chrono::seconds(5)), 0) << readFile(settings + "/stderr");
        // The last Program Change is remembered.
        EXPECT_EQ(readFile(settings + "/plomtrill/program"), "3\n");
    }
}

} // namespace
