// AudioEffectX: the extended opcode table, the extended host services and the
// speaker-arrangement helpers.
#include "plugin/audio_effect_x.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "plugin/aeff_editor.h"

namespace {

// Opcodes whose operation reads or writes through ptr: without a pointer the host
// gets 0 and the operation is not called.
bool extendedOpcodeNeedsPointer(VstInt32 opcode) {
    // Only these handlers read or write through ptr unconditionally; other pointer-taking opcodes,
    // such as effGetInputProperties or effGetMidiKeyName, pass a null ptr on to their handler
    // unchanged.
    switch (opcode) {
    case effProcessEvents:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetEffectName:
    case effGetErrorText:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effShellGetNextPlugin:
        return true;
    default:
        return false;
    }
}

// Hosts read dispatcher answers as integers, so each bool handler result becomes exactly 1 or 0.
VstInt32 asBool(bool answer) {
    return answer ? 1 : 0;
}

// Rebuilds a key record from a key opcode's three arguments: index is the character, the low byte
// of value the virtual key and the low byte of the truncated opt the modifier, so value 0x1A3
// gives virt 0xA3.
VstKeyCode keyCodeFrom(VstInt32 index, VstIntPtr value, float opt) {
    VstKeyCode key{};
    key.character = index;
    key.virt = static_cast<unsigned char>(value & 0xFF);
    // Truncation toward zero; an option no 32-bit integer can hold gives no modifier.
    const bool representable = std::isfinite(opt) && std::fabs(opt) < 2147483648.0f;
    // The range test precedes the cast because converting an out-of-range float to an integer is
    // undefined; opt 2.9f gives modifier 2, and -1.5f truncates to -1, whose low byte is 0xFF.
    key.modifier =
        representable ? static_cast<unsigned char>(static_cast<VstInt32>(opt) & 0xFF) : 0;
    return key;
}

// Bytes before the first speaker, 8 per the interface's static_assert; sizes and addresses are
// measured from here because the declared eight-element speakers array says nothing about the real
// channel count.
constexpr std::size_t kArrangementHeaderBytes = offsetof(VstSpeakerArrangement, speakers);

// Reaches a channel by byte arithmetic so channels past the eighth are addressed without indexing
// beyond the declared array; channel 9 starts 8 + 9 * 112 = 1016 bytes in, and the caller must
// keep channel below the block's real count.
VstSpeakerProperties* speakerAt(VstSpeakerArrangement* arrangement, VstInt32 channel) {
    auto* bytes = reinterpret_cast<unsigned char*>(arrangement);
    return reinterpret_cast<VstSpeakerProperties*>(bytes + kArrangementHeaderBytes +
                                                   static_cast<std::size_t>(channel) *
                                                       sizeof(VstSpeakerProperties));
}

} // namespace

