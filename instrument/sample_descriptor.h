// The instrument's record of the current sound. A program switch publishes another
// immutable sound record; the voices take the record once per block, so they never pair
// one sound's samples with another sound's length or gain.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// One program's sound: never changes after the instrument is constructed.
struct ProgramSound {
    std::array<const float*, 2> channelData{}; // right channel null for mono sounds
    std::array<const double*, 2> wideData{};   // the same samples in double precision:
                                               // the voices read both
    std::int32_t frameCount = 0;
    float gain = 1.0f;
};

struct SampleDescriptor {
    std::int32_t channelCount = 0;
    std::int32_t rate = 44100;
    // [any thread] The current sound, written by program switches and read by the audio
    // thread once per block; owned by the instrument.
    std::atomic<const ProgramSound*> sound{nullptr};
};

static_assert(std::atomic<const ProgramSound*>::is_always_lock_free,
              "the audio thread must not wait for a program switch");
