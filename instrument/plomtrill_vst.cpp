// PlomTrill's instrument: identity, programs, MIDI handling, voice allocation and the
// audio processing entry.
#include "instrument/plomtrill_vst.h"

#include "editor/plomtrill_editor.h"

#include <algorithm>
#include <cstring>

#include "plugin/entry.h"
#include "plugin/text.h"
#include "resources/sound_bank.h"

namespace {

struct ProgramInfo {
    const char* name;
    int storageIndex;
    float gain;
};

// Programs 2 and 3 use the bank in crossed order.
constexpr std::array<ProgramInfo, PlomtrillVST::kNumPrograms> kPrograms = {{
    {"Plomtrill Default", 0, 1.0f},
    {"Nokiak Kwak", 1, 2.0f},
    {"Marimba Plom", 3, 1.75f},
    {"Interference coin", 2, 1.3f},
}};

constexpr int kMidiNoteOn = 0x90;
constexpr int kMidiNoteOff = 0x80;

} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new PlomtrillVST(audioMaster);
}

PlomtrillVST::PlomtrillVST(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    setNumInputs(0);
    setNumOutputs(2);
    cEffect.flags |= effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    setUniqueID(fourCharCode('p', 'l', 'o', 'm'));

    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
        const int storage = kPrograms[p].storageIndex;
        programSounds[p].channelData = {resources::soundSamples(storage), nullptr};
        programSounds[p].frameCount = resources::kSoundFrames[static_cast<std::size_t>(storage)];
        programSounds[p].gain = kPrograms[p].gain;
    }
    sample.channelCount = 1;
    sample.rate = resources::kSoundRate;
    sample.sound.store(&programSounds[0], std::memory_order_release);

    // The editor registers itself in the editor slot; the base destroys it.
    new PlomTrillEditor(this);
}

void PlomtrillVST::resume() {
    wantEvents(1);
    for (Voice& voice : voices) {
        voice = Voice();
        voice.bind(&sample, static_cast<double>(sample.rate) / 44100.0);
    }
    voicesAreReady = true;
}

void PlomtrillVST::processReplacing(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || sampleFrames < 0)
        return;
    float* left = outputs[0];
    float* right = outputs[1];
    std::fill_n(left, sampleFrames, 0.0f);

    // Before the first resume there are no voices: the block is silent.
    std::array<Voice*, kNumVoices> sounding;
    std::size_t count = 0;
    if (voicesAreReady) {
        for (Voice& voice : voices)
            if (voice.beginBlock(sampleFrames)) sounding[count++] = &voice;
    }
    if (count == 0) {
        std::fill_n(right, sampleFrames, 0.0f);
        return;
    }

    const BlockSound sound = takeBlockSound(sample);
    if (sound.right != sound.left) {
        std::fill_n(right, sampleFrames, 0.0f);
        for (std::size_t v = 0; v < count; ++v) {
            sounding[v]->renderRange(sound, left, right, sounding[v]->firstFrame(), sampleFrames);
            sounding[v]->endBlock();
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
        sounding[v]->renderRange(sound, left, nullptr, sounding[v]->firstFrame(), sampleFrames);
        sounding[v]->endBlock();
    }
    std::copy_n(left, sampleFrames, right);
}

void PlomtrillVST::mixPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                           VstInt32 sampleFrames) {
    const VstInt32 startA = a.firstFrame();
    const VstInt32 startB = b.firstFrame();
    const VstInt32 pairFrom = std::max(startA, startB);
    const VstInt32 pairTo = std::min(a.plainEnd(sampleFrames), b.plainEnd(sampleFrames));
    if (pairFrom < pairTo) {
        // Frames before the later start belong to one voice alone, a's before b's.
        a.renderRange(sound, out, nullptr, startA, pairFrom);
        b.renderRange(sound, out, nullptr, startB, pairFrom);
        VstInt32 resumeAt = pairFrom;
        if (a.isActive() && b.isActive())
            resumeAt = Voice::renderPlainPair(a, b, sound, out, pairFrom, pairTo);
        a.renderRange(sound, out, nullptr, resumeAt, sampleFrames);
        b.renderRange(sound, out, nullptr, resumeAt, sampleFrames);
    } else {
        a.renderRange(sound, out, nullptr, startA, sampleFrames);
        b.renderRange(sound, out, nullptr, startB, sampleFrames);
    }
    a.endBlock();
    b.endBlock();
}

