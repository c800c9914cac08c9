// The LV2 face against the VST 2 face: a host built on lilv loads the built bundle, the host
// harness loads the VST 2 .so, both get the same events, program switches, block lengths and
// sample rate, and every output sample must have the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include "host/plugin_host.h"
#include "tests/lv2/bundle_under_test.h"
#include "tests/lv2/lv2_test_host.h"

namespace {

using lv2test::bundlePath;
using lv2test::kUri;

// The VST 2 .so to compare with: the build tree's, or an installed one PLOMTRILL_PLUGIN names.
std::string vstPath() {
    // A set, non-empty PLOMTRILL_PLUGIN wins. Otherwise the path the build defines as VST_PATH is
    // used.
    const char* named = std::getenv("PLOMTRILL_PLUGIN");
    return named && *named ? named : VST_PATH;
}

// One MIDI message at a frame of the whole performance; size is what the LV2 face gets (the
// VST 2 face always gets three bytes).
struct Note {
    // The frame counts from the start of the performance. compare turns it into an offset within
    // the block that holds it.
    std::int32_t frame;
    std::uint8_t status, data1, data2;
    // Only the last case lowers this, to 2 or 1, so the LV2 face sees short messages while the VST
    // 2 face still gets three bytes.
    std::uint32_t size = 3;
};
// A program switch, taken at the start of the block holding its frame.
struct Switch {
    std::int32_t frame;
    std::int32_t program;
};
// The length is the performance's total frames. The last block is cut short when the block length
// does not divide it.
struct Performance {
    const char* what;
    std::vector<Note> notes;
    std::vector<Switch> switches;
    std::int32_t length;
};

// Seventeen note-ons at frames 5 to 21, on keys 40 to 56, then a note-off for the last key, one
// for the first and one later note-on. The trailing comments state what each is meant to hit.
std::vector<Note> seventeenVoices() {
    std::vector<Note> notes;
    for (int i = 0; i < 17; ++i)
        notes.push_back({5 + i, 0x90, static_cast<std::uint8_t>(40 + i), 100});
    notes.push_back({3001, 0x80, 56, 0});  // the seventeenth's note-off: nothing to release
    notes.push_back({3003, 0x80, 40, 64}); // the first voice's
    notes.push_back({3500, 0x90, 70, 90}); // takes the freed voice after its release
    return notes;
}

// The cases cover running channels other than 0 (0x91, 0x9F), a note-on with velocity 0 on a
// sounding key, and program switches both between notes and while notes hold. The last case mixes
// controllers, pitch bend, program change, clock, aftertouch and data bytes above 127 with
// ordinary notes.
const std::vector<Performance> kPerformances = {
    {"notes at odd offsets",
     {{3, 0x90, 60, 127},
      {1001, 0x91, 67, 33},
      {2999, 0x9F, 48, 1},
      {7777, 0x80, 60, 0},
      {12345, 0x81, 67, 0}},
     {},
     16000},
    {"overlapping notes of one key and of several",
     {{0, 0x90, 60, 100},
      {450, 0x90, 60, 80},
      {451, 0x90, 64, 70},
      {2000, 0x80, 60, 0},
      {2000, 0x90, 64, 0},
      {6000, 0x80, 60, 0}},
     {},
     12000},
    {"seventeen voices", seventeenVoices(), {}, 8000},
    {"program port changes between notes",
     {{10, 0x90, 60, 120},
      {2000, 0x80, 60, 0},
      {6000, 0x90, 72, 120},
      {9000, 0x80, 72, 0},
      {13000, 0x90, 55, 60}},
     {{0, 2}, {5000, 1}, {12000, 3}},
     18000},
    {"program port changes during notes",
     {{100, 0x90, 60, 127}, {130, 0x90, 84, 90}, {9000, 0x80, 60, 0}},
     {{2000, 1}, {4100, 3}, {6000, 0}, {7000, 2}},
     12000},
    {"everything but notes ignored",
     {{0, 0xB0, 7, 0, 3},
      {1, 0xE0, 0, 64, 3},
      {2, 0xC0, 3, 0, 2},
      {3, 0xF8, 0, 0, 1},
      {4, 0x90, 200, 100},
      {5, 0x90, 61, 130},
      {6, 0xA0, 60, 100},
      {40, 0x99, 62, 110},
      {900, 0x90, 62, 0},
      {901, 0x90, 63, 1}},
     {},
     6000},
};

// A length of 1 makes every frame its own block, 7 divides none of the lengths, and 4096 puts
// several events and switches into one block. For example, 16000 frames in blocks of 4096 end with
// a block of 3712.
const std::int32_t kBlockLengths[] = {1, 7, 64, 4096};
const double kRates[] = {44100.0, 48000.0, 96000.0};

using lv2test::UridMap;

// An atom sequence port's buffer, filled per block.
class SequenceBuffer {
  public:
    SequenceBuffer(LV2_URID sequence, LV2_URID midi) : sequenceType(sequence), midiType(midi) {
        clear();
    }
    // Resets to an empty sequence: the size counts only the 8-byte body of unit and pad, with unit
    // 0 giving event times in frames.
    void clear() {
        auto* seq = get();
        seq->atom.type = sequenceType;
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }
    // Appends after the padded end of the current events. On an empty buffer the size is 8, so the
    // event lands at byte 16. A 3-byte event takes 16 + 3 bytes, padded to 24, so the size becomes
    // 32 and the next event starts at byte 40. The callers' events must fit in the 64 KiB of
    // storage.
    void add(std::int64_t frame, const std::uint8_t* bytes, std::uint32_t size) {
        auto* seq = get();
        const std::size_t at = sizeof(LV2_Atom) + lv2_atom_pad_size(seq->atom.size);
        char* base = reinterpret_cast<char*>(storage.data());
        LV2_Atom_Event event{};
        event.time.frames = frame;
        event.body.type = midiType;
        event.body.size = size;
        std::memcpy(base + at, &event, sizeof event);
        std::memcpy(base + at + sizeof event, bytes, size);
        seq->atom.size += static_cast<std::uint32_t>(
            lv2_atom_pad_size(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event) + size)));
    }
    // The storage is uint64_t so the sequence header starts 8-byte aligned, as atoms need.
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }

  private:
    LV2_URID sequenceType, midiType;
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t>(8192);
};

