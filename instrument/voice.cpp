// Voice: nearest-sample playback of the current sound with a table-driven release.
#include "instrument/voice.h"

#include "instrument/sample_descriptor.h"

Voice::Voice() {
    for (int i = 0; i < kReleaseTableSize; ++i) releaseTable[i] = 1.0 - i / 255.0;
}

void Voice::bind(const SampleDescriptor* descriptor, double newRateRatio) {
    sample = descriptor;
    rateRatio = newRateRatio;
}

// Repeated multiplication rather than a power function: the steps are fixed bit for bit.
void Voice::setPitch(std::int32_t note) {
    const std::int32_t semitones = note - rootNote;
    double ratio = rateRatio;
    for (std::int32_t d = 0; d < semitones; ++d) ratio *= semitoneRatio;
    for (std::int32_t d = 0; d > semitones; --d) ratio /= semitoneRatio;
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

void Voice::render(float* const* outputs, std::int32_t sampleFrames) {
    if (sample == nullptr || !active) return;

    const ProgramSound* sound = sample->sound.load(std::memory_order_acquire);
    const double gain = sound->gain;
    const double frameCount = sound->frameCount;
    const float* left = sound->channelData[0];
    const float* right = (sample->channelCount > 1 && sound->channelData[1] != nullptr)
                             ? sound->channelData[1]
                             : left;

    std::int32_t i = startFrame;
    if (i >= sampleFrames) {
        startFrame = 0;
        releaseFrame = 0;
        return;
    }

    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    for (; i < sampleFrames; ++i) {
        if (!(position < frameCount)) {
            end();
            return;
        }
        if (releasing && i >= releaseFrame) {
            if (!(releaseIndex < kReleaseTableSize)) {
                end();
                return;
            }
            level = releaseTable[static_cast<std::size_t>(releaseIndex)];
            releaseIndex += releaseStep;
        }
        const auto k = static_cast<std::size_t>(position);
        const double scaleLeft = static_cast<double>(left[k]) * velocity * gain * level;
        outLeft[i] = static_cast<float>(outLeft[i] + scaleLeft);
        if (right == left) {
            outRight[i] = static_cast<float>(outRight[i] + scaleLeft);
        } else {
            const double scaleRight = static_cast<double>(right[k]) * velocity * gain * level;
            outRight[i] = static_cast<float>(outRight[i] + scaleRight);
        }
        position += step;
    }
    startFrame = 0;
    releaseFrame = 0;
}
