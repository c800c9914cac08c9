// A minimal concrete plug-in for unit tests of the base classes: it counts the
// operations the dispatcher reaches and can record host requests.
#pragma once

#include <vector>

#include "plugin/audio_effect_x.h"

class TestEffect : public AudioEffectX {
  public:
    explicit TestEffect(audioMasterCallback audioMaster = nullptr)
        : AudioEffectX(audioMaster, 4, 2) {}
    void processReplacing(float**, float**, VstInt32) override {}
    void resume() override { ++resumes; }
    void suspend() override { ++suspends; }
    void setProgram(VstInt32 program) override { programsSet.push_back(program); }
    float getVu() override { return vu; }
    VstInt32 getChunk(void** data, bool isPreset) override {
        lastChunkWasPreset = isPreset;
        *data = nullptr;
        return 0;
    }
    void setSampleRateForTest(float rate) { sampleRate = rate; }
    float sampleRateNow() const { return sampleRate; }
    VstInt32 blockSizeNow() const { return blockSize; }

    int resumes = 0;
    int suspends = 0;
    std::vector<VstInt32> programsSet;
    float vu = 0.0f;
    bool lastChunkWasPreset = false;
};
