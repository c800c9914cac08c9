// VoicePool: the instrument's 16 voices, the note map that finds a note's voice, voice
// allocation, and the mixing of all voices into one block of output.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "instrument/mix_kernels.h"
#include "instrument/release_curve.h"
#include "instrument/sample_descriptor.h"
#include "instrument/voice.h"

class VoicePool {
  public:
    static constexpr int kNumVoices = 16;
    static constexpr int kNumNotes = 128;
    static constexpr int kLevelTableSize = instrument::ReleaseCurve::kLevelTableSize;

    // [main thread] Chooses the fastest kernel the processor runs.
    VoicePool();

    // [main thread] Called while the host is not processing: makes every voice idle, binds
    // the pool to the descriptor (not owned), which must outlive it, and tunes the voices
    // and the release to the host's sample rate. A rate that is not a finite positive
    // number counts as 44,100 Hz. The release curve of that rate is shared with every pool
    // of the process at the same rate (made here on the first such reset).
    void reset(const SampleDescriptor* descriptor, double hostRate);

    // [audio thread] Starts the first idle voice for a note at a frame of the coming block;
    // the note is dropped when all voices sound.
    void noteOn(int note, int velocity, std::int32_t deltaFrames);
    // [audio thread] Releases the note's voice, if it still sounds, at a frame of the block.
    void noteOff(int note, std::int32_t deltaFrames);
    // [audio thread] Writes one block: both outputs (owned by the caller) are cleared, then
    // every voice adds its share. Never allocates, locks or calls the host.
    void render(float* left, float* right, std::int32_t sampleFrames);

    // [audio thread] False until the first reset: no voices to start or render.
    bool isReady() const { return descriptor != nullptr; }

    // [main thread] For tests: mixes through the given kernel from now on. Answers false,
    // changing nothing, when the processor cannot run it.
    bool forcePath(MixPath path);

  private:
    // One channel of the current sound, in both precisions.
    struct ChannelSamples {
        const double* wide;
        const float* narrow;
    };

    void renderVoice(Voice& voice, const ChannelSamples& channel, std::int32_t frameCount,
                     double gain, float* out, std::int32_t sampleFrames) const;
    std::int32_t renderFrames(Voice& voice, const ChannelSamples& channel, std::int32_t frameCount,
                              double gain, float* out, std::int32_t from, std::int32_t to,
                              const double* levels) const;

    const SampleDescriptor* descriptor = nullptr;
    std::array<Voice, kNumVoices> voices{};
    std::array<Voice*, kNumNotes> noteMap{};
    MixRunFunction mixRun = mixRunSse2;

    // The release: every voice's index starts at 0.0 and grows by the same step, so every
    // voice goes through the same levels, computed once per sample rate for the process.
    double releaseStep = 0.192;
    std::shared_ptr<const instrument::ReleaseCurve> releaseCurve;
};
