// The CLAP editor as a Windows host meets it (under Wine in the test run): the built .clap
// loaded by the test host, the gui extension embedding the editor as the one child window of a
// host-made window, its pixels read back, and the window and the timer gone with the editor or
// the plug-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/clap/clap_host.h"
#include "tests/editor/picture.h"
#include "tools/snapshot/capture.h"

using namespace editortest;

namespace {

using namespace claptest;

// Each test gets its own visible host window, while the library is loaded once for the suite.
class ClapEditorInWin32Window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { library = std::make_unique<ClapLibrary>(); }
    static void TearDownTestSuite() { library.reset(); }

    void SetUp() override {
        ASSERT_TRUE(library->error.empty()) << library->error;
        // Registered in every SetUp with the result unchecked. After the first test the class
        // already exists and registering it again fails, but CreateWindowExA only needs the class
        // to exist.
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PlomTrillClapTestHost";
        RegisterClassA(&windowClass);
        // 640 by 480 at (40, 30), larger than the editor, so the size checks below see the
        // editor's own size and not the parent's.
        parent =
            CreateWindowExA(0, "PlomTrillClapTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            40, 30, 640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        host.offersTimers = true;
    }
    void TearDown() override {
        // DestroyWindow also destroys any child the plug-in left in it.
        if (parent) DestroyWindow(parent);
    }

    // Drains every message waiting for this thread, so the editor's messages are handled before
    // its pixels are read.
    static void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    static clap_window_t win32Window(HWND window) {
        clap_window_t made{};
        made.api = CLAP_WINDOW_API_WIN32;
        made.win32 = window;
        return made;
    }
    long differingFromPicture(HWND child) {
        pump();
        // Sends any pending paint straight to the child before its pixels are taken.
        UpdateWindow(child);
        const auto pixels = snapshot::readWindowPixels(child, kPictureWidth, kPictureHeight);
        // Pixels come back row by row, so (x, y) sits at y times the width plus x: (3, 2) is index
        // 2 * 480 + 3 = 963.
        return differingPixels([&](int x, int y) { return pixels[y * kPictureWidth + x]; });
    }

    static inline std::unique_ptr<ClapLibrary> library;
    HWND parent = nullptr;
    TestHost host;
};

TEST_F(ClapEditorInWin32Window, ShowsThePictureExactlyAsTheOneChildOfTheHostsWindow) {
    ClapPlugin plugin(*library, host);
    const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(plugin.get(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->is_api_supported(plugin.get(), CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin.get(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_WIN32);

    // Two rounds check that an editor can be created and embedded again after it was destroyed.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_WIN32, false));
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(plugin.get(), &width, &height));
        EXPECT_EQ(width, 480u);
        EXPECT_EQ(height, 285u);
        EXPECT_FALSE(gui->set_size(plugin.get(), 500, 300));
        const clap_window_t window = win32Window(parent);
        ASSERT_TRUE(gui->set_parent(plugin.get(), &window)) << round;
        ASSERT_TRUE(gui->show(plugin.get()));
        // GW_CHILD gives the first child, and having no next sibling shows it is the only one.
        HWND child = GetWindow(parent, GW_CHILD);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr) << "one child window";
        RECT client{};
        GetClientRect(child, &client);
        // The child's client area is exactly the picture size.
        EXPECT_EQ(client.right, kPictureWidth);
        EXPECT_EQ(client.bottom, kPictureHeight);
        EXPECT_EQ(differingFromPicture(child), 0) << round;
        ASSERT_EQ(host.timers.size(), 1u);
        // Fired once by hand: the picture must stay exact after the editor's timer work.
        plugin.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)
            ->on_timer(plugin.get(), host.timers[0]);
        EXPECT_EQ(differingFromPicture(child), 0) << "the timer leaves the picture as it is";
        gui->destroy(plugin.get());
        // destroy takes the child window and the timer along with it.
        EXPECT_FALSE(IsWindow(child));
        EXPECT_TRUE(host.timers.empty());
    }
}

TEST_F(ClapEditorInWin32Window, WhatIsNotAWindowAnswersFalseAndThePluginTakesItsWindowAlong) {
    HWND child = nullptr;
    {
        ClapPlugin plugin(*library, host);
        const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_WIN32, false));
        // A null handle and an arbitrary value that names no window.
        for (HWND notAWindow :
             {HWND(nullptr), reinterpret_cast<HWND>(std::uintptr_t{0x12345678})}) {
            const clap_window_t window = win32Window(notAWindow);
            EXPECT_FALSE(gui->set_parent(plugin.get(), &window));
        }
        // The refusals created no child and asked for no timer.
        EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
        EXPECT_TRUE(host.timers.empty());
        // Windows hosts run the window's messages themselves: no timer is needed.
        host.offersTimers = false;
        // Unlike the X11 editor, which refuses when no event source is offered, set_parent
        // succeeds here with no timer on offer.
        const clap_window_t window = win32Window(parent);
        ASSERT_TRUE(gui->set_parent(plugin.get(), &window));
        child = GetWindow(parent, GW_CHILD);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(differingFromPicture(child), 0);
    } // the plug-in goes with its editor open
    // The ClapPlugin left scope with the editor still open, and its destroy removed the child
    // window.
    EXPECT_FALSE(IsWindow(child));
}

} // namespace
