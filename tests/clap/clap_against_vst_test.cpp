// The CLAP face against the VST 2 face: the test host loads the built .clap, the host harness
// the VST 2 binary; both get the same notes (CLAP note events or MIDI events on the CLAP side,
// MIDI on the VST 2 side), program values (a value at frame f against the VST 2 face's block
// split at f), block lengths and sample rate, and every output sample must have the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_host.h"
#include "tests/clap/clap_host.h"

namespace {

using namespace claptest;

std::string vstPath() {
    const char* named = std::getenv("PLOMTRILL_PLUGIN");
    return named && *named ? named : VST_PATH;
}

// The MIDI velocity a CLAP velocity stands for, written out here as the reference.
std::uint8_t referenceVelocity(double v) {
    if (std::isnan(v)) return 1;
    const long rounded = std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 127.0);
    return static_cast<std::uint8_t>(rounded < 1 ? 1 : rounded > 127 ? 127 : rounded);
}

enum class Kind { clapOn, clapOff, clapChoke, midi, program };

// One event of a performance at a frame of the whole. A CLAP note-off or choke names the keys
// the VST 2 face must release to match it (its wildcards resolved by the table's author).
struct Event {
    std::int32_t frame;
    Kind kind;
    std::int16_t key = 0;
    double velocity = 1.0;
    std::int16_t channel = 0;
    std::int32_t noteId = -1;
    std::uint8_t status = 0, data1 = 0, data2 = 0; // midi
    std::int32_t program = 0;
    std::vector<std::uint8_t> releases = {};
};

Event on(std::int32_t f, std::int16_t key, double v, std::int16_t channel = 0,
         std::int32_t id = -1) {
    return {f, Kind::clapOn, key, v, channel, id};
}
Event off(std::int32_t f, std::int16_t key, std::vector<std::uint8_t> releases,
          std::int16_t channel = 0, std::int32_t id = -1, Kind kind = Kind::clapOff) {
    Event e{f, kind, key, 0.0, channel, id};
    e.releases = std::move(releases);
    return e;
}
Event midi(std::int32_t f, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    Event e{f, Kind::midi};
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    return e;
}
Event program(std::int32_t f, std::int32_t p) {
    Event e{f, Kind::program};
    e.program = p;
    return e;
}

struct Performance {
    const char* what;
    std::vector<Event> events; // in frame order
    std::int32_t length;
};

std::vector<Event> seventeenVoices() {
    std::vector<Event> events;
    for (int i = 0; i < 17; ++i)
        events.push_back(on(5 + i, static_cast<std::int16_t>(40 + i), 0.8));
    events.push_back(off(3001, 56, {56})); // the seventeenth: nothing to release
    events.push_back(off(3003, 40, {40}));
    events.push_back(on(3500, 70, 0.7)); // takes the freed voice after its release
    return events;
}

const std::vector<Performance> kPerformances = {
    {"CLAP notes at odd frames, velocities across the range",
     {on(3, 60, 1.0), on(1001, 67, 0.26), on(2999, 48, 0.0), on(3001, 50, 0.004), on(3003, 52, 0.5),
      off(7777, 60, {60}), off(12345, 67, {67}), off(12347, 48, {48})},
     16000},
    {"MIDI-dialect notes at odd frames",
     {midi(3, 0x90, 60, 127), midi(1001, 0x91, 67, 33), midi(2999, 0x9F, 48, 1),
      midi(4000, 0xB0, 7, 0), midi(4001, 0x90, 200, 3), midi(7777, 0x80, 60, 0),
      midi(12345, 0x91, 67, 0)},
     16000},
    {"overlapping notes of one key and of several, both dialects",
     {on(0, 60, 0.8), on(450, 60, 0.6), midi(451, 0x90, 64, 70), off(2000, 60, {60}),
      midi(2000, 0x90, 64, 0), on(2500, 64, 0.3), off(6000, 60, {})},
     12000},
    {"seventeen voices", seventeenVoices(), 8000},
    {"wildcard note-offs and a choke release what they match",
     {on(10, 60, 0.9, 0, 1), on(11, 64, 0.9, 1, 2), on(12, 67, 0.9, 1, 3), on(13, 71, 0.9, 2, 4),
      off(900, -1, {64, 67}, 1), off(1500, 71, {71}, -1), on(2000, 72, 0.5, 3, 9),
      off(2600, -1, {72}, -1, 9), on(3000, 50, 1.0),
      off(4000, -1, {50, 60}, -1, -1, Kind::clapChoke)},
     9000},
    {"program values between notes",
     {program(0, 2), on(10, 60, 0.95), off(2000, 60, {60}), program(5000, 1), on(6000, 72, 0.95),
      off(9000, 72, {72}), program(12000, 3), on(13000, 55, 0.5)},
     18000},
    {"program values during notes, at odd frames",
     {on(100, 60, 1.0), on(130, 84, 0.7), program(2001, 1), program(4099, 3), program(6003, 0),
      program(7000, 2), off(9000, 60, {60})},
     12000},
};

