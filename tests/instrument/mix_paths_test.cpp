// Every mixing path the processor runs (SSE2, AVX2, AVX-512, forced in turn) gives the
// bits of a plain model of the voices over long random performances: all gains, program
// switches, releases, sounds running out, offsets in and beyond the block, block sizes
// 0 to 1100, at several host rates.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/voice_pool.h"
#include "instrument/wide_sound_bank.h"
#include "resources/sound_bank.h"

namespace {

// The voices written out plainly: every voice renders its whole block before the next,
// frame by frame, with one rounded addition of its step per frame.
class PlainVoices {
  public:
    // rateRatio keeps a sound at one pitch at any host rate. At 48000 Hz it is 44100/48000 =
    // 0.91875, so note 60 advances 0.91875 source frames per output frame. releaseStep is scaled
    // by the same ratio.
    explicit PlainVoices(double rate)
        : rateRatio(44100.0 / rate), releaseStep(0.192 * (44100.0 / rate)) {}
    // Takes the first inactive voice of 16, so with all 16 active the note is dropped. The step is
    // built with one rounded multiply or divide per semitone away from note 60. Any note map entry
    // still pointing at the reused voice is cleared, so an older note's off cannot release the new
    // one.
    void noteOn(int note, int velocity, int offset) {
        for (Voice& v : voices) {
            if (v.active) continue;
            v = Voice{};
            v.active = true;
            v.velocity = velocity / 127.0;
            v.step = rateRatio;
            for (int d = 60; d < note; ++d)
                v.step *= 1.059463094359;
            for (int d = 60; d > note; --d)
                v.step /= 1.059463094359;
            v.start = offset;
            for (Voice*& entry : noteMap)
                if (entry == &v) entry = nullptr;
            noteMap[static_cast<std::size_t>(note)] = &v;
            return;
        }
    }
    // Releases only through the note map, so an off for a note never struck, or whose voice was
    // taken by another note, does nothing. Clearing the entry makes a second off for the same note
    // do nothing too.
    void noteOff(int note, int offset) {
        Voice*& v = noteMap[static_cast<std::size_t>(note)];
        if (v != nullptr && v->active) {
            v->releasing = true;
            v->releaseAt = offset;
            v = nullptr;
        }
    }
    // The output starts at zero. Each voice adds into it frame by frame, rounding to float after
    // every addition, so the bits depend on the order of voices in the array.
    void render(const ProgramSound& sound, std::vector<float>& out, int n) {
        out.assign(static_cast<std::size_t>(n), 0.0f);
        for (Voice& v : voices) {
            if (!v.active) continue;
            // An offset at or past n renders nothing in this block. Because start is reset to 0
            // below, the voice then begins at frame 0 of the next block.
            for (int i = v.start; i < n; ++i) {
                // The negated comparison ends the voice once its position reaches frameCount.
                if (!(v.position < sound.frameCount)) {
                    v.active = v.releasing = false;
                    break;
                }
                if (v.releasing && i >= v.releaseAt) {
                    // The release index grows by releaseStep per frame, and its whole part picks
                    // one of 256 levels: index 127.9 gives 1 - 127/255, and index 255 gives 0. The
                    // voice ends once the index reaches 256.
                    if (!(v.releaseIndex < 256.0)) {
                        v.active = v.releasing = false;
                        break;
                    }
                    v.level = 1.0 - static_cast<int>(v.releaseIndex) / 255.0;
                    v.releaseIndex += releaseStep;
                }
                // Only channel 0 is read, at the truncated position with no interpolation. The
                // product is formed in double and rounded to float once, in the addition.
                const double p =
                    static_cast<double>(sound.channelData[0][static_cast<long>(v.position)]) *
                    v.velocity * static_cast<double>(sound.gain) * v.level;
                out[static_cast<std::size_t>(i)] =
                    static_cast<float>(out[static_cast<std::size_t>(i)] + p);
                v.position += v.step;
            }
            // Offsets hold only within the block they arrive in. After that, a voice renders from
            // frame 0, and a pending release applies from frame 0.
            v.start = 0;
            v.releaseAt = 0;
        }
    }

