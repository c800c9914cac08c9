// The plug-in interface as host and plug-in both see it: integer types, the effect
// record, event and speaker records, and the opcode and flag constants.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

// The interface's entry points and the host callback use the C calling convention in
// which the caller removes the arguments; on 32-bit Windows that is cdecl.
#if defined(_WIN32) && !defined(_WIN64)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

struct AEffect;

using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode,
                                                    VstInt32 index, VstIntPtr value, void* ptr,
                                                    float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode,
                                                      VstInt32 index, VstIntPtr value, void* ptr,
                                                      float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs,
                                                    double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index,
                                                   float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);

// A four-character code with its first character in the most significant byte.
constexpr VstInt32 fourCharCode(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = fourCharCode('V', 's', 't', 'P');

struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Opcodes the host sends through the dispatcher entry, each with the thread a host calls
// it from: [main thread] is the host's dispatcher and user-interface thread.
enum AEffectOpcodes : VstInt32 {
    effOpen = 0,                  // [main thread]
    effClose,                     // [main thread]
    effSetProgram,                // [any thread]
    effGetProgram,                // [any thread]
    effSetProgramName,            // [main thread]
    effGetProgramName,            // [main thread]
    effGetParamLabel,             // [main thread]
    effGetParamDisplay,           // [main thread]
    effGetParamName,              // [main thread]
    effGetVu,                     // [main thread]
    effSetSampleRate,             // [main thread]
    effSetBlockSize,              // [main thread]
    effMainsChanged,              // [main thread]
    effEditGetRect,               // [main thread]
    effEditOpen,                  // [main thread]
    effEditClose,                 // [main thread]
    effEditDraw,                  // [main thread]
    effEditMouse,                 // [main thread]
    effEditKey,                   // [main thread]
    effEditIdle,                  // [main thread]
    effEditTop,                   // [main thread]
    effEditSleep,                 // [main thread]
    effIdentify,                  // [any thread]
    effGetChunk,                  // [main thread]
    effSetChunk,                  // [main thread]
    effProcessEvents,             // [audio thread]
    effCanBeAutomated,            // [main thread]
    effString2Parameter,          // [main thread]
    effGetNumProgramCategories,   // [main thread]
    effGetProgramNameIndexed,     // [main thread]
    effCopyProgram,               // [main thread]
    effConnectInput,              // [main thread]
    effConnectOutput,             // [main thread]
    effGetInputProperties,        // [main thread]
    effGetOutputProperties,       // [main thread]
    effGetPlugCategory,           // [any thread]
    effGetCurrentPosition,        // [main thread]
    effGetDestinationBuffer,      // [main thread]
    effOfflineNotify,             // [main thread]
    effOfflinePrepare,            // [main thread]
    effOfflineRun,                // [main thread]
    effProcessVarIo,              // [main thread]
    effSetSpeakerArrangement,     // [main thread]
    effSetBlockSizeAndSampleRate, // [main thread]
    effSetBypass,                 // [main thread]
    effGetEffectName,             // [any thread]
    effGetErrorText,              // [main thread]
    effGetVendorString,           // [any thread]
    effGetProductString,          // [any thread]
    effGetVendorVersion,          // [any thread]
    effVendorSpecific,            // [main thread]
    effCanDo,                     // [any thread]
    effGetTailSize,               // [main thread]
    effIdle,                      // [main thread]
    effGetIcon,                   // [main thread]
    effSetViewPosition,           // [main thread]
    effGetParameterProperties,    // [main thread]
    effKeysRequired,              // [main thread]
    effGetVstVersion,             // [any thread]
    effEditKeyDown,               // [main thread]
    effEditKeyUp,                 // [main thread]
    effSetEditKnobMode,           // [main thread]
    effGetMidiProgramName,        // [main thread]
    effGetCurrentMidiProgram,     // [main thread]
    effGetMidiProgramCategory,    // [main thread]
    effHasMidiProgramsChanged,    // [main thread]
    effGetMidiKeyName,            // [main thread]
    effBeginSetProgram,           // [main thread]
    effEndSetProgram,             // [main thread]
    effGetSpeakerArrangement,     // [main thread]
    effShellGetNextPlugin,        // [main thread]
    effStartProcess,              // [main thread]
    effStopProcess,               // [main thread]
    effSetTotalSampleToProcess,   // [main thread]
    effSetPanLaw,                 // [main thread]
    effBeginLoadBank,             // [main thread]
    effBeginLoadProgram,          // [main thread]
    effSetProcessPrecision,       // [main thread]
    effGetNumMidiInputChannels,   // [main thread]
    effGetNumMidiOutputChannels,  // [main thread]
};

// Opcodes the plug-in sends through the host callback.
enum AudioMasterOpcodes : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

enum VstEventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Text limits of the buffers the host hands over (each needs one more byte).
constexpr VstInt32 kVstMaxProgNameLen = 24;
constexpr VstInt32 kVstMaxParamStrLen = 8;
constexpr VstInt32 kVstMaxEffectNameLen = 32;
constexpr VstInt32 kVstMaxVendorStrLen = 64;
constexpr VstInt32 kVstMaxProductStrLen = 64;

struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A host allocates room for numEvents references; the array is declared with two.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// The event references of a list, all numEvents of them: indexing the declared
// two-element array beyond its bound would be undefined.
inline VstEvent** eventSlots(VstEvents* list) {
    return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(list) +
                                        offsetof(VstEvents, events));
}

struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;
    char future[28];
};

// A host or plug-in allocates room for numChannels speakers; the array is declared
// with eight.
struct VstSpeakerArrangement {
    VstInt32 type;
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

// Records the interface passes only by address; this plug-in never looks inside them.
struct VstTimeInfo;
struct VstAudioFile;
struct VstOfflineTask;
struct VstFileSelect;
struct VstWindow;
struct VstPinProperties;
struct VstParameterProperties;
struct VstVariableIo;
struct VstPatchChunkInfo;
struct MidiProgramName;
struct MidiProgramCategory;
struct MidiKeyName;

static_assert(sizeof(VstMidiEvent) == 32, "MIDI event layout");
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8, "MIDI event layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "MIDI event layout");
static_assert(sizeof(VstSpeakerProperties) == 112, "speaker layout");
static_assert(offsetof(VstSpeakerProperties, type) == 80, "speaker layout");
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8, "arrangement layout");
static_assert(sizeof(ERect) == 8, "editor rectangle layout");

#if INTPTR_MAX == INT32_MAX
// The 32-bit layout a 32-bit host expects, byte for byte.
static_assert(sizeof(AEffect) == 144, "effect record layout");
static_assert(offsetof(AEffect, dispatcher) == 4, "effect record layout");
static_assert(offsetof(AEffect, numPrograms) == 20, "effect record layout");
static_assert(offsetof(AEffect, flags) == 36, "effect record layout");
static_assert(offsetof(AEffect, resvd1) == 40, "effect record layout");
static_assert(offsetof(AEffect, initialDelay) == 48, "effect record layout");
static_assert(offsetof(AEffect, ioRatio) == 60, "effect record layout");
static_assert(offsetof(AEffect, object) == 64, "effect record layout");
static_assert(offsetof(AEffect, user) == 68, "effect record layout");
static_assert(offsetof(AEffect, uniqueID) == 72, "effect record layout");
static_assert(offsetof(AEffect, version) == 76, "effect record layout");
static_assert(offsetof(AEffect, processReplacing) == 80, "effect record layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 84, "effect record layout");
static_assert(offsetof(AEffect, future) == 88, "effect record layout");
static_assert(offsetof(VstEvents, events) == 8, "event list layout");
#else
// 64-bit builds: the same record with pointer-sized fields at their natural width.
static_assert(offsetof(AEffect, dispatcher) == 8, "effect record layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "effect record layout");
static_assert(offsetof(AEffect, resvd1) == 64, "effect record layout");
static_assert(offsetof(AEffect, object) == 96, "effect record layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "effect record layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "effect record layout");
static_assert(offsetof(AEffect, future) == 136, "effect record layout");
static_assert(sizeof(AEffect) == 192, "effect record layout");
static_assert(offsetof(VstEvents, events) == 16, "event list layout");
#endif
