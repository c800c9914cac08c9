// PlomTrill's instrument: identity, programs, and the routing of MIDI and audio blocks to
// the voice pool.
#include "instrument/plomtrill_vst.h"

#include "editor/plomtrill_editor.h"

#include <algorithm>
#include <cstring>

#include "instrument/wide_sound_bank.h"
#include "plugin/entry.h"
#include "plugin/text.h"
#include "resources/sound_bank.h"

namespace {

// Each program's name for the host, the index of the stored sound it plays, and a gain that the
// constructor copies into that program's sound record.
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

// Status values with the channel nibble cleared; processEvents masks the low four bits off, so
// notes on every MIDI channel count alike.
constexpr int kMidiNoteOn = 0x90;
constexpr int kMidiNoteOff = 0x80;

} // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new PlomtrillVST(audioMaster);
}

// No inputs and two outputs; the flags announce replacing processing, state passed as chunks
// through getChunk and setChunk, and an instrument.
PlomtrillVST::PlomtrillVST(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    setNumInputs(0);
    setNumOutputs(2);
    cEffect.flags |= effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    setUniqueID(fourCharCode('p', 'l', 'o', 'm'));

    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
        const int storage = kPrograms[p].storageIndex;
        // The wide pointer takes the float sound's offset within its bank and applies it to the
        // wide bank, so both point at the same sample index: a sound starting at offset N in
        // soundBank() reads from wideSoundBank() + N.
        programSounds[p].channelData = {resources::soundSamples(storage), nullptr};
        programSounds[p].wideData = {
            instrument::wideSoundBank() +
                (resources::soundSamples(storage) - resources::soundBank()),
            nullptr};
        programSounds[p].frameCount = resources::kSoundFrames[static_cast<std::size_t>(storage)];
        programSounds[p].gain = kPrograms[p].gain;
    }
    sample.channelCount = 1;
    sample.rate = resources::kSoundRate;
    // Release order, so a reader loading with acquire sees the record's fields filled in; program
    // 0 is current until a switch.
    sample.sound.store(&programSounds[0], std::memory_order_release);

    // The editor registers itself in the editor slot; the base destroys it.
    new PlomTrillEditor(this);
}

// Asks the host for events and retunes every voice to the host's current sample rate; the voices
// start idle.
void PlomtrillVST::resume() {
    wantEvents(1);
    voices.reset(&sample, static_cast<double>(sampleRate));
}

void PlomtrillVST::processReplacing(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
    // A missing output buffer or a negative length leaves the outputs untouched.
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || sampleFrames < 0)
        return;
    // Before the first resume there are no voices: the pool writes a silent block.
    voices.render(outputs[0], outputs[1], sampleFrames);
}

void PlomtrillVST::setProgram(VstInt32 program) {
    // The unsigned cast turns a negative index into a large one, so -1 is refused by the same
    // check as 4.
    if (static_cast<std::uint32_t>(program) >= kPrograms.size()) return;
    sample.sound.store(&programSounds[static_cast<std::size_t>(program)],
                       std::memory_order_release);
}

VstInt32 PlomtrillVST::getProgram() {
    // The atomic holds only pointers into programSounds, so the index is the distance from the
    // array's start.
    return static_cast<VstInt32>(sample.sound.load(std::memory_order_acquire) -
                                 programSounds.data());
}

void PlomtrillVST::getProgramName(char* name) {
    std::strcpy(name, kPrograms[static_cast<std::size_t>(getProgram())].name);
}

// The category is ignored: all four programs are listed in one flat range.
bool PlomtrillVST::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (static_cast<std::uint32_t>(index) >= kPrograms.size()) return false;
    std::strcpy(text, kPrograms[static_cast<std::size_t>(index)].name);
    return true;
}

VstInt32 PlomtrillVST::getChunk(void** data, bool /*isPreset*/) {
    // The block is kept in a member so the pointer handed to the host stays valid after the call;
    // the next getChunk overwrites it.
    savedState = instrument::encodeProgramState(getProgram());
    *data = savedState.data();
    return static_cast<VstInt32>(savedState.size());
}

VstInt32 PlomtrillVST::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    // A refused block answers 0 and leaves the current program as it was; an accepted one switches
    // and answers 1.
    const auto program = instrument::decodeProgramState(data, byteSize, kNumPrograms);
    if (!program) return 0;
    setProgram(*program);
    return 1;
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
    if (!voices.isReady()) return 1;
    VstEvent* const* slots = eventSlots(events);
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        // midiData holds plain chars; going through unsigned char keeps bytes above 127 from
        // turning negative, so the status mask and the range checks see 0 to 255.
        const int kind = static_cast<unsigned char>(midi->midiData[0]) & 0xF0;
        const int note = static_cast<unsigned char>(midi->midiData[1]);
        const int velocity = static_cast<unsigned char>(midi->midiData[2]);
        // Data bytes with the top bit set are not MIDI: skip the event.
        if (note >= VoicePool::kNumNotes || velocity >= 128) continue;
        // An offset before the block is taken as its first frame.
        const VstInt32 offset = std::max<VstInt32>(midi->deltaFrames, 0);
        // A note-on with velocity 0 follows the MIDI convention and releases the note like a
        // note-off.
        if (kind == kMidiNoteOn && velocity != 0)
            voices.noteOn(note, velocity, offset);
        else if (kind == kMidiNoteOn || kind == kMidiNoteOff)
            voices.noteOff(note, offset);
    }
    return 1;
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
    // Every capability not listed is answered as unsupported.
    return -1;
}
