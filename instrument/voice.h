// Voice: plays the current sound once, transposed and scaled, with a linear release.
// Rendered on the audio thread only; owned by the instrument.
#pragma once

#include <array>
#include <cstdint>

struct SampleDescriptor;

// The sound as one block sees it: taken from the descriptor once, at the block's start.
struct BlockSound {
    const float* left = nullptr;
    const float* right = nullptr; // equals left for mono sounds
    double gain = 1.0;
    double frameCount = 0.0;
};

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

    // [audio thread] Adds this voice's share of one block to both outputs, reading the
    // descriptor once. Never allocates, locks or calls the host.
    void render(float* const* outputs, std::int32_t sampleFrames);

    // [audio thread] Block-wise rendering in steps, for mixing several voices at once.
    // beginBlock answers whether the voice adds anything in a block of sampleFrames;
    // renderRange adds frames [from, to) (right may be null: left only) and answers the
    // frame it stopped at; endBlock moves the pending offsets to the next block.
    bool beginBlock(std::int32_t sampleFrames) {
        if (sample == nullptr || !active) return false;
        if (startFrame < sampleFrames) return true;
        endBlock(); // the start lies beyond this block: frame 0 of the next one
        return false;
    }
    std::int32_t renderRange(const BlockSound& sound, float* left, float* right, std::int32_t from,
                             std::int32_t to);
    void endBlock() {
        startFrame = 0;
        releaseFrame = 0;
    }
    std::int32_t firstFrame() const { return startFrame; }
    // End of the frames from firstFrame() on that need no release step, at level 1.0.
    std::int32_t plainEnd(std::int32_t sampleFrames) const;
    // Frames [from, to) of two plain voices into one mono output, a's sample first in
    // each frame; answers the frame it stopped at (one of the sounds ran out there).
    static std::int32_t renderPlainPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                                        std::int32_t from, std::int32_t to);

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

// [audio thread] The sound of the descriptor's current program for one block.
BlockSound takeBlockSound(const SampleDescriptor& descriptor);
