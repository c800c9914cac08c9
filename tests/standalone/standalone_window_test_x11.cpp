// The standalone program's window under a virtual X server: it shows the picture exactly, its
// title names the program, keys 1-4 choose the program, the two piano rows play (a held key's
// repeats start nothing, its release ends the note), and closing it ends the program.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "host/plugin_host.h"
#include "tests/editor/picture.h"
#include "tests/editor/xvfb_server.h"
#include "tests/standalone/jack_fixture.h"
#include "tools/snapshot/x_image_pixel_x11.h"

namespace {

using namespace standalonetest;
using editortest::differingPixels;
using editortest::kPictureHeight;
using editortest::kPictureWidth;
using std::chrono::seconds;

// Period of the test server and block size of the reference render below.
constexpr std::int32_t kPeriod = 256;
// 188 × 256 = 48128 frames, a little over a second at 48000 Hz, and a whole number of periods, so
// the reference loop covers it exactly.
constexpr std::int32_t kLength = 188 * kPeriod; // about a second

class StandaloneWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(xvfb.error(), "");
        ASSERT_TRUE(server.ready());
        // The test's own connection to the virtual display, used to find the program's window,
        // read it and send it events.
        display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // The program's top-level window (WM_CLASS "plomtrill"), or 0.
    Window findWindow() {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        // XQueryTree lists only the root's direct children; the loop looks for the program's
        // top-level window among them.
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i) {
            XClassHint kind{};
            // A successful XGetClassHint returns two strings that must each be given back with
            // XFree; only res_name is compared.
            if (XGetClassHint(display, children[i], &kind)) {
                if (std::strcmp(kind.res_name, "plomtrill") == 0) found = children[i];
                XFree(kind.res_name);
                XFree(kind.res_class);
            }
        }
        if (children) XFree(children);
        return found;
    }

    std::string title(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        // Requests up to 1024 32-bit units of _NET_WM_NAME as UTF8_STRING; for this 8-bit data,
        // items is the byte count, so the UTF-8 title is copied byte for byte.
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0,
                               1024, False, XInternAtom(display, "UTF8_STRING", False), &type,
                               &format, &items, &after, &data) == Success &&
            data) {
            text.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        return text;
    }

    long differingFromPicture(Window window) {
        XImage* image =
            XGetImage(display, window, 0, 0, kPictureWidth, kPictureHeight, AllPlanes, ZPixmap);
        // Returning -1 when the image cannot be taken never equals 0, so a waitFor on this keeps
        // trying.
        if (!image) return -1;
        const long differing =
            differingPixels([&](int x, int y) { return snapshot::rgbOf(image, x, y); });
        XDestroyImage(image);
        return differing;
    }

    void sendKey(Window window, KeySym symbol, bool press) {
        XEvent event{};
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        // The keycode comes from the keysym through the display's current keymap, so each key
        // arrives as the program would see it typed.
        event.xkey.keycode = XKeysymToKeycode(display, symbol);
        XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
        // Flushes at once, so each event reaches the server before the test starts waiting on its
        // effect.
        XFlush(display);
    }

    std::vector<std::string> environment(const std::string& config) const {
        // Every program started here sees the test's JACK server, its own settings folder and the
        // virtual display.
        return {server.environment(), "XDG_CONFIG_HOME=" + config, "DISPLAY=" + xvfb.display()};
    }

    editortest::XvfbServer xvfb;
    JackServer server{48000, kPeriod};
    Display* display = nullptr;
};

