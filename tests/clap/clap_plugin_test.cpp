// The CLAP plug-in's answers as a host meets them through the built .clap: entry and factory,
// descriptor, ports, the Program parameter, the state stream, processing (block lengths,
// hostile event lists, activation cycles) and two instances side by side.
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

// The four program names in parameter order: entry p is the text for Program value p, checked in
// both directions by value_to_text and text_to_value.
const char* const kProgramNames[] = {"Plomtrill Default", "Nokiak Kwak", "Marimba Plom",
                                     "Interference coin"};

// The whole suite shares one loaded library; each test builds its own TestHost and ClapPlugin
// instances against it, so no instance state carries from test to test.
class ClapPluginTest : public ::testing::Test {
  protected:
    // The library is loaded once per suite, so the entry's init done by the load stays in force
    // for every test until TearDownTestSuite releases it after the last one.
    static void SetUpTestSuite() { library = std::make_unique<ClapLibrary>(); }
    static void TearDownTestSuite() { library.reset(); }
    // A load error fails each test at once with its reason, instead of letting the test
    // dereference a missing entry or factory.
    void SetUp() override { ASSERT_TRUE(library->error.empty()) << library->error; }

    // Renders blocks of frames with the given events in the first one; the left channel.
    static std::vector<float> render(ClapPlugin& plugin, const EventList& first, int blocks,
                                     std::uint32_t frames = 256) {
        // Collects blocks × frames left-channel samples. The given events go only into block 0 and
        // every later block gets an empty list, so blocks = 4 with frames = 256 yields 1024
        // samples. Every block must answer CLAP_PROCESS_CONTINUE.
        std::vector<float> all;
        EventList none;
        Block block;
        for (int b = 0; b < blocks; ++b) {
            EXPECT_EQ(plugin.process(frames, b == 0 ? first : none, block), CLAP_PROCESS_CONTINUE);
            // Only the first frames samples are copied, because the Block's channels reach past
            // the block and hold guard values beyond it.
            all.insert(all.end(), block.left.begin(), block.left.begin() + frames);
        }
        return all;
    }
    // Largest absolute sample, or 0 for an empty vector.
    static float peak(const std::vector<float>& samples) {
        float loudest = 0.0f;
        for (float s : samples)
            loudest = std::max(loudest, std::fabs(s));
        return loudest;
    }
    // An exact comparison with zero, so any nonzero sample, however faint, counts as sound. An
    // empty vector counts as silent.
    static bool silent(const std::vector<float>& samples) {
        for (float s : samples)
            if (s != 0.0f) return false;
        return true;
    }

    // An inline static member, so it needs no separate definition. It is null outside a running
    // suite.
    static inline std::unique_ptr<ClapLibrary> library;
};

TEST_F(ClapPluginTest, EntryInitAndDeinitMayRepeatAndNest) {
    const clap_plugin_entry_t* entry = library->entry;
    EXPECT_TRUE(clapVersionIsCompatible(entry->clap_version));
    // Two inits followed by two deinits must balance and leave the init made by the load in
    // effect; the instance created below proves the plug-in is still usable.
    EXPECT_TRUE(entry->init(clapPath().c_str()));
    EXPECT_TRUE(entry->init(clapPath().c_str()));
    entry->deinit();
    entry->deinit();
    TestHost host;
    ClapPlugin plugin(*library, host);
    EXPECT_NE(plugin.get(), nullptr) << "the load's own init still holds";
    // An unknown factory id gives null, and the plug-in factory id returns the same pointer the
    // library resolved when it loaded.
    EXPECT_EQ(entry->get_factory("clap.no-such-factory"), nullptr);
    EXPECT_EQ(entry->get_factory(CLAP_PLUGIN_FACTORY_ID), library->factory);
}

