// Long pseudo-random performances through the built binary, compared bit for bit with a
// plain model of the instrument: voice allocation, note map, offsets in and beyond the
// block, releases, sounds running out, program switches and empty blocks all mixed.
#include <array>
#include <cstring>
#include <vector>

#include "resources/sound_bank.h"
#include "tests/plugin/loaded_plugin.h"

namespace {

// The instrument's rules written out plainly: every voice renders its whole block
// before the next, into both channels.
class ModelInstrument {
  public:
    // Program numbers map to stored sounds 0, 1, 3, 2, so programs 2 and 3 read each other's slot,
    // and each program has its own gain. Voices keep their position and step, so notes already
    // sounding continue on the new sound.
    void setProgram(int p) {
        static const int storage[4] = {0, 1, 3, 2};
        static const float gains[4] = {1.0f, 2.0f, 1.75f, 1.3f};
        samples = resources::soundSamples(storage[p]);
        frames = resources::kSoundFrames[static_cast<std::size_t>(storage[p])];
        gain = gains[p];
    }
    // Clears every voice. The note map is left alone, but entries pointing at idle voices do
    // nothing because note-off checks active.
    void resume() {
        for (Voice& v : voices)
            v = Voice{};
    }
    // Applies one MIDI event. The channel nibble is ignored, a negative offset counts as frame 0,
    // and a note-on with velocity 0 falls through to the note-off branch.
    void event(const host::MidiMessage& m) {
        const int kind = m.status & 0xF0;
        if (m.data1 > 127 || m.data2 > 127) return;
        const int offset = m.deltaFrames < 0 ? 0 : m.deltaFrames;
        if (kind == 0x90 && m.data2 != 0) {
            // Takes the first idle voice of the 16. When all are busy the note-on is dropped.
            for (Voice& v : voices) {
                if (v.active) continue;
                v = Voice{};
                v.active = true;
                v.velocity = m.data2 / 127.0;
                v.step = 1.0;
                // Step is the playback rate: one multiply or divide by about the twelfth root of
                // two per semitone away from note 60. For example, note 72 gives about 2.0 and
                // note 48 about 0.5.
                for (int d = 60; d < m.data1; ++d)
                    v.step *= 1.059463094359;
                for (int d = 60; d > m.data1; --d)
                    v.step /= 1.059463094359;
                v.start = offset;
                // A reused voice may still be mapped from an earlier note that ran out, so those
                // entries are cleared. Without this, a later note-off for the old note would
                // release this new one.
                for (Voice*& entry : noteMap)
                    if (entry == &v) entry = nullptr;
                noteMap[m.data1] = &v;
                return;
            }
        } else if (kind == 0x80 || kind == 0x90) {
            // Only the note's current voice is released, and only while it is active. Clearing the
            // entry makes a repeated note-off harmless.
            Voice* v = noteMap[m.data1];
            if (v && v->active) {
                v->releasing = true;
                v->releaseAt = offset;
                noteMap[m.data1] = nullptr;
            }
        }
    }
    // Renders n frames. Both channels start at zero and each active voice, in array order, adds
    // into them with rounding to float after every add. This fixes the summation order bit for
    // bit.
    void render(std::vector<float>& left, std::vector<float>& right, int n) {
        left.assign(static_cast<std::size_t>(n), 0.0f);
        right.assign(static_cast<std::size_t>(n), 0.0f);
        for (Voice& v : voices) {
            if (!v.active) continue;
            // A voice starts at its note-on offset only in the block where the event arrived. An
            // offset at or past n skips this block and, since start is reset below, begins at
            // frame 0 of the next.
            for (int i = v.start; i < n; ++i) {
                // A voice stops once its read position reaches the stored length.
                if (!(v.position < frames)) {
                    v.active = v.releasing = false;
                    break;
                }
                if (v.releasing && i >= v.releaseAt) {
                    // The release level steps down in 1/255 units of the integer part of
                    // releaseIndex, which grows by 0.192 per frame. It therefore ends after about
                    // 1334 frames, since 256 / 0.192 is 1333.3.
                    if (!(v.releaseIndex < 256.0)) {
                        v.active = v.releasing = false;
                        break;
                    }
                    v.level = 1.0 - static_cast<int>(v.releaseIndex) / 255.0;
                    v.releaseIndex += 0.192;
                }
                // The sample at the truncated position is used without interpolation, scaled by
                // velocity, program gain and release level.
                const double p = static_cast<double>(samples[static_cast<long>(v.position)]) *
                                 v.velocity * static_cast<double>(gain) * v.level;
                left[static_cast<std::size_t>(i)] =
                    static_cast<float>(left[static_cast<std::size_t>(i)] + p);
                right[static_cast<std::size_t>(i)] =
                    static_cast<float>(right[static_cast<std::size_t>(i)] + p);
                v.position += v.step;
            }
            // Offsets apply to one block only; in later blocks, starts and releases count from
            // frame 0.
            v.start = 0;
            v.releaseAt = 0;
        }
    }

