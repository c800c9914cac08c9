// The editor in a real window of the Windows window system (under Wine in the test run): the
// DLL driven through its effect record shows the exact picture in a host-made window, and the
// frame's window is a registered drop target that answers for its interfaces.
#include <windows.h>

#include <ole2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/drop_target.h"
#include "gui/frame.h"
#include "host/plugin_host.h"
#include "tests/editor/picture.h"
#include "tools/snapshot/capture.h"

using namespace editortest;

namespace {

// A top-level window as a host makes one for a plug-in's editor.
class HostWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PlomTrillTestHost";
        RegisterClassA(&windowClass);
        host = CreateWindowExA(0, "PlomTrillTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                               30, 640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override { DestroyWindow(host); }

    static void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    HWND host = nullptr;
};

using EditorWindow = HostWindow;

TEST_F(EditorWindow, ShowsThePictureExactlyAndClosesAndReopens) {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->bottom, kPictureHeight);
    EXPECT_EQ(rect->right, kPictureWidth);

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1) << round;
        HWND child = GetWindow(host, GW_CHILD);
        ASSERT_NE(child, nullptr);
        char className[256] = {};
        GetClassNameA(child, className, sizeof className);
        EXPECT_EQ(std::string(className).substr(0, 6), "Plugin");
        EXPECT_EQ(std::strlen(className), 6 + 2 * sizeof(void*)) << className;
        RECT client{};
        GetClientRect(child, &client);
        EXPECT_EQ(client.right, kPictureWidth);
        EXPECT_EQ(client.bottom, kPictureHeight);
        pump();
        UpdateWindow(child);
        const auto pixels = snapshot::readWindowPixels(child, kPictureWidth, kPictureHeight);
        EXPECT_EQ(differingPixels([&](int x, int y) { return pixels[y * kPictureWidth + x]; }), 0)
            << round;
        EXPECT_EQ(plugin->dispatch(effEditIdle), 0);

        // A second registration is refused: the frame's window already is a drop target.
        auto* another = new gui::CDropTarget(nullptr);
        another->AddRef();
        EXPECT_EQ(RegisterDragDrop(child, reinterpret_cast<IDropTarget*>(another)),
                  DRAGDROP_E_ALREADYREGISTERED);
        another->Release();
        EXPECT_EQ(plugin->dispatch(effEditClose), 0);
        EXPECT_FALSE(IsWindow(child));
    }
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1);
    HWND child = GetWindow(host, GW_CHILD);
    plugin->close(); // with the editor still open
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(EditorWindow, FrameWindowIsADropTargetThatAnswersForItsInterfaces) {
    auto* frame = new gui::CFrame(gui::CBox{0, 0, 200, 100}, host, nullptr);
    ASSERT_NE(frame->getWindow(), nullptr);
    ASSERT_TRUE(frame->isDropActive());
    gui::CDropTarget* target = frame->getDropTarget();
    ASSERT_NE(target, nullptr);
    IDropTarget* asSystemSees = reinterpret_cast<IDropTarget*>(target);
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(frame->getWindow()), asSystemSees),
              DRAGDROP_E_ALREADYREGISTERED);
    void* out = nullptr;
    EXPECT_EQ(asSystemSees->QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, asSystemSees);
    asSystemSees->Release();
    EXPECT_EQ(asSystemSees->QueryInterface(IID_IUnknown, &out), S_OK);
    asSystemSees->Release();
    out = asSystemSees;
    EXPECT_EQ(asSystemSees->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    frame->dropReference();
}

} // namespace
