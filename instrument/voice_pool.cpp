// VoicePool: allocation by the note map, and block mixing bit for bit as if each voice
// rendered its whole block in turn, frame by frame, in index order.
//
// The positions follow their closed form (instrument/position_chain.h): frames no longer
// wait on each other, and one real addition is needed only where the position's
// power-of-two range changes.
#include "instrument/voice_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One frame by the plain rule, with one real addition of the step.
void plainFrame(PositionChain& chain, double& position, double step, const double* samples,
                double velocity, double gain, double level, float& out) {
    const double product = samples[static_cast<std::int32_t>(position)] * velocity * gain * level;
    out = static_cast<float>(out + product);
    position += step;
    chain.valid = false;
}

} // namespace

VoicePool::VoicePool() : mixRun(mixRunFunction(fastestMixPath())) {}

bool VoicePool::forcePath(MixPath path) {
    if (!cpuRuns(path)) return false;
    mixRun = mixRunFunction(path);
    return true;
}

void VoicePool::reset(const SampleDescriptor* newDescriptor, double hostRate) {
    descriptor = newDescriptor;
    if (!(std::isfinite(hostRate) && hostRate > 0.0)) hostRate = 44100.0;
    // At 44,100 Hz both are exact: a ratio of 1.0 and a release step of 0.192.
    const double rateRatio = static_cast<double>(descriptor->rate) / hostRate;
    for (Voice& voice : voices) {
        voice = Voice();
        voice.tune(rateRatio);
    }
    const double newReleaseStep = 0.192 * (44100.0 / hostRate);
    if (newReleaseStep == releaseStep && releaseCurve) return; // same rate, same curve
    releaseStep = newReleaseStep;
    releaseCurve = instrument::sharedReleaseCurve(releaseStep);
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
    const auto bytes = static_cast<std::size_t>(sampleFrames) * sizeof(float);
    std::memset(left, 0, bytes);
    std::array<Voice*, kNumVoices> sounding;
    std::size_t count = 0;
    if (isReady()) {
        for (Voice& voice : voices) {
            if (!voice.active) continue;
            if (voice.startFrame < sampleFrames) {
                sounding[count++] = &voice;
            } else {
                voice.startFrame = 0; // the start lies beyond this block: the next one's first
                voice.releaseFrame = 0;
            }
        }
    }
    if (count == 0) {
        std::memset(right, 0, bytes);
        return;
    }

    const ProgramSound* sound = descriptor->sound.load(std::memory_order_acquire);
    const ChannelSamples leftSamples{sound->wideData[0], sound->channelData[0]};
    const bool stereo = descriptor->channelCount > 1 && sound->wideData[1] != nullptr;
    const ChannelSamples rightSamples{sound->wideData[1], sound->channelData[1]};
    const std::int32_t frameCount = sound->frameCount;
    const double gain = sound->gain;

    if (stereo) {
        // Each channel from the same voice state: the voice ends the block alike either way.
        std::memset(right, 0, bytes);
        for (std::size_t v = 0; v < count; ++v) {
            Voice& voice = *sounding[v];
            const Voice before = voice;
            renderVoice(voice, leftSamples, frameCount, gain, left, sampleFrames);
            voice = before;
            renderVoice(voice, rightSamples, frameCount, gain, right, sampleFrames);
        }
        return;
    }
    // Voice after voice over the whole block keeps each frame's sum in voice order.
    for (std::size_t v = 0; v < count; ++v)
        renderVoice(*sounding[v], leftSamples, frameCount, gain, left, sampleFrames);
    // A mono sound gives both channels the same sums.
    std::memcpy(right, left, bytes);
}