struct WorldDeleter {
    void operator()(LilvWorld* world) const { lilv_world_free(world); }
};
struct NodeDeleter {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// The world and the plug-in are loaded once for the whole suite. plugin stays null when the bundle
// holds no plug-in with kUri, and each test asserts on that before using it.
class LilvHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        world.reset(lilv_world_new());
        Node bundle(lilv_new_file_uri(world.get(), nullptr, bundlePath().c_str()));
        lilv_world_load_bundle(world.get(), bundle.get());
        Node uri(lilv_new_uri(world.get(), kUri));
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), uri.get());
    }
    static void TearDownTestSuite() {
        // The plug-in belongs to the world, so the pointer is dropped before the world is freed.
        plugin = nullptr;
        world.reset();
    }

    // A missing port is recorded as a failure but yields index 0, so the caller carries on and the
    // report names the symbol.
    std::uint32_t portIndex(const char* symbol) {
        Node node(lilv_new_string(world.get(), symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node.get());
        EXPECT_NE(port, nullptr) << symbol;
        return port ? lilv_port_get_index(plugin, port) : 0;
    }

    // Plays the performance through both faces in blocks of blockLength frames at rate;
    // answers where the first differing sample is ("" when every bit agrees) and counts the
    // samples that are not zero, so that a silent pair cannot pass.
    std::string compare(const Performance& performance, std::int32_t blockLength, double rate,
                        long& sounding) {
        // Each comparison gets a fresh URID map and fresh instances of both faces, so no state
        // leaks between performances, block lengths or rates.
        UridMap urids;
        const LV2_Feature* features[] = {&urids.feature, nullptr};
        LilvInstance* lv2 = lilv_plugin_instantiate(plugin, rate, features);
        if (!lv2) return "lilv could not instantiate the plug-in";
        std::string error;
        auto vst = host::PluginInstance::load(vstPath(), error);
        if (!vst) {
            // Nothing else owns the LV2 instance yet, so it is freed here before the early return.
            lilv_instance_free(lv2);
            return "VST 2 .so: " + error;
        }

        // Mapped through the same map given to the instance, so the event types written here are
        // the IDs the plug-in expects.
        SequenceBuffer midi(urids.id(LV2_ATOM__Sequence), urids.id(LV2_MIDI__MidiEvent));
        std::vector<float> lv2Left(static_cast<std::size_t>(blockLength));
        std::vector<float> lv2Right(lv2Left.size()), vstLeft, vstRight;
        float programPort = 0.0f;
        lilv_instance_connect_port(lv2, portIndex("midi_in"), midi.get());
        lilv_instance_connect_port(lv2, portIndex("out_left"), lv2Left.data());
        lilv_instance_connect_port(lv2, portIndex("out_right"), lv2Right.data());
        lilv_instance_connect_port(lv2, portIndex("program"), &programPort);
        lilv_instance_activate(lv2);
        vst->start(static_cast<float>(rate), blockLength);

        std::string difference;
        sounding = 0;
        // Stops at the first differing sample, so the answer names only the earliest frame that
        // differs.
        for (std::int32_t start = 0; start < performance.length && difference.empty();
             start += blockLength) {
            const std::int32_t frames = std::min(blockLength, performance.length - start);
            const std::int32_t end = start + frames;
            // A switch anywhere inside the block is applied before the block runs, on both faces
            // alike. Several switches in one block all reach the VST 2 face in order, while the
            // port ends on the last.
            for (const Switch& s : performance.switches) {
                if (s.frame < start || s.frame >= end) continue;
                programPort = static_cast<float>(s.program);
                vst->dispatch(effSetProgram, 0, s.program);
            }
            // The sequence is rebuilt every block, so events are never delivered twice.
            midi.clear();
            std::vector<host::MidiMessage> messages;
            for (const Note& n : performance.notes) {
                if (n.frame < start || n.frame >= end) continue;
                const std::uint8_t bytes[3] = {n.status, n.data1, n.data2};
                // Both faces get the frame as an offset within this block. The LV2 face gets
                // n.size bytes.
                midi.add(n.frame - start, bytes, n.size);
                messages.push_back({n.frame - start, n.status, n.data1, n.data2});
            }
            if (!messages.empty()) vst->sendMidi(messages);
            lilv_instance_run(lv2, static_cast<std::uint32_t>(frames));
            vst->render(frames, vstLeft, vstRight);
            // memcmp compares bits rather than values, so 0.0 against -0.0 counts as a difference.
            for (std::int32_t i = 0; i < frames && difference.empty(); ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (std::memcmp(&lv2Left[at], &vstLeft[at], sizeof(float)) != 0 ||
                    std::memcmp(&lv2Right[at], &vstRight[at], sizeof(float)) != 0)
                    difference = "frame " + std::to_string(start + i) + ": LV2 " +
                                 std::to_string(lv2Left[at]) + "/" + std::to_string(lv2Right[at]) +
                                 ", VST 2 " + std::to_string(vstLeft[at]) + "/" +
                                 std::to_string(vstRight[at]);
                // Counting the left output is enough to catch a pair of faces that agree only
                // because both are silent.
                if (lv2Left[at] != 0.0f) ++sounding;
            }
        }
        lilv_instance_deactivate(lv2);
        lilv_instance_free(lv2);
        return difference;
    }

    static inline std::unique_ptr<LilvWorld, WorldDeleter> world;
    static inline const LilvPlugin* plugin = nullptr;
};

