// The Linux plug-in's editor in a real X window, as a Linux host meets it: a virtual X server,
// a top-level window this test host makes, the built .so loaded and driven only through its
// effect record and idle calls, and the child window's pixels read back from the server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/plugin_host.h"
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

std::unique_ptr<XvfbServer> server;

class EditorInXWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = std::make_unique<XvfbServer>();
        if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << server->error();
        display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr);
        host = makeTopLevel();
        std::string error;
        plugin = host::PluginInstance::load(PLUGIN_PATH, error);
        ASSERT_NE(plugin, nullptr) << error;
    }
    void TearDown() override {
        if (plugin) plugin->close();
        if (display) {
            if (host) XDestroyWindow(display, host);
            XCloseDisplay(display);
        }
    }

    // A mapped top-level window of the picture's size, at the screen's corner unless said.
    Window makeTopLevel(int x = 0, int y = 0) {
        return editortest::mappedTopLevelWindow(display, x, y, kPictureWidth, kPictureHeight);
    }

    VstIntPtr dispatch(VstInt32 opcode, void* ptr = nullptr) {
        return plugin->dispatch(opcode, 0, 0, ptr, 0.0f);
    }
    VstIntPtr open(Window window) { return openIn(*plugin, window); }
    static VstIntPtr openIn(host::PluginInstance& instance, Window window) {
        return instance.dispatch(
            effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)), 0.0f);
    }

    std::vector<Window> childrenOf(Window window) {
        return editortest::childWindowsOf(display, window);
    }

    // Pixels of the editor's window that differ from the picture (-1: no single child window
    // of the picture's size).
    long differingFromPicture() { return differingFromPicture(host); }
    long differingFromPicture(Window window) {
        const auto children = childrenOf(window);
        if (children.size() != 1) return -1;
        return windowDifferingFromPicture(display, children[0]);
    }

    // Idles the editor as a host's timer does until its window shows the picture (at most
    // 20 calls); answers the pixels still differing.
    long idleUntilPainted() { return idleUntilPainted(*plugin, host); }
    long idleUntilPainted(host::PluginInstance& instance, Window window) {
        long differing = -1;
        for (int call = 0; call < 20 && differing != 0; ++call) {
            instance.dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
            differing = differingFromPicture(window);
        }
        return differing;
    }

    // Another client scribbles over the editor in window and the server asks for a repaint.
    void scribbleAndExpose(Window window) {
        const Window editor = childrenOf(window).at(0);
        GC gc = XCreateGC(display, editor, 0, nullptr);
        XSetForeground(display, gc, 0x00FF00);
        XFillRectangle(display, editor, gc, 10, 20, 200, 100);
        XFreeGC(display, gc);
        XClearArea(display, editor, 10, 20, 200, 100, True);
        XSync(display, False);
    }

    Display* display = nullptr;
    Window host = 0;
    std::unique_ptr<host::PluginInstance> plugin;
};

TEST_F(EditorInXWindow, ShowsThePictureExactlyAndClosesAndReopens) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(open(host), 1) << round;
        ASSERT_EQ(childrenOf(host).size(), 1u) << round;
        EXPECT_EQ(idleUntilPainted(), 0) << round;
        dispatch(effEditIdle);
        EXPECT_EQ(differingFromPicture(), 0) << "idle leaves the picture as it is";
        EXPECT_EQ(dispatch(effEditClose), 0);
        EXPECT_TRUE(childrenOf(host).empty()) << round;
    }
}

// Two instances of the one loaded .so, each with its editor open: they share the library's
// connection, window classes and pump, and either may close first.
TEST_F(EditorInXWindow, TwoEditorsOfOneLibraryCloseInEitherOrder) {
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first closes first" : "the second closes first");
        std::string error;
        auto second = host::PluginInstance::load(PLUGIN_PATH, error);
        ASSERT_NE(second, nullptr) << error;
        const Window secondHost = makeTopLevel(500, 300);
        ASSERT_EQ(open(host), 1);
        ASSERT_EQ(openIn(*second, secondHost), 1);
        EXPECT_EQ(idleUntilPainted(), 0);
        EXPECT_EQ(idleUntilPainted(*second, secondHost), 0);
        const Window a = childrenOf(host).at(0), b = childrenOf(secondHost).at(0);
        EXPECT_EQ(a & ~Window{0x1FFFFF}, b & ~Window{0x1FFFFF}) << "made on one connection";

        scribbleAndExpose(secondHost);
        dispatch(effEditIdle); // the first editor's idle pumps for both
        EXPECT_EQ(differingFromPicture(secondHost), 0) << "one pump serves both windows";

        host::PluginInstance& closing = firstGoesFirst ? *plugin : *second;
        host::PluginInstance& staying = firstGoesFirst ? *second : *plugin;
        const Window stayingHost = firstGoesFirst ? secondHost : host;
        EXPECT_EQ(closing.dispatch(effEditClose, 0, 0, nullptr, 0.0f), 0);
        EXPECT_TRUE(childrenOf(firstGoesFirst ? host : secondHost).empty());
        scribbleAndExpose(stayingHost);
        EXPECT_EQ(idleUntilPainted(staying, stayingHost), 0) << "the other keeps painting";
        EXPECT_EQ(staying.dispatch(effEditClose, 0, 0, nullptr, 0.0f), 0);
        EXPECT_TRUE(childrenOf(stayingHost).empty());
        second->close();
        XDestroyWindow(display, secondHost);
    }
    ASSERT_EQ(open(host), 1) << "a new connection after the last window went";
    EXPECT_EQ(idleUntilPainted(), 0);
}

