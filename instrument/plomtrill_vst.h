// PlomtrillVST: the instrument. Four built-in sounds as four programs, 16 voices
// started by MIDI note-ons, mixed to two identical output channels.
#pragma once

#include <array>

#include "instrument/sample_descriptor.h"
#include "instrument/voice.h"
#include "plugin/audio_effect_x.h"

class PlomtrillVST : public AudioEffectX {
  public:
    static constexpr int kNumPrograms = 4;
    static constexpr int kNumParams = 2;
    static constexpr int kNumVoices = 16;
    static constexpr int kNumNotes = 128;

    // [host thread, inside the entry]
    explicit PlomtrillVST(audioMasterCallback audioMaster);

    // [dispatcher thread, while not processing] Asks the host for MIDI and readies
    // 16 idle voices.
    void resume() override;
    // [audio thread] Clears both outputs and mixes every voice in. outputs belong to the
    // host; never allocates, locks or calls the host.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    // [any thread] Switches the sound under all voices by publishing an immutable sound
    // record; the audio thread picks it up at its next block.
    void setProgram(VstInt32 program) override;
    // [any thread] Text buffers belong to the host.
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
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
    const SampleDescriptor& sampleDescriptor() const { return sample; }

  private:
    void noteOn(int note, int velocity, VstInt32 deltaFrames);
    static void mixPair(Voice& a, Voice& b, const BlockSound& sound, float* out,
                        VstInt32 sampleFrames);
    void noteOff(int note, VstInt32 deltaFrames);

    std::array<ProgramSound, kNumPrograms> programSounds{};
    SampleDescriptor sample;
    std::array<Voice, kNumVoices> voices;
    bool voicesAreReady = false;
    std::array<Voice*, kNumNotes> noteMap{};
};
