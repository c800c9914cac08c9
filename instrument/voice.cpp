// Voice: a note's pitch, velocity and release state.
#include "instrument/voice.h"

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
    releaseFrames = 0;
    startFrame = deltaFrames;
    active = true;
    level = 1.0;
    chain.valid = false;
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