  private:
    struct Voice {
        bool active = false, releasing = false;
        double position = 0.0, step = 1.0, velocity = 1.0, level = 1.0, releaseIndex = 0.0;
        int start = 0, releaseAt = 0;
    };
    double rateRatio, releaseStep;
    std::array<Voice, 16> voices{};
    std::array<Voice*, 128> noteMap{};
};

// A linear congruential generator whose next answers the top 24 bits of the state. below takes the
// remainder modulo n, so n must be positive.
struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

const char* pathName(MixPath path) {
    switch (path) {
    case MixPath::sse2:
        return "SSE2";
    case MixPath::avx2:
        return "AVX2";
    case MixPath::avx512:
        return "AVX-512";
    }
    return "?";
}

// Runs one performance through the pool and the model; answers where they first differ.
std::string firstDifference(MixPath path, double rate, std::uint32_t seed, int blocks) {
    // Programs map to bank slots in the order 0, 1, 3, 2, each with its own gain.
    static const int kStorage[4] = {0, 1, 3, 2};
    static const float kGains[4] = {1.0f, 2.0f, 1.75f, 1.3f};
    std::array<ProgramSound, 4> programs{};
    for (std::size_t p = 0; p < programs.size(); ++p) {
        // wideData points into the wide bank at the same offset that the program's samples have in
        // the plain bank.
        programs[p].channelData = {resources::soundSamples(kStorage[p]), nullptr};
        programs[p].wideData = {instrument::wideSoundBank() +
                                    (resources::soundSamples(kStorage[p]) - resources::soundBank()),
                                nullptr};
        programs[p].frameCount = resources::kSoundFrames[static_cast<std::size_t>(kStorage[p])];
        programs[p].gain = kGains[p];
    }
    Random random{seed};
    SampleDescriptor descriptor;
    descriptor.channelCount = 1;
    int program = random.below(4);
    descriptor.sound.store(&programs[static_cast<std::size_t>(program)]);
    VoicePool pool;
    // A path that cannot be forced answers an empty text, which the caller counts as agreement.
    if (!pool.forcePath(path)) return "";
    pool.reset(&descriptor, rate);
    PlainVoices model(rate);
    std::vector<float> left, right, expected;
    for (int block = 0; block < blocks; ++block) {
        // One block in ten has 0 to 2 frames; the others have 0 to 1100.
        const int frames = random.below(10) == 0 ? random.below(3) : random.below(1101);
        // Half the blocks get no events; the rest get 0 to 13.
        const int count = random.below(8) < 4 ? 0 : random.below(14);
        for (int e = 0; e < count; ++e) {
            // One event in twenty lands at or past the block's end (frames to frames + 49). The
            // others land at 0 to frames.
            const int offset =
                random.below(20) == 0 ? frames + random.below(50) : random.below(frames + 1);
            // Three notes in four fall in 36 to 83; the rest fall anywhere in 0 to 127. Velocity
            // runs from 1 to 127, so a note-on is never velocity zero.
            const int note = random.below(4) == 0 ? random.below(128) : 36 + random.below(48);
            if (random.below(3) == 0) {
                pool.noteOff(note, offset);
                model.noteOff(note, offset);
            } else {
                const int velocity = 1 + random.below(127);
                pool.noteOn(note, velocity, offset);
                model.noteOn(note, velocity, offset);
            }
        }
        // The switch happens before rendering, so the model renders the whole block with the new
        // program.
        if (random.below(30) == 0) {
            program = random.below(4);
            descriptor.sound.store(&programs[static_cast<std::size_t>(program)]);
        }
        // Both outputs are filled with 1.0 first, so any frame the pool fails to overwrite shows
        // up as a difference.
        left.assign(static_cast<std::size_t>(frames), 1.0f);
        right.assign(left.size(), 1.0f);
        pool.render(left.data(), right.data(), frames);
        model.render(programs[static_cast<std::size_t>(program)], expected, frames);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // memcmp compares bits, so a sign of zero or a NaN payload counts. Both channels must
            // equal the mono model.
            if (std::memcmp(&left[i], &expected[i], sizeof(float)) != 0 ||
                std::memcmp(&right[i], &expected[i], sizeof(float)) != 0)
                return std::string(pathName(path)) + " at " + std::to_string(rate) + " Hz, seed " +
                       std::to_string(seed) + ", block " + std::to_string(block) + ", frame " +
                       std::to_string(i) + ": " + std::to_string(left[i]) + " instead of " +
                       std::to_string(expected[i]);
        }
    }
    return "";
}

} // namespace

TEST(MixPaths, EveryPathTheProcessorRunsGivesThePlainModelsBits) {
    int pathsRun = 0;
    for (const MixPath path : {MixPath::sse2, MixPath::avx2, MixPath::avx512}) {
        if (!cpuRuns(path)) {
            std::printf("this processor does not run the %s path\n", pathName(path));
            continue;
        }
        ++pathsRun;
        // At 10 MHz a release outlasts the shared curve and goes on through the table.
        for (const double rate : {44100.0, 48000.0, 96000.0, 22050.0, 8000.0, 1e7})
            for (std::uint32_t seed = 1; seed <= 3; ++seed)
                ASSERT_EQ(firstDifference(path, rate, seed, 800), "");
    }
    EXPECT_GE(pathsRun, 1);
}