TEST_F(ClapPluginTest, DescriptorCarriesThePermanentIdentity) {
    const clap_plugin_factory_t* factory = library->factory;
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 is one past the only plug-in, so the factory must return null for it.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(clapVersionIsCompatible(d->clap_version));
    EXPECT_STREQ(d->id, "kestrune.plomtrill");
    EXPECT_STREQ(d->name, "PlomTrill");
    EXPECT_STREQ(d->vendor, "Kestrune Inc");
    EXPECT_STREQ(d->version, PLOMTRILL_VERSION_TEXT);
    std::vector<std::string> features;
    // features is a null-terminated array. The loop also accepts a null features pointer, which
    // would yield an empty list and fail the comparison below.
    for (const char* const* f = d->features; f && *f; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "sampler", "stereo"}));
    // Only non-null is required for these optional texts; empty strings pass.
    for (const char* text : {d->url, d->manual_url, d->support_url, d->description})
        EXPECT_NE(text, nullptr);
}

// TestHost records each extension query in asked and counts every other callback in otherCalls. A
// host offering nothing must see neither touched through create, init, activate, deactivate and
// destroy.
TEST_F(ClapPluginTest, CreateAndInitCallNothingOnAHostWithoutExtensions) {
    TestHost host;
    const clap_plugin_factory_t* factory = library->factory;
    // A wrong plug-in id must be refused before any instance exists.
    EXPECT_EQ(factory->create_plugin(factory, host.get(), "kestrune.other"), nullptr);
    const clap_plugin_t* plugin = factory->create_plugin(factory, host.get(), kPluginId);
    ASSERT_NE(plugin, nullptr);
    // gtest evaluates the streamed message only when the expectation fails, so front() is called
    // only on a non-empty list.
    EXPECT_TRUE(host.asked.empty()) << "create_plugin asked for " << host.asked.front();
    EXPECT_TRUE(plugin->init(plugin));
    EXPECT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    EXPECT_EQ(host.otherCalls, 0);
}

TEST_F(ClapPluginTest, PortsAreOneStereoOutputAndOneNoteInput) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_NE(plugin.get(), nullptr);
    const auto* audio = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(audio, nullptr);
    // The bool argument is is_input: there are no audio inputs and exactly one output.
    EXPECT_EQ(audio->count(plugin.get(), true), 0u);
    ASSERT_EQ(audio->count(plugin.get(), false), 1u);
    clap_audio_port_info_t a{};
    ASSERT_TRUE(audio->get(plugin.get(), 0, false, &a));
    EXPECT_EQ(a.channel_count, 2u);
    EXPECT_EQ(a.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_STREQ(a.port_type, CLAP_PORT_STEREO);
    // The output is not paired in place with any input. Asking for an input, or for output index
    // 1, must return false.
    EXPECT_EQ(a.in_place_pair, CLAP_INVALID_ID);
    EXPECT_FALSE(audio->get(plugin.get(), 0, true, &a));
    EXPECT_FALSE(audio->get(plugin.get(), 1, false, &a));

    // Note ports mirror the audio ports: one input and no output, accepting both the CLAP and MIDI
    // dialects and preferring CLAP.
    const auto* notes = plugin.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(plugin.get(), false), 0u);
    ASSERT_EQ(notes->count(plugin.get(), true), 1u);
    clap_note_port_info_t n{};
    ASSERT_TRUE(notes->get(plugin.get(), 0, true, &n));
    EXPECT_EQ(n.supported_dialects, CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ(n.preferred_dialect, CLAP_NOTE_DIALECT_CLAP);
    EXPECT_FALSE(notes->get(plugin.get(), 0, false, &n));

    for (const char* id : {CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT})
        EXPECT_NE(plugin.get()->get_extension(plugin.get(), id), nullptr) << id;
    // An extension the plug-in does not implement must give null, not some default table.
    EXPECT_EQ(plugin.get()->get_extension(plugin.get(), "clap.latency"), nullptr);
}

