// The LV2 UI as an LV2 host meets it: lilv finds the UI and its library in the built bundle,
// a virtual X server holds the host's windows, the UI is made with the host window as its
// parent, idled through its idle interface, and the pixels of its window are read back.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>

#include "tests/editor/host_window_x11.h"
#include "tests/editor/picture.h"
#include "tests/editor/picture_x11.h"
#include "tests/editor/xvfb_server.h"
#include "tests/lv2/bundle_under_test.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tools/snapshot/x_image_pixel_x11.h"

using namespace editortest;

namespace {

using lv2test::bundlePath;
using lv2test::kUri;

// Shared by every test of the suite: made in SetUpTestSuite before the UI library, and reset after
// it.
std::unique_ptr<XvfbServer> server;

// The UI library as lilv finds it: the bundle's UI of class X11UI and its binary.
struct UiLibrary {
    std::string error;
    std::string uri;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;

    // Uses lilv only to find the X11 UI's URI and binary path, frees the whole world, and only
    // then loads the binary. If several UIs are X11 UIs, the last one found wins.
    UiLibrary() {
        LilvWorld* world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath().c_str());
        lilv_world_load_bundle(world, bundle);
        LilvNode* pluginUri = lilv_new_uri(world, kUri);
        LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
        const LilvPlugin* plugin =
            lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
        LilvUIs* uis = plugin ? lilv_plugin_get_uis(plugin) : nullptr;
        std::string path;
        if (uis) LILV_FOREACH(uis, i, uis) {
                const LilvUI* ui = lilv_uis_get(uis, i);
                if (!lilv_ui_is_a(ui, x11)) continue;
                uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
                char* file =
                    lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
                path = file;
                lilv_free(file);
            }
        if (uis) lilv_uis_free(uis);
        lilv_node_free(x11);
        lilv_node_free(pluginUri);
        lilv_node_free(bundle);
        lilv_world_free(world);
        // An empty path covers three cases: a plug-in lilv did not find, one with no UIs, and one
        // whose UIs include no X11 UI.
        if (path.empty()) {
            error = "the bundle names no X11 UI for " + std::string(kUri);
            return;
        }
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            error = dlerror();
            return;
        }
        using Entry = const LV2UI_Descriptor* (*)(std::uint32_t);
        auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2ui_descriptor"));
        descriptor = entry ? entry(0) : nullptr;
        // Index 0 must be the very UI lilv named. Otherwise error is set, while the library stays
        // open until the destructor.
        if (!descriptor || uri != descriptor->URI) error = "no descriptor of " + uri;
    }
    ~UiLibrary() {
        if (library) dlclose(library);
    }
};

std::unique_ptr<UiLibrary> ui;

class LV2UiInXWindow : public ::testing::Test {
  protected:
    // DISPLAY points at the virtual server before the UI library loads. When the server did not
    // start, DISPLAY is left as it was, and SetUp reports the server's error for each test.
    static void SetUpTestSuite() {
        server = std::make_unique<XvfbServer>();
        if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
        ui = std::make_unique<UiLibrary>();
    }
    static void TearDownTestSuite() {
        // The UI library is closed before the X server goes.
        ui.reset();
        server.reset();
    }