TEST_F(EditorInXWindow, PaintsAgainWhatTheServerLost) {
    ASSERT_EQ(open(host), 1);
    ASSERT_EQ(idleUntilPainted(), 0);
    const Window editor = childrenOf(host).at(0);
    // Another client scribbles over the editor and the server asks it to paint again.
    GC gc = XCreateGC(display, editor, 0, nullptr);
    XSetForeground(display, gc, 0x00FF00);
    XFillRectangle(display, editor, gc, 10, 20, 200, 100);
    XFreeGC(display, gc);
    ASSERT_GT(differingFromPicture(), 0);
    XClearArea(display, editor, 10, 20, 200, 100, True);
    EXPECT_EQ(idleUntilPainted(), 0);
}

TEST_F(EditorInXWindow, ClicksAndWheelTurnsReachAPictureWithoutControls) {
    ASSERT_EQ(open(host), 1);
    ASSERT_EQ(idleUntilPainted(), 0);
    const Window editor = childrenOf(host).at(0);
    for (unsigned button = 1; button <= 5; ++button) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.window = editor;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = button;
        event.xbutton.x = 240;
        event.xbutton.y = 140;
        event.xbutton.x_root = 240;
        event.xbutton.y_root = 140;
        event.xbutton.same_screen = True;
        XSendEvent(display, editor, False, ButtonPressMask, &event);
    }
    XSync(display, False);
    dispatch(effEditIdle);
    EXPECT_EQ(differingFromPicture(), 0) << "nothing in the picture answers a click";
    EXPECT_EQ(dispatch(effEditClose), 0);
}

TEST_F(EditorInXWindow, ClosingThePlugInWithTheEditorOpenTakesItsWindow) {
    ASSERT_EQ(open(host), 1);
    ASSERT_EQ(idleUntilPainted(), 0);
    plugin->close();
    plugin.reset();
    EXPECT_TRUE(childrenOf(host).empty());
}

TEST_F(EditorInXWindow, TheHostDestroyingItsWindowFirstIsSurvived) {
    ASSERT_EQ(open(host), 1);
    ASSERT_EQ(idleUntilPainted(), 0);
    XDestroyWindow(display, host);
    XSync(display, False);
    host = 0;
    dispatch(effEditIdle); // hears of the end of its window
    dispatch(effEditIdle);
    EXPECT_EQ(dispatch(effEditClose), 0);
    host = makeTopLevel();
    ASSERT_EQ(open(host), 1) << "a new window works afterwards";
    EXPECT_EQ(idleUntilPainted(), 0);
    // Closing without idling first: the window goes with its host's window, unseen.
    XDestroyWindow(display, host);
    XSync(display, False);
    host = 0;
    EXPECT_EQ(dispatch(effEditClose), 0);
}

TEST_F(EditorInXWindow, WhatIsNotAWindowAnswersZeroAndLeavesNothing) {
    const Window gone = makeTopLevel();
    XDestroyWindow(display, gone);
    XSync(display, False);
    alignas(16) static unsigned char hostsOwnStructure[256] = {};
    const std::vector<void*> notWindows{
        nullptr,
        reinterpret_cast<void*>(std::uintptr_t{0x12345678}),
        reinterpret_cast<void*>(std::uintptr_t{0xFFFFFFFF}),
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(gone)),
        hostsOwnStructure,
    };
    for (void* window : notWindows) {
        EXPECT_EQ(dispatch(effEditOpen, window), 0) << window;
        EXPECT_EQ(dispatch(effEditIdle), 0);
        EXPECT_EQ(dispatch(effEditClose), 0);
    }
    EXPECT_TRUE(childrenOf(host).empty());
    ASSERT_EQ(open(host), 1) << "a real window still works afterwards";
    EXPECT_EQ(idleUntilPainted(), 0);
}

TEST_F(EditorInXWindow, WithoutADisplayTheEditorDoesNotOpen) {
    const std::string saved = server->display();
    unsetenv("DISPLAY");
    EXPECT_EQ(open(host), 0);
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(childrenOf(host).empty());
    EXPECT_EQ(open(host), 1);
    EXPECT_EQ(idleUntilPainted(), 0);
}

} // namespace
