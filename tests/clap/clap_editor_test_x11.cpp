// The CLAP editor as a Linux host meets it: the built .clap loaded by the test host, the gui
// extension embedding the editor in a host window on a virtual X server, fed on the host's
// timer (or the X connection's descriptor), its window's pixels read back, and the timer or
// descriptor given back when the editor or the plug-in goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/clap/clap_host.h"
#include "tests/editor/host_window_x11.h"
#include "tests/editor/picture.h"
#include "tests/editor/picture_x11.h"
#include "tests/editor/xvfb_server.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tools/snapshot/x_image_pixel_x11.h"

using namespace editortest;

namespace {

using namespace claptest;

// Shared by every test of the suite: the virtual X server and the loaded library live from
// SetUpTestSuite to TearDownTestSuite.
std::unique_ptr<XvfbServer> server;
std::unique_ptr<ClapLibrary> library;

// Each test gets its own X connection, host and list of top-level windows, while the server and
// the .clap are shared.
class ClapEditorInXWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = std::make_unique<XvfbServer>();
        // DISPLAY is set before the library loads, and the plug-in reaches the server through it:
        // WithoutADisplaySetParentAnswersFalse shows set_parent failing with it unset. When the
        // server did not start, DISPLAY is left alone and SetUp reports the error in each test.
        if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
        library = std::make_unique<ClapLibrary>();
    }
    static void TearDownTestSuite() {
        // Torn down in the reverse of their making: the library, and with it the plug-in's deinit,
        // goes before the server.
        library.reset();
        server.reset();
    }

    void SetUp() override {
        // Checked per test, so a server or library that failed in SetUpTestSuite fails every test
        // with its message instead of going on with no display.
        ASSERT_FALSE(server->display().empty()) << server->error();
        ASSERT_TRUE(library->error.empty()) << library->error;
        display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr);
        // Timers are the default event source. Tests that need descriptors, or neither, change
        // this before or during the test, and the host reads the flag at each extension request.
        host.offersTimers = true;
    }
    void TearDown() override {
        // When XOpenDisplay failed, the assertion left display null and there is nothing to
        // destroy.
        if (!display) return;
        // Only the windows the test made itself are listed; destroying a parent also destroys any
        // child the plug-in left in it.
        for (::Window w : windows)
            XDestroyWindow(display, w);
        XCloseDisplay(display);
    }

    ::Window makeTopLevel(int x = 0) {
        // Made at the picture's size, so the parent holds the editor exactly, and remembered for
        // TearDown.
        const ::Window made = mappedTopLevelWindow(display, x, 0, kPictureWidth, kPictureHeight);
        windows.push_back(made);
        return made;
    }
    // The X11 form of the CLAP window: the api tag says which member of the union is read, and x11
    // carries the window id.
    static clap_window_t x11Window(unsigned long id) {
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = id;
        return window;
    }
    std::vector<::Window> childrenOf(::Window window) { return childWindowsOf(display, window); }

    // Counts the pixels where the window differs from the expected picture; every test here
    // expects 0.
    long differingFromPicture(::Window window) {
        return windowDifferingFromPicture(display, window);
    }

    // Fires the host's timer (or the descriptor) as a host's loop does until the window shows
    // the picture (at most 20 times).
    long pumpUntilPainted(ClapPlugin& plugin, ::Window window) {
        // -1 only starts the loop, and the first read replaces it with a count.
        long differing = -1;
        for (int call = 0; call < 20 && differing != 0; ++call) {
            // A registered timer is fired in preference to any descriptor, and only the front
            // entry of either list is used. With neither registered, each round just reads the
            // window again.
            if (!host.timers.empty()) {
                plugin.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)
                    ->on_timer(plugin.get(), host.timers.front());
            } else if (!host.descriptors.empty()) {
                plugin.extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT)
                    ->on_fd(plugin.get(), host.descriptors.front(), CLAP_POSIX_FD_READ);
            }
            // Read after every call: the loop stops at the first exact match, or it answers the
            // last count after the 20th call.
            differing = differingFromPicture(window);
        }
        return differing;
    }

    Display* display = nullptr;
    std::vector<::Window> windows;
    TestHost host;
};