TEST_F(ClapPluginTest, ProgramIsASteppedEnumerationShownByTheProgramsNames) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_NE(plugin.get(), nullptr);
    const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(plugin.get()), 1u);
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(plugin.get(), 0, &info));
    EXPECT_FALSE(params->get_info(plugin.get(), 1, &info));
    // The only parameter's id equals its index, 0, which is the id the program events and flushes
    // below address.
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, "Program");
    EXPECT_EQ(info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM),
              CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM);
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, 3.0);
    EXPECT_EQ(info.default_value, 0.0);
    EXPECT_EQ(plugin.program(), 0.0);

    char text[64];
    // Each step p in 0..3 maps to its name, and that name maps back to exactly p.
    for (int p = 0; p < 4; ++p) {
        ASSERT_TRUE(params->value_to_text(plugin.get(), 0, p, text, sizeof text)) << p;
        EXPECT_STREQ(text, kProgramNames[p]);
        double value = -1;
        ASSERT_TRUE(params->text_to_value(plugin.get(), 0, kProgramNames[p], &value));
        EXPECT_EQ(value, p);
    }
    char small[6];
    // A 6-byte buffer holds five characters plus the terminator, so the 11-character name shrinks
    // to its first five characters.
    ASSERT_TRUE(params->value_to_text(plugin.get(), 0, 1, small, sizeof small));
    EXPECT_STREQ(small, "Nokia") << "cut to the host's buffer";
    double value = -1;
    // Each of these must fail: value 4 is past the maximum of 3, parameter id 1 does not exist, a
    // name prefix is not a match, and get_value is asked for an unknown id.
    EXPECT_FALSE(params->value_to_text(plugin.get(), 0, 4, text, sizeof text));
    EXPECT_FALSE(params->value_to_text(plugin.get(), 1, 0, text, sizeof text));
    EXPECT_FALSE(params->text_to_value(plugin.get(), 0, "Marimba", &value));
    EXPECT_FALSE(params->get_value(plugin.get(), 1, &value));
}

TEST_F(ClapPluginTest, ProgramValuesSwitchAtTheirFrameAndOutOfRangeValuesChangeNothing) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_TRUE(plugin.activate(44100.0));
    EventList list;
    Block block;
    // Value 2 at frame 10 of a 64-frame block takes effect within that same block, so program()
    // already reads 2 after it.
    list.add(programEvent(10, 2.0));
    ASSERT_EQ(plugin.process(64, list, block), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(plugin.program(), 2.0);
    // Each value lands outside 0..3 even under the nearest-step rounding shown at the end of this
    // test: 3.6 would be 4 and -0.6 would be -1, while NaN and the infinities are never in range.
    // The program must stay 2 every time.
    for (double odd : {4.0, -1.0, 3.6, -0.6, std::nan(""), 1e30, -double(INFINITY)}) {
        list.clear();
        list.add(programEvent(3, odd));
        ASSERT_EQ(plugin.process(64, list, block), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(plugin.program(), 2.0) << odd;
    }
    list.clear();
    list.add(programEvent(0, 0.6)); // the nearest step
    ASSERT_EQ(plugin.process(64, list, block), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(plugin.program(), 1.0);
    // pushed collects whatever the plug-in writes to the block's out_events, and it must stay
    // empty across all these blocks.
    EXPECT_TRUE(plugin.pushed.empty()) << "no output events: note-ends are not sent";
}

TEST_F(ClapPluginTest, FlushAppliesProgramValuesOutsideProcessing) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_NE(plugin.get(), nullptr);
    const auto* params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    // Flushed before activation: the event for parameter id 5 and the note-on are skipped, and the
    // out-of-range 9.0 is refused. That leaves 3.0 as the applied value.
    EventList list;
    list.add(programEvent(0, 3.0));
    auto otherParam = programEvent(0, 1.0);
    otherParam.param_id = 5;
    list.add(otherParam);
    list.add(programEvent(0, 9.0));
    list.add(noteEvent(CLAP_EVENT_NOTE_ON, 0, 60));
    // out_events is passed as null, and the flush must cope with that.
    params->flush(plugin.get(), list.get(), nullptr);
    EXPECT_EQ(plugin.program(), 3.0);
    list.clear();
    list.add(programEvent(0, 1.0));
    ASSERT_TRUE(plugin.activate(48000.0));
    // After activation, a flush outside process still applies the value.
    params->flush(plugin.get(), list.get(), nullptr);
    EXPECT_EQ(plugin.program(), 1.0);
}

// --- State ---

std::vector<std::uint8_t> savedState(ClapPlugin& plugin, std::uint64_t step = 0) {
    const auto* state = plugin.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    // step is handed to MemoryStream unchanged. Saving must succeed for each step value the tests
    // use.
    MemoryStream stream({}, step);
    EXPECT_TRUE(state->save(plugin.get(), &stream.out));
    // bytes holds everything save wrote to the stream.
    return stream.bytes;
}

TEST_F(ClapPluginTest, StateIsTheVst2ChunkAndRoundTripsIntoAFreshInstance) {
    std::string error;
    // When this environment variable is set and non-empty it names the VST2 build to compare
    // against; otherwise VST_PATH is used.
    const char* named = std::getenv("PLOMTRILL_PLUGIN");
    auto vst = host::PluginInstance::load(named && *named ? named : VST_PATH, error);
    ASSERT_NE(vst, nullptr) << error;
    for (std::int32_t p = 0; p < 4; ++p)
        for (std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5}}) {
            TestHost host;
            // With the host's params extension offered, each load is expected to ask it for
            // exactly one rescan, counted in host.rescans.
            host.offersParams = true;
            ClapPlugin saver(*library, host);
            EventList list;
            list.add(programEvent(0, p));
            saver.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)
                ->flush(saver.get(), list.get(), nullptr);
            const std::vector<std::uint8_t> saved = savedState(saver, step);

            // The VST2 instance, switched to the same program, must give a chunk byte-identical to
            // the CLAP state.
            vst->dispatch(effSetProgram, 0, p);
            void* chunk = nullptr;
            const auto size = vst->dispatch(effGetChunk, 0, 0, &chunk);
            ASSERT_NE(chunk, nullptr);
            const auto* bytes = static_cast<const std::uint8_t*>(chunk);
            EXPECT_EQ(saved, std::vector<std::uint8_t>(bytes, bytes + size)) << p;

            // fresh shares its host with saver, so rescans == 1 also shows that the saver's flush
            // and save asked for no rescan.
            ClapPlugin fresh(*library, host);
            MemoryStream stream(saved, step);
            EXPECT_TRUE(fresh.extension<clap_plugin_state_t>(CLAP_EXT_STATE)
                            ->load(fresh.get(), &stream.in));
            EXPECT_EQ(fresh.program(), p) << "step " << step;
            EXPECT_EQ(host.rescans, 1) << "the host's view of the parameter is told";
        }
}

