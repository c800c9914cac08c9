// The instrument's editor as a host meets it, through the effect record alone: the plug-in's
// code is linked in, so its windows live in the same in-memory window system as the host's.
#include "editor/aeff_gui_editor.h"
#include "host/plugin_host.h"
#include "platform/soft/pixels.h"
#include "plugin/audio_effect.h"
#include "plugin/entry.h"
#include "tests/editor/headless_fixture.h"
#include "tests/editor/picture.h"

using namespace editortest;
using platform::headless::childrenOf;

namespace {

// Each test gets a fresh plug-in from the linked-in entry point, opened into the host window
// HostWindow provides.
class EditorThroughRecord : public HostWindow {
  protected:
    void SetUp() override {
        std::string error;
        plugin = host::PluginInstance::linkedIn(&VSTPluginMain, error);
        ASSERT_NE(plugin, nullptr) << error;
    }
    // Index and the float argument are always 0 here; tests that need an index call
    // plugin->dispatch directly.
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
        return plugin->dispatch(opcode, 0, value, ptr, 0.0f);
    }
    // Answers -1 unless the host has exactly one child window, otherwise the count of that
    // window's pixels that differ from the picture.
    long differingFromPicture() {
        const auto windows = childrenOf(host);
        if (windows.size() != 1) return -1;
        const platform::Image shown = platform::headless::windowSurface(windows[0]);
        return differingPixels([&](int x, int y) { return platform::soft::pixel(shown, x, y); });
    }

    std::unique_ptr<host::PluginInstance> plugin;
};

TEST_F(EditorThroughRecord, RectangleOpenPaintIdleCloseAndReopen) {
    EXPECT_EQ(plugin->effect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 285);
    EXPECT_EQ(rect->right, 480);

    // Two rounds check that a closed editor opens and paints again the same way.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(dispatch(effEditOpen, 0, host), 1) << round;
        ASSERT_EQ(childrenOf(host).size(), 1u);
        pumpPaints();
        EXPECT_EQ(differingFromPicture(), 0) << round;
        EXPECT_EQ(dispatch(effEditIdle), 0);
        EXPECT_EQ(differingFromPicture(), 0) << "idle leaves the picture as it is";
        EXPECT_EQ(dispatch(effEditClose), 0);
        EXPECT_TRUE(childrenOf(host).empty()) << round;
    }
}

TEST_F(EditorThroughRecord, ClosingThePlugInWithTheEditorOpenTakesItsWindow) {
    ASSERT_EQ(dispatch(effEditOpen, 0, host), 1);
    // Closing the plug-in with the editor open must undo what opening set up: the window, the
    // window-class use count and the OLE initializations all return to zero.
    plugin->close();
    EXPECT_TRUE(childrenOf(host).empty());
    EXPECT_EQ(gui::CFrame::windowClassUsers(), 0);
    EXPECT_EQ(platform::headless::oleInitializations(), 0);
}

TEST_F(EditorThroughRecord, AHandleItDidNotMakeAnswersZero) {
    // Neither a zeroed buffer nor an arbitrary integer is a window the in-memory system made, so
    // open answers 0, and idle and close afterwards must cope with an editor that never opened.
    alignas(16) unsigned char hostsOwnStructure[256] = {};
    EXPECT_EQ(dispatch(effEditOpen, 0, hostsOwnStructure), 0);
    EXPECT_EQ(dispatch(effEditOpen, 0, reinterpret_cast<void*>(std::uintptr_t{0x12345678})), 0);
    EXPECT_EQ(dispatch(effEditIdle), 0);
    EXPECT_EQ(dispatch(effEditClose), 0);
    EXPECT_EQ(gui::CFrame::windowClassUsers(), 0);
    EXPECT_EQ(dispatch(effEditOpen, 0, host), 1) << "a real window still works afterwards";
}

TEST_F(EditorThroughRecord, KeysAndWheelReachTheEditor) {
    ASSERT_EQ(dispatch(effEditOpen, 0, host), 1);
    // The picture has no controls: nothing takes keys, and the tab key finds no focus.
    EXPECT_EQ(plugin->dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
    // This call passes its key through the value argument instead of a character through the
    // index; with no focusable view it too answers 0.
    EXPECT_EQ(plugin->dispatch(effEditKeyDown, 0, 2, nullptr, 0.0f), 0);
    EXPECT_EQ(plugin->dispatch(effEditKeyUp, 'a', 0, nullptr, 0.0f), 0);
    // Setting the knob mode answers 1 even though the picture has no controls.
    EXPECT_EQ(plugin->dispatch(effSetEditKnobMode, 0, 1, nullptr, 0.0f), 1);
}

// The picture has no views that take keys: a focus view and a modal view stand in for the
// controls a later version adds.
TEST_F(EditorThroughRecord, KeyUpCountsOnlyAnAnswerOfOneAndAsksFocusThenModal) {
    ASSERT_EQ(dispatch(effEditOpen, 0, host), 1);
    // No opcode hands out the editor object, so the test reaches it through the effect record's
    // object pointer.
    auto* editor = dynamic_cast<AEffGUIEditor*>(
        static_cast<AudioEffect*>(plugin->effect()->object)->getEditor());
    ASSERT_NE(editor, nullptr);
    gui::CFrame* frame = editor->getFrame();
    std::vector<RecordingView*> asked;
    auto* focus = new RecordingView(gui::CBox{0, 0, 10, 10});
    auto* modal = new RecordingView(gui::CBox{20, 20, 30, 30});
    focus->setWantsFocus(true);
    // Both views append themselves to asked when queried, which records the order they were asked
    // in.
    focus->order = modal->order = &asked;
    frame->addView(focus);
    frame->setFocusView(focus);
    ASSERT_TRUE(frame->setModalView(modal));
    // For example {-1, 1}: the focus view passes, the modal view takes the key and the host sees
    // 1; in {0, 1} and {2, 1} the focus view's answer ends the query before the modal view is
    // asked, and the host sees 0.
    const struct {
        std::int32_t focusAnswer, modalAnswer;
        VstIntPtr toHost;
        std::vector<RecordingView*> asked;
    } cases[] = {
        {1, -1, 1, {focus}},         {-1, 1, 1, {focus, modal}}, {0, 1, 0, {focus}},
        {2, 1, 0, {focus}},          {-1, 0, 0, {focus, modal}}, {-1, 2, 0, {focus, modal}},
        {-1, -1, 0, {focus, modal}},
    };
    for (const auto& c : cases) {
        focus->keyUpAnswer = c.focusAnswer;
        modal->keyUpAnswer = c.modalAnswer;
        asked.clear();
        EXPECT_EQ(plugin->dispatch(effEditKeyUp, 'a', 0, nullptr, 0.0f), c.toHost)
            << c.focusAnswer << ", " << c.modalAnswer;
        EXPECT_EQ(asked, c.asked) << c.focusAnswer << ", " << c.modalAnswer;
    }
    // The modal view is cleared from the frame before the test drops its own reference to it.
    frame->setModalView(nullptr);
    modal->dropReference();
    EXPECT_EQ(dispatch(effEditClose), 0);
}

} // namespace
