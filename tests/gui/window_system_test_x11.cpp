// The X11 window system on its own, under a virtual X server: what the server sends becomes the
// messages a window procedure gets, and window geometry reads in screen coordinates. The test
// plays the host with its own connection; the backend keeps its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/window.h"
#include "tests/editor/host_window_x11.h"
#include "tests/editor/xvfb_server.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef CursorShape

namespace {

// One virtual server is shared by the whole suite. An empty display name means it did not start,
// and every SetUp then fails with server->error().
std::unique_ptr<editortest::XvfbServer> server;

// One delivered message, copied while it is being handled, so tests can read it after pumpEvents
// returns.
struct Recorded {
    platform::MessageKind kind;
    platform::Point position;
    std::int32_t wheelDelta;
    platform::Rect paintArea;
    // 1 means the procedure was not running when this message was delivered; 2 would mean it was
    // delivered from inside another message's handling.
    int depth; // procedures running at delivery, this one included
};

// Filled by recordingProcedure and cleared after SetUp's first paint, in TearDown, and before each
// check that counts messages.
std::vector<Recorded> received;
// Whether a left button press pumps events again, as a view's modal mouse-tracking loop does.
bool pumpInsidePress = false;
// The number of recordingProcedure calls currently on the stack, raised on entry and lowered on
// exit.
int depth = 0;

// The window procedure of "TestClass". It records each message and answers true only for paint;
// for a paint it opens a PaintCycle and records that cycle's area.
bool recordingProcedure(platform::Window window, void*, const platform::Message& message) {
    ++depth;
    // paintArea stays all zero for every message except paint.
    Recorded record{message.kind, message.position, message.wheelDelta, {0, 0, 0, 0}, depth};
    if (message.kind == platform::MessageKind::paint) {
        const platform::PaintCycle paint(window);
        record.paintArea = paint.area();
    }
    received.push_back(record);
    // Imitates a modal tracking loop: pumping here would deliver a press that is already queued at
    // depth 2, unless the backend holds it back.
    if (message.kind == platform::MessageKind::leftButtonDown && pumpInsidePress)
        platform::pumpEvents();
    --depth;
    return message.kind == platform::MessageKind::paint;
}

// On this backend a platform handle carries the X window ID itself, converted through uintptr_t;
// childId converts the other way.
platform::Window asWindow(::Window window) {
    return reinterpret_cast<platform::Window>(static_cast<std::uintptr_t>(window));
}

class XWindowSystem : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = std::make_unique<editortest::XvfbServer>();
        // DISPLAY is set so that connections opened from the environment, including the backend's
        // own, reach the virtual server and not the machine's display.
        if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << server->error();
        display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr);
        // The host is a mapped top-level window at screen (30, 40), 300 by 200; sendButton's root
        // coordinates and the geometry test rely on this origin.
        host = editortest::mappedTopLevelWindow(display, 30, 40, 300, 200);
        ASSERT_TRUE(platform::registerWindowClass("TestClass", &recordingProcedure));
        child = platform::createChildWindow("TestClass", asWindow(host), 120, 80);
        ASSERT_NE(child, nullptr);
        platform::setWindowUserData(child, &received);
        // The child's first paint is delivered and then discarded, so each test starts with an
        // empty record.
        platform::pumpEvents(); // the first paint
        received.clear();
    }
    // Tests that destroy the windows themselves zero host and child, and those members are checked
    // or passed on here.
    void TearDown() override {
        platform::destroyWindow(child);
        platform::unregisterWindowClass("TestClass");
        if (display) {
            if (host) XDestroyWindow(display, host);
            XCloseDisplay(display);
        }
        received.clear();
        pumpInsidePress = false;
    }

    ::Window childId() const {
        return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(child));
    }

    // Sends a ButtonPress over the test's own connection; the root position adds the host's origin
    // (30, 40), since the child sits at the host's top-left.
    void sendButton(unsigned button, int x, int y) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.display = display;
        event.xbutton.window = childId();
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = button;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = 30 + x;
        event.xbutton.y_root = 40 + y;
        event.xbutton.same_screen = True;
        XSendEvent(display, childId(), False, ButtonPressMask, &event);
        // XSync makes sure the server holds the event before pumpEvents reads the backend's
        // separate connection.
        XSync(display, False);
    }

    Display* display = nullptr;
    ::Window host = 0;
    platform::Window child = nullptr;
};

