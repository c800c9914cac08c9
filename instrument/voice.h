// Voice: plays the current sound once, transposed and scaled, with a linear release.
// Rendered on the audio thread only; owned by the instrument.
#pragma once

#include <array>
#include <cstdint>

struct SampleDescriptor;

class Voice {
public:
    static constexpr double semitoneRatio = 1.059463094359;
    static constexpr int kReleaseTableSize = 256;

    Voice();

    // [dispatcher thread, resume] Binds the voice to the instrument's descriptor (not owned).
    void bind(const SampleDescriptor* descriptor, double newRateRatio);

    void setPitch(std::int32_t note);
    // [audio thread] Starts an idle voice at a frame of the coming block.
    void startNote(std::int32_t note, std::int32_t midiVelocity, std::int32_t deltaFrames);
    // [audio thread] Starts the release at a frame of the coming block.
    void releaseNote(std::int32_t deltaFrames);

    // [audio thread] Adds this voice's share of one block to both outputs.
    // Reads the sound record once per block; never allocates, locks or calls the host.
    void render(float* const* outputs, std::int32_t sampleFrames);

    bool isActive() const { return active; }
    bool isReleasing() const { return releasing; }
    double getPosition() const { return position; }
    double getStep() const { return step; }

private:
    void end();

    const SampleDescriptor* sample = nullptr;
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
    std::array<double, kReleaseTableSize> releaseTable{};
    double releaseIndex = 0.0;
    double releaseStep = 0.192;
};
