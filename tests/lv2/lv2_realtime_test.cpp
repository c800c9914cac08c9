// The LV2 face's run, with the engine under it, allocates nothing and takes no lock: blocks
// full of MIDI events and Program port changes, run in-process with every allocation and
// mutex lock of this program counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "tests/support/audio_path_probes.h"

// The plug-in's entry point is linked into this test program, so its code runs where the
// allocation and lock probes count.
extern "C" const LV2_Descriptor* lv2_descriptor(std::uint32_t index);

namespace {

std::vector<std::string> uris;
// Numbers URIs from 1 in the order they are first asked, by linear search. A new URI grows the
// vector, so every URI is mapped before counting starts.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

TEST(LV2Realtime, RunAllocatesNothingAndTakesNoLock) {
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    ASSERT_NE(descriptor, nullptr);
    LV2_URID_Map map{nullptr, mapUri};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, "", features);
    ASSERT_NE(instance, nullptr);

    // One block's sequence: 20 note-ons and note-offs, written once and read every block.
    std::vector<std::uint64_t> storage(1024);
    // The sequence lives in uint64_t storage so it is 8-byte aligned, as atoms require. 1024 words
    // give 8192 bytes, far more than the 488 the sequence fills.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
    sequence->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body = {0, 0};
    const LV2_URID midiType = mapUri(nullptr, LV2_MIDI__MidiEvent);
    char* base = reinterpret_cast<char*>(storage.data());
    for (int i = 0; i < 20; ++i) {
        // Each event goes right after the padded body written so far: the first at 8 + 8 = 16
        // bytes, the second at 8 + 32 = 40.
        const std::size_t at = sizeof(LV2_Atom) + lv2_atom_pad_size(sequence->atom.size);
        LV2_Atom_Event event{};
        event.time.frames = i * 3;
        event.body = {3, midiType};
        // Keys 40 to 57 are struck. The last two events are note-offs for keys 58 and 59, which no
        // event struck.
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(i < 18 ? 0x90 : 0x80),
                                       static_cast<std::uint8_t>(40 + i), 100};
        std::memcpy(base + at, &event, sizeof event);
        std::memcpy(base + at + sizeof event, bytes, 3);
        // A 16-byte event header plus 3 MIDI bytes is 19 bytes, padded to 24.
        sequence->atom.size += lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3);
    }
    std::vector<float> left(512), right(512);
    float program = 0.0f;
    descriptor->connect_port(instance, 0, sequence);
    descriptor->connect_port(instance, 1, left.data());
    descriptor->connect_port(instance, 2, right.data());
    descriptor->connect_port(instance, 3, &program);
    descriptor->activate(instance);

    // Counting covers only the runs, so instantiate and activate may allocate.
    audio_path_probes::counting = true;
    for (int block = 0; block < 50; ++block) {
        // Program steps through 0 to 3, so the port changes every block while the same 20 events
        // replay.
        program = static_cast<float>(block % 4);
        descriptor->run(instance, 512);
    }
    audio_path_probes::counting = false;
    EXPECT_EQ(audio_path_probes::allocations.load(), 0);
    EXPECT_EQ(audio_path_probes::locks.load(), 0);
    float loudest = 0.0f;
    for (float v : left)
        loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.0f) << "the blocks sounded";
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
}

} // namespace