TEST_F(XWindowSystem, ButtonsAndTheWheelBecomeMessages) {
    using platform::MessageKind;
    struct Case {
        unsigned button;
        MessageKind kind;
        platform::Point position; // client pixels for buttons, screen pixels for the wheel
        std::int32_t wheelDelta;
    };
    // X buttons 4 and 5 become wheel messages of +120 and -120, positioned in screen pixels: 30 +
    // 5 and 40 + 6 give (35, 46).
    const std::vector<Case> cases{
        {1, MessageKind::leftButtonDown, {5, 6}, 0},  {2, MessageKind::middleButtonDown, {5, 6}, 0},
        {3, MessageKind::rightButtonDown, {5, 6}, 0}, {4, MessageKind::wheel, {35, 46}, 120},
        {5, MessageKind::wheel, {35, 46}, -120},
    };
    for (const Case& c : cases) {
        received.clear();
        sendButton(c.button, 5, 6);
        platform::pumpEvents();
        ASSERT_EQ(received.size(), 1u) << c.button;
        EXPECT_EQ(received[0].kind, c.kind) << c.button;
        EXPECT_EQ(received[0].position.x, c.position.x) << c.button;
        EXPECT_EQ(received[0].position.y, c.position.y) << c.button;
        EXPECT_EQ(received[0].wheelDelta, c.wheelDelta) << c.button;
    }
    received.clear();
    sendButton(8, 5, 6); // a side button: nothing the frame knows
    platform::pumpEvents();
    EXPECT_TRUE(received.empty());
}

// Both presses are queued before any pump. The first one's handler pumps again, yet both arrive at
// depth 1, so the second is delivered only after the first handler returns.
TEST_F(XWindowSystem, APressIsNotDeliveredInsideTheOneBeforeIt) {
    pumpInsidePress = true;
    sendButton(1, 5, 6);
    sendButton(1, 7, 8);
    platform::pumpEvents();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].depth, 1);
    EXPECT_EQ(received[1].depth, 1);
    EXPECT_EQ(received[1].position.x, 7);
}

// The exposure is given as x, y, width, height: 10, 20, 30, 5 covers 10 to 40 and 20 to 25. Its
// union with {50, 8, 60, 12} is left 10, top 8, right 60, bottom 25, delivered as a single paint.
TEST_F(XWindowSystem, ExposuresAndInvalidationsArePaintedOnceAsTheirUnion) {
    XClearArea(display, childId(), 10, 20, 30, 5, True);
    XSync(display, False);
    const platform::Rect asked{50, 8, 60, 12};
    platform::invalidateWindow(child, &asked);
    platform::pumpEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, platform::MessageKind::paint);
    const platform::Rect& area = received[0].paintArea;
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.top, 8);
    EXPECT_EQ(area.right, 60);
    EXPECT_EQ(area.bottom, 25);
    // A second pump must find no paint left over from either source.
    platform::pumpEvents();
    EXPECT_EQ(received.size(), 1u) << "nothing waits any more";
}