// Decodes each extended opcode's arguments into a typed call and turns the result into the integer
// the host reads; any other opcode goes to the base dispatcher.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // One unsigned comparison checks both ends of the range 25..79: opcode 24 wraps to 0xFFFFFFFF
    // and opcode 80 gives 55, both above the span of 54, so both go to the base class.
    if (static_cast<std::uint32_t>(opcode) - effProcessEvents >
        static_cast<std::uint32_t>(effGetNumMidiOutputChannels - effProcessEvents))
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    // Because this runs before the switch, the listed handlers may write through their pointer
    // without testing it.
    if (ptr == nullptr && extendedOpcodeNeedsPointer(opcode)) return 0;

    // Handlers taking a 32-bit number get value narrowed to VstInt32; vendorSpecific and the
    // speaker-arrangement opcodes use the full pointer-width value instead.
    const auto value32 = static_cast<VstInt32>(value);
    switch (opcode) {
    case effProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return asBool(canParameterBeAutomated(index));
    case effString2Parameter:
        return asBool(string2parameter(index, static_cast<char*>(ptr)));
    case effGetNumProgramCategories:
        return getNumCategories();
    case effGetProgramNameIndexed:
        // Here the narrowed value is the first argument and index the second, the reverse of most
        // other cases.
        return asBool(getProgramNameIndexed(value32, index, static_cast<char*>(ptr)));
    case effCopyProgram:
        return asBool(copyProgram(index));
    case effConnectInput:
        // Both connection opcodes answer 1 whatever the handler does with the notice; any nonzero
        // value is passed as true.
        inputConnected(index, value != 0);
        return 1;
    case effConnectOutput:
        outputConnected(index, value != 0);
        return 1;
    case effGetInputProperties:
        return asBool(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetOutputProperties:
        return asBool(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetCurrentPosition:
        return reportCurrentPosition();
    case effGetDestinationBuffer:
        return reinterpret_cast<VstIntPtr>(reportDestinationBuffer());
    case effOfflineNotify:
        // The narrowed value is the second argument, and index is reduced to a bool.
        return asBool(offlineNotify(static_cast<VstAudioFile*>(ptr), value32, index != 0));
    case effOfflinePrepare:
        return asBool(offlinePrepare(static_cast<VstOfflineTask*>(ptr), value32));
    case effOfflineRun:
        return asBool(offlineRun(static_cast<VstOfflineTask*>(ptr), value32));
    case effProcessVarIo:
        return asBool(processVariableIo(static_cast<VstVariableIo*>(ptr)));
    case effSetSpeakerArrangement:
        // value carries the address of the first arrangement as an integer and ptr the second; a
        // zero value arrives as a null pointer.
        return asBool(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                            static_cast<VstSpeakerArrangement*>(ptr)));
    case effSetBlockSizeAndSampleRate:
        setBlockSizeAndSampleRate(value32, opt);
        return 1;
    case effSetBypass:
        return asBool(setBypass(value != 0));
    case effGetEffectName:
        return asBool(getEffectName(static_cast<char*>(ptr)));
    case effGetErrorText:
        return asBool(getErrorText(static_cast<char*>(ptr)));
    case effGetVendorString:
        return asBool(getVendorString(static_cast<char*>(ptr)));
    case effGetProductString:
        return asBool(getProductString(static_cast<char*>(ptr)));
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        // canDo's integer is returned without folding, so answers other than 0 and 1 reach the
        // host.
        return canDo(static_cast<char*>(ptr));
    case effGetTailSize:
        return getGetTailSize();
    case effIdle:
        return fxIdle();
    case effGetIcon:
        return reinterpret_cast<VstIntPtr>(getIcon());
    case effSetViewPosition:
        return asBool(setViewPosition(index, value32));
    case effGetParameterProperties:
        return asBool(getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)));
    case effKeysRequired:
        // Inverted: a handler answering true makes the host see 0, and false makes it see 1.
        return keysRequired() ? 0 : 1;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
        // Without an editor object both key opcodes answer 0; with one, the arguments are first
        // packed into a key record.
        if (editor) {
            VstKeyCode key = keyCodeFrom(index, value, opt);
            return asBool(editor->onKeyDown(key));
        }
        return 0;
    case effEditKeyUp:
        if (editor) {
            VstKeyCode key = keyCodeFrom(index, value, opt);
            return asBool(editor->onKeyUp(key));
        }
        return 0;
    case effSetEditKnobMode:
        return editor ? asBool(editor->setKnobMode(value32)) : 0;
    case effGetMidiProgramName:
        // The integer answers of the MIDI program and category handlers go to the host unchanged.
        return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
    case effGetMidiProgramCategory:
        return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
    case effHasMidiProgramsChanged:
        return asBool(hasMidiProgramsChanged(index));
    case effGetMidiKeyName:
        return asBool(getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)));
    case effBeginSetProgram:
        return asBool(beginSetProgram());
    case effEndSetProgram:
        return asBool(endSetProgram());
    case effGetSpeakerArrangement:
        // Here value and ptr each hold the address of a pointer slot that the handler may fill
        // with an arrangement.
        return asBool(getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                            static_cast<VstSpeakerArrangement**>(ptr)));
    case effShellGetNextPlugin:
        return getNextShellPlugin(static_cast<char*>(ptr));
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        return setTotalSampleToProcess(value32);
    case effSetPanLaw:
        return asBool(setPanLaw(value32, opt));
    case effBeginLoadBank:
        return beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr));
    case effBeginLoadProgram:
        return beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr));
    case effSetProcessPrecision:
        return asBool(setProcessPrecision(value32));
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        return 0;
    }
}

// Derived only from the record's flags: with effFlagsIsSynth set the answer is kPlugCategSynth,
// otherwise kPlugCategUnknown.
VstPlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

// Reports no arrangement, but first nulls whichever slots the caller supplied so it never reads a
// stale pointer.
bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                         VstSpeakerArrangement** pluginOutput) {
    if (pluginInput) *pluginInput = nullptr;
    if (pluginOutput) *pluginOutput = nullptr;
    return false;
}