void VoicePool::renderVoice(Voice& voice, const ChannelSamples& channel, std::int32_t frameCount,
                            double gain, float* out, std::int32_t sampleFrames) const {
    const instrument::ReleaseCurve& curve = *releaseCurve;
    const std::int64_t curveFrames = curve.frames;
    std::int32_t i = voice.startFrame;
    while (i < sampleFrames && voice.active) {
        if (!voice.releasing || i < voice.releaseFrame) {
            const std::int32_t to =
                voice.releasing ? std::min(voice.releaseFrame, sampleFrames) : sampleFrames;
            if (voice.level == 1.0) {
                i = renderFrames(voice, channel, frameCount, gain, out, i, to, nullptr);
                continue;
            }
            // A level held from an earlier release: frame by frame.
            for (; i < to; ++i) {
                if (!(voice.position < frameCount)) {
                    voice.end();
                    break;
                }
                plainFrame(voice.chain, voice.position, voice.step, channel.wide, voice.velocity,
                           gain, voice.level, out[i]);
            }
            continue;
        }
        if (voice.releaseFrames < curveFrames) {
            const auto to = static_cast<std::int32_t>(
                std::min<std::int64_t>(sampleFrames, i + (curveFrames - voice.releaseFrames)));
            const std::int32_t from = i;
            i = renderFrames(voice, channel, frameCount, gain, out, from, to,
                             curve.levels.get() + voice.releaseFrames);
            voice.releaseFrames += i - from;
            if (i > from)
                voice.level = curve.levels[static_cast<std::size_t>(voice.releaseFrames - 1)];
            continue;
        }
        // Past the shared curve: only a release longer than the curve gets here.
        if (!curve.open || !(voice.position < frameCount)) {
            voice.end();
            break;
        }
        if (voice.releaseFrames == curveFrames) voice.releaseIndex = curve.tailIndex;
        if (!(voice.releaseIndex < kLevelTableSize)) {
            voice.end();
            break;
        }
        voice.level = instrument::releaseLevel(voice.releaseIndex);
        voice.releaseIndex += releaseStep;
        ++voice.releaseFrames;
        plainFrame(voice.chain, voice.position, voice.step, channel.wide, voice.velocity, gain,
                   voice.level, out[i]);
        ++i;
    }
    voice.startFrame = 0;
    voice.releaseFrame = 0;
}

// Frames [from, to) with levels[j] for frame from + j (none: level 1.0); answers the frame
// it stopped at, which is before `to` when the sound ran out there.
std::int32_t VoicePool::renderFrames(Voice& voice, const ChannelSamples& channel,
                                     std::int32_t frameCount, double gain, float* out,
                                     std::int32_t from, std::int32_t to,
                                     const double* levels) const {
    PositionChain& chain = voice.chain;
    std::int32_t i = from;
    while (i < to) {
        if (!(voice.position < frameCount)) {
            voice.end();
            return i;
        }
        if (!chain.valid || chain.steps == 0 || chain.endFrame != frameCount)
            startChain(voice.position, voice.step, frameCount, chain);
        if (!chain.valid || chain.steps == 0) {
            plainFrame(chain, voice.position, voice.step, channel.wide, voice.velocity, gain,
                       levels != nullptr ? levels[i - from] : 1.0, out[i]);
            ++i;
            continue;
        }
        const auto frames =
            static_cast<std::int32_t>(std::min<std::int64_t>({to - i, chain.steps, chain.toEnd}));
        MixRun run;
        run.samples = channel.wide;
        run.narrowSamples = channel.narrow;
        run.frameCount = frameCount;
        run.position = voice.position;
        run.stride = chain.stride;
        run.velocity = voice.velocity;
        run.gain = gain;
        run.levels = levels != nullptr ? levels + (i - from) : nullptr;
        mixRun(out + i, frames, run);
        voice.position += static_cast<double>(frames) * chain.stride; // exact, as each frame's
        if (chain.steps != PositionChain::kEndless) chain.steps -= frames;
        if (chain.toEnd != PositionChain::kEndless) chain.toEnd -= frames;
        i += frames;
    }
    return i;
}