  private:
    // Position and step are in stored frames, velocity is data2 / 127, level and releaseIndex
    // drive the release, and start and releaseAt are frame offsets in the current block.
    struct Voice {
        bool active = false, releasing = false;
        double position = 0.0, step = 1.0, velocity = 1.0, level = 1.0, releaseIndex = 0.0;
        int start = 0, releaseAt = 0;
    };
    std::array<Voice, 16> voices{};
    // Each MIDI note points at the voice it last started, or is null.
    std::array<Voice*, 128> noteMap{};
    const float* samples = nullptr;
    std::int32_t frames = 0;
    float gain = 1.0f;
};

// A linear congruential generator with fixed seeds, so every run replays the same performance.
// next returns the top 24 bits of the state, and below(n) needs n > 0.
struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

} // namespace

// FNV-1a over the bits of every rendered sample.
struct BitHash {
    std::uint64_t value = 14695981039346656037ull;
    void add(const std::vector<float>& samples) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
        for (std::size_t i = 0; i < samples.size() * sizeof(float); ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

// The Linux plug-in and both Windows DLLs must produce these very bits: the hash is the
// same constant on every target. Regenerating the sounds changes it.
constexpr std::uint64_t kPerformanceHash = 0x64572833f07d2c31ull;

TEST_F(LoadedPlugin, RandomPerformancesMatchThePlainModel) {
    BitHash hash;
    // Four seeds start on programs seed % 4, that is 1, 2, 3 and 0, each with a fresh model.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        Random random{seed};
        ModelInstrument model;
        dispatch(effSetProgram, 0, seed % 4);
        model.setProgram(static_cast<int>(seed % 4));
        plugin->start();
        model.resume();
        std::vector<float> left, right, modelLeft, modelRight;
        long compared = 0;
        for (int block = 0; block < 600; ++block) {
            // About one block in ten has 0 to 2 frames; the rest have 32 to 731 frames.
            const int frames = random.below(10) == 0 ? random.below(3) : 32 + random.below(700);
            std::vector<host::MidiMessage> events;
            // Five blocks in eight carry no events; the others carry up to 11.
            const int count = random.below(8) < 5 ? 0 : random.below(12);
            for (int e = 0; e < count; ++e) {
                host::MidiMessage m;
                // One event in twenty lands 0 to 49 frames past the block end. The others fall
                // inside the block, and one in thirty of those is shifted down by one, so offset 0
                // can become -1.
                m.deltaFrames = random.below(20) == 0
                                    ? frames + random.below(50)
                                    : random.below(frames + 1) - (random.below(30) == 0);
                // Kind 0 is a note-off, kind 1 a note-on with velocity 1 to 127, and kind 2 a
                // note-on with velocity 0 to 2 that acts as a note-off when the velocity is 0. The
                // channel is random and notes run from 36 to 83.
                const int kind = random.below(3);
                m.status = static_cast<std::uint8_t>((kind == 0 ? 0x80 : 0x90) | random.below(16));
                m.data1 = static_cast<std::uint8_t>(36 + random.below(48));
                m.data2 =
                    static_cast<std::uint8_t>(kind == 2 ? random.below(3) : 1 + random.below(127));
                events.push_back(m);
            }
            if (!events.empty()) {
                plugin->sendMidi(events);
                for (const auto& m : events)
                    model.event(m);
            }
            // One block in forty switches program after its events and before rendering, so the
            // switch covers that whole block.
            if (random.below(40) == 0) {
                const int program = random.below(4);
                dispatch(effSetProgram, 0, program);
                model.setProgram(program);
            }
            plugin->render(frames, left, right);
            model.render(modelLeft, modelRight, frames);
            // memcmp compares raw bits, so every sample, signed zeros included, must match the
            // model exactly.
            ASSERT_EQ(std::memcmp(left.data(), modelLeft.data(), left.size() * sizeof(float)), 0)
                << "seed " << seed << " block " << block;
            ASSERT_EQ(std::memcmp(right.data(), modelRight.data(), right.size() * sizeof(float)), 0)
                << "seed " << seed << " block " << block;
            compared += frames;
            // Only the left channel feeds the hash; the right one is checked against the model
            // above.
            hash.add(left);
        }
        // At about 343 frames per block on average, 600 blocks give roughly 206000 frames per
        // seed.
        EXPECT_GT(compared, 100000);
        // Switches the plug-in off before the next seed starts it again.
        dispatch(effMainsChanged, 0, 0);
    }
    // The hash over all four seeds must equal the committed constant, and a failure prints the
    // actual value in hex.
    EXPECT_EQ(hash.value, kPerformanceHash) << std::hex << hash.value;
}