TEST_F(ClapPluginTest, TruncatedForeignOrFailingStreamsAreRefusedAndChangeNothing) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    EventList list;
    list.add(programEvent(0, 3));
    plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)
        ->flush(plugin.get(), list.get(), nullptr);
    const auto* state = plugin.extension<clap_plugin_state_t>(CLAP_EXT_STATE);

    TestHost otherHost;
    ClapPlugin other(*library, otherHost);
    // The second instance's state is at program 0. Any load that wrongly succeeded would therefore
    // move plugin off program 3 and show up.
    const std::vector<std::uint8_t> good = savedState(other); // program 0
    std::vector<std::vector<std::uint8_t>> bad;
    // Every proper prefix of the good state, including the empty one, is added as a bad input.
    for (std::size_t n = 0; n < good.size(); ++n)
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // Byte 0, byte 4 and byte 8 are each altered in a separate copy, giving the foreign,
    // otherMajor and noProgram variants that must be refused.
    auto foreign = good;
    foreign[0] = 'X';
    bad.push_back(foreign);
    auto otherMajor = good;
    otherMajor[4] = 2;
    bad.push_back(otherMajor);
    auto noProgram = good;
    noProgram[8] = 4;
    bad.push_back(noProgram);
    // 70000 zero bytes.
    bad.emplace_back(70000, 0); // longer than any block
    // Each bad input is tried with steps 0 and 1. Every refused load must leave program 3 in
    // place.
    for (const auto& bytes : bad)
        for (std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1}}) {
            MemoryStream stream(bytes, step);
            EXPECT_FALSE(state->load(plugin.get(), &stream.in)) << bytes.size() << " bytes";
            EXPECT_EQ(plugin.program(), 3.0);
        }
    // failFrom makes the stream's reads fail from that call on. A failure at any of these points
    // must refuse the load and change nothing.
    for (std::uint64_t failFrom : {0, 1, 5, 11}) {
        MemoryStream stream(good, 1);
        stream.failFrom = failFrom;
        EXPECT_FALSE(state->load(plugin.get(), &stream.in)) << "read fails at call " << failFrom;
        EXPECT_EQ(plugin.program(), 3.0);
    }
    // The same holds for writes: a save whose stream fails must report false.
    for (std::uint64_t failFrom : {0, 1, 11}) {
        MemoryStream stream({}, 1);
        stream.failFrom = failFrom;
        EXPECT_FALSE(state->save(plugin.get(), &stream.out)) << "write fails at call " << failFrom;
    }
    // The untouched good state still loads after all these refusals, so a refusal leaves nothing
    // behind that blocks later loads. The program becomes 0.
    MemoryStream stream(good, 1);
    EXPECT_TRUE(state->load(plugin.get(), &stream.in)) << "a good block still loads";
    EXPECT_EQ(plugin.program(), 0.0);
}

