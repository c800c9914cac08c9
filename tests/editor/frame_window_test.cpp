// The frame in a host's window on the in-memory window system: its window class, painting,
// messages, idle redraws, focus, sizing through the host or by itself, cursors and position.
#include "gui/draw_context.h"
#include "tests/editor/headless_fixture.h"
#include "tests/editor/picture.h"

#include <cctype>

#include "gui/bitmap.h"
#include "platform/soft/pixels.h"
#include "resources/background_picture.h"

using gui::CBox;
using gui::CFrame;
using gui::CPos;
using platform::headless::childrenOf;
using platform::headless::windowSurface;
using namespace editortest;

namespace {

// The frame's box has the reference picture's size, so its window is as large as the picture.
const CBox kPictureBox{0, 0, kPictureWidth, kPictureHeight};

// The editor side of a frame, answering the host's size request as told.
class FakeEditor : public gui::CFrameEditor {
  public:
    // No plug-in editor object lies behind this fake.
    AEffGUIEditor* guiEditor() override { return nullptr; }
    void runIdleCycle() override { ++idleCycles; }
    bool beginEdit(std::int32_t) override { return true; }
    bool endEdit(std::int32_t) override { return true; }
    // Each request is recorded so tests can see whether and how often the host was asked; the
    // returned flag decides whether the frame resizes its own window and its parent windows.
    bool hostSizedWindow(std::int32_t width, std::int32_t height) override {
        sizeRequests.push_back({width, height});
        return hostAgrees;
    }
    bool hostAgrees = false;
    int idleCycles = 0;
    // Widths and heights of the size requests, in the order they arrived.
    std::vector<std::pair<int, int>> sizeRequests;
};

// Turns a window's screen rectangle into its size at the origin; for example {100, 50, 590, 350}
// gives {0, 0, 490, 300}.
platform::Rect sizeOf(platform::Window window) {
    const platform::Rect r = platform::windowScreenRect(window);
    return platform::Rect{0, 0, r.right - r.left, r.bottom - r.top};
}

bool sameSize(platform::Window window, std::int32_t width, std::int32_t height) {
    const platform::Rect r = sizeOf(window);
    return r.right == width && r.bottom == height;
}

using FrameWindow = HostWindow;

TEST_F(FrameWindow, ClassIsRegisteredOnceAndGoesWithTheLastFrame) {
    auto* first = new CFrame(kPictureBox, host, nullptr);
    const std::string name = CFrame::windowClassName();
    // The name is "Plugin" followed by two hex digits per byte of a pointer, so 22 characters
    // where pointers are 8 bytes.
    ASSERT_EQ(name.size(), 6 + 2 * sizeof(void*));
    EXPECT_EQ(name.substr(0, 6), "Plugin");
    for (char c : name.substr(6))
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c)) << name;
    EXPECT_TRUE(platform::headless::isClassRegistered(name));
    auto* second = new CFrame(kPictureBox, host, nullptr);
    // The second frame reuses the registration; the user count goes up instead of a new class
    // being made.
    EXPECT_EQ(CFrame::windowClassUsers(), 2);
    // Each frame gets its own child window of the host, created with the shared class.
    ASSERT_EQ(childrenOf(host).size(), 2u);
    EXPECT_EQ(platform::classNameOf(childrenOf(host)[0]), name);
    first->dropReference();
    // Dropping one frame only lowers the user count; the class stays registered while any frame
    // still uses it.
    EXPECT_TRUE(platform::headless::isClassRegistered(name)) << "the second frame still uses it";
    second->dropReference();
    EXPECT_FALSE(platform::headless::isClassRegistered(name));
    EXPECT_EQ(CFrame::windowClassUsers(), 0);
    EXPECT_TRUE(childrenOf(host).empty());
    // Whatever OLE start-ups the frames made have all been matched by shutdowns once the last
    // frame is gone.
    EXPECT_EQ(platform::headless::oleInitializations(), 0) << "OLE start-ups are balanced";
}

TEST_F(FrameWindow, WithoutAParentWindowThereIsNoWindowAndNoDropRegistration) {
    // Without a parent, no window is made and the class is not registered, yet the frame still
    // reports itself open.
    auto* frame = new CFrame(kPictureBox, nullptr, nullptr);
    EXPECT_EQ(frame->getWindow(), nullptr);
    EXPECT_FALSE(frame->isDropActive());
    EXPECT_TRUE(frame->getOpenFlag());
    EXPECT_EQ(CFrame::windowClassUsers(), 0);
    EXPECT_FALSE(frame->setDropActive(true)) << "no window to register";
    frame->dropReference();
}

