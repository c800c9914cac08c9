// PlomtrillEngine: the sampler every plug-in face drives. It owns the voice pool, the four
// programs' sound records and the sample descriptor, holds the note rules for MIDI bytes and
// the program switch, and knows no plug-in format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "instrument/sample_descriptor.h"
#include "instrument/voice_pool.h"

class PlomtrillEngine {
  public:
    static constexpr int kNumPrograms = 4;

    // [main thread] Program 0 current, no voices until the first resume.
    PlomtrillEngine();
    PlomtrillEngine(const PlomtrillEngine&) = delete;
    PlomtrillEngine& operator=(const PlomtrillEngine&) = delete;

    // [main thread] Called while the host is not processing: makes 16 idle voices, tuned to
    // the host's sample rate (a rate that is not a finite positive number counts as 44,100 Hz).
    void resume(double hostRate);

    // [audio thread] One MIDI message (bytes belong to the caller) for a frame of the coming
    // block: a note-on with a velocity starts a voice, a note-off or a note-on with velocity 0
    // releases its note; every other message, one shorter than three bytes, and one whose data
    // bytes have the top bit set change nothing. A negative offset counts as the block's first
    // frame. Nothing happens before the first resume. Never allocates, locks or calls out.
    void handleMidi(const std::uint8_t* bytes, std::size_t size, std::int32_t frameOffset);

    // [audio thread] Writes one block: both outputs (owned by the caller) are cleared, then
    // every voice adds its share; silence before the first resume. Never allocates or locks.
    void render(float* left, float* right, std::int32_t sampleFrames);

    // [any thread] Switches the sound under all voices by publishing that program's immutable
    // sound record; the audio thread picks it up at its next block. A program outside 0-3
    // changes nothing and answers false.
    bool setProgram(std::int32_t program);
    // [any thread] The program of the published sound record.
    std::int32_t program() const;
    // [any thread] The program's name (static text), or null outside 0-3.
    static const char* programName(std::int32_t program);
    // [any thread] The program a control or parameter value names: the nearest whole number
    // (ties to even) when it is 0-3; -1 for any other value, NaN and infinities included.
    static std::int32_t programForValue(double value);

    // [audio thread] False until the first resume: no voices to start or render.
    bool isReady() const { return voices.isReady(); }

    // [any thread] The descriptor of the current sound; owned by the engine.
    const SampleDescriptor& sampleDescriptor() const { return sample; }

  private:
    std::array<ProgramSound, kNumPrograms> programSounds{};
    SampleDescriptor sample;
    VoicePool voices;
};
