// How the dispatcher turns opcodes into operations: which operation each reaches, with
// which arguments, and how the answer reaches the host.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/aeff_editor.h"
#include "tests/plugin/test_effect.h"

namespace {

// Destructor counts shared by every test in this file; only the closing test reads them, and it
// resets both first because earlier tests, such as the routing test deleting its editor, also
// raise them.
int editorsDestroyed = 0;
int effectsDestroyed = 0;

// Records what the editor opcodes deliver: the last key and the knob mode. open answers whatever
// openAnswer holds, after passing the window on to the base open.
class FakeEditor : public AEffEditor {
  public:
    using AEffEditor::AEffEditor;
    ~FakeEditor() override { ++editorsDestroyed; }
    bool open(void* window) override {
        AEffEditor::open(window);
        return openAnswer;
    }
    bool onKeyDown(VstKeyCode& key) override {
        lastKey = key;
        return true;
    }
    bool setKnobMode(VstInt32 mode) override {
        knobMode = mode;
        return true;
    }
    bool openAnswer = true;
    VstKeyCode lastKey{};
    // Stays -1 until a knob-mode opcode arrives, so a later 2 shows that the value was really
    // delivered.
    VstInt32 knobMode = -1;
};

class CountedEffect : public TestEffect {
  public:
    ~CountedEffect() override { ++effectsDestroyed; }
};

// Goes through the record's dispatcher pointer, the way a host reaches the effect, instead of
// calling the effect's methods directly.
VstIntPtr dispatch(AudioEffect& effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
    AEffect* e = effect.getAeffect();
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

} // namespace

TEST(DispatcherRouting, MainsChangedResumesOnAnyNonZeroValue) {
    TestEffect effect;
    // Values 1, 2 and -1 resume and the two zeros suspend, which gives the 3 and 2 checked below.
    for (VstIntPtr value : {1, 0, 2, -1, 0})
        dispatch(effect, effMainsChanged, 0, value);
    EXPECT_EQ(effect.resumes, 3);
    EXPECT_EQ(effect.suspends, 2);
}

TEST(DispatcherRouting, SetProgramPassesOnlyValuesBelowTheProgramCount) {
    TestEffect effect;
    // Only 3 and -1 reach the operation: 4 and 100 are dropped, while the negative value is not
    // filtered out.
    for (VstIntPtr value : {3, 4, -1, 100})
        dispatch(effect, effSetProgram, 0, value);
    EXPECT_EQ(effect.programsSet, (std::vector<VstInt32>{3, -1}));
}

TEST(DispatcherRouting, AnswersConvertTheOperationsResults) {
    TestEffect effect;
    effect.vu = 0.5f;
    // The meter is answered as an integer, not as the float: a level of 0.5 comes back as 16383.
    EXPECT_EQ(dispatch(effect, effGetVu), 16383);
    void* data = nullptr;
    // Index 1 asks for the current program's chunk and index 0 for the bank; the value argument
    // plays no part in the choice.
    dispatch(effect, effGetChunk, 1, 0, &data);
    EXPECT_TRUE(effect.lastChunkWasPreset);
    dispatch(effect, effGetChunk, 0, 1, &data);
    EXPECT_FALSE(effect.lastChunkWasPreset);
    // value carries the block size and opt carries the sample rate; the opcode answers 1.
    EXPECT_EQ(dispatch(effect, effSetBlockSizeAndSampleRate, 0, 512, nullptr, 48000.0f), 1);
    EXPECT_EQ(effect.blockSizeNow(), 512);
    EXPECT_EQ(effect.sampleRateNow(), 48000.0f);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategUnknown);
    effect.isSynth(true);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategSynth);
    effect.isSynth(false);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategUnknown);
}

TEST(DispatcherRouting, EditorOpcodesReachTheInstalledEditor) {
    TestEffect effect;
    // Installing an editor sets the editor flag in the record, and setting none at the end clears
    // it.
    auto* editor = new FakeEditor(&effect);
    effect.setEditor(editor);
    EXPECT_TRUE(effect.getAeffect()->flags & effFlagsHasEditor);

    int window = 0;
    // The answer follows the editor's open result: 1 while openAnswer is true, 0 once it is false.
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, &window), 1);
    EXPECT_TRUE(editor->isOpen());
    editor->openAnswer = false;
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, &window), 0);
    EXPECT_EQ(dispatch(effect, effEditClose), 0);
    EXPECT_FALSE(editor->isOpen());

    // Seeded with a non-null placeholder, so the check below shows that the base editor's
    // rectangle query wrote null through the address and answered 0.
    ERect* rect = reinterpret_cast<ERect*>(&window);
    EXPECT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);

    // index becomes the character, the low byte of value becomes the virtual key (0x1FF gives
    // 0xFF), and opt becomes the modifier truncated toward zero (3.9 gives 3).
    EXPECT_EQ(dispatch(effect, effEditKeyDown, 65, 0x1FF, nullptr, 3.9f), 1);
    EXPECT_EQ(editor->lastKey.character, 65);
    EXPECT_EQ(editor->lastKey.virt, 0xFF);
    EXPECT_EQ(editor->lastKey.modifier, 3);
    // opt values that fit no integer, namely NaN, infinity and 1e20 of either sign, give modifier
    // 0, while the other fields still arrive.
    for (float unrepresentable : {std::nanf(""), 1e20f, -1e20f, HUGE_VALF}) {
        EXPECT_EQ(dispatch(effect, effEditKeyDown, 66, 7, nullptr, unrepresentable), 1);
        EXPECT_EQ(editor->lastKey.modifier, 0);
        EXPECT_EQ(editor->lastKey.virt, 7);
    }
    // With this editor, key up answers 0, unlike key down.
    EXPECT_EQ(dispatch(effect, effEditKeyUp, 65, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(dispatch(effect, effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(editor->knobMode, 2);
    // These editor opcodes answer 0 even when given arguments and a window pointer; the stream
    // output names the opcode that failed.
    for (VstInt32 opcode : {effEditDraw, effEditMouse, effEditKey, effEditTop, effEditSleep})
        EXPECT_EQ(dispatch(effect, opcode, 1, 1, &window, 1.0f), 0) << opcode;

    // Detaching hands the editor back to the test, which deletes it. The next test shows that an
    // installed editor is destroyed along with its effect.
    effect.setEditor(nullptr);
    EXPECT_FALSE(effect.getAeffect()->flags & effFlagsHasEditor);
    delete editor;
}

TEST(DispatcherRouting, CloseThroughTheEntryDestroysObjectAndEditorOnce) {
    editorsDestroyed = 0;
    effectsDestroyed = 0;
    auto* effect = new CountedEffect;
    effect->setEditor(new FakeEditor(effect));
    AEffect* e = effect->getAeffect();
    // effClose deletes the effect through its record and answers 1. The effect pointer must not be
    // used afterwards, and each counter rising by exactly one shows that neither object is
    // destroyed twice.
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(effectsDestroyed, 1);
    EXPECT_EQ(editorsDestroyed, 1);
}