TEST_F(StandaloneWindow, ShowsThePictureTitledWithTheProgramThatKeysOneToFourChoose) {
    const std::string config = freshFolder("window");
    // Starts on program 1, so the first title is that program's; no --no-gui, so a window is made.
    Child program({programPath(), "--program", "1"}, environment(config), config + "/stderr");
    Window window = 0;
    // The assignment inside the lambda keeps the found window for the steps after the wait.
    ASSERT_TRUE(waitFor([&] { return (window = findWindow()) != 0; }))
        << readFile(config + "/stderr");
    // The window exists before it is mapped, and only a viewable one has pixels to read.
    XWindowAttributes attributes{};
    ASSERT_TRUE(waitFor([&] {
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }));
    EXPECT_EQ(attributes.width, kPictureWidth);
    EXPECT_EQ(attributes.height, kPictureHeight);
    EXPECT_TRUE(waitFor([&] { return differingFromPicture(window) == 0; }, seconds(5)))
        << differingFromPicture(window) << " pixels differ";
    EXPECT_TRUE(waitFor([&] { return title(window) == "PlomTrill \u2014 Nokiak Kwak"; }))
        << title(window);

    // Keys 1-4 choose programs 0-3: key 3 gives program 2 with "2\n" remembered, while key 5,
    // outside that range, leaves program 3 and its file as they were.
    const struct {
        KeySym key;
        const char* title;
        const char* remembered;
    } keys[] = {{XK_3, "PlomTrill \u2014 Marimba Plom", "2\n"},
                {XK_4, "PlomTrill \u2014 Interference coin", "3\n"},
                {XK_5, "PlomTrill \u2014 Interference coin", "3\n"},
                {XK_1, "PlomTrill \u2014 Plomtrill Default", "0\n"}};
    for (const auto& k : keys) {
        sendKey(window, k.key, true);
        sendKey(window, k.key, false);
        EXPECT_TRUE(waitFor([&] { return title(window) == k.title; }, seconds(5))) << title(window);
        // The settings file must follow each change of program, not only the title.
        EXPECT_TRUE(waitFor([&] {
            return readFile(config + "/plomtrill/program") == k.remembered;
        })) << k.title;
    }

    // Closing the window ends the program.
    XEvent close{};
    // Sends what a window manager sends to close a window: a WM_PROTOCOLS client message, format
    // 32, with WM_DELETE_WINDOW as its first datum.
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With propagate False and an empty event mask, XSendEvent delivers the message to the client
    // that created the window, the program.
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    EXPECT_EQ(program.wait(seconds(5)), 0) << readFile(config + "/stderr");
    // After the exit no top-level window with the program's class is left.
    EXPECT_EQ(findWindow(), 0u);
}

