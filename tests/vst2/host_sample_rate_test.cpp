// The instrument in tune at every host sample rate: notes keep the sounds' own pitch and
// the release keeps its length in time; rates that are not finite positive numbers count
// as 44,100 Hz, and a new rate takes effect at the next resume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "host/plugin_host.h"
#include "resources/sound_bank.h"
#include "tests/resources/pitch.h"
#include "vst2/plomtrill_vst.h"

namespace {

// Host callback that answers audioMasterVersion with 2400 and every other request with 0.
VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// One instrument driven through its effect record, as a host drives it.
class RatedInstrument {
  public:
    // Calls are made in a host's order: open, program, rate, block size, then resume through
    // effMainsChanged 1. The rate is set before the resume because a new rate only takes effect at
    // resume.
    explicit RatedInstrument(float rate, int program = 0) : instrument(silentHost) {
        dispatch(effOpen);
        dispatch(effSetProgram, 0, program);
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, 512);
        dispatch(effMainsChanged, 0, 1);
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
        AEffect* record = instrument.getAeffect();
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    void send(const std::vector<host::MidiMessage>& messages) {
        host::EventList list(messages);
        dispatch(effProcessEvents, 0, 0, list.get());
    }
    // Appends frames of the left output, in blocks of 512.
    void render(long frames, std::vector<float>& out) {
        std::vector<float> left(512), right(512);
        float* outputs[2] = {left.data(), right.data()};
        for (long done = 0; done < frames; done += 512) {
            // The last block may be short. For example, 1000 frames render as 512 then 488, so
            // exactly the requested frame count is appended.
            const auto n = static_cast<VstInt32>(std::min<long>(512, frames - done));
            AEffect* record = instrument.getAeffect();
            // Both outputs are written, but only the left buffer is kept.
            record->processReplacing(record, nullptr, outputs, n);
            out.insert(out.end(), left.begin(), left.begin() + n);
        }
    }

  private:
    PlomtrillVST instrument;
};

// Note 60 held from frame 0, then released at releaseAt: the left output.
std::vector<float> playNote(RatedInstrument& instrument, long frames, long releaseAt = -1) {
    std::vector<float> out;
    // A note-on on channel 1 (status 0x90) for key 60 at velocity 127, with delta 0 so it starts
    // at the next block's first frame.
    instrument.send({{0, 0x90, 60, 127}});
    if (releaseAt < 0) {
        instrument.render(frames, out);
        return out;
    }
    // render stops at exactly releaseAt frames, so the note-off lands on frame releaseAt even when
    // that is not a multiple of 512.
    instrument.render(releaseAt, out);
    instrument.send({{0, 0x80, 60, 0}});
    instrument.render(frames - releaseAt, out);
    return out;
}

// Compares bits rather than float values, so -0.0 and 0.0 count as different, and equal NaNs count
// as the same.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(HostSampleRate, NotesPlayAtTheSoundsOwnPitchAtEveryRate) {
    struct Pitched {
        int program;
        int storage;
        double seconds; // where the sound is steady
    };
    constexpr std::size_t kWindow = 16384;
    // storage is the sound's index in the bank, which need not equal the program number; program 2
    // plays sound 3. seconds is a steady point in the sound where its pitch is measured at 44100
    // Hz.
    for (const Pitched& p : {Pitched{0, 0, 0.30}, Pitched{1, 1, 1.00}, Pitched{2, 3, 0.20}}) {
        const float* samples = resources::soundSamples(p.storage);
        const std::vector<float> sound(
            samples, samples + resources::kSoundFrames[static_cast<std::size_t>(p.storage)]);
        const double own = plomtrill::test::estimatePitch(
            sound, static_cast<std::size_t>(p.seconds * 44100.0), kWindow, 44100.0);
        ASSERT_GT(own, 0.0);
        for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
            RatedInstrument instrument(rate, p.program);
            // The window starts at the same time in seconds at every rate. For example, 0.30 s is
            // frame 13230 at 44100 Hz and 14400 at 48000 Hz.
            const auto start = static_cast<std::size_t>(p.seconds * rate);
            const std::vector<float> out = playNote(instrument, static_cast<long>(start + kWindow));
            const double played = plomtrill::test::estimatePitch(out, start, kWindow, rate);
            // The played pitch must lie within 3 cents of the sound's own pitch.
            EXPECT_NEAR(plomtrill::test::centsBetween(played, own), 0.0, 3.0)
                << "program " << p.program << " at " << rate << " Hz: " << played << " Hz";
        }
    }
}

TEST(HostSampleRate, ReleaseLastsThirtyMillisecondsAtEveryRate) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        RatedInstrument instrument(rate, 3);
        constexpr long kReleaseAt = 10000;
        // Program 3 holds the note for 10000 frames out of 30000, and the backward scan finds the
        // last nonzero sample.
        const std::vector<float> out = playNote(instrument, 30000, kReleaseAt);
        long last = static_cast<long>(out.size()) - 1;
        while (last >= 0 && out[static_cast<std::size_t>(last)] == 0.0f)
            --last;
        // If the final sample is still nonzero, the release has not finished within the render.
        ASSERT_LT(last, static_cast<long>(out.size()) - 1) << "still sounding at " << rate;
        // last + 1 counts the frames up to and including the final sound. For example, at 48000 Hz
        // an end at frame 11439 gives 1000 × 1440 / 48000 = 30 ms.
        const double milliseconds = 1000.0 * static_cast<double>(last + 1 - kReleaseAt) / rate;
        EXPECT_NEAR(milliseconds, 30.0, 1.0) << rate << " Hz";
    }
}

TEST(HostSampleRate, RatesThatAreNotFinitePositiveNumbersPlayAsAt44100) {
    RatedInstrument reference(44100.0f, 1);
    const std::vector<float> expected = playNote(reference, 6000, 3000);
    for (const float rate :
         {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        // Zero, negative, NaN and infinite rates must each give output identical, bit for bit, to
        // program 1 at 44100 Hz.
        RatedInstrument instrument(rate, 1);
        EXPECT_TRUE(sameBits(playNote(instrument, 6000, 3000), expected)) << rate;
    }
}

TEST(HostSampleRate, ANewRateTakesEffectAtTheNextResume) {
    RatedInstrument at44100(44100.0f, 2), at96000(96000.0f, 2);
    const std::vector<float> slow = playNote(at44100, 4000, 2000);
    const std::vector<float> fast = playNote(at96000, 4000, 2000);
    // This first shows that the two rates sound different, so the equalities below can tell them
    // apart.
    ASSERT_FALSE(sameBits(slow, fast));

    RatedInstrument instrument(44100.0f, 2);
    // The instrument is already resumed, so the new rate waits and the output still matches 44100
    // Hz. Only after suspending and resuming does it match 96000 Hz.
    instrument.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_TRUE(sameBits(playNote(instrument, 4000, 2000), slow));
    instrument.dispatch(effMainsChanged, 0, 0);
    instrument.dispatch(effMainsChanged, 0, 1);
    EXPECT_TRUE(sameBits(playNote(instrument, 4000, 2000), fast));
}