TEST_F(FrameWindow, AForeignHandleIsNeverFollowed) {
    // Bytes that are not a window are passed as the parent handle; the frame gets no window and,
    // as the loop checks, writes none of those bytes.
    alignas(8) unsigned char notAWindow[64] = {};
    auto* frame = new CFrame(kPictureBox, notAWindow, nullptr);
    EXPECT_EQ(frame->getWindow(), nullptr);
    frame->dropReference();
    EXPECT_EQ(CFrame::windowClassUsers(), 0);
    for (unsigned char byte : notAWindow)
        ASSERT_EQ(byte, 0);
}

TEST_F(FrameWindow, FirstPaintShowsTheBackgroundPictureExactly) {
    resources::registerBackgroundPicture();
    auto* picture = new gui::CBitmap(resources::kBackgroundPictureId);
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    frame->setBackground(picture);
    // The test drops its reference once the frame has the picture; the paint below still shows it.
    picture->dropReference();
    pumpPaints();
    const platform::Image shown = windowSurface(frame->getWindow());
    // differingPixels gets a reader for the window surface and must find no pixel that differs.
    EXPECT_EQ(differingPixels([&](int x, int y) { return platform::soft::pixel(shown, x, y); }), 0);
    EXPECT_EQ(platform::headless::pendingPaints(), 0);

    // Without an update area the paint message goes on to default processing.
    const int defaulted = platform::headless::defaultProcessed(platform::MessageKind::paint);
    // A paint message with no update area is not handled and goes on to default processing, which
    // the count rising by one confirms.
    EXPECT_FALSE(platform::headless::sendMessage(frame->getWindow(),
                                                 platform::Message{platform::MessageKind::paint}));
    EXPECT_EQ(platform::headless::defaultProcessed(platform::MessageKind::paint), defaulted + 1);
    frame->dropReference();
}

TEST_F(FrameWindow, IdleRedrawsDirtyViewsOnlyAfterTheFirstPaint) {
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    auto* view = new RecordingView(CBox{10, 10, 50, 50});
    frame->addView(view);
    view->setDirty(true);
    // Before the first paint, idle leaves the dirty view undrawn.
    frame->idle();
    EXPECT_EQ(view->draws, 0) << "nothing before the window was painted once";
    pumpPaints();
    // The first paint may draw the view more than once, so later checks count from the number seen
    // here.
    const int painted = view->draws;
    EXPECT_GE(painted, 1);
    view->setDirty(true);
    // One idle redraws a dirty view once and clears its flag, so the next idle adds nothing.
    frame->idle();
    EXPECT_EQ(view->draws, painted + 1);
    EXPECT_FALSE(view->isDirty());
    frame->idle();
    EXPECT_EQ(view->draws, painted + 1) << "clean views are left alone";
    frame->dropReference();
}

TEST_F(FrameWindow, WheelNotchesReachTheViewUnderThePointerAndTheSystem) {
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    auto* view = new RecordingView(CBox{10, 10, 60, 60});
    frame->addView(view);
    const platform::Window window = frame->getWindow();
    // The host window's origin is added, so wheel(20, 20, ...) sends the screen point (120, 70),
    // inside view's box 10..60 in frame coordinates.
    const auto wheel = [&](std::int32_t x, std::int32_t y, std::int32_t delta) {
        // Wheel positions are screen points; the host window is at (100, 50).
        return platform::headless::sendMessage(
            window, platform::Message{platform::MessageKind::wheel, {100 + x, 50 + y}, delta});
    };
    const int defaulted = platform::headless::defaultProcessed(platform::MessageKind::wheel);
    // A delta of 120 reaches the view as 1.0, -120 as -1.0 and 240 as 2.0; each call still answers
    // false.
    EXPECT_FALSE(wheel(20, 20, 120));
    EXPECT_FALSE(wheel(20, 20, -120));
    EXPECT_FALSE(wheel(20, 20, 240));
    EXPECT_EQ(view->wheels, (std::vector<float>{1.0f, -1.0f, 2.0f}))
        << "away from the user is positive";
    EXPECT_FALSE(wheel(200, 200, 120)) << "no view under the pointer";
    EXPECT_EQ(view->wheels.size(), 3u);
    // Four wheel messages were sent and default processing rose by four, whether a view took the
    // message or not.
    EXPECT_EQ(platform::headless::defaultProcessed(platform::MessageKind::wheel), defaulted + 4)
        << "the system sees every wheel message";
    frame->dropReference();
}