// Block schedules: one length, or 0-frame blocks between blocks of 64.
struct Schedule {
    const char* what;
    std::vector<std::int32_t> lengths; // repeated until the performance ends
};
const Schedule kSchedules[] = {
    {"blocks of 1", {1}},
    {"blocks of 7", {7}},
    {"blocks of 64", {64}},
    {"blocks of 4096", {4096}},
    {"blocks of 0 and 64", {0, 64, 0, 0, 64}},
};
const double kRates[] = {44100.0, 48000.0, 96000.0};

// The VST 2 face's side of one block: MIDI in sub-blocks split at every program value.
void renderVst(host::PluginInstance& vst, const std::vector<const Event*>& events,
               std::int32_t start, std::int32_t frames, std::vector<float>& left,
               std::vector<float>& right) {
    left.clear();
    right.clear();
    std::int32_t from = start;
    const std::int32_t end = start + frames;
    std::size_t next = 0;
    std::vector<float> l, r;
    while (true) {
        std::int32_t to = end;
        for (std::size_t i = next; i < events.size(); ++i)
            if (events[i]->kind == Kind::program && events[i]->frame > from) {
                to = events[i]->frame;
                break;
            }
        std::vector<host::MidiMessage> messages;
        for (; next < events.size() && events[next]->frame < to; ++next) {
            const Event& e = *events[next];
            const std::int32_t at = e.frame - from;
            switch (e.kind) {
            case Kind::clapOn:
                messages.push_back({at, static_cast<std::uint8_t>(0x90 | (e.channel & 15)),
                                    static_cast<std::uint8_t>(e.key),
                                    referenceVelocity(e.velocity)});
                break;
            case Kind::clapOff:
            case Kind::clapChoke:
                for (std::uint8_t key : e.releases)
                    messages.push_back({at, 0x80, key, 0});
                break;
            case Kind::midi:
                messages.push_back({at, e.status, e.data1, e.data2});
                break;
            case Kind::program:
                vst.dispatch(effSetProgram, 0, e.program);
                break;
            }
        }
        if (!messages.empty()) vst.sendMidi(messages);
        vst.render(to - from, l, r);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
        if (to >= end) break;
        from = to;
    }
}

// The CLAP face's side of one block: every event in it, in order, at its frame.
void addClapEvents(EventList& list, const std::vector<const Event*>& events, std::int32_t start) {
    list.clear();
    for (const Event* e : events) {
        const auto at = static_cast<std::uint32_t>(e->frame - start);
        switch (e->kind) {
        case Kind::clapOn:
            list.add(noteEvent(CLAP_EVENT_NOTE_ON, at, e->key, e->velocity, e->channel, e->noteId));
            break;
        case Kind::clapOff:
            list.add(noteEvent(CLAP_EVENT_NOTE_OFF, at, e->key, 0.0, e->channel, e->noteId));
            break;
        case Kind::clapChoke:
            list.add(noteEvent(CLAP_EVENT_NOTE_CHOKE, at, e->key, 0.0, e->channel, e->noteId));
            break;
        case Kind::midi:
            list.add(midiEvent(at, e->status, e->data1, e->data2));
            break;
        case Kind::program:
            list.add(programEvent(at, e->program));
            break;
        }
    }
}

