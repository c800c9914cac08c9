// The toolkit's frame in a real X window, under a virtual X server the program starts itself:
// a press reaches the views with the buttons and modifiers its X event carried, and a frame
// of no size still gets a window, leaving nothing behind when it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "gui/frame.h"
#include "tests/editor/host_window_x11.h"
#include "tests/editor/recording_view.h"
#include "tests/editor/xvfb_server.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>

using editortest::RecordingView;
using gui::CBox;

namespace {

std::unique_ptr<editortest::XvfbServer> server;

class FrameInXWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = std::make_unique<editortest::XvfbServer>();
        if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << server->error();
        display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr);
        host = editortest::mappedTopLevelWindow(display, 30, 40, 300, 200);
    }
    void TearDown() override {
        if (frame) frame->dropReference();
        if (display) {
            XDestroyWindow(display, host);
            XCloseDisplay(display);
        }
    }

    void* hostHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(host)); }
    ::Window frameWindow() const {
        return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(frame->getWindow()));
    }
    std::vector<::Window> childrenOfHost() { return editortest::childWindowsOf(display, host); }

    Display* display = nullptr;
    ::Window host = 0;
    gui::CFrame* frame = nullptr;
};

// The server reports no button held when the frame gets to the event: a quick click, sent
// the way another client or a test tool sends one.
TEST_F(FrameInXWindow, APressCarriesTheButtonsAndModifiersOfItsEvent) {
    frame = new gui::CFrame(CBox{0, 0, 200, 100}, hostHandle(), nullptr);
    ASSERT_NE(frame->getWindow(), nullptr);
    auto* view = new RecordingView(CBox{0, 0, 200, 100});
    frame->addView(view);
    platform::pumpEvents();
    const struct {
        unsigned button;
        unsigned state; // held before this press
        std::int32_t buttons;
        const char* what;
    } cases[] = {
        {Button1, ShiftMask, gui::kLButton | gui::kShift, "left with shift"},
        {Button3, ControlMask | Mod1Mask, gui::kRButton | gui::kControl | gui::kAlt,
         "right with control and alt"},
        {Button2, 0, gui::kMButton, "middle alone"},
        {Button1, Button3Mask, gui::kLButton | gui::kRButton, "left while right is held"},
    };
    for (const auto& c : cases) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = display;
        event.xbutton.window = frameWindow();
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = c.button;
        event.xbutton.state = c.state;
        event.xbutton.x = 12;
        event.xbutton.y = 34;
        event.xbutton.x_root = 30 + 12;
        event.xbutton.y_root = 40 + 34;
        event.xbutton.same_screen = True;
        XSendEvent(display, frameWindow(), False, ButtonPressMask, &event);
        XSync(display, False);
        view->clicks.clear();
        platform::pumpEvents();
        ASSERT_EQ(view->clicks.size(), 1u) << c.what;
        EXPECT_EQ(view->clicks[0].buttons, c.buttons) << c.what;
        EXPECT_EQ(view->clicks[0].where, (gui::CPos{12, 34})) << c.what;
    }
}

TEST_F(FrameInXWindow, AFrameOfNoSizeHasAWindowAndLeavesNothingBehind) {
    frame = new gui::CFrame(CBox{0, 0, 0, 0}, hostHandle(), nullptr);
    EXPECT_NE(frame->getWindow(), nullptr) << "as on the other window systems";
    EXPECT_EQ(childrenOfHost().size(), 1u);
    CBox bounds;
    EXPECT_EQ(frame->getBounds(bounds), (CBox{0, 0, 0, 0})) << "the frame keeps its size";
    platform::pumpEvents();
    std::exchange(frame, nullptr)->dropReference();
    EXPECT_TRUE(childrenOfHost().empty());
    EXPECT_EQ(gui::CFrame::windowClassUsers(), 0);
}

} // namespace
