// Mouse presses through the frame's window procedure: the focus goes, the buttons are read
// through the button state (swapped buttons exchanged), a modal view's hit test decides, and
// views get the click at its position in frame coordinates.
#include "tests/editor/headless_fixture.h"

#include <initializer_list>
#include <utility>

using gui::CBox;
using gui::CFrame;
using gui::CPos;
using platform::InputKey;
using platform::MessageKind;
using namespace editortest;

namespace {

// Takes a click only with the right button, as a view with a context menu would.
class RightClickView : public RecordingView {
  public:
    using RecordingView::RecordingView;
    // Records the buttons of each call in order, then accepts only when the base hit test accepts
    // and the right-button bit is set; a left press at (60, 70) inside the box gives true from the
    // base but false here because kRButton is clear.
    bool hitTest(CPos where, std::int32_t buttons) override {
        hitTests.push_back(buttons);
        return RecordingView::hitTest(where, buttons) && (buttons & gui::kRButton) != 0;
    }
    std::vector<std::int32_t> hitTests;
};

// The frame is built on demand by makeFrame rather than in the constructor, so a test can set the
// button swap before the window class is registered.
class FrameMouse : public HostWindow {
  protected:
    // Drops the frame only if a test has not already handed it back, then releases every key and
    // clears the swap so the next test starts from the default input state.
    ~FrameMouse() override {
        if (frame) frame->dropReference();
        hold({});
        platform::headless::setButtonsSwapped(false);
    }
    void makeFrame() { frame = new CFrame(CBox{0, 0, 480, 285}, host, nullptr); }
    // Releases key codes 0 to 5 before setting the listed keys down, so each call states the whole
    // held set instead of adding to it; hold({}) releases them all.
    static void hold(std::initializer_list<InputKey> keys) {
        for (int key = 0; key < 6; ++key)
            platform::headless::setDown(static_cast<InputKey>(key), false);
        for (InputKey key : keys)
            platform::headless::setDown(key, true);
    }
    // Sends a press at the given client position with a zero third field; the result is what the
    // window procedure answered.
    bool press(MessageKind kind, std::int32_t x, std::int32_t y) {
        return platform::headless::sendMessage(frame->getWindow(),
                                               platform::Message{kind, {x, y}, 0});
    }