TEST_F(FrameWindow, TabMovesTheFocusAndShiftTabMovesItBack) {
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    gui::CKeyCode tab;
    tab.virt = gui::kVirtualKeyTab;
    // With no view wanting the focus, tab is not handled and gives -1.
    EXPECT_EQ(frame->onKeyDown(tab), -1) << "no view wants the focus";
    std::vector<RecordingView*> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(new RecordingView(CBox{10 * i, 0, 10 * i + 10, 10}));
        views.back()->setWantsFocus(true);
        frame->addView(views.back());
    }
    // Tab moves the focus in the order the views were added, first to views[0], then views[1];
    // shift-tab steps back to views[0].
    EXPECT_EQ(frame->onKeyDown(tab), 1);
    EXPECT_EQ(frame->getFocusView(), views[0]);
    EXPECT_EQ(frame->onKeyDown(tab), 1);
    EXPECT_EQ(frame->getFocusView(), views[1]);
    gui::CKeyCode shiftTab = tab;
    shiftTab.modifier = gui::kKeyModifierShift;
    EXPECT_EQ(frame->onKeyDown(shiftTab), 1);
    EXPECT_EQ(frame->getFocusView(), views[0]);
    views[0]->keyAnswer = 1;
    gui::CKeyCode letter;
    letter.character = 'a';
    // The focus view's own answer of 1 is returned for a key that is not tab.
    EXPECT_EQ(frame->onKeyDown(letter), 1) << "the focus view answers first";
    frame->dropReference();
}