// --- Processing ---

TEST_F(ClapPluginTest, BlocksOfAnyLengthAreWrittenExactlyAndAnswerContinue) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    // The instance is activated with at most 4096 frames, yet the 5000-frame block below is still
    // expected to be written in full and answer continue.
    ASSERT_TRUE(plugin.activate(48000.0, 1, 4096));
    EventList list;
    list.add(noteEvent(CLAP_EVENT_NOTE_ON, 0, 60));
    Block block;
    // A zero-frame block must answer continue and leave the guard value at left[0].
    EXPECT_EQ(plugin.process(0, list, block), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(block.left[0], Block::kGuard) << "a block of 0 writes nothing";
    EventList none;
    for (std::uint32_t frames : {1u, 7u, 64u, 4096u, 5000u}) {
        EXPECT_EQ(plugin.process(frames, none, block), CLAP_PROCESS_CONTINUE) << frames;
        // Exactly frames samples are written: the sample one past the end keeps its guard and the
        // last frame was overwritten, on both channels.
        EXPECT_EQ(block.left[frames], Block::kGuard) << frames;
        EXPECT_EQ(block.right[frames], Block::kGuard) << frames;
        EXPECT_NE(block.left[frames - 1], Block::kGuard) << frames;
        // lastConstantMask records the output's constant_mask, and no channel may be flagged as
        // constant.
        EXPECT_EQ(plugin.lastConstantMask, 0u);
    }
}

TEST_F(ClapPluginTest, OutputsThatCannotTakeTheBlockAnswerError) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_TRUE(plugin.activate(44100.0));
    float left[16], right[16];
    float* both[2] = {left, right};
    float* oneNull[2] = {left, nullptr};
    // Three unusable outputs: no channel array, one channel instead of two, and a null right
    // channel. Each must answer CLAP_PROCESS_ERROR.
    clap_audio_buffer_t buffers[] = {
        {nullptr, nullptr, 2, 0, 0}, {both, nullptr, 1, 0, 0}, {oneNull, nullptr, 2, 0, 0}};
    for (clap_audio_buffer_t& out : buffers) {
        clap_process_t process{};
        process.frames_count = 16;
        process.audio_outputs = &out;
        process.audio_outputs_count = 1;
        EXPECT_EQ(plugin.get()->process(plugin.get(), &process), CLAP_PROCESS_ERROR);
    }
    // A process call with no output buffer at all is also an error.
    clap_process_t noOutputs{};
    noOutputs.frames_count = 16;
    EXPECT_EQ(plugin.get()->process(plugin.get(), &noOutputs), CLAP_PROCESS_ERROR);
    clap_audio_buffer_t out{both, nullptr, 2, 0, 0};
    // A null in_events with a usable stereo output is treated as an empty list.
    clap_process_t noEvents{};
    noEvents.frames_count = 16;
    noEvents.audio_outputs = &out;
    noEvents.audio_outputs_count = 1;
    EXPECT_EQ(plugin.get()->process(plugin.get(), &noEvents), CLAP_PROCESS_CONTINUE)
        << "no event list is an empty one";
}