    CFrame* frame = nullptr;
};

TEST_F(FrameMouse, APressTakesTheFocusAwayAndReachesTheViewWhereItWas) {
    makeFrame();
    auto* view = new RecordingView(CBox{10, 10, 60, 60});
    auto* focused = new RecordingView(CBox{100, 100, 150, 150});
    focused->setWantsFocus(true);
    frame->addView(view);
    frame->addView(focused);
    // The focus is set first so the press can be seen to take it away.
    frame->setFocusView(focused);
    hold({InputKey::leftButton});
    // The default-processing count is read before the press so the check after it sees only what
    // the press caused.
    const int defaulted = platform::headless::defaultProcessed(MessageKind::leftButtonDown);
    EXPECT_TRUE(press(MessageKind::leftButtonDown, 20, 35));
    EXPECT_EQ(platform::headless::defaultProcessed(MessageKind::leftButtonDown), defaulted)
        << "handled: no default processing";
    EXPECT_EQ(frame->getFocusView(), nullptr);
    ASSERT_EQ(view->clicks.size(), 1u);
    // The frame's box starts at (0, 0) in its window, so the client pixel (20, 35) is the same
    // point in frame coordinates and lies inside view's box 10..60.
    EXPECT_EQ(view->clicks[0].where, (CPos{20, 35})) << "client pixels are frame coordinates";
    EXPECT_EQ(view->clicks[0].buttons, gui::kLButton);
    EXPECT_TRUE(view->clicks[0].withContext);
    EXPECT_TRUE(focused->clicks.empty());

    // The point (300, 200) is outside both boxes; the press still counts as handled although no
    // view gets it.
    EXPECT_TRUE(press(MessageKind::leftButtonDown, 300, 200)) << "over no view";
    EXPECT_EQ(view->clicks.size(), 1u);
    EXPECT_TRUE(focused->clicks.empty());
}

TEST_F(FrameMouse, EachPressReadsTheButtonsHeldWithSwappedButtonsExchanged) {
    struct Case {
        bool swapped;
        MessageKind message;
        std::initializer_list<InputKey> held;
        std::int32_t buttons;
        const char* what;
    };
    // With the swap on, a held left button is read as kRButton and a held right button as
    // kLButton; the last row has nothing held, so the buttons are 0 even though a left-down
    // message arrived.
    const Case cases[] = {
        {false,
         MessageKind::leftButtonDown,
         {InputKey::leftButton, InputKey::shift},
         gui::kLButton | gui::kShift,
         "left with shift"},
        {false,
         MessageKind::rightButtonDown,
         {InputKey::rightButton, InputKey::control},
         gui::kRButton | gui::kControl,
         "right with control"},
        {false,
         MessageKind::middleButtonDown,
         {InputKey::middleButton, InputKey::alt},
         gui::kMButton | gui::kAlt,
         "middle with alt"},
        {true,
         MessageKind::rightButtonDown,
         {InputKey::leftButton},
         gui::kRButton,
         "swapped: the primary button held is the right one"},
        {true,
         MessageKind::leftButtonDown,
         {InputKey::rightButton, InputKey::shift},
         gui::kLButton | gui::kShift,
         "swapped: the secondary button held is the left one"},
        {false, MessageKind::leftButtonDown, {}, 0, "released before the frame looked"},
    };
    for (const Case& c : cases) {
        // Each case needs the class registered afresh, so the previous frame must be gone and no
        // frame may still use the class.
        ASSERT_EQ(CFrame::windowClassUsers(), 0) << "the swap is read as the class is registered";
        platform::headless::setButtonsSwapped(c.swapped);
        makeFrame();
        // The view covers the whole frame, so the press at (5, 5) always lands on it.
        auto* view = new RecordingView(CBox{0, 0, 480, 285});
        frame->addView(view);
        hold(c.held);
        EXPECT_TRUE(press(c.message, 5, 5)) << c.what;
        ASSERT_EQ(view->clicks.size(), 1u) << c.what;
        EXPECT_EQ(view->clicks[0].buttons, c.buttons) << c.what;
        // std::exchange leaves the member null, so the fixture's destructor does not drop this
        // frame a second time.
        std::exchange(frame, nullptr)->dropReference();
    }
}

// A window system whose events carry their buttons (X's do): the frame takes them from the
// message, not from what is held when it gets to it.
TEST_F(FrameMouse, APressThatCarriesItsButtonsIsTakenAsItWas) {
    makeFrame();
    auto* view = new RecordingView(CBox{0, 0, 480, 285});
    frame->addView(view);
    // The held state is empty when the message arrives, so the buttons the view gets can come only
    // from the message.
    hold({}); // released again before the message is delivered
    platform::Message message{MessageKind::rightButtonDown, {7, 8}, 0};
    // Each key's bit is 1 shifted by its InputKey value; here the right button and control are
    // set, which the view must see as kRButton | kControl.
    message.keysDown = 1u << static_cast<unsigned>(InputKey::rightButton) |
                       1u << static_cast<unsigned>(InputKey::control);
    EXPECT_TRUE(platform::headless::sendMessage(frame->getWindow(), message));
    ASSERT_EQ(view->clicks.size(), 1u);
    EXPECT_EQ(view->clicks[0].buttons, gui::kRButton | gui::kControl);
    EXPECT_EQ(view->clicks[0].where, (CPos{7, 8}));
}

TEST_F(FrameMouse, AModalViewTakesOnlyTheClicksItsHitTestAccepts) {
    makeFrame();
    auto* under = new RecordingView(CBox{0, 0, 480, 285});
    frame->addView(under);
    // The modal box 50..100 sits over under, which covers the whole frame, so under would get any
    // click that got past the modal view.
    auto* modal = new RightClickView(CBox{50, 50, 100, 100});
    ASSERT_TRUE(frame->setModalView(modal));
    const struct {
        MessageKind message;
        InputKey held;
        CPos where;
        std::size_t modalClicks;
        const char* what;
    } steps[] = {
        {MessageKind::leftButtonDown, InputKey::leftButton, {60, 70}, 0, "refused by hit test"},
        {MessageKind::rightButtonDown, InputKey::rightButton, {60, 70}, 1, "accepted"},
        {MessageKind::rightButtonDown, InputKey::rightButton, {10, 10}, 1, "outside the modal"},
    };
    // Every step holds only the button that matches its message; the modal's count stays at 1
    // after the third step because (10, 10) is outside its box.
    for (const auto& step : steps) {
        hold({step.held});
        EXPECT_TRUE(press(step.message, step.where.x, step.where.y)) << step.what;
        EXPECT_EQ(modal->clicks.size(), step.modalClicks) << step.what;
        EXPECT_TRUE(under->clicks.empty()) << step.what << ": nothing passes the modal view";
    }
    // Three entries for three presses: the modal's hit test is asked even for the press at (10,
    // 10) outside its box, and each time with the buttons read from the held state.
    EXPECT_EQ(modal->hitTests,
              (std::vector<std::int32_t>{gui::kLButton, gui::kRButton, gui::kRButton}))
        << "the hit test sees the buttons read";
    EXPECT_EQ(modal->clicks.back().where, (CPos{60, 70}));
    // The modal is detached from the frame before the test drops its own reference to it.
    frame->setModalView(nullptr);
    modal->dropReference();
}

} // namespace
