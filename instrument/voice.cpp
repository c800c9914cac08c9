// Voice: nearest-sample playback of the current sound with a table-driven release.
#include "instrument/voice.h"

#include <algorithm>

#include "instrument/sample_descriptor.h"

BlockSound takeBlockSound(const SampleDescriptor& descriptor) {
    const ProgramSound* sound = descriptor.sound.load(std::memory_order_acquire);
    BlockSound block;
    block.left = sound->channelData[0];
    block.right = (descriptor.channelCount > 1 && sound->channelData[1] != nullptr)
                      ? sound->channelData[1]
                      : block.left;
    block.gain = sound->gain;
    block.frameCount = sound->frameCount;
    return block;
}

Voice::Voice() {
    for (int i = 0; i < kReleaseTableSize; ++i)
        releaseTable[i] = 1.0 - i / 255.0;
}

void Voice::bind(const SampleDescriptor* descriptor, double newRateRatio) {
    sample = descriptor;
    rateRatio = newRateRatio;
}

// Repeated multiplication rather than a power function: the steps are fixed bit for bit.
void Voice::setPitch(std::int32_t note) {
    const std::int32_t semitones = note - rootNote;
    double ratio = rateRatio;
    for (std::int32_t d = 0; d < semitones; ++d)
        ratio *= semitoneRatio;
    for (std::int32_t d = 0; d > semitones; --d)
        ratio /= semitoneRatio;
    step = ratio;
}

void Voice::startNote(std::int32_t note, std::int32_t midiVelocity, std::int32_t deltaFrames) {
    velocity = midiVelocity / 127.0;
    setPitch(note);
    position = 0.0;
    releaseIndex = 0.0;
    startFrame = deltaFrames;
    active = true;
    level = 1.0;
}

void Voice::releaseNote(std::int32_t deltaFrames) {
    releaseFrame = deltaFrames;
    releasing = true;
}

void Voice::end() {
    releasing = false;
    active = false;
    startFrame = 0;
    releaseFrame = 0;
}

std::int32_t Voice::plainEnd(std::int32_t sampleFrames) const {
    if (level != 1.0) return startFrame;
    if (!releasing) return sampleFrames;
    return std::clamp(releaseFrame, startFrame, sampleFrames);
}

std::int32_t Voice::renderRange(const BlockSound& sound, float* left, float* right,
                                std::int32_t from, std::int32_t to) {
    std::int32_t i = from;
    if (!active) return i;
    const double gain = sound.gain;
    const double frameCount = sound.frameCount;
    for (; i < to; ++i) {
        if (!(position < frameCount)) {
            end();
            return i;
        }
        if (releasing && i >= releaseFrame) {
            if (!(releaseIndex < kReleaseTableSize)) {
                end();
                return i;
            }
            level = releaseTable[static_cast<std::size_t>(releaseIndex)];
            releaseIndex += releaseStep;
        }
        const auto k = static_cast<std::size_t>(position);
        const double scaleLeft = static_cast<double>(sound.left[k]) * velocity * gain * level;
        left[i] = static_cast<float>(left[i] + scaleLeft);
        if (right != nullptr) {
            const double scaleRight =
                sound.right == sound.left
                    ? scaleLeft
                    : static_cast<double>(sound.right[k]) * velocity * gain * level;
            right[i] = static_cast<float>(right[i] + scaleRight);
        }
        position += step;
    }
    return i;
}

// Two voices in one loop: each position depends on the one before it, so a single voice
// waits on that chain every frame; two independent chains keep the processor busy. Both
// voices are at level 1.0 here, and multiplying by 1.0 is exact, so it is left out.
std::int32_t Voice::renderPlainPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                                    std::int32_t from, std::int32_t to) {
    double positionA = a.position;
    double positionB = b.position;
    const double stepA = a.step;
    const double stepB = b.step;
    const double velocityA = a.velocity;
    const double velocityB = b.velocity;
    const double gain = sound.gain;
    const double frameCount = sound.frameCount;
    const float* samples = sound.left;
    std::int32_t i = from;
    for (; i < to; ++i) {
        if (!(positionA < frameCount) || !(positionB < frameCount)) break;
        const double productA =
            static_cast<double>(samples[static_cast<std::size_t>(positionA)]) * velocityA * gain;
        const double productB =
            static_cast<double>(samples[static_cast<std::size_t>(positionB)]) * velocityB * gain;
        float mixed = static_cast<float>(out[i] + productA);
        mixed = static_cast<float>(mixed + productB);
        out[i] = mixed;
        positionA += stepA;
        positionB += stepB;
    }
    a.position = positionA;
    b.position = positionB;
    return i;
}

void Voice::render(float* const* outputs, std::int32_t sampleFrames) {
    if (!beginBlock(sampleFrames)) return;
    const BlockSound sound = takeBlockSound(*sample);
    renderRange(sound, outputs[0], outputs[1], startFrame, sampleFrames);
    endBlock();
}