// Frees any block already in the slot, then allocates a zero-filled block for exactly nbChannels
// speakers and stores the count; arrangement itself must not be null. Two channels take 8 + 2 *
// 112 = 232 bytes, zero channels only the 8-byte header. On any failure the slot is left null.
bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 nbChannels) {
    if (*arrangement != nullptr) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    // A negative or overflowing channel count is a request that cannot be met.
    constexpr auto kMaxChannels =
        (std::numeric_limits<std::size_t>::max() - kArrangementHeaderBytes) /
        sizeof(VstSpeakerProperties);
    // kMaxChannels keeps 8 + n * 112 from wrapping size_t; with a 32-bit size_t that limit is
    // 38,347,922 channels.
    if (nbChannels < 0 || static_cast<std::size_t>(nbChannels) > kMaxChannels) return false;
    const std::size_t bytes = kArrangementHeaderBytes +
                              static_cast<std::size_t>(nbChannels) * sizeof(VstSpeakerProperties);
    // calloc zero-fills, so the type and every speaker field start at zero; the block must be
    // released with std::free, as deallocateArrangement does.
    void* block = std::calloc(1, bytes);
    if (block == nullptr) return false;
    *arrangement = static_cast<VstSpeakerArrangement*>(block);
    (*arrangement)->numChannels = nbChannels;
    return true;
}

// Always answers true; the slot is nulled after the free, so a second call finds null and does
// nothing.
bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (*arrangement != nullptr) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    return true;
}

// Copies a speaker field by field and answers false only when either pointer is null.
bool AudioEffectX::copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from) {
    if (to == nullptr || from == nullptr) return false;
    // At most 63 characters, zero-filled to the end of the 64-byte field.
    const std::size_t length = strnlen(from->name, sizeof(to->name) - 1);
    std::memcpy(to->name, from->name, length);
    std::memset(to->name + length, 0, sizeof(to->name) - length);
    to->type = from->type;
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    std::memcpy(to->future, from->future, sizeof(to->future));
    return true;
}

// Replaces *to with a copy of from: the old block is freed, a new one sized for from->numChannels
// is allocated, then the type and each speaker are copied. from must really hold numChannels
// speakers; if allocation fails, *to is left null and the answer is false.
bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from) {
    if (from == nullptr) return false;
    if (!deallocateArrangement(to)) return false;
    if (!allocateArrangement(to, from->numChannels)) return false;
    (*to)->type = from->type;
    // Both sides go through speakerAt because channels past the eighth lie beyond the declared
    // array.
    for (VstInt32 channel = 0; channel < from->numChannels; ++channel) {
        if (!copySpeaker(speakerAt(*to, channel), speakerAt(from, channel))) return false;
    }
    return true;
}

// Host services: each asks the host through the callback and converts its answer;
// without a host each answers its fallback.

bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::ioChanged() {
    return callHost(audioMasterIOChanged, 0, 0, nullptr, 0.0f) != 0;
}

