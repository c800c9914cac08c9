// VoicePool: the instrument's 16 voices, the note map that finds a note's voice, voice
// allocation, and the mixing of all voices into one block of output.
#pragma once

#include <array>
#include <cstdint>

#include "instrument/sample_descriptor.h"
#include "instrument/voice.h"

class VoicePool {
  public:
    static constexpr int kNumVoices = 16;
    static constexpr int kNumNotes = 128;

    // [main thread] Called while the host is not processing: makes every voice idle, binds
    // the pool to the descriptor (not owned), which must outlive it, and tunes the voices
    // to the host's sample rate. A rate that is not a finite positive number counts as
    // 44,100 Hz.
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

  private:
    bool beginBlock(Voice& voice, std::int32_t sampleFrames);
    static void endBlock(Voice& voice);
    static std::int32_t plainEnd(const Voice& voice, std::int32_t sampleFrames);
    static std::int32_t renderRange(Voice& voice, const BlockSound& sound, float* left,
                                    float* right, std::int32_t from, std::int32_t to);
    static std::int32_t renderPlainPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                                        std::int32_t from, std::int32_t to);
    static void mixPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                        std::int32_t sampleFrames);

    const SampleDescriptor* descriptor = nullptr;
    std::array<Voice, kNumVoices> voices;
    std::array<Voice*, kNumNotes> noteMap{};
};