// After the resize to 100 by 50 the child still starts at the host's screen origin, so its rect is
// (30, 40) to (130, 90); screen (35, 47) is client (5, 7).
TEST_F(XWindowSystem, GeometryIsInScreenPixelsAndResizingKeepsThePlace) {
    EXPECT_EQ(platform::parentOf(child), asWindow(host));
    EXPECT_EQ(platform::parentOf(asWindow(host)), nullptr) << "the root is the screen";
    EXPECT_EQ(platform::classNameOf(child), "TestClass");
    EXPECT_TRUE(platform::hasCaptionOrBorder(asWindow(host)));
    EXPECT_FALSE(platform::hasCaptionOrBorder(child));
    platform::resizeWindow(child, 100, 50);
    const platform::Rect r = platform::windowScreenRect(child);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 130);
    EXPECT_EQ(r.bottom, 90);
    const platform::Point inside = platform::screenToClient(child, platform::Point{35, 47});
    EXPECT_EQ(inside.x, 5);
    EXPECT_EQ(inside.y, 7);
}

TEST_F(XWindowSystem, InAWindowWithAlphaThePixelsAreOpaque) {
    // Asks the server for a 32-bit TrueColor visual; the test stops if the virtual server offers
    // none.
    XVisualInfo wanted{};
    wanted.screen = DefaultScreen(display);
    wanted.depth = 32;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(
        display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
    ASSERT_NE(found, nullptr) << "the virtual server offers a 32-bit visual";
    Visual* visual = found[0].visual;
    XFree(found);
    XSetWindowAttributes settings{};
    // override_redirect keeps the window manager from placing the window. A window on a visual
    // other than the default needs its own colormap and border pixel, or XCreateWindow fails.
    settings.override_redirect = True;
    settings.colormap = XCreateColormap(display, DefaultRootWindow(display), visual, AllocNone);
    settings.border_pixel = 0;
    const ::Window translucent =
        XCreateWindow(display, DefaultRootWindow(display), 400, 300, 60, 40, 0, 32, InputOutput,
                      visual, CWOverrideRedirect | CWColormap | CWBorderPixel, &settings);
    XMapWindow(display, translucent);
    XSync(display, False);
    const platform::Window inside =
        platform::createChildWindow("TestClass", asWindow(translucent), 60, 40);
    ASSERT_NE(inside, nullptr);
    platform::setWindowUserData(inside, &received);
    platform::pumpEvents(); // its first paint shows its surface: black
    XImage* image =
        XGetImage(display, static_cast<::Window>(reinterpret_cast<std::uintptr_t>(inside)), 0, 0,
                  60, 40, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // 0xFF000000 is black with its alpha byte full: the painted pixels must be opaque even inside
    // a window that has an alpha channel.
    EXPECT_EQ(XGetPixel(image, 30, 20), 0xFF000000ul);
    XDestroyImage(image);
    // Cleanup runs child first, then the parent, then the colormap the parent used.
    platform::destroyWindow(inside);
    XDestroyWindow(display, translucent);
    XFreeColormap(display, settings.colormap);
}

TEST_F(XWindowSystem, ThePointerIsReadFromTheServer) {
    // The pointer is moved over the test's connection; cursorPosition must ask the server for it
    // and report the new place.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 123, 234);
    XSync(display, False);
    const platform::Point at = platform::cursorPosition();
    EXPECT_EQ(at.x, 123);
    EXPECT_EQ(at.y, 234);
    EXPECT_FALSE(platform::isDown(platform::InputKey::leftButton));
}

// Destroying the host also destroys its child on the server. The backend must deliver exactly one
// destroy message and drop the window's user data.
TEST_F(XWindowSystem, TheHostDestroyingItsWindowReachesTheProcedureOnce) {
    XDestroyWindow(display, host);
    XSync(display, False);
    // host is zeroed so TearDown does not destroy the window a second time, and child is zeroed
    // below for the same reason.
    host = 0;
    platform::pumpEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, platform::MessageKind::destroy);
    EXPECT_EQ(platform::windowUserData(child), nullptr) << "the window is forgotten";
    platform::destroyWindow(child); // a stale handle: nothing happens
    EXPECT_EQ(received.size(), 1u);
    child = nullptr;
}

} // namespace