// Only a positive answer replaces the cached sampleRate; 0 or a negative answer keeps the old
// value, which is returned either way. An answer of 48000 becomes 48000.0f.
float AudioEffectX::updateSampleRate() {
    const VstIntPtr answer = callHost(audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    if (answer > 0) sampleRate = static_cast<float>(answer);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
    const VstIntPtr answer = callHost(audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
    // blockSize likewise changes only on a positive answer, narrowed to VstInt32.
    if (answer > 0) blockSize = static_cast<VstInt32>(answer);
    return blockSize;
}

VstInt32 AudioEffectX::getInputLatency() {
    return static_cast<VstInt32>(callHost(audioMasterGetInputLatency, 0, 0, nullptr, 0.0f));
}

VstInt32 AudioEffectX::getOutputLatency() {
    return static_cast<VstInt32>(callHost(audioMasterGetOutputLatency, 0, 0, nullptr, 0.0f));
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // filter travels in value; the host's integer answer is taken as the address of its time
    // record, so a 0 answer becomes a null pointer.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter, nullptr, 0.0f));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f));
}

VstInt32 AudioEffectX::getAutomationState() {
    return static_cast<VstInt32>(callHost(audioMasterGetAutomationState, 0, 0, nullptr, 0.0f));
}

bool AudioEffectX::getHostVendorString(char* text) {
    // text goes to the host as ptr for it to fill.
    return callHost(audioMasterGetVendorString, 0, 0, text, 0.0f) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    return callHost(audioMasterGetProductString, 0, 0, text, 0.0f) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // The only service that passes all four arguments straight through and returns the host's
    // answer unchanged.
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt);
}

VstInt32 AudioEffectX::canHostDo(char* text) {
    // Folds any nonzero host answer to 1.
    return callHost(audioMasterCanDo, 0, 0, text, 0.0f) != 0 ? 1 : 0;
}

VstInt32 AudioEffectX::getHostLanguage() {
    return static_cast<VstInt32>(callHost(audioMasterGetLanguage, 0, 0, nullptr, 0.0f));
}

void* AudioEffectX::getDirectory() {
    return reinterpret_cast<void*>(callHost(audioMasterGetDirectory, 0, 0, nullptr, 0.0f));
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    // width travels in index and height in value.
    return callHost(audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

bool AudioEffectX::openFileSelector(VstFileSelect* ptr) {
    // A null record is refused with false before the host is asked.
    return ptr != nullptr && callHost(audioMasterOpenFileSelector, 0, 0, ptr, 0.0f) != 0;
}

bool AudioEffectX::closeFileSelector(VstFileSelect* ptr) {
    return ptr != nullptr && callHost(audioMasterCloseFileSelector, 0, 0, ptr, 0.0f) != 0;
}

bool AudioEffectX::offlineRead(VstOfflineTask* offline, VstInt32 option, bool readSource) {
    // readSource travels in index as 1 or 0, option in value and the task in ptr.
    return callHost(audioMasterOfflineRead, readSource ? 1 : 0, option, offline, 0.0f) != 0;
}

bool AudioEffectX::offlineWrite(VstOfflineTask* offline, VstInt32 option) {
    return callHost(audioMasterOfflineWrite, 0, option, offline, 0.0f) != 0;
}

bool AudioEffectX::offlineStart(VstAudioFile* audioFiles, VstInt32 numAudioFiles,
                                VstInt32 numNewAudioFiles) {
    // numNewAudioFiles travels in index and numAudioFiles in value.
    return callHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, audioFiles, 0.0f) !=
           0;
}

VstInt32 AudioEffectX::offlineGetCurrentPass() {
    // The host's answer is folded to 1 or 0, as is the meta-pass answer below.
    return callHost(audioMasterOfflineGetCurrentPass, 0, 0, nullptr, 0.0f) != 0 ? 1 : 0;
}

VstInt32 AudioEffectX::offlineGetCurrentMetaPass() {
    return callHost(audioMasterOfflineGetCurrentMetaPass, 0, 0, nullptr, 0.0f) != 0 ? 1 : 0;
}

void AudioEffectX::wantEvents(VstInt32 filter) {
    callHost(audioMasterWantMidi, 0, filter, nullptr, 0.0f);
}

VstInt32 AudioEffectX::tempoAt(VstInt32 pos) {
    // pos travels in value, and the answer is narrowed to VstInt32.
    return static_cast<VstInt32>(callHost(audioMasterTempoAt, 0, pos, nullptr, 0.0f));
}

VstInt32 AudioEffectX::getNumAutomatableParameters() {
    return static_cast<VstInt32>(
        callHost(audioMasterGetNumAutomatableParameters, 0, 0, nullptr, 0.0f));
}

VstInt32 AudioEffectX::getParameterQuantization() {
    return static_cast<VstInt32>(
        callHost(audioMasterGetParameterQuantization, 0, 0, nullptr, 0.0f));
}

bool AudioEffectX::needIdle() {
    return callHost(audioMasterNeedIdle, 0, 0, nullptr, 0.0f) != 0;
}

AEffect* AudioEffectX::getPreviousPlug(VstInt32 /*input*/) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetPreviousPlug, 0, 0, nullptr, 0.0f));
}

AEffect* AudioEffectX::getNextPlug(VstInt32 /*output*/) {
    return reinterpret_cast<AEffect*>(callHost(audioMasterGetNextPlug, 0, 0, nullptr, 0.0f));
}

VstInt32 AudioEffectX::willProcessReplacing() {
    return static_cast<VstInt32>(callHost(audioMasterWillReplaceOrAccumulate, 0, 0, nullptr, 0.0f));
}

void AudioEffectX::setOutputSamplerate(float samplerate) {
    // The rate travels in opt, the only float argument; the answer is dropped.
    callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, samplerate);
}

VstSpeakerArrangement* AudioEffectX::getInputSpeakerArrangement() {
    return reinterpret_cast<VstSpeakerArrangement*>(
        callHost(audioMasterGetInputSpeakerArrangement, 0, 0, nullptr, 0.0f));
}

VstSpeakerArrangement* AudioEffectX::getOutputSpeakerArrangement() {
    return reinterpret_cast<VstSpeakerArrangement*>(
        callHost(audioMasterGetOutputSpeakerArrangement, 0, 0, nullptr, 0.0f));
}

void* AudioEffectX::openWindow(VstWindow* window) {
    return reinterpret_cast<void*>(callHost(audioMasterOpenWindow, 0, 0, window, 0.0f));
}

bool AudioEffectX::closeWindow(VstWindow* window) {
    return callHost(audioMasterCloseWindow, 0, 0, window, 0.0f) != 0;
}

bool AudioEffectX::getChunkFile(void* nativePath) {
    // A null path is refused with false before the host is asked.
    return nativePath != nullptr && callHost(audioMasterGetChunkFile, 0, 0, nativePath, 0.0f) != 0;
}
