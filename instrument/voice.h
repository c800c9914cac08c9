// Voice: plays the current sound once, transposed and scaled, with a linear release.
// Rendered on the audio thread only, by the voice pool that owns it.
#pragma once

#include <cstdint>

#include "instrument/position_chain.h"

class Voice {
  public:
    static constexpr double semitoneRatio = 1.059463094359;

    // [main thread] Sets how far the sound advances per output frame at note 60, for the
    // host's sample rate.
    void tune(double newRateRatio) { rateRatio = newRateRatio; }
    // [audio thread] Starts an idle voice at a frame of the coming block.
    void startNote(std::int32_t note, std::int32_t midiVelocity, std::int32_t deltaFrames);
    // [audio thread] Starts the release at a frame of the coming block.
    void releaseNote(std::int32_t deltaFrames);

    bool isActive() const { return active; }

  private:
    friend class VoicePool;

    void setPitch(std::int32_t note);
    void end();

    double position = 0.0;
    double step = 1.0;
    double velocity = 1.0;
    std::int32_t rootNote = 60;
    double rateRatio = 1.0;
    bool active = false;
    bool releasing = false;
    std::int32_t startFrame = 0;
    std::int32_t releaseFrame = 0;
    double level = 1.0;
    std::int64_t releaseFrames = 0; // frames of the release rendered so far
    double releaseIndex = 0.0;      // position in the level table, past the shared curve
    PositionChain chain;
};