    void SetUp() override {
        ASSERT_FALSE(server->display().empty()) << server->error();
        ASSERT_TRUE(ui->error.empty()) << ui->error;
        // The test's own connection, used to make host windows and read pixels back. The UI
        // reaches the server through DISPLAY, as the no-display test shows.
        display = XOpenDisplay(server->display().c_str());
        ASSERT_NE(display, nullptr);
        idle = static_cast<const LV2UI_Idle_Interface*>(
            ui->descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
    }
    void TearDown() override {
        // display stays null when SetUp stopped before opening it, and then no window was made.
        if (!display) return;
        for (Window w : windows)
            XDestroyWindow(display, w);
        XCloseDisplay(display);
    }

    // A mapped top-level window at x on the screen, as big as the picture.
    Window makeTopLevel(int x = 0) {
        const Window made =
            editortest::mappedTopLevelWindow(display, x, 0, kPictureWidth, kPictureHeight);
        // Recorded so TearDown destroys it; a test that destroys a window itself must drop it from
        // this list.
        windows.push_back(made);
        return made;
    }

    // The UI made in parent (null: no parent feature), with the resize feature recording
    // what the UI asks for.
    LV2UI_Handle instantiate(void* parent, LV2UI_Widget* widget) {
        // The parent feature carries the X window ID in its pointer. The resize feature is always
        // offered, with recordSize as its callback.
        LV2_Feature parentFeature{LV2_UI__parent, parent};
        LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        std::vector<const LV2_Feature*> features{&resizeFeature};
        // A null parent leaves the feature out entirely, rather than offering it with null data.
        if (parent) features.push_back(&parentFeature);
        features.push_back(nullptr);
        // The UI gets no write function and no controller.
        return ui->descriptor->instantiate(ui->descriptor, kUri, bundlePath().c_str(), nullptr,
                                           nullptr, widget, features.data());
    }

    std::vector<Window> childrenOf(Window window) {
        return editortest::childWindowsOf(display, window);
    }

    // Pixels of window that differ from the picture (-1: not a window of the picture's size).
    long differingFromPicture(Window window) {
        return editortest::windowDifferingFromPicture(display, window);
    }

    // Idles the UI as a host does until its window shows the picture (at most 20 calls).
    long idleUntilPainted(LV2UI_Handle handle, Window window) {
        long differing = -1;
        // Stops on the first idle after which no pixel differs, or after 20 calls. The last count
        // is answered, so -1 means the window never had the picture's size.
        for (int call = 0; call < 20 && differing != 0; ++call) {
            // The idle interface answers non-zero once the UI has closed, so each call must answer
            // 0.
            EXPECT_EQ(idle->idle(handle), 0);
            differing = differingFromPicture(window);
        }
        return differing;
    }

    // Static because LV2UI_Resize takes a plain function. The handle is this fixture, as set in
    // resize.
    static int recordSize(LV2UI_Feature_Handle handle, int width, int height) {
        auto* self = static_cast<LV2UiInXWindow*>(handle);
        self->askedWidth = width;
        self->askedHeight = height;
        return 0;
    }

    static void* asParent(Window window) {
        // An X Window is an integer ID; it passes through uintptr_t so it fits in a pointer.
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
    }

    Display* display = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    std::vector<Window> windows;
    LV2UI_Resize resize{this, &LV2UiInXWindow::recordSize};
    int askedWidth = 0, askedHeight = 0;
};

TEST_F(LV2UiInXWindow, ShowsThePictureInTheHostsWindowAndAsksForItsSize) {
    const Window host = makeTopLevel();
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = instantiate(asParent(host), &widget);
    ASSERT_NE(handle, nullptr);
    const auto children = childrenOf(host);
    // The UI makes exactly one child window in the host window, and that child is the widget
    // handed back.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(widget), children[0]) << "the widget is its window";
    EXPECT_EQ(askedWidth, kPictureWidth);
    EXPECT_EQ(askedHeight, kPictureHeight);
    EXPECT_EQ(idleUntilPainted(handle, children[0]), 0);
    idle->idle(handle);
    EXPECT_EQ(differingFromPicture(children[0]), 0) << "idle leaves the picture as it is";
    ui->descriptor->cleanup(handle);
    // Cleanup must take the child window away with it.
    EXPECT_TRUE(childrenOf(host).empty());
}

TEST_F(LV2UiInXWindow, TwoInstancesLiveAndGoInEitherOrder) {
    for (const bool firstGoesFirst : {true, false}) {
        // The windows of both passes, four in all, stay in windows until TearDown destroys them.
        const Window hosts[2] = {makeTopLevel(0), makeTopLevel(500)};
        LV2UI_Handle handles[2] = {};
        Window shown[2] = {};
        for (int i = 0; i < 2; ++i) {
            LV2UI_Widget widget = nullptr;
            handles[i] = instantiate(asParent(hosts[i]), &widget);
            ASSERT_NE(handles[i], nullptr) << i;
            shown[i] = static_cast<Window>(reinterpret_cast<std::uintptr_t>(widget));
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(idleUntilPainted(handles[i], shown[i]), 0) << i;
        // The first pass cleans up instance 0 first and the second pass instance 1, so either
        // order is tried while the other instance lives.
        const int first = firstGoesFirst ? 0 : 1, second = 1 - first;
        ui->descriptor->cleanup(handles[first]);
        EXPECT_TRUE(childrenOf(hosts[first]).empty());
        // The other one goes on showing and repainting what the server lost.
        XClearArea(display, shown[second], 0, 0, 0, 0, True);
        EXPECT_EQ(idleUntilPainted(handles[second], shown[second]), 0);
        ui->descriptor->cleanup(handles[second]);
        EXPECT_TRUE(childrenOf(hosts[second]).empty());
    }
}

TEST_F(LV2UiInXWindow, WhatIsNotAParentWindowFailsCleanly) {
    const Window host = makeTopLevel();
    // Made and destroyed at once so its ID names no window. It leaves the list so TearDown does
    // not destroy it twice, and XSync makes sure the server has destroyed it before the UI is
    // asked.
    const Window gone = makeTopLevel();
    XDestroyWindow(display, gone);
    windows.pop_back();
    XSync(display, False);
    // Null offers no parent feature at all; the two fixed values are arbitrary IDs.
    const std::vector<void*> notParents{
        nullptr, // no parent feature at all
        reinterpret_cast<void*>(std::uintptr_t{0x12345678}),
        reinterpret_cast<void*>(std::uintptr_t{0xFFFFFFFF}),
        asParent(gone),
    };
    for (void* parent : notParents) {
        LV2UI_Widget widget = nullptr;
        EXPECT_EQ(instantiate(parent, &widget), nullptr) << parent;
    }
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = instantiate(asParent(host), &widget);
    ASSERT_NE(handle, nullptr) << "a real window still works afterwards";
    // at(0) throws, failing the test, if the UI made no child window.
    EXPECT_EQ(idleUntilPainted(handle, childrenOf(host).at(0)), 0);
    ui->descriptor->cleanup(handle);
}

TEST_F(LV2UiInXWindow, WithoutADisplayInstantiateFailsCleanly) {
    const Window host = makeTopLevel();
    const std::string saved = server->display();
    // The UI must fail with DISPLAY unset, even though the host window exists on the test's own
    // connection.
    unsetenv("DISPLAY");
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(instantiate(asParent(host), &widget), nullptr);
    setenv("DISPLAY", saved.c_str(), 1);
    // The failed attempt must leave no child window behind, and the restored DISPLAY must let the
    // next instantiate succeed.
    EXPECT_TRUE(childrenOf(host).empty());
    LV2UI_Handle handle = instantiate(asParent(host), &widget);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(idleUntilPainted(handle, childrenOf(host).at(0)), 0);
    ui->descriptor->cleanup(handle);
}

} // namespace