void PlomtrillVST::setProgram(VstInt32 program) {
    if (static_cast<std::uint32_t>(program) >= kPrograms.size()) return;
    curProgram = program;
    sample.sound.store(&programSounds[static_cast<std::size_t>(program)],
                       std::memory_order_release);
}

void PlomtrillVST::getProgramName(char* name) {
    std::strcpy(name, kPrograms[static_cast<std::size_t>(curProgram)].name);
}

bool PlomtrillVST::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (static_cast<std::uint32_t>(index) >= kPrograms.size()) return false;
    std::strcpy(text, kPrograms[static_cast<std::size_t>(index)].name);
    return true;
}

void PlomtrillVST::getParameterName(VstInt32 index, char* text) {
    if (index == 0) copyText(text, "qwak", kVstMaxParamStrLen);
}

void PlomtrillVST::getParameterLabel(VstInt32 index, char* label) {
    if (index == 0) copyText(label, "", kVstMaxParamStrLen);
}

void PlomtrillVST::getParameterDisplay(VstInt32 /*index*/, char* /*text*/) {}

VstInt32 PlomtrillVST::processEvents(VstEvents* events) {
    if (events == nullptr || events->numEvents < 0) return 0;
    // Events before the first resume have no voices to start: they are dropped.
    if (!voicesAreReady) return 1;
    VstEvent* const* slots = eventSlots(events);
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int kind = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int note = static_cast<unsigned char>(midi->midiData[1]);
        const int velocity = static_cast<unsigned char>(midi->midiData[2]);
        // Data bytes with the top bit set are not MIDI: skip the event.
        if (note >= kNumNotes || velocity >= 128) continue;
        // An offset before the block is taken as its first frame.
        const VstInt32 offset = std::max<VstInt32>(midi->deltaFrames, 0);
        if (kind == kMidiNoteOn && velocity != 0)
            noteOn(note, velocity, offset);
        else if (kind == kMidiNoteOn || kind == kMidiNoteOff)
            noteOff(note, offset);
    }
    return 1;
}

void PlomtrillVST::noteOn(int note, int velocity, VstInt32 deltaFrames) {
    const auto freeVoice = std::find_if(voices.begin(), voices.end(),
                                        [](const Voice& voice) { return !voice.isActive(); });
    if (freeVoice == voices.end()) return;
    freeVoice->startNote(note, velocity, deltaFrames);
    std::replace(noteMap.begin(), noteMap.end(), &*freeVoice, static_cast<Voice*>(nullptr));
    noteMap[static_cast<std::size_t>(note)] = &*freeVoice;
}

void PlomtrillVST::noteOff(int note, VstInt32 deltaFrames) {
    Voice*& entry = noteMap[static_cast<std::size_t>(note)];
    if (entry != nullptr && entry->isActive()) {
        entry->releaseNote(deltaFrames);
        entry = nullptr;
    }
}

bool PlomtrillVST::getEffectName(char* name) {
    copyText(name, "PlomTrillVST", kVstMaxEffectNameLen);
    return true;
}

bool PlomtrillVST::getVendorString(char* text) {
    copyText(text, "Kestrune Inc", kVstMaxVendorStrLen);
    return true;
}

bool PlomtrillVST::getProductString(char* text) {
    copyText(text, "Plom Trill VST", kVstMaxProductStrLen);
    return true;
}

VstInt32 PlomtrillVST::getVendorVersion() {
    return 1100;
}

VstInt32 PlomtrillVST::canDo(char* text) {
    if (std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}
