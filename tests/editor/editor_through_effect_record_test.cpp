// The instrument's editor as a host meets it, through the effect record alone: the plug-in's
// code is linked in, so its windows live in the same in-memory window system as the host's.
#include "host/plugin_host.h"
#include "platform/soft/pixels.h"
#include "plugin/entry.h"
#include "tests/editor/headless_fixture.h"
#include "tests/editor/picture.h"

using namespace editortest;
using platform::headless::childrenOf;

namespace {

class EditorThroughRecord : public HostWindow {
  protected:
    void SetUp() override {
        std::string error;
        plugin = host::PluginInstance::linkedIn(&VSTPluginMain, error);
        ASSERT_NE(plugin, nullptr) << error;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
        return plugin->dispatch(opcode, 0, value, ptr, 0.0f);
    }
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
    plugin->close();
    EXPECT_TRUE(childrenOf(host).empty());
    EXPECT_EQ(gui::CFrame::windowClassUsers(), 0);
    EXPECT_EQ(platform::headless::oleInitializations(), 0);
}

TEST_F(EditorThroughRecord, AHandleItDidNotMakeAnswersZero) {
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
    EXPECT_EQ(plugin->dispatch(effEditKeyDown, 0, 2, nullptr, 0.0f), 0);
    EXPECT_EQ(plugin->dispatch(effEditKeyUp, 'a', 0, nullptr, 0.0f), 0);
    EXPECT_EQ(plugin->dispatch(effSetEditKnobMode, 0, 1, nullptr, 0.0f), 1);
}

} // namespace
