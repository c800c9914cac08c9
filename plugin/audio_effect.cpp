// AudioEffect: construction of the effect record, the entry functions it holds, the
// base opcode table, the basic host services and the value-to-text helpers.
#include "plugin/audio_effect.h"

#include <cmath>
#include <cstring>

#include "plugin/aeff_editor.h"
#include "plugin/text.h"

namespace {

// Opcodes whose operation reads or writes through ptr: without a pointer the host
// gets 0 and the operation is not called.
bool baseOpcodeNeedsPointer(VstInt32 opcode) {
    switch (opcode) {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effGetChunk:
    case effSetChunk:
        return true;
    default:
        return false;
    }
}

// Recovers the object from the record's object field, which the constructor sets to this; every
// entry function goes through it.
AudioEffect* objectOf(AEffect* e) {
    return static_cast<AudioEffect*>(e->object);
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
    // Zeroes every record field first, so fields not set below, such as initialDelay and the
    // qualities, start at 0 until their setters change them.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // Defaults of one input, two outputs and replacing processing; a derived constructor can
    // change them through setNumInputs, setNumOutputs and the flag setters.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    // The entry functions stored above reach this object only through this field.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
}

AudioEffect::~AudioEffect() {
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    // The editor flag follows the pointer, so passing null clears effFlagsHasEditor.
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr VSTCALLBACK AudioEffect::dispatchEffClass(AEffect* e, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt) {
    AudioEffect* object = objectOf(e);
    // Nothing may unwind into the host: whatever an operation throws ends here.
    try {
        // effClose still reaches dispatcher, and so close(), before the object is deleted; the
        // delete also ends the embedded record, so the host must not use e after this call, which
        // answers 1.
        if (opcode == effClose) {
            object->dispatcher(opcode, index, value, ptr, opt);
            delete object;
            return 1;
        }
        return object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void VSTCALLBACK AudioEffect::processClass(AEffect* e, float** inputs, float** outputs,
                                           VstInt32 sampleFrames) {
    objectOf(e)->process(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                                    VstInt32 sampleFrames) {
    objectOf(e)->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs,
                                                          double** outputs, VstInt32 sampleFrames) {
    objectOf(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    objectOf(e)->setParameter(index, value);
}

float VSTCALLBACK AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    return objectOf(e)->getParameter(index);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    // Pointer-using opcodes get 0 when ptr is null, before any operation runs; effEditOpen is not
    // among them, so a null window still reaches editor->open.
    if (ptr == nullptr && baseOpcodeNeedsPointer(opcode)) return 0;

    VstIntPtr result = 0;
    switch (opcode) {
    case effOpen:
        open();
        break;
    case effClose:
        close();
        break;
    case effSetProgram:
        // Program numbers at or above numPrograms are dropped without calling setProgram.
        if (static_cast<VstInt32>(value) < numPrograms) setProgram(static_cast<VstInt32>(value));
        break;
    case effGetProgram:
        result = getProgram();
        break;
    case effSetProgramName:
        setProgramName(static_cast<char*>(ptr));
        break;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        break;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        break;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        break;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        break;
    case effGetVu:
        // The VU level is scaled to an integer, so getVu 0.5 answers 16383 (16383.5 truncated).
        result = static_cast<VstIntPtr>(getVu() * 32767.0);
        break;
    case effSetSampleRate:
        setSampleRate(opt);
        break;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        break;
    case effMainsChanged:
        // Any nonzero value means resume; only 0 suspends.
        if (value == 0)
            suspend();
        else
            resume();
        break;
    case effEditGetRect:
        // Without an editor the editor opcodes answer 0 and *ptr is left untouched.
        if (editor) result = editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        break;
    case effEditOpen:
        if (editor) result = editor->open(ptr) ? 1 : 0;
        break;
    case effEditClose:
        if (editor) editor->close();
        break;
    case effEditIdle:
        if (editor) editor->idle();
        break;
    case effIdentify:
        result = fourCharCode('N', 'v', 'E', 'f');
        break;
    case effGetChunk:
        // A nonzero index marks a preset rather than a whole bank; the chunk size returned is the
        // answer.
        result = getChunk(static_cast<void**>(ptr), index != 0);
        break;
    case effSetChunk:
        result = setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        break;
    default:
        // effEditDraw, effEditMouse, effEditKey, effEditTop, effEditSleep and every
        // opcode outside the table, negative ones included.
        break;
    }
    return result;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt, VstIntPtr fallback) {
    if (audioMaster == nullptr) return fallback;
    // The host receives this object's record, so it can tell which plug-in is calling.
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The parameter is changed before the host is told, with the index and the new value in opt.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion() {
    const auto version =
        static_cast<VstInt32>(callHost(audioMasterVersion, 0, 0, nullptr, 0.0f, 1));
    return version == 0 ? 1 : version;
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return static_cast<VstInt32>(callHost(audioMasterCurrentId, 0, 0, nullptr, 0.0f));
}

void AudioEffect::masterIdle() {
    callHost(audioMasterIdle, 0, 0, nullptr, 0.0f);
}

bool AudioEffect::isInputConnected(VstInt32 input) {
    // An answer of 0 counts as connected, so without a host every pin reports connected; value 0
    // asks about an input, 1 about an output.
    return callHost(audioMasterPinConnected, input, 0, nullptr, 0.0f) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
    return callHost(audioMasterPinConnected, output, 1, nullptr, 0.0f) == 0;
}

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen) {
    // Zero and negative amplitudes have no logarithm and show as "-oo".
    if (value <= 0.0f) {
        copyText(text, "-oo", maxLen);
        return;
    }
    const float logarithm = static_cast<float>(std::log10(static_cast<double>(value)));
    // Amplitude to decibels: 0.5 gives 20 × log10(0.5) = -6.0206, which float2string cuts to
    // "-6.02059".
    float2string(static_cast<float>(20.0 * logarithm), text, maxLen);
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen) {
    // A period of zero samples is shown as "0.000000" instead of dividing by zero.
    if (samples == 0.0f) {
        float2string(0.0f, text, maxLen);
        return;
    }
    // A period in samples becomes a frequency: 441 samples at 44100 Hz give "100.0000".
    float2string(getSampleRate() / samples, text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, VstInt32 maxLen) {
    // 441 samples at 44100 Hz give 10 ms, shown as "10.00000".
    const double milliseconds = static_cast<double>(samples) * 1000.0 / getSampleRate();
    float2string(static_cast<float>(milliseconds), text, maxLen);
}

// Eight characters in all: sign, integer digits and point first, then as many fraction
// digits as fit, cut rather than rounded.
void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) {
    constexpr int kBudget = 8;
    double v = value;
    if (std::isnan(v)) {
        copyText(text, "NaN", maxLen);
        return;
    }
    // k counts the characters used so far out of the eight; the sign takes one.
    int k = 0;
    bool negative = false;
    if (v < 0) {
        negative = true;
        v = -v;
        k = 1;
        // A minus sign leaves room for seven integer digits, so the limit is one digit lower than
        // for positive values.
        if (v > 9999999.0) {
            copyText(text, "Huge!", maxLen);
            return;
        }
    } else if (v > 99999999.0) {
        copyText(text, "Huge!", maxLen);
        return;
    }

    // Built right to left: the point, then the integer digits.
    char integerText[kBudget + 3] = {};
    int start = kBudget + 2;
    // The point sits at index kBudget + 1, so the cut below, which writes there, removes exactly
    // the point.
    integerText[--start] = '.';
    ++k;
    double i = std::floor(v);
    do {
        integerText[--start] = static_cast<char>('0' + static_cast<int>(std::fmod(i, 10.0)));
        ++k;
        i /= 10.0;
    } while (i >= 1.0);
    if (negative) integerText[--start] = '-';
    // A value of exactly seven digits keeps its point and then gets no fraction, giving
    // "1234567."; eight digits give "12345678" with no point.
    if (k > kBudget) {
        // Eight integer digits, or a sign and seven: the point no longer fits.
        integerText[kBudget + 1] = '\0';
        --k;
    }
    copyText(text, integerText + start, maxLen);
    if (k >= kBudget) return;

    const int fractionDigits = kBudget - k;
    double scale = 1.0;
    for (int d = 0; d < fractionDigits; ++d)
        scale *= 10.0;
    // The fraction is scaled to an integer of fractionDigits digits: 3.14159f leaves six digits
    // and m ≈ 141590.1, which is written right to left.
    double m = std::fmod(v, 1.0) * scale;
    char fractionText[kBudget + 1] = {};
    for (int d = fractionDigits - 1; d >= 0; --d) {
        // m stays positive once it starts nonzero, so a zero fraction is the only case that takes
        // the else branch; each digit comes from the integer part of fmod(m, 10), so truncation
        // rather than rounding decides it.
        if (m > 0.0) {
            fractionText[d] = static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
            m /= 10.0;
        } else {
            fractionText[d] = '0';
        }
    }
    appendText(text, fractionText, maxLen);
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen) {
    // Only large positive values are refused; negative ones are written in full.
    if (value >= 100000000) {
        copyText(text, "Huge!", maxLen);
        return;
    }
    // 64-bit magnitude: the most negative 32-bit value has no 32-bit counterpart, and
    // negative values may have ten digits.
    long long magnitude = value;
    if (magnitude < 0) {
        copyText(text, "-", maxLen);
        magnitude = -magnitude;
    } else {
        // Starts the text empty so the digits below can be appended.
        copyText(text, "", maxLen);
    }
    bool started = false;
    // Ten places cover every 32-bit magnitude; leading zeros are skipped, but the ones place
    // always writes, so 0 gives "0" and 305 gives "305" with its inner zero kept.
    for (long long place = 1000000000LL; place >= 1; place /= 10) {
        const long long digit = magnitude / place;
        magnitude -= digit * place;
        if (digit != 0 || started || place == 1) {
            const char digitText[2] = {static_cast<char>('0' + digit), '\0'};
            appendText(text, digitText, maxLen);
            started = true;
        }
    }
}