TEST_F(ClapPluginTest, EventsOfOtherSpacesTypesOrKeysAreIgnored) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_TRUE(plugin.activate(44100.0));
    EventList list;
    auto otherSpace = noteEvent(CLAP_EVENT_NOTE_ON, 0, 60);
    // A note-on in space 1 rather than the core space 0 must be ignored.
    otherSpace.header.space_id = 1;
    list.add(otherSpace);
    // These types carry note-on data but are not played; 99 is not a defined type at all.
    for (std::uint16_t type :
         {std::uint16_t{CLAP_EVENT_NOTE_EXPRESSION}, std::uint16_t{CLAP_EVENT_PARAM_MOD},
          std::uint16_t{CLAP_EVENT_MIDI2}, std::uint16_t{CLAP_EVENT_MIDI_SYSEX}, std::uint16_t{99}})
        list.add(noteEvent(type, 1, 60));
    // Keys outside 0..127 must be ignored.
    for (std::int16_t key :
         {std::int16_t{-1}, std::int16_t{128}, std::int16_t{300}, std::int16_t{-200}})
        list.add(noteEvent(CLAP_EVENT_NOTE_ON, 2, key));
    // Events whose header.size is smaller than their struct must not be read as notes: one note-on
    // is cut to a bare header, and one MIDI event is cut to 20 bytes.
    auto tooShort = noteEvent(CLAP_EVENT_NOTE_ON, 3, 60);
    tooShort.header.size = sizeof(clap_event_header_t);
    list.add(tooShort);
    auto shortMidi = midiEvent(4, 0x90, 60, 100);
    shortMidi.header.size = 20;
    list.add(shortMidi);
    // All four 256-frame blocks must stay exactly zero.
    EXPECT_TRUE(silent(render(plugin, list, 4)));
}

TEST_F(ClapPluginTest, OutOfOrderAndLateEventsStayFiniteAndLateOnesStartTheNextBlock) {
    // A note-on past the block's end plays from the next block's first frame.
    TestHost host;
    // Both instances get the same note at velocity 0.8, but late's note-on is at frame 500 of a
    // 64-frame block.
    ClapPlugin late(*library, host), onTime(*library, host);
    ASSERT_TRUE(late.activate(44100.0));
    ASSERT_TRUE(onTime.activate(44100.0));
    EventList lateList, none, onTimeList;
    lateList.add(noteEvent(CLAP_EVENT_NOTE_ON, 500, 60, 0.8));
    onTimeList.add(noteEvent(CLAP_EVENT_NOTE_ON, 0, 60, 0.8));
    Block a, b;
    ASSERT_EQ(late.process(64, lateList, a), CLAP_PROCESS_CONTINUE);
    // The late note does not sound in the block it arrived with.
    EXPECT_TRUE(silent(std::vector<float>(a.left.begin(), a.left.begin() + 64)));
    ASSERT_EQ(late.process(64, none, a), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(onTime.process(64, onTimeList, b), CLAP_PROCESS_CONTINUE);
    // late's second block matches onTime's first block bit for bit, so the late note started at
    // frame 0 of the following block.
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), 64 * sizeof(float)), 0);

    // Events in any order, at any frame, with any values: finite, no louder than velocity 127.
    ClapPlugin loudest(*library, host), hostile(*library, host);
    ASSERT_TRUE(loudest.activate(44100.0));
    ASSERT_TRUE(hostile.activate(44100.0));
    EventList reference, list;
    reference.add(noteEvent(CLAP_EVENT_NOTE_ON, 0, 60, 1.0));
    const double velocities[] = {std::nan(""), 1e308, -1.0, INFINITY, 2.0};
    for (std::uint32_t i = 0; i < 5; ++i) {
        // Round i adds a CLAP note-on at frame 200 − 40i and a Program value (7i) % 5, giving 0,
        // 2, 4, 1, 3, where 4 is out of range. It also adds a MIDI note-on far past any block and
        // a wildcard note-off at 1000 + i, all out of frame order. The velocities include NaN,
        // huge, negative and infinite values.
        list.add(noteEvent(CLAP_EVENT_NOTE_ON, 200 - i * 40, 60, velocities[i]));
        list.add(programEvent(150 - i * 30, (i * 7) % 5));
        list.add(midiEvent(UINT32_MAX - i, 0x90, static_cast<std::uint8_t>(60 + i), 127));
        list.add(noteEvent(CLAP_EVENT_NOTE_OFF, 1000 + i, -1, 0.0, -1));
    }
    // Any non-finite sample fails the test immediately.
    const auto played = render(hostile, list, 8);
    for (float s : played)
        ASSERT_TRUE(std::isfinite(s));
    reference.add(programEvent(0, 1)); // Nokiak Kwak, the loudest program's gain
    // The peak of one full-velocity note on the loudest program over 8 blocks bounds what a single
    // note can reach.
    const float limit = peak(render(loudest, reference, 8));
    EXPECT_GT(peak(played), 0.0f);
    // There are ten note-ons in all, five CLAP and five MIDI, so the sum can reach at most ten
    // times that single-note peak.
    EXPECT_LE(peak(played), 10.0f * limit) << "ten notes, none louder than velocity 127";
}