TEST_F(ClapEditorInXWindow, ShowsThePictureAsTheOneChildOfTheHostsWindowOnTheHostsTimer) {
    ClapPlugin plugin(*library, host);
    const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    // Only embedded X11 is offered: not floating, and not Wayland.
    EXPECT_TRUE(gui->is_api_supported(plugin.get(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(plugin.get(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(plugin.get(), CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin.get(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    // A floating editor is refused even before any parent window exists.
    EXPECT_FALSE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, true));

    const ::Window parent = makeTopLevel();
    ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(plugin.get(), &width, &height));
    EXPECT_EQ(width, 480u);
    EXPECT_EQ(height, 285u);
    // Ties the picture the pixels are compared with to the editor's fixed width.
    EXPECT_EQ(kPictureWidth, 480);
    EXPECT_FALSE(gui->can_resize(plugin.get()));
    // Filled with the opposite answers, so the expectation below proves the plug-in wrote them.
    clap_gui_resize_hints_t hints{true, true, true, 1, 1};
    ASSERT_TRUE(gui->get_resize_hints(plugin.get(), &hints));
    EXPECT_FALSE(hints.can_resize_horizontally || hints.can_resize_vertically);
    // set_size accepts only the editor's own size.
    EXPECT_FALSE(gui->set_size(plugin.get(), 640, 480));
    EXPECT_TRUE(gui->set_size(plugin.get(), 480, 285));
    std::uint32_t w = 1000, h = 1000;
    // Any request is pulled back to the fixed size: 1000 by 1000 comes back as 480 by 285.
    ASSERT_TRUE(gui->adjust_size(plugin.get(), &w, &h));
    EXPECT_EQ(w, 480u);
    EXPECT_EQ(h, 285u);

    const clap_window_t window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(plugin.get(), &window));
    ASSERT_TRUE(gui->show(plugin.get()));
    // By the time show answers, the editor has asked for exactly one timer. Its period, in
    // milliseconds as CLAP gives them, lies between 15 and 50.
    ASSERT_EQ(host.timers.size(), 1u) << "one timer asked for";
    EXPECT_GE(host.periods.at(0), 15u);
    EXPECT_LE(host.periods.at(0), 50u);
    const auto children = childrenOf(parent);
    ASSERT_EQ(children.size(), 1u);
    // The embedded window is found as a child in the X tree under the host's window, not through
    // any handle from the plug-in.
    EXPECT_EQ(pumpUntilPainted(plugin, children[0]), 0);
    // Zero width and height clear to the window's edges, and True makes the server send an Expose,
    // so the second pump shows that the editor repaints what was cleared.
    XClearArea(display, children[0], 0, 0, 0, 0, True);
    EXPECT_EQ(pumpUntilPainted(plugin, children[0]), 0) << "what the server lost is repainted";
    EXPECT_TRUE(gui->hide(plugin.get()));
    // destroy removes the child and unregisters the timer through the host, which counts it as
    // given back once.
    gui->destroy(plugin.get());
    EXPECT_TRUE(childrenOf(parent).empty());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(host.timersGivenBack, 1);

    // And again, for a host that reopens the editor.
    ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false));
    // No show this time: create and set_parent alone bring the picture up under the pump.
    ASSERT_TRUE(gui->set_parent(plugin.get(), &window));
    EXPECT_EQ(pumpUntilPainted(plugin, childrenOf(parent).at(0)), 0);
    gui->destroy(plugin.get());
    EXPECT_TRUE(host.timers.empty());
}

TEST_F(ClapEditorInXWindow, WithoutTimersTheXConnectionsDescriptorIsRegisteredAndGivenBack) {
    // With descriptors offered instead of timers, set_parent registers one descriptor, and the
    // pump feeds it through on_fd as readable.
    host.offersTimers = false;
    host.offersDescriptors = true;
    ClapPlugin plugin(*library, host);
    const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const ::Window parent = makeTopLevel();
    ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false));
    const clap_window_t window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(plugin.get(), &window));
    ASSERT_EQ(host.descriptors.size(), 1u);
    // A valid descriptor number.
    EXPECT_GE(host.descriptors[0], 0);
    EXPECT_EQ(pumpUntilPainted(plugin, childrenOf(parent).at(0)), 0);
    gui->destroy(plugin.get());
    // destroy gives the descriptor back, and only once.
    EXPECT_TRUE(host.descriptors.empty());
    EXPECT_EQ(host.descriptorsGivenBack, 1);
}