class ClapAgainstVst : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { library = std::make_unique<ClapLibrary>(); }
    static void TearDownTestSuite() { library.reset(); }
    void SetUp() override { ASSERT_TRUE(library->error.empty()) << library->error; }

    // Plays the performance through both faces; answers where the first differing sample is
    // ("" when every bit agrees) and counts the samples that are not zero.
    std::string compare(const Performance& performance, const Schedule& schedule, double rate,
                        long& sounding) {
        TestHost host;
        ClapPlugin clap(*library, host);
        if (!clap.get()) return "the factory made no plug-in";
        if (!clap.activate(rate, 0, 4096)) return "activate failed";
        std::string error;
        auto vst = host::PluginInstance::load(vstPath(), error);
        if (!vst) return "VST 2 binary: " + error;
        vst->start(static_cast<float>(rate), 4096);

        EventList list;
        Block block;
        std::vector<float> vstLeft, vstRight;
        sounding = 0;
        std::size_t turn = 0;
        for (std::int32_t start = 0; start < performance.length;) {
            const std::int32_t frames = std::min(schedule.lengths[turn++ % schedule.lengths.size()],
                                                 performance.length - start);
            std::vector<const Event*> inBlock;
            for (const Event& e : performance.events)
                if (e.frame >= start && e.frame < start + frames) inBlock.push_back(&e);
            addClapEvents(list, inBlock, start);
            if (clap.process(static_cast<std::uint32_t>(frames), list, block) !=
                CLAP_PROCESS_CONTINUE)
                return "process did not answer CONTINUE at frame " + std::to_string(start);
            renderVst(*vst, inBlock, start, frames, vstLeft, vstRight);
            for (std::int32_t i = 0; i < frames; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (std::memcmp(&block.left[at], &vstLeft[at], sizeof(float)) != 0 ||
                    std::memcmp(&block.right[at], &vstRight[at], sizeof(float)) != 0)
                    return "frame " + std::to_string(start + i) + ": CLAP " +
                           std::to_string(block.left[at]) + "/" + std::to_string(block.right[at]) +
                           ", VST 2 " + std::to_string(vstLeft[at]) + "/" +
                           std::to_string(vstRight[at]);
                if (block.left[at] != 0.0f) ++sounding;
            }
            for (std::size_t g = 0; g < Block::kGuardFrames; ++g)
                if (block.left[static_cast<std::size_t>(frames) + g] != Block::kGuard ||
                    block.right[static_cast<std::size_t>(frames) + g] != Block::kGuard)
                    return "written past the block's " + std::to_string(frames) + " frames";
            start += frames;
        }
        return "";
    }

    static inline std::unique_ptr<ClapLibrary> library;
};

TEST_F(ClapAgainstVst, EveryPerformanceSoundsBitForBitAsTheVst2Face) {
    for (const Performance& performance : kPerformances)
        for (const Schedule& schedule : kSchedules)
            for (double rate : kRates) {
                long sounding = 0;
                EXPECT_EQ(compare(performance, schedule, rate, sounding), "")
                    << performance.what << ", " << schedule.what << ", " << rate << " Hz";
                EXPECT_GT(sounding, 0) << performance.what << " is silent";
            }
}

TEST_F(ClapAgainstVst, VelocitiesOutsideTheRangeSoundAsTheirNearestMidiVelocity) {
    // NaN and values below 0 play at velocity 1, values above 1 at 127, as the reference says.
    const double odd[] = {std::nan(""), -0.5, -INFINITY, 1.5, INFINITY, 1e300};
    for (double v : odd) {
        const Performance p{"odd velocity", {on(5, 60, v), off(3000, 60, {60})}, 6000};
        long sounding = 0;
        EXPECT_EQ(compare(p, kSchedules[2], 48000.0, sounding), "") << v;
        EXPECT_GT(sounding, 0) << v;
    }
}

} // namespace