TEST_F(ClapPluginTest, DeactivateActivateAndResetLeaveNoVoiceSounding) {
    TestHost host;
    ClapPlugin plugin(*library, host);
    ASSERT_TRUE(plugin.activate(44100.0));
    EventList notes, none;
    // Three note-ons at frame 0, sent in the first block of each render.
    for (std::int16_t key : {48, 60, 72})
        notes.add(noteEvent(CLAP_EVENT_NOTE_ON, 0, key));
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT_FALSE(silent(render(plugin, notes, 2))) << cycle;
        plugin.deactivate();
        // Cycle 1 reactivates at 96000 Hz, so voices must also be dropped across a rate change.
        ASSERT_TRUE(plugin.activate(cycle == 1 ? 96000.0 : 44100.0));
        EXPECT_TRUE(silent(render(plugin, none, 2))) << "after reactivation, cycle " << cycle;
        EXPECT_FALSE(silent(render(plugin, notes, 2))) << cycle;
        // reset while still active must silence every voice, just as a deactivation does.
        plugin.get()->reset(plugin.get());
        EXPECT_TRUE(silent(render(plugin, none, 2))) << "after reset, cycle " << cycle;
    }
    // A wildcard note-off after a reset finds nothing held.
    EventList off;
    off.add(noteEvent(CLAP_EVENT_NOTE_OFF, 0, -1, 0.0, -1));
    // This must stay silent and run without error.
    EXPECT_TRUE(silent(render(plugin, off, 1)));
}

TEST_F(ClapPluginTest, TwoInstancesAtDifferentRatesPlayAsEachAlone) {
    TestHost host;
    const double rates[2] = {44100.0, 96000.0};
    // alone[i] is 12 blocks rendered at rates[i] by an instance with no other instance alive.
    std::vector<float> alone[2];
    EventList notes;
    notes.add(noteEvent(CLAP_EVENT_NOTE_ON, 3, 60, 0.9));
    notes.add(noteEvent(CLAP_EVENT_NOTE_ON, 40, 67, 0.5));
    for (int i = 0; i < 2; ++i) {
        ClapPlugin plugin(*library, host);
        ASSERT_TRUE(plugin.activate(rates[i]));
        alone[i] = render(plugin, notes, 12);
    }
    // Both instances are created and activated before either processes, then driven block by block
    // in turn. Any state shared between instances would break the bitwise match with the solo
    // renderings.
    ClapPlugin a(*library, host), b(*library, host);
    ASSERT_TRUE(a.activate(rates[0]));
    ASSERT_TRUE(b.activate(rates[1]));
    std::vector<float> together[2];
    EventList none;
    for (int block = 0; block < 12; ++block) {
        const auto x = render(a, block == 0 ? notes : none, 1);
        const auto y = render(b, block == 0 ? notes : none, 1);
        together[0].insert(together[0].end(), x.begin(), x.end());
        together[1].insert(together[1].end(), y.begin(), y.end());
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(together[i].size(), alone[i].size());
        // The comparison covers size × 4 bytes, taking a float as 4 bytes.
        EXPECT_EQ(std::memcmp(together[i].data(), alone[i].data(), alone[i].size() * 4), 0) << i;
    }
    // Guards against the two renderings coming out equal, which would make the comparisons above
    // prove nothing.
    EXPECT_NE(alone[0], alone[1]) << "the rates differ in sound";
}

} // namespace