// The frame holds container C (views A1, A2) and view B, all four wanting the focus.
TEST_F(FrameWindow, TabLeavesANestedContainerBothWays) {
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    auto* c = new gui::CViewContainer(CBox{0, 0, 100, 50});
    frame->addView(c);
    auto* a1 = new RecordingView(CBox{0, 0, 10, 10});
    auto* a2 = new RecordingView(CBox{20, 0, 30, 10});
    auto* b = new RecordingView(CBox{200, 0, 210, 10});
    for (RecordingView* view : {a1, a2, b})
        view->setWantsFocus(true);
    c->addView(a1);
    c->addView(a2);
    frame->addView(b);
    gui::CKeyCode tab;
    tab.virt = gui::kVirtualKeyTab;
    gui::CKeyCode shiftTab = tab;
    shiftTab.modifier = gui::kKeyModifierShift;
    const struct {
        gui::CKeyCode* key;
        std::int32_t answer;
        gui::CView* focus;
        const char* step;
    } steps[] = {
        {&tab, 1, a1, "tab into C"},
        {&tab, 1, a2, "tab within C"},
        {&tab, 1, b, "tab out of C to B"},
        {&shiftTab, 1, a2, "shift-tab from B back into C"},
        {&shiftTab, 1, a1, "shift-tab within C"},
        {&shiftTab, -1, nullptr, "shift-tab before the first: the focus goes"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(frame->onKeyDown(*step.key), step.answer) << step.step;
        EXPECT_EQ(frame->getFocusView(), step.focus) << step.step;
    }
    frame->dropReference(); // the frame and C release their children
}

TEST_F(FrameWindow, HostThatAgreesResizesOnlyTheFrameWindow) {
    FakeEditor editor;
    editor.hostAgrees = true;
    auto* frame = new CFrame(kPictureBox, host, &editor);
    // Asking for the current size returns false and never asks the host.
    EXPECT_FALSE(frame->setSize(kPictureWidth, kPictureHeight)) << "the current size";
    EXPECT_TRUE(editor.sizeRequests.empty());
    // The host is asked once with the new size and agrees, so only the frame's window changes to
    // 300 x 200 while the host window keeps the picture's size.
    EXPECT_TRUE(frame->setSize(300, 200));
    EXPECT_EQ(editor.sizeRequests, (std::vector<std::pair<int, int>>{{300, 200}}));
    EXPECT_TRUE(sameSize(frame->getWindow(), 300, 200));
    EXPECT_TRUE(sameSize(host, kPictureWidth, kPictureHeight));
    CBox bounds;
    // The frame's bounds follow the new size.
    EXPECT_EQ(frame->getBounds(bounds), (CBox{0, 0, 300, 200}));
    frame->dropReference();
}

TEST_F(FrameWindow, HostThatRefusesHasItsWindowsResizedUpToTheMdiClient) {
    FakeEditor editor;
    platform::headless::setDialogFrameHeight(3);
    // The client is 800 x 650, the child 490 x 300 and the panel 480 x 285, the same size as the
    // frame.
    const platform::Window client =
        platform::headless::createHostWindow("MDIClient", host, {100, 50, 900, 700});
    const platform::Window child =
        platform::headless::createHostWindow("MDIChild", client, {100, 50, 590, 350}, true);
    const platform::Window panel =
        platform::headless::createHostWindow("Panel", child, {100, 50, 580, 335});
    auto* frame = new CFrame(kPictureBox, panel, &editor);
    // The host refuses, so the frame resizes its own window and then the parents above it.
    EXPECT_TRUE(frame->setSize(300, 200));
    EXPECT_EQ(editor.sizeRequests.size(), 1u) << "the host was asked first";
    EXPECT_TRUE(sameSize(frame->getWindow(), 300, 200));
    EXPECT_TRUE(sameSize(panel, 300, 200));
    // The child keeps its border: 490 - 480 = 10 wide and 300 - 285 = 15 high, so it becomes 310 x
    // 215.
    EXPECT_TRUE(sameSize(child, 310, 215)) << "keeps its border of 10 x 15";
    EXPECT_TRUE(sameSize(client, 800, 650)) << "the MDI client is left alone";
    CBox bounds;
    EXPECT_EQ(frame->getBounds(bounds), (CBox{0, 0, 300, 200}));
    frame->dropReference();
}

TEST_F(FrameWindow, AbsurdBordersEndTheWalkWithoutUpdatingTheViewSize) {
    FakeEditor editor;
    // The window is 600 wide around a 480-wide frame, a border of 120 pixels.
    const platform::Window wide =
        platform::headless::createHostWindow("Wide", host, {100, 50, 700, 335});
    auto* frame = new CFrame(kPictureBox, wide, &editor);
    EXPECT_TRUE(frame->setSize(300, 200));
    EXPECT_TRUE(sameSize(frame->getWindow(), 300, 200));
    // With a border that large, the walk leaves the window at 600 x 285 while the frame's own
    // window still becomes 300 x 200.
    EXPECT_TRUE(sameSize(wide, 600, 285)) << "120 pixels of border: the walk stops";
    frame->dropReference();
}

TEST_F(FrameWindow, AfterTheHostDestroyedItsWindowTheFrameStopsAnswering) {
    const platform::Window panel =
        platform::headless::createHostWindow("Panel", host, {100, 50, 580, 335});
    auto* frame = new CFrame(kPictureBox, panel, nullptr);
    ASSERT_TRUE(frame->isDropActive());
    // The count before the host destroys the window lets the check below see whether one
    // registration was left behind.
    const int leftBehind = platform::headless::unrevokedDropTargets();
    platform::destroyWindow(panel);
    // Once the window is gone, the frame reports no drop target, not open, no window, and every
    // size or position query answers false.
    EXPECT_EQ(platform::headless::unrevokedDropTargets(), leftBehind)
        << "the registration went with the window";
    EXPECT_FALSE(frame->isDropActive());
    EXPECT_EQ(frame->getDropTarget(), nullptr);
    EXPECT_FALSE(frame->getOpenFlag());
    EXPECT_EQ(frame->getWindow(), nullptr);
    EXPECT_FALSE(frame->setSize(300, 200));
    std::int32_t x = 0, y = 0;
    EXPECT_FALSE(frame->getPosition(x, y));
    CBox size;
    EXPECT_FALSE(frame->getSize(size));
    frame->dropReference(); // must not touch the destroyed window
    EXPECT_EQ(CFrame::windowClassUsers(), 0);
}

TEST_F(FrameWindow, PositionIsTheOuterWindowInItsParent) {
    const platform::Window panel =
        platform::headless::createHostWindow("Panel", host, {110, 70, 590, 355});
    auto* frame = new CFrame(kPictureBox, panel, nullptr);
    std::int32_t x = -1, y = -1;
    EXPECT_TRUE(frame->getPosition(x, y));
    // getPosition reports the host window's origin (100, 50), not the panel's (110, 70) that the
    // frame sits in.
    EXPECT_EQ(x, 100) << "the window with a caption, in screen coordinates";
    EXPECT_EQ(y, 50);
    frame->dropReference();
}

// The frame's window sits in p; the size is p's rectangle in its grandparent's coordinates.
TEST_F(FrameWindow, SizeIsTheParentWindowInItsGrandparentsCoordinates) {
    struct Case {
        const char* tree;
        std::vector<platform::Rect> chain; // below the host window at (100, 50), outermost first
        CBox expected;
    };
    const Case cases[] = {
        {"p in the host window: its grandparent is the screen",
         {{110, 70, 590, 355}},
         {110, 70, 590, 355}},
        {"p in a panel in the host window",
         {{105, 60, 600, 360}, {130, 100, 610, 385}},
         {30, 50, 510, 335}},
    };
    for (const Case& c : cases) {
        platform::Window p = host;
        for (const platform::Rect& r : c.chain)
            p = platform::headless::createHostWindow("Panel", p, r);
        auto* frame = new CFrame(kPictureBox, p, nullptr);
        CBox size;
        EXPECT_TRUE(frame->getSize(size)) << c.tree;
        EXPECT_EQ(size, c.expected) << c.tree;
        CBox* viaPointer = &size;
        size = CBox{};
        // The pointer overload fills the same rectangle.
        EXPECT_TRUE(frame->getSize(viaPointer)) << c.tree;
        EXPECT_EQ(size, c.expected) << c.tree;
        frame->dropReference();
        // Destroying the host's first child removes this case's chain so the next case builds its
        // own from the host.
        platform::destroyWindow(childrenOf(host).at(0));
    }
}

TEST_F(FrameWindow, WithoutAWindowPositionAndSizeAnswerFalse) {
    auto* frame = new CFrame(kPictureBox, nullptr, nullptr);
    std::int32_t x = -7, y = -7;
    EXPECT_FALSE(frame->getPosition(x, y));
    // On failure, both outputs keep the values the caller put in.
    EXPECT_EQ(x, -7) << "left alone";
    CBox size{1, 2, 3, 4};
    EXPECT_FALSE(frame->getSize(size));
    EXPECT_EQ(size, (CBox{1, 2, 3, 4})) << "left alone";
    // A null pointer is answered with false.
    EXPECT_FALSE(frame->getSize(static_cast<CBox*>(nullptr)));
    frame->dropReference();
}

TEST_F(FrameWindow, CursorTypesAndTheRestoredDefault) {
    const platform::Cursor before = platform::currentCursor();
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    const struct {
        std::int32_t type;
        platform::CursorShape shape;
    } table[] = {
        {gui::kCursorWait, platform::CursorShape::wait},
        {gui::kCursorMove, platform::CursorShape::sizeAll},
        {gui::kCursorVSize, platform::CursorShape::sizeNS},
        {gui::kCursorHSize, platform::CursorShape::sizeWE},
        {gui::kCursorNESWSize, platform::CursorShape::sizeNESW},
        {gui::kCursorNWSESize, platform::CursorShape::sizeNWSE},
        {gui::kCursorNotAllowed, platform::CursorShape::notAllowed},
        {gui::kCursorHand, platform::CursorShape::hand},
    };
    // Each cursor type is set in turn and the shape now current must match its row.
    for (const auto& row : table) {
        frame->setCursor(row.type);
        EXPECT_EQ(platform::headless::shapeOf(platform::currentCursor()), row.shape) << row.type;
    }
    // kCursorCopy, kCursorDefault and 42 are not in the table, and each brings back the cursor
    // that was current before the frame existed.
    for (std::int32_t restoring :
         {std::int32_t{gui::kCursorCopy}, std::int32_t{gui::kCursorDefault}, 42}) {
        frame->setCursor(gui::kCursorHand);
        frame->setCursor(restoring);
        EXPECT_EQ(platform::currentCursor(), before) << restoring;
    }
    // A cursor left set when the frame is dropped is replaced by that original cursor.
    frame->setCursor(gui::kCursorWait);
    frame->dropReference();
    EXPECT_EQ(platform::currentCursor(), before) << "destruction restores it";
}

TEST_F(FrameWindow, ModalViewTakesTheInputAndOnlyOneAtATime) {
    auto* frame = new CFrame(kPictureBox, host, nullptr);
    auto* modal = new RecordingView(CBox{0, 0, 100, 100});
    auto* other = new RecordingView(CBox{0, 0, 10, 10});
    modal->keyAnswer = 7;
    EXPECT_TRUE(frame->setModalView(modal));
    // A second modal view is refused while one is set.
    EXPECT_FALSE(frame->setModalView(other)) << "one modal view at a time";
    gui::CKeyCode key;
    // Key presses go to the modal view, whose answer 7 the frame returns.
    EXPECT_EQ(frame->onKeyDown(key), 7);
    // The focus does not move while a modal view is set.
    EXPECT_FALSE(frame->advanceFocus(nullptr, false));
    EXPECT_EQ(frame->getViewUnderMouse(), modal);
    // Clearing the modal view succeeds, and the view is no longer a child of the frame.
    EXPECT_TRUE(frame->setModalView(nullptr));
    EXPECT_FALSE(frame->isChild(modal));
    modal->dropReference();
    other->dropReference();
    frame->dropReference();
}

} // namespace