// Each of the 6 performances runs in every block length at every rate: 72 comparisons, each of
// which must match and sound.
TEST_F(LilvHost, EveryPerformanceSoundsBitForBitAsTheVst2Face) {
    ASSERT_NE(plugin, nullptr) << "no " << kUri << " in " << bundlePath();
    for (const Performance& performance : kPerformances)
        for (std::int32_t blockLength : kBlockLengths)
            for (double rate : kRates) {
                long sounding = 0;
                EXPECT_EQ(compare(performance, blockLength, rate, sounding), "")
                    << performance.what << ", blocks of " << blockLength << ", " << rate << " Hz";
                EXPECT_GT(sounding, 0) << performance.what << " is silent";
            }
}

// Scale points are collected by value. A missing value 0 to 3 leaves an empty label, which then
// fails against the VST 2 face's name for that program.
TEST_F(LilvHost, ProgramPortOffersTheVst2FacesProgramsByName) {
    ASSERT_NE(plugin, nullptr);
    Node symbol(lilv_new_string(world.get(), "program"));
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol.get());
    ASSERT_NE(port, nullptr);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
    ASSERT_NE(points, nullptr);
    std::vector<std::string> byValue(4);
    LILV_FOREACH(scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const int value = lilv_node_as_int(lilv_scale_point_get_value(point));
        ASSERT_TRUE(value >= 0 && value < 4) << value;
        byValue[static_cast<std::size_t>(value)] =
            lilv_node_as_string(lilv_scale_point_get_label(point));
    }
    lilv_scale_points_free(points);

    std::string error;
    auto vst = host::PluginInstance::load(vstPath(), error);
    ASSERT_NE(vst, nullptr) << error;
    ASSERT_EQ(vst->effect()->numPrograms, 4);
    for (int program = 0; program < 4; ++program) {
        char name[64] = {};
        vst->dispatch(effGetProgramNameIndexed, program, 0, name);
        EXPECT_EQ(byValue[static_cast<std::size_t>(program)], name) << program;
    }
}

