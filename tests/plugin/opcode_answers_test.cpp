// What the host gets back for each opcode, including opcodes outside the tables and
// pointer-carrying opcodes sent without a pointer.
#include "tests/plugin/loaded_plugin.h"

namespace {

// One dispatch sent with no pointer, and the answer expected for it.
struct OpcodeCase {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    VstIntPtr expected;
    const char* what;
};

// With no editor open here, key down answers 0 while knob mode still answers 1. Total samples echo
// the value sent. Opcodes past the table, negative opcodes and the largest int answer 0.
const OpcodeCase kFixedAnswers[] = {
    {effIdentify, 0, 0, 0.f, 0x4E764566, "identify"},
    {effIdentify, 7, 99, 1.f, 0x4E764566, "identify ignores its arguments"},
    {effGetVstVersion, 0, 0, 0.f, 2400, "interface version"},
    {effKeysRequired, 0, 0, 0.f, 1, "keys required is inverted"},
    {effGetPlugCategory, 0, 0, 0.f, kPlugCategSynth, "category synth"},
    {effCanBeAutomated, 0, 0, 0.f, 1, "parameter 0 automatable"},
    {effCanBeAutomated, 57, 0, 0.f, 1, "any index automatable"},
    {effConnectInput, 3, 0, 0.f, 1, "connect input"},
    {effConnectOutput, -1, 1, 0.f, 1, "connect output"},
    {effSetBlockSizeAndSampleRate, 0, 512, 48000.f, 1, "block size and rate"},
    {effSetTotalSampleToProcess, 0, 12345, 0.f, 12345, "total samples echoed"},
    {effGetCurrentMidiProgram, 0, 0, 0.f, -1, "current MIDI program"},
    {effGetMidiProgramName, 0, 0, 0.f, 0, "MIDI program name"},
    {effGetNumProgramCategories, 0, 0, 0.f, 1, "one category"},
    {effGetVendorVersion, 0, 0, 0.f, 1100, "vendor version"},
    {effGetVu, 0, 0, 0.f, 0, "no VU"},
    {effGetTailSize, 0, 0, 0.f, 0, "no tail size"},
    {effGetChunk, 1, 0, 0.f, 0, "no chunk data"},
    {effEditGetRect, 0, 0, 0.f, 0, "rect with nowhere to store it"},
    {effEditOpen, 0, 0, 0.f, 0, "open without a window"},
    {effEditClose, 0, 0, 0.f, 0, "editor close"},
    {effEditIdle, 0, 0, 0.f, 0, "editor idle"},
    {effEditDraw, 0, 0, 0.f, 0, "edit draw"},
    {effEditMouse, 0, 0, 0.f, 0, "edit mouse"},
    {effEditKey, 0, 0, 0.f, 0, "edit key"},
    {effEditTop, 0, 0, 0.f, 0, "edit top"},
    {effEditSleep, 0, 0, 0.f, 0, "edit sleep"},
    {effEditKeyDown, 65, 0x1FF, 3.9f, 0, "key down while closed"},
    {effEditKeyUp, 65, 0, 0.f, 0, "key up while closed"},
    {effSetEditKnobMode, 0, 2, 0.f, 1, "knob mode"},
    {effStartProcess, 0, 0, 0.f, 0, "start process"},
    {effStopProcess, 0, 0, 0.f, 0, "stop process"},
    {effSetBypass, 0, 1, 0.f, 0, "no bypass"},
    {effGetNumMidiInputChannels, 0, 0, 0.f, 0, "MIDI input channels"},
    {effGetNumMidiOutputChannels, 0, 0, 0.f, 0, "MIDI output channels"},
    {effBeginSetProgram, 0, 0, 0.f, 0, "begin set program"},
    {effSetProcessPrecision, 0, 1, 0.f, 0, "process precision"},
    {80, 0, 0, 0.f, 0, "first opcode past the table"},
    {-1, 0, 0, 0.f, 0, "negative opcode"},
    {0x7FFFFFFF, 0, 0, 0.f, 0, "largest opcode"},
};

} // namespace

// Every row is sent with a null pointer, so opcodes that could write through one must answer
// without touching memory.
TEST_F(LoadedPlugin, AnswersFixedOpcodes) {
    for (const auto& c : kFixedAnswers)
        EXPECT_EQ(dispatch(c.opcode, c.index, c.value, nullptr, c.opt), c.expected) << c.what;
}

// Each opcode that reads or writes through ptr must answer 0 when it is given none.
TEST_F(LoadedPlugin, OpcodesCarryingPointersAnswerZeroWithoutOne) {
    for (VstInt32 opcode : {effSetProgramName,
                            effGetProgramName,
                            effGetParamLabel,
                            effGetParamDisplay,
                            effGetParamName,
                            effEditGetRect,
                            effGetChunk,
                            effSetChunk,
                            effProcessEvents,
                            effString2Parameter,
                            effGetProgramNameIndexed,
                            effGetEffectName,
                            effGetErrorText,
                            effGetVendorString,
                            effGetProductString,
                            effCanDo,
                            effShellGetNextPlugin,
                            effGetSpeakerArrangement,
                            effGetInputProperties,
                            effGetOutputProperties,
                            effGetParameterProperties,
                            effGetMidiKeyName,
                            effGetMidiProgramCategory,
                            effBeginLoadBank,
                            effBeginLoadProgram,
                            effVendorSpecific,
                            effOfflineNotify,
                            effOfflinePrepare,
                            effOfflineRun,
                            effProcessVarIo,
                            effSetSpeakerArrangement})
        EXPECT_EQ(dispatch(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;
}

// Both addresses point at a live dummy, so the test can see them overwritten with null.
TEST_F(LoadedPlugin, SpeakerArrangementQueryStoresNullThroughGivenAddresses) {
    VstSpeakerArrangement dummy{};
    VstSpeakerArrangement* input = &dummy;
    VstSpeakerArrangement* output = &dummy;
    // value carries the address of the input pointer and ptr the address of the output pointer;
    // both are set to null and the query answers 0.
    EXPECT_EQ(dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output),
              0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);

    output = &dummy;
    // With value 0, only the output pointer is written.
    EXPECT_EQ(dispatch(effGetSpeakerArrangement, 0, 0, &output), 0);
    EXPECT_EQ(output, nullptr);
}

// Program 2 is chosen first, so a stray opcode that reset the program would show up.
TEST_F(LoadedPlugin, StrayOpcodesLeaveTheInstrumentAsItWas) {
    dispatch(effSetProgram, 0, 2);
    // Out-of-range opcodes, negative opcodes and unhandled editor opcodes, each sent with index 3,
    // value 1 and opt 1.0.
    for (VstInt32 opcode : {VstInt32{80}, 200, -1, -25, VstInt32{effEditDraw}, VstInt32{effEditKey},
                            VstInt32{effSetViewPosition}})
        dispatch(opcode, 3, 1, nullptr, 1.0f);
    EXPECT_EQ(dispatch(effGetProgram), 2);
    // The record's flags keep the value they had at entry.
    EXPECT_EQ(record().flags, 0x131);
}