TEST_F(StandaloneWindow, DisplayGoingAwayIsSaidAndEndsTheProgram) {
    // A second virtual X server of its own, held by a pointer so that it can be destroyed while
    // the program runs; the fixture's server stays up.
    auto lost = std::make_unique<editortest::XvfbServer>();
    ASSERT_EQ(lost->error(), "");
    const std::string config = freshFolder("display-lost");
    Child program({programPath(), "--name", "windowed"},
                  {server.environment(), "XDG_CONFIG_HOME=" + config, "DISPLAY=" + lost->display()},
                  config + "/stderr");
    ASSERT_TRUE(waitUntilPlaying(config + "/stderr"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the window is up
    // Destroying this server object is what takes the display away from the running program here.
    lost.reset();
    // Exit status 6 is what this test requires when the display goes away.
    EXPECT_EQ(program.wait(seconds(5)), 6);
    const std::string said = readFile(config + "/stderr");
    EXPECT_NE(said.find("\nplomtrill: the X display went away\n"), std::string::npos) << said;
    // Opened only after the program has ended, to count what it left on the server.
    jack_client_t* watcher = server.openClient("watcher");
    ASSERT_NE(watcher, nullptr);
    // Closed by the program, not dropped by the server after its client timeout.
    EXPECT_TRUE(waitFor([&] { return portCount(watcher, "windowed") == 0; }, seconds(1)));
    jack_client_close(watcher);
}

// The VST 2 face's render of note 60 at velocity 100 from frame on, released at frame off.
std::vector<float> vstNote(std::int32_t on, std::int32_t off) {
    std::string error;
    // Loads the plugin from its default path; a load failure fails the test and gives an empty
    // render.
    auto vst = host::PluginInstance::load(host::defaultPluginPath(), error);
    EXPECT_NE(vst, nullptr) << error;
    if (!vst) return {};
    vst->start(48000.0f, kPeriod);
    std::vector<float> all, left, right;
    // The note on and off are sent only at block starts, so on and off must be multiples of
    // kPeriod to take effect, and an off of -1 is never reached, holding the note to the end.
    for (std::int32_t start = 0; start < kLength; start += kPeriod) {
        if (start == on) vst->sendMidi({{0, 0x90, 60, 100}});
        if (start == off) vst->sendMidi({{0, 0x80, 60, 0}});
        vst->render(kPeriod, left, right);
        // Only the left channel is kept, the one the tape's left is compared with.
        all.insert(all.end(), left.begin(), left.end());
    }
    return all;
}

TEST_F(StandaloneWindow, HeldKeyPlaysOneNoteUntilItsRelease) {
    const std::string config = freshFolder("keys");
    // No events are played from the tape; it only records kLength frames of the program's output.
    KeysAndTape tape(server, {}, kLength);
    ASSERT_TRUE(tape.ready()) << tape.error();
    Child program({programPath()}, environment(config), config + "/stderr");
    Window window = 0;
    // Waits both for the window and for the tape's connection, so recording can start at once.
    ASSERT_TRUE(waitFor([&] { return (window = findWindow()) != 0 && tape.connected(); }))
        << readFile(config + "/stderr");
    tape.start();
    // More than 2000 frames of silence are on the tape before the press, so the note's start can
    // be found.
    ASSERT_TRUE(waitFor([&] { return tape.recorded() > 2000; }));
    // A held key as a server with detectable auto-repeat (Xvfb's XKB) sends it: presses only.
    sendKey(window, XK_a, true);
    // Five more presses 40 ms apart with no release between them stand for the held key's repeats.
    for (int repeat = 0; repeat < 5; ++repeat) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        sendKey(window, XK_a, true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The key goes up after about 5 × 40 + 100 = 300 ms.
    sendKey(window, XK_a, false);
    ASSERT_TRUE(waitFor([&] { return tape.finished(); }));
    // The frame-by-frame comparisons below hold only if the tape missed no cycle.
    ASSERT_TRUE(tape.gapless());

    std::int32_t on = 0;
    while (on < kLength && tape.left[static_cast<std::size_t>(on)] == 0.0f)
        ++on;
    ASSERT_LT(on, kLength) << "the key played nothing";
    // Rounds down to a cycle's start: a first sound at frame 5000 gives 5000 - 5000 % 256 = 4864.
    on -= on % kPeriod; // the computer keyboard plays at a cycle's start
    // The release: the first cycle where the held note no longer matches.
    const std::vector<float> held = vstNote(on, -1);
    ASSERT_EQ(held.size(), tape.left.size());
    std::int32_t off = on;
    // Compares bytes, so each sample must match the held reference bit for bit; the first
    // difference marks the release's cycle.
    while (off < kLength &&
           std::memcmp(&held[static_cast<std::size_t>(off)],
                       &tape.left[static_cast<std::size_t>(off)], sizeof(float)) == 0)
        ++off;
    ASSERT_LT(off, kLength) << "the key was never released";
    off -= off % kPeriod;
    // Held 300 ms; the press and the release each wait for the program's next look.
    EXPECT_GT(off - on, 48000 * 150 / 1000) << "released before the key went up";
    // The whole tape must equal one reference note started at on and released at off, so a repeat
    // that started a new note would differ somewhere.
    EXPECT_EQ(std::memcmp(vstNote(on, off).data(), tape.left.data(), kLength * sizeof(float)), 0)
        << "not one note from frame " << on << " released at " << off;
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(seconds(5)), 0);
}

} // namespace