// The note-on goes into the first block only. The port then takes in-range, out-of-range,
// fractional, NaN and huge values while the VST 2 face stays on program 2, and each block must
// match it bit for bit.
TEST_F(LilvHost, PlaysBeforeAnyProgramValueAndKeepsTheProgramForValuesThatNameNone) {
    ASSERT_NE(plugin, nullptr);
    UridMap urids;
    const LV2_Feature* features[] = {&urids.feature, nullptr};
    LilvInstance* lv2 = lilv_plugin_instantiate(plugin, 44100.0, features);
    ASSERT_NE(lv2, nullptr);
    std::string error;
    auto vst = host::PluginInstance::load(vstPath(), error);
    ASSERT_NE(vst, nullptr) << error;
    SequenceBuffer midi(urids.id(LV2_ATOM__Sequence), urids.id(LV2_MIDI__MidiEvent));
    std::vector<float> left(256), right(256), vstLeft, vstRight;
    float programPort = 2.0f;
    lilv_instance_connect_port(lv2, portIndex("midi_in"), midi.get());
    lilv_instance_connect_port(lv2, portIndex("out_left"), left.data());
    lilv_instance_connect_port(lv2, portIndex("out_right"), right.data());
    lilv_instance_connect_port(lv2, portIndex("program"), &programPort);
    lilv_instance_activate(lv2);
    // Started with 2, the same value the LV2 program port holds at first.
    vst->start(44100.0f, 256, 2);
    const std::uint8_t on[3] = {0x90, 60, 127};
    midi.add(0, on, 3);
    vst->sendMidi({{0, 0x90, 60, 127}});
    // Values a host should never send leave program 2 playing; 2.4 rounds to it.
    const float values[] = {2.0f, 7.0f, -1.0f, 4.5f, 2.4f, std::nanf(""), 1e30f};
    for (float value : values) {
        programPort = value;
        lilv_instance_run(lv2, 256);
        // Cleared after the first run, so later blocks carry no events and the held note just
        // plays on.
        midi.clear();
        vst->render(256, vstLeft, vstRight);
        EXPECT_EQ(std::memcmp(left.data(), vstLeft.data(), 256 * sizeof(float)), 0) << value;
    }
    lilv_instance_free(lv2);
}