// The plug-in goes without gui destroy being called, so its own destroy has to take the editor's
// window and timer with it.
TEST_F(ClapEditorInXWindow, DestroyingThePluginWithTheEditorOpenClosesItAndGivesBackTheTimer) {
    const ::Window parent = makeTopLevel();
    {
        ClapPlugin plugin(*library, host);
        const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false));
        const clap_window_t window = x11Window(parent);
        ASSERT_TRUE(gui->set_parent(plugin.get(), &window));
        EXPECT_EQ(pumpUntilPainted(plugin, childrenOf(parent).at(0)), 0);
    }
    // The ClapPlugin was destroyed at the brace above; the parent must be empty and the timer
    // given back once.
    EXPECT_TRUE(childrenOf(parent).empty());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(host.timersGivenBack, 1);
}

TEST_F(ClapEditorInXWindow, WhatIsNotAParentWindowAnswersFalseAndLeavesNothing) {
    ClapPlugin plugin(*library, host);
    const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const ::Window parent = makeTopLevel();
    // A window made and destroyed again yields an id that the server no longer knows.
    const ::Window gone = makeTopLevel();
    XDestroyWindow(display, gone);
    // Taken off the list so that TearDown does not destroy it a second time.
    windows.pop_back();
    // Waits until the server has handled the destroy, so the id is gone before the plug-in checks
    // it.
    XSync(display, False);

    clap_window_t window = x11Window(parent);
    // set_parent needs a prior create.
    EXPECT_FALSE(gui->set_parent(plugin.get(), &window)) << "before create";
    ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false));
    // Only one editor at a time: a second create fails while the first one stands.
    EXPECT_FALSE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false)) << "a second create";
    EXPECT_FALSE(gui->set_parent(plugin.get(), nullptr));
    // Zero, an arbitrary id, the largest 32-bit id and the destroyed window must each be refused.
    for (unsigned long id : {0ul, 0x12345678ul, 0xFFFFFFFFul, static_cast<unsigned long>(gone)}) {
        window = x11Window(id);
        EXPECT_FALSE(gui->set_parent(plugin.get(), &window)) << id;
    }
    window = x11Window(parent);
    // A real parent under the wrong api tag is refused too.
    window.api = CLAP_WINDOW_API_WIN32;
    EXPECT_FALSE(gui->set_parent(plugin.get(), &window)) << "another window system";
    // None of the refusals left a timer registered or a child window behind.
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(childrenOf(parent).empty());

    // A host that offers neither timers nor descriptors could never deliver the events.
    host.offersTimers = false;
    // offersDescriptors is still false from the fixture, so the host now offers no event source at
    // all.
    window = x11Window(parent);
    EXPECT_FALSE(gui->set_parent(plugin.get(), &window));
    EXPECT_TRUE(childrenOf(parent).empty());
    host.offersTimers = true;
    // The same created editor accepts the parent once timers are offered again, so the failures
    // left nothing in the way.
    ASSERT_TRUE(gui->set_parent(plugin.get(), &window)) << "a real window still works";
    EXPECT_EQ(pumpUntilPainted(plugin, childrenOf(parent).at(0)), 0);
    gui->destroy(plugin.get());
}

// Without DISPLAY the plug-in has no server to reach: set_parent fails, leaves nothing behind, and
// works once the variable is restored.
TEST_F(ClapEditorInXWindow, WithoutADisplaySetParentAnswersFalse) {
    ClapPlugin plugin(*library, host);
    const auto* gui = plugin.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const ::Window parent = makeTopLevel();
    // Kept so DISPLAY can be restored within the test, since later tests share the process
    // environment.
    const std::string saved = server->display();
    unsetenv("DISPLAY");
    // create still succeeds without a display; only set_parent needs one.
    ASSERT_TRUE(gui->create(plugin.get(), CLAP_WINDOW_API_X11, false));
    const clap_window_t window = x11Window(parent);
    EXPECT_FALSE(gui->set_parent(plugin.get(), &window));
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(childrenOf(parent).empty());
    ASSERT_TRUE(gui->set_parent(plugin.get(), &window));
    EXPECT_EQ(pumpUntilPainted(plugin, childrenOf(parent).at(0)), 0);
    gui->destroy(plugin.get());
}

} // namespace
