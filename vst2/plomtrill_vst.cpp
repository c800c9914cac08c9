// PlomTrill's VST 2 face: identity, and the translation of events, blocks and program
// switches into the engine's calls.
#include "vst2/plomtrill_vst.h"

#include "editor/plomtrill_editor.h"

#include <cstring>

#include "plugin/entry.h"
#include "plugin/text.h"
#include "resources/plugin_identity.h"

// The plug-in entry's factory, which makes a new instance on each call.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new PlomtrillVST(audioMaster);
}

PlomtrillVST::PlomtrillVST(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    // The effect has no inputs and a stereo output. effFlagsIsSynth marks it as an instrument, and
    // effFlagsProgramChunks makes the host save state through getChunk and setChunk.
    setNumInputs(0);
    setNumOutputs(2);
    cEffect.flags |= effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    setUniqueID(identity::kVst2UniqueId);

    // The editor registers itself in the editor slot; the base destroys it.
    new PlomTrillEditor(this);
}

void PlomtrillVST::resume() {
    wantEvents(1);
    // The engine is readied at sampleRate as it stands when the host resumes, so a rate change
    // takes effect at the next resume.
    engine.resume(static_cast<double>(sampleRate));
}

void PlomtrillVST::processReplacing(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
    // Null output buffers or a negative frame count make the block a no-op, leaving the host's
    // buffers untouched.
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || sampleFrames < 0)
        return;
    // Before the first resume there are no voices: the pool writes a silent block.
    engine.render(outputs[0], outputs[1], sampleFrames);
}

void PlomtrillVST::setProgram(VstInt32 program) {
    engine.setProgram(program);
}

VstInt32 PlomtrillVST::getProgram() {
    return engine.program();
}

void PlomtrillVST::getProgramName(char* name) {
    // Reads the engine's current program, so the name follows both setProgram and setChunk.
    std::strcpy(name, PlomtrillEngine::programName(getProgram()));
}

bool PlomtrillVST::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    // A null name marks an index outside the programs. The call answers false and leaves text
    // unwritten.
    const char* name = PlomtrillEngine::programName(index);
    if (name == nullptr) return false;
    std::strcpy(text, name);
    return true;
}

VstInt32 PlomtrillVST::getChunk(void** data, bool /*isPreset*/) {
    // savedState is a member so that the pointer handed to the host stays valid after returning.
    // The next getChunk overwrites it.
    savedState = instrument::encodeProgramState(getProgram());
    *data = savedState.data();
    return static_cast<VstInt32>(savedState.size());
}

VstInt32 PlomtrillVST::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    // decodeProgramState answers nothing for a block it rejects. In that case 0 is answered and
    // the current program stays.
    const auto program = instrument::decodeProgramState(data, byteSize, kNumPrograms);
    if (!program) return 0;
    setProgram(*program);
    return 1;
}

void PlomtrillVST::getParameterName(VstInt32 index, char* text) {
    // Only index 0 gets a name. Any other index leaves the host's buffer as it was.
    if (index == 0) copyText(text, "qwak", kVstMaxParamStrLen);
}

void PlomtrillVST::getParameterLabel(VstInt32 index, char* label) {
    if (index == 0) copyText(label, "", kVstMaxParamStrLen);
}

// Writes nothing for any index, so the host's buffer keeps whatever it held.
void PlomtrillVST::getParameterDisplay(VstInt32 /*index*/, char* /*text*/) {}

VstInt32 PlomtrillVST::processEvents(VstEvents* events) {
    if (events == nullptr || events->numEvents < 0) return 0;
    // Events before the first resume have no voices to start: the list is not read.
    if (!engine.isReady()) return 1;
    VstEvent* const* slots = eventSlots(events);
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        // Null slots and non-MIDI events are skipped. Each MIDI event goes to the engine as its
        // three midiData bytes with deltaFrames, its offset into the coming block.
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        engine.handleMidi(reinterpret_cast<const std::uint8_t*>(midi->midiData), 3,
                          midi->deltaFrames);
    }
    return 1;
}

bool PlomtrillVST::getEffectName(char* name) {
    copyText(name, identity::kVst2EffectName, kVstMaxEffectNameLen);
    return true;
}

bool PlomtrillVST::getVendorString(char* text) {
    copyText(text, identity::kVendor, kVstMaxVendorStrLen);
    return true;
}

bool PlomtrillVST::getProductString(char* text) {
    copyText(text, identity::kVst2ProductString, kVstMaxProductStrLen);
    return true;
}

VstInt32 PlomtrillVST::getVendorVersion() {
    return identity::kVst2VendorVersion;
}

VstInt32 PlomtrillVST::canDo(char* text) {
    // Only these two capability texts are claimed. Any other text answers -1, telling the host it
    // is not supported.
    if (std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}