// The presets as a host applies them through lilv's state API: each one, loaded from the bundle
// and restored into a fresh instance, plays its program exactly as the VST 2 face on that
// program does.
TEST_F(LilvHost, EachPresetPlaysItsProgramAsTheVst2Face) {
    ASSERT_NE(plugin, nullptr);
    Node presetClass(lilv_new_uri(world.get(), LV2_PRESETS__Preset));
    Node label(lilv_new_uri(world.get(), LILV_NS_RDFS "label"));
    // Presets are found as resources related to the plug-in. Each must be loaded before its label
    // can be looked up.
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass.get());
    ASSERT_NE(presets, nullptr);
    std::string error;
    auto names = host::PluginInstance::load(vstPath(), error);
    ASSERT_NE(names, nullptr) << error;
    int found = 0;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.get(), preset);
        LilvNodes* labels = lilv_world_find_nodes(world.get(), preset, label.get(), nullptr);
        ASSERT_NE(labels, nullptr);
        const std::string name = lilv_node_as_string(lilv_nodes_get_first(labels));
        lilv_nodes_free(labels);
        int program = -1;
        // A preset is matched to a program by comparing its label with each of the four VST 2
        // program names. The last match wins, and no match fails the test.
        for (int p = 0; p < 4; ++p) {
            char programName[64] = {};
            names->dispatch(effGetProgramNameIndexed, p, 0, programName);
            if (name == programName) program = p;
        }
        ASSERT_GE(program, 0) << "a preset named " << name << " names no program";
        ++found;

        UridMap urids;
        const LV2_Feature* features[] = {&urids.feature, nullptr};
        LilvState* state = lilv_state_new_from_world(world.get(), urids.get(), preset);
        ASSERT_NE(state, nullptr) << name;
        LilvInstance* lv2 = lilv_plugin_instantiate(plugin, 48000.0, features);
        ASSERT_NE(lv2, nullptr);
        SequenceBuffer midi(urids.id(LV2_ATOM__Sequence), urids.id(LV2_MIDI__MidiEvent));
        std::vector<float> left(512), right(512), vstLeft, vstRight;
        // The port starts on a different program, so the check below proves that the restore wrote
        // to it.
        float programPort = program == 0 ? 1.0f : 0.0f; // the preset must change it
        lilv_instance_connect_port(lv2, portIndex("midi_in"), midi.get());
        lilv_instance_connect_port(lv2, portIndex("out_left"), left.data());
        lilv_instance_connect_port(lv2, portIndex("out_right"), right.data());
        lilv_instance_connect_port(lv2, portIndex("program"), &programPort);
        // The callback copies a stored value only for the port named program, and only when it is
        // the size of a float. The user data is the port's variable.
        lilv_state_restore(
            state, lv2,
            [](const char* symbol, void* port, const void* value, std::uint32_t size,
               std::uint32_t) {
                if (std::strcmp(symbol, "program") == 0 && size == sizeof(float))
                    std::memcpy(port, value, sizeof(float));
            },
            &programPort, 0, features);
        lilv_state_free(state);
        lilv_instance_activate(lv2);
        auto vst = host::PluginInstance::load(vstPath(), error);
        ASSERT_NE(vst, nullptr) << error;
        vst->start(48000.0f, 512, program);
        const std::uint8_t on[3] = {0x90, 64, 110};
        midi.add(3, on, 3);
        vst->sendMidi({{3, 0x90, 64, 110}});
        lilv_instance_run(lv2, 512);
        vst->render(512, vstLeft, vstRight);
        // After the restore the port must hold the preset's program, and the output must equal the
        // VST 2 face started on that program.
        EXPECT_EQ(programPort, static_cast<float>(program)) << name;
        EXPECT_EQ(std::memcmp(left.data(), vstLeft.data(), 512 * sizeof(float)), 0) << name;
        // Frame 100 must sound, so two silent outputs cannot match and pass.
        EXPECT_NE(left[100], 0.0f) << name;
        lilv_instance_deactivate(lv2);
        lilv_instance_free(lv2);
    }
    lilv_nodes_free(presets);
    // Each of the four presets must be found and matched to a program.
    EXPECT_EQ(found, 4);
}

// Without the URID map feature, instantiation must return null.
TEST_F(LilvHost, InstantiateWithoutTheUridMapFailsCleanly) {
    ASSERT_NE(plugin, nullptr);
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(lilv_plugin_instantiate(plugin, 48000.0, none), nullptr);
}

} // namespace
