// VoicePool: allocation by the note map, and block mixing that keeps every frame's sum
// in voice order, bit for bit as if each voice rendered its whole block in turn.
#include "instrument/voice_pool.h"

#include <algorithm>
#include <cmath>

void VoicePool::reset(const SampleDescriptor* newDescriptor, double hostRate) {
    descriptor = newDescriptor;
    if (!(std::isfinite(hostRate) && hostRate > 0.0)) hostRate = 44100.0;
    // At 44,100 Hz both are exact: a ratio of 1.0 and a release step of 0.192.
    const double rateRatio = static_cast<double>(descriptor->rate) / hostRate;
    const double releaseStep = 0.192 * (44100.0 / hostRate);
    for (Voice& voice : voices) {
        voice = Voice();
        voice.tune(rateRatio, releaseStep);
    }
}

void VoicePool::noteOn(int note, int velocity, std::int32_t deltaFrames) {
    const auto freeVoice = std::find_if(voices.begin(), voices.end(),
                                        [](const Voice& voice) { return !voice.isActive(); });
    if (freeVoice == voices.end()) return;
    freeVoice->startNote(note, velocity, deltaFrames);
    std::replace(noteMap.begin(), noteMap.end(), &*freeVoice, static_cast<Voice*>(nullptr));
    noteMap[static_cast<std::size_t>(note)] = &*freeVoice;
}

void VoicePool::noteOff(int note, std::int32_t deltaFrames) {
    Voice*& entry = noteMap[static_cast<std::size_t>(note)];
    if (entry != nullptr && entry->isActive()) {
        entry->releaseNote(deltaFrames);
        entry = nullptr;
    }
}

void VoicePool::render(float* left, float* right, std::int32_t sampleFrames) {
    std::fill_n(left, sampleFrames, 0.0f);

    std::array<Voice*, kNumVoices> sounding;
    std::size_t count = 0;
    if (isReady()) {
        for (Voice& voice : voices)
            if (voice.active && beginBlock(voice, sampleFrames)) sounding[count++] = &voice;
    }
    if (count == 0) {
        std::fill_n(right, sampleFrames, 0.0f);
        return;
    }

    const BlockSound sound = takeBlockSound(*descriptor);
    if (sound.right != sound.left) {
        std::fill_n(right, sampleFrames, 0.0f);
        for (std::size_t v = 0; v < count; ++v) {
            renderRange(*sounding[v], sound, left, right, sounding[v]->startFrame, sampleFrames);
            endBlock(*sounding[v]);
        }
        return;
    }

    // A mono sound gives both channels the same sums: mix the left channel, copy it right.
    // Voices go in pairs, lowest index first, and each frame still receives its voices'
    // samples in index order, so the sums are the same bit for bit.
    std::size_t v = 0;
    for (; v + 1 < count; v += 2)
        mixPair(*sounding[v], *sounding[v + 1], sound, left, sampleFrames);
    if (v < count) {
        renderRange(*sounding[v], sound, left, nullptr, sounding[v]->startFrame, sampleFrames);
        endBlock(*sounding[v]);
    }
    std::copy_n(left, sampleFrames, right);
}

bool VoicePool::beginBlock(Voice& voice, std::int32_t sampleFrames) {
    if (voice.startFrame < sampleFrames) return true;
    endBlock(voice); // the start lies beyond this block: frame 0 of the next one
    return false;
}

void VoicePool::endBlock(Voice& voice) {
    voice.startFrame = 0;
    voice.releaseFrame = 0;
}

// End of the frames from the voice's start on that need no release step, at level 1.0.
std::int32_t VoicePool::plainEnd(const Voice& voice, std::int32_t sampleFrames) {
    if (voice.level != 1.0) return voice.startFrame;
    if (!voice.releasing) return sampleFrames;
    return std::clamp(voice.releaseFrame, voice.startFrame, sampleFrames);
}

// Frames [from, to) of one voice (right may be null: left only); answers the frame it
// stopped at.
std::int32_t VoicePool::renderRange(Voice& voice, const BlockSound& sound, float* left,
                                    float* right, std::int32_t from, std::int32_t to) {
    std::int32_t i = from;
    if (!voice.active) return i;
    const double gain = sound.gain;
    const double frameCount = sound.frameCount;
    for (; i < to; ++i) {
        if (!(voice.position < frameCount)) {
            voice.end();
            return i;
        }
        if (voice.releasing && i >= voice.releaseFrame) {
            if (!(voice.releaseIndex < Voice::kReleaseTableSize)) {
                voice.end();
                return i;
            }
            voice.level = voice.releaseTable[static_cast<std::size_t>(voice.releaseIndex)];
            voice.releaseIndex += voice.releaseStep;
        }
        const auto k = static_cast<std::size_t>(voice.position);
        const double scaleLeft =
            static_cast<double>(sound.left[k]) * voice.velocity * gain * voice.level;
        left[i] = static_cast<float>(left[i] + scaleLeft);
        if (right != nullptr) {
            const double scaleRight =
                sound.right == sound.left
                    ? scaleLeft
                    : static_cast<double>(sound.right[k]) * voice.velocity * gain * voice.level;
            right[i] = static_cast<float>(right[i] + scaleRight);
        }
        voice.position += voice.step;
    }
    return i;
}

void VoicePool::mixPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                        std::int32_t sampleFrames) {
    const std::int32_t startA = a.startFrame;
    const std::int32_t startB = b.startFrame;
    const std::int32_t pairFrom = std::max(startA, startB);
    const std::int32_t pairTo = std::min(plainEnd(a, sampleFrames), plainEnd(b, sampleFrames));
    if (pairFrom < pairTo) {
        // Frames before the later start belong to one voice alone, a's before b's.
        renderRange(a, sound, out, nullptr, startA, pairFrom);
        renderRange(b, sound, out, nullptr, startB, pairFrom);
        std::int32_t resumeAt = pairFrom;
        if (a.active && b.active) resumeAt = renderPlainPair(a, b, sound, out, pairFrom, pairTo);
        renderRange(a, sound, out, nullptr, resumeAt, sampleFrames);
        renderRange(b, sound, out, nullptr, resumeAt, sampleFrames);
    } else {
        renderRange(a, sound, out, nullptr, startA, sampleFrames);
        renderRange(b, sound, out, nullptr, startB, sampleFrames);
    }
    endBlock(a);
    endBlock(b);
}

// Two voices in one loop: each position depends on the one before it, so a single voice
// waits on that chain every frame; two independent chains keep the processor busy. Both
// voices are at level 1.0 here, and multiplying by 1.0 is exact, so it is left out.
std::int32_t VoicePool::renderPlainPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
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
