// PlomtrillVST: the instrument's VST 2 face. It answers the host's opcodes with the identity
// texts and hands MIDI events, blocks and program switches to the engine.
#pragma once

#include "instrument/plomtrill_engine.h"
#include "instrument/program_state.h"
#include "plugin/audio_effect_x.h"

class PlomtrillVST : public AudioEffectX {
  public:
    static constexpr int kNumPrograms = PlomtrillEngine::kNumPrograms;
    static constexpr int kNumParams = 2;

    // [main thread] Made by the plug-in's entry; the entry's caller owns it.
    explicit PlomtrillVST(audioMasterCallback audioMaster);

    // [main thread] Called while the host is not processing: asks the host for MIDI and
    // readies 16 idle voices, tuned to the host's current sample rate.
    void resume() override;
    // [audio thread] Clears both outputs and mixes every voice in. outputs belong to the
    // host; never allocates, locks or calls the host.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    // [any thread] Switches the sound under all voices by publishing an immutable sound
    // record; the audio thread picks it up at its next block.
    void setProgram(VstInt32 program) override;
    // [any thread] The program of the published sound record.
    VstInt32 getProgram() override;
    // [any thread] Text buffers belong to the host.
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    // [main thread] Hosts ask while audio runs. The state block (the current program) for a
    // bank or a program request alike; the block is owned by the instrument and stays
    // valid until the next getChunk or effClose. Answers its size.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // [main thread] Hosts restore while audio runs. Switches to the program a state block
    // holds, as setProgram does, and answers 1; a block that is not ours answers 0 and
    // changes nothing. data stays the host's; nothing past byteSize is read.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    // [audio thread] Starts and releases voices for the coming block; events belong to
    // the host. Never allocates, locks or calls the host.
    VstInt32 processEvents(VstEvents* events) override;
    // [any thread] Identity answers: constant texts and numbers.
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;

    // [any thread] The descriptor of the current sound, for checks that a block always
    // sees one whole program; owned by the instrument.
    const SampleDescriptor& sampleDescriptor() const { return engine.sampleDescriptor(); }

  private:
    PlomtrillEngine engine;
    instrument::StateBlock savedState{};
};
