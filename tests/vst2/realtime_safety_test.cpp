// The audio path allocates nothing, and a program switch or a restored state from another
// thread never makes a voice read past the sound it is playing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "host/plugin_host.h"
#include "vst2/plomtrill_vst.h"

#include "tests/support/audio_path_probes.h"

using audio_path_probes::allocations;
using audio_path_probes::locks;

namespace {

// Host callback that reports version 2400 and answers 0 to everything else.
VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

TEST(RealtimeSafety, EventsAndProcessingAllocateNothing) {
    PlomtrillVST instrument(silentHost);
    instrument.resume();
    std::vector<host::MidiMessage> messages;
    // Builds 18 note-ons and 2 note-offs on keys 40 to 59, spaced 3 frames apart, so voices start
    // and stop inside the counted blocks.
    for (int i = 0; i < 20; ++i)
        messages.push_back({i * 3, static_cast<std::uint8_t>(i < 18 ? 0x90 : 0x80),
                            static_cast<std::uint8_t>(40 + i), 100});
    host::EventList events(messages);
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};

    // Only work done between the two counting flags is probed. Allocations are measured as a
    // difference, but locks must be zero outright.
    const long before = allocations.load();
    audio_path_probes::counting = true;
    for (int block = 0; block < 50; ++block) {
        instrument.processEvents(events.get());
        instrument.processReplacing(nullptr, outputs, 512);
        // Program switches are made inside the counted loop, so they are held to the same
        // no-allocation rule as events and processing.
        instrument.setProgram(block % 4);
    }
    audio_path_probes::counting = false;
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(locks.load(), 0);
}

#ifdef PLOMTRILL_COUNT_LOCKS
// Built only with PLOMTRILL_COUNT_LOCKS. It shows the probe does count a std::mutex lock, so a
// zero lock count means something. exchange(0) resets the count afterwards.
TEST(RealtimeSafety, LockCounterSeesLocks) {
    std::mutex mutex;
    audio_path_probes::counting = true;
    { std::lock_guard<std::mutex> guard(mutex); }
    audio_path_probes::counting = false;
    EXPECT_GE(locks.exchange(0), 1);
}
#endif

TEST(RealtimeSafety, ProgramSwitchesAndRestoredStatesFromOtherThreadsNeverTearTheSound) {
    PlomtrillVST instrument(silentHost);
    instrument.resume();
    std::atomic<bool> stop{false};
    // One thread cycles programs 0 to 3 while another restores encoded states, both until stop is
    // set.
    std::thread switcher([&] {
        for (int p = 0; !stop.load(std::memory_order_relaxed); p = (p + 1) % 4)
            instrument.setProgram(p);
    });
    // A host restoring saved state from its user-interface thread while audio runs.
    std::thread restorer([&] {
        std::array<instrument::StateBlock, 4> blocks;
        for (int p = 0; p < 4; ++p)
            blocks[static_cast<std::size_t>(p)] = instrument::encodeProgramState(p);
        // p runs 3, 2, 1, 0, 3 and so on, the reverse of the switcher's order, so the two threads
        // keep crossing each other.
        for (int p = 3; !stop.load(std::memory_order_relaxed); p = (p + 3) % 4) {
            auto& block = blocks[static_cast<std::size_t>(p)];
            instrument.setChunk(block.data(), static_cast<VstInt32>(block.size()), false);
        }
    });
    std::vector<host::MidiMessage> messages;
    for (int i = 0; i < 16; ++i)
        messages.push_back({i, 0x90, static_cast<std::uint8_t>(30 + 5 * i), 127});
    host::EventList events(messages);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};

    // Every sound a block can see is one program's data with that program's own length
    // and gain, never a mixture.
    struct Sound {
        const float* samples;
        const double* wideSamples;
        std::int32_t frameCount;
        float gain;
    };
    // Reads the shared sound pointer with acquire ordering and copies the fields a voice depends
    // on: sample pointers, length and gain.
    auto current = [](const PlomtrillVST& of) {
        const ProgramSound* sound = of.sampleDescriptor().sound.load(std::memory_order_acquire);
        return Sound{sound->channelData[0], sound->wideData[0], sound->frameCount, sound->gain};
    };
    std::vector<Sound> valid;
    // Fresh instruments supply the four valid descriptors. The check compares pointers, so it
    // relies on every instance pointing at the same data for a given program.
    for (int p = 0; p < 4; ++p) {
        PlomtrillVST reference(silentHost);
        reference.setProgram(p);
        valid.push_back(current(reference));
    }
    auto isValid = [&](const Sound& s) {
        for (const Sound& v : valid)
            if (s.samples == v.samples && s.wideSamples == v.wideSamples &&
                s.frameCount == v.frameCount && s.gain == v.gain)
                return true;
        return false;
    };

    bool finite = true;
    bool whole = true;
    // The loop runs 20000 blocks of 256 frames and stops at the first torn descriptor or bad
    // sample.
    for (int block = 0; block < 20000 && finite && whole; ++block) {
        // Every 200 blocks the same 16 note-ons restart voices, so sounds keep being read while
        // programs change.
        if (block % 200 == 0) instrument.processEvents(events.get());
        whole = isValid(current(instrument));
        instrument.processReplacing(nullptr, outputs, 256);
        for (float v : left)
            finite = finite && std::isfinite(v) && std::fabs(v) < 64.0f;
    }
    stop = true;
    switcher.join();
    restorer.join();
    EXPECT_TRUE(finite);
    EXPECT_TRUE(whole);
}
