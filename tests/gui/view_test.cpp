// Views: dirty state, edges of hit and overlap tests, background references, kinds and
// messages, the mouse position through nested containers, and the button state.
#include <cstring>

#include <gtest/gtest.h>

#include "gui/bitmap.h"
#include "gui/frame.h"
#include "gui/library_state.h"
#include "gui/view_container.h"
#include "tests/gui/pixel_checks.h"

using gui::CBox;
using gui::CPos;
using gui::CView;
using namespace guitest;

namespace {

// A bitmap whose handle is a picture built by makePicture from a per-pixel colour function, so a
// drawn background has pixels the test can predict exactly; handle, width and height are set
// directly after the base is built with -1.
class PictureBitmap : public gui::CBitmap {
  public:
    PictureBitmap(std::int32_t w, std::int32_t h,
                  const std::function<std::uint32_t(std::int32_t, std::int32_t)>& at)
        : CBitmap(-1) {
        handle = makePicture(w, h, at);
        width = w;
        height = h;
    }
};

// Ignores y, so every row is the same; odd columns are kWhite, and even columns take one of seven
// multiples of 0x102030 by x % 7, e.g. x = 0 gives 0x102030 and x = 2 gives 0x306090.
std::uint32_t stripes(std::int32_t x, std::int32_t) {
    return x % 2 ? kWhite : 0x102030u * static_cast<std::uint32_t>(x % 7 + 1);
}

// differences answers an empty string only when every surface pixel equals the expected function's
// colour, so this also checks that a view with no background paints nothing over the grey.
TEST(ViewDrawing, NewViewIsDirtyAndDrawingCleansIt) {
    TestSurface window(30, 20, kGrey);
    // Every object here is released with dropReference rather than delete, and in the order it was
    // made, innermost first.
    auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
    auto* plain = new CView(CBox{0, 0, 10, 10});
    EXPECT_TRUE(plain->isDirty());
    plain->draw(context);
    EXPECT_FALSE(plain->isDirty()) << "no background, still clean";
    EXPECT_EQ(differences(window, [](std::int32_t, std::int32_t) { return kGrey; }), "");
    plain->dropReference();
    context->dropReference();
}

// Each pass gets a fresh surface so the plain pass cannot leave pixels behind for the transparent
// one to match against.
TEST(ViewDrawing, BackgroundFillsBoundsPlainlyOrTransparently) {
    for (const bool transparent : {false, true}) {
        TestSurface window(30, 20, kGrey);
        auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
        // At 40 by 40 the bitmap is larger than the view's 16 by 9 bounds, so the expected image
        // reads it from its top-left corner, unscaled and untiled.
        auto* bitmap = new PictureBitmap(40, 40, stripes);
        auto* view = new CView(CBox{4, 3, 20, 12});
        view->setBackground(bitmap);
        view->setTransparent(transparent);
        view->draw(context);
        EXPECT_EQ(differences(window,
                              [&](std::int32_t x, std::int32_t y) {
                                  if (!within(x, y, 4, 3, 20, 12)) return kGrey;
                                  // The bitmap is read relative to the view's origin (4, 3):
                                  // window pixel (5, 3) takes stripes(1, 0), which is kWhite, so
                                  // it stays grey when transparent and is white when plain.
                                  const std::uint32_t source = stripes(x - 4, y - 3);
                                  return transparent && source == kWhite ? kGrey : source;
                              }),
                  "")
            << (transparent ? "transparent" : "plain");
        // The view keeps its own reference to the background, as the next test checks, so dropping
        // the view before the bitmap leaves the bitmap valid for its own drop.
        view->dropReference();
        bitmap->dropReference();
        context->dropReference();
    }
}

// Bounds include their right and bottom edges: (20, 30) is a hit on the box {10, 10, 20, 30} and
// (21, 30) is not.
TEST(ViewGeometry, RightAndBottomEdgesAreInside) {
    auto* view = new CView(CBox{10, 10, 20, 30});
    EXPECT_TRUE(view->hitTest(CPos{20, 30}, 0));
    EXPECT_FALSE(view->hitTest(CPos{21, 30}, 0));
    EXPECT_TRUE(view->intersectsArea(CBox{20, 0, 40, 10}))
        << "a box whose left is this right, touching a corner";
    EXPECT_FALSE(view->intersectsArea(CBox{21, 0, 40, 40}));
    // The flag is cleared first so the next check shows that setBounds itself marks the view
    // dirty.
    view->setDirty(false);
    view->setBounds(CBox{50, 50, 60, 60});
    EXPECT_TRUE(view->isDirty());
    CBox area;
    // The click area still has the constructor's box after setBounds, so it is kept apart from the
    // bounds and must be moved on its own.
    EXPECT_EQ(view->getClickArea(area), (CBox{10, 10, 20, 30}))
        << "setBounds leaves the click area";
    view->dropReference();
}

// Counts traced: 1 from new, 2 once the view holds it, 1 after the creator drops. The same bitmap
// set again stays at 1, so it is not released before being retaken. It returns to 2 with
// takeReference, 1 once null releases the view's hold, 2 when set again, and 1 after the view is
// destroyed.
TEST(ViewBackground, ReferencesFollowTheBackground) {
    auto* bitmap = new gui::CBitmap(4242);
    auto* view = new CView(CBox{0, 0, 10, 10});
    view->setBackground(bitmap);
    EXPECT_EQ(bitmap->getReferenceCount(), 2);
    bitmap->dropReference(); // the view is now the only holder
    view->setDirty(false);
    view->setBackground(bitmap);
    EXPECT_EQ(bitmap->getReferenceCount(), 1) << "the same bitmap again survives, count unchanged";
    EXPECT_TRUE(view->isDirty());
    // Without this extra reference, setting null would release the last holder and the later calls
    // would use a freed bitmap.
    bitmap->takeReference();
    view->setDirty(false);
    view->setBackground(nullptr);
    EXPECT_EQ(bitmap->getReferenceCount(), 1);
    EXPECT_TRUE(view->isDirty()) << "a null background still marks the view dirty";
    view->setBackground(bitmap);
    view->dropReference();
    EXPECT_EQ(bitmap->getReferenceCount(), 1) << "destruction drops the background";
    bitmap->dropReference();
}

// isKindOf matches class names as text and also answers for base classes, so a container is a
// CView as well; a null name answers false.
TEST(ViewKinds, KindsCompareTextMessagesComparePointers) {
    auto* view = new CView(CBox{});
    auto* container = new gui::CViewContainer(CBox{});
    EXPECT_TRUE(view->isKindOf("CView"));
    EXPECT_FALSE(view->isKindOf("CViewContainer"));
    EXPECT_FALSE(view->isKindOf(nullptr));
    EXPECT_TRUE(container->isKindOf("CView"));
    EXPECT_TRUE(container->isKindOf("CViewContainer"));
    EXPECT_FALSE(container->isKindOf("CFrame"));
    // A separate buffer gives the same text at a different address, which notify must not accept.
    char copy[32];
    std::strcpy(copy, "kMsgCheckIfViewContainer");
    EXPECT_EQ(container->notify(view, gui::kMsgCheckIfViewContainer), 1);
    EXPECT_EQ(container->notify(view, copy), 0) << "an equal text at another address";
    EXPECT_EQ(view->notify(container, gui::kMsgCheckIfViewContainer), 0);
    container->dropReference();
    view->dropReference();
}

// Overrides only the wheel handler without an axis. The using declaration keeps the base's
// overload with an axis visible, which the override would otherwise hide by name.
class WheelView : public CView {
  public:
    using CView::CView;
    using CView::onWheel;
    bool onWheel(gui::CDrawContext*, CPos, float distance) override {
        seen = distance;
        return true;
    }
    float seen = 0;
};

TEST(ViewEvents, WheelWithAxisAnswersTheAxislessWheel) {
    auto* plain = new CView(CBox{});
    // A plain view does not handle the wheel; the test expects the overload with an axis to reach
    // the override below and pass on its distance.
    EXPECT_FALSE(plain->onWheel(nullptr, CPos{}, 0, 1.f));
    auto* wheel = new WheelView(CBox{});
    EXPECT_TRUE(wheel->onWheel(nullptr, CPos{}, 0, -2.f));
    EXPECT_EQ(wheel->seen, -2.f);
    gui::CKeyCode key{};
    // A plain view answers -1 to both key handlers for an empty key code.
    EXPECT_EQ(plain->onKeyDown(key), -1);
    EXPECT_EQ(plain->onKeyUp(key), -1);
    wheel->dropReference();
    plain->dropReference();
}

// Traced: cursor (620, 530) minus the screen offset (500, 300) is (120, 230), minus the
// container's origin (100, 200) is (20, 30). The draw offset has no effect, and the view's own
// left and top of 5 are not subtracted, so the answer is in the coordinates of the view's parent.
TEST(ViewMouse, PositionSubtractsEveryEnclosingOrigin) {
    // The frame's window at screen (500, 300), a container at (100, 200), the cursor at (620, 530).
    if (!moveCursor(620, 530)) GTEST_SKIP() << "the cursor cannot be placed here";
    // addView takes over the creators' references, so dropping the frame at the end also releases
    // the container and the view.
    auto* frame = new gui::CFrame(CBox{0, 0, 480, 285}, nullptr, nullptr);
    auto* container = new gui::CViewContainer(CBox{100, 200, 300, 400});
    auto* view = new CView(CBox{5, 5, 10, 10});
    frame->addView(container);
    container->addView(view);
    auto* context = new gui::CDrawContext(frame, nullptr, nullptr);
    context->screenOffset = CPos{500, 300};
    context->drawOffset = CPos{7, 9};
    CPos where{-1, -1};
    view->getMousePosition(context, where);
    EXPECT_EQ(where, (CPos{20, 30}));
    EXPECT_EQ(context->screenOffset, (CPos{500, 300})) << "offsets restored";
    EXPECT_EQ(context->drawOffset, (CPos{7, 9}));
    CPos untouched{-1, -1};
    view->getMousePosition(nullptr, untouched);
    EXPECT_EQ(untouched, (CPos{-1, -1})) << "no context, no answer";

    CPos p{120, 230};
    EXPECT_EQ(view->toLocalCoordinates(p), (CPos{20, 30}));
    EXPECT_EQ(view->toFrameCoordinates(p), (CPos{120, 230}));
    context->dropReference();
    frame->dropReference(); // the creators' references went to the containers
}

// holdKeys takes key indices; the test skips when the backend cannot simulate them. Per the
// expected states, index 0 reads as the left button and 3 as shift, and with buttons swapped index
// 1 reads as the left button.
TEST(ViewMouse, ButtonStateFollowsKeysAndSwappedButtons) {
    if (!holdKeys({0, 3})) GTEST_SKIP() << "keys cannot be simulated on this backend";
    EXPECT_EQ(gui::getButtonState(), gui::kLButton | gui::kShift);
    gui::buttonsSwapped = true;
    EXPECT_EQ(gui::getButtonState(), gui::kRButton | gui::kShift)
        << "the physical left button reports right";
    holdKeys({1, 2, 4, 5});
    EXPECT_EQ(gui::getButtonState(), gui::kMButton | gui::kLButton | gui::kControl | gui::kAlt);
    // buttonsSwapped is global state, so it is reset before the release check; otherwise later
    // tests would see swapped buttons.
    gui::buttonsSwapped = false;
    holdKeys({});
    EXPECT_EQ(gui::getButtonState(), 0);
}

// With a null context, redrawIfDirty has the view drawn through its frame, which is why the view
// must be added to a frame first; the counter shows exactly one draw, after which the view is
// clean.
TEST(ViewRedraw, WithoutContextTheFrameDrawsTheView) {
    struct CountingView : CView {
        using CView::CView;
        void draw(gui::CDrawContext*) override { ++draws; }
        int draws = 0;
    };
    auto* frame = new gui::CFrame(CBox{0, 0, 50, 50}, nullptr, nullptr);
    auto* view = new CountingView(CBox{1, 1, 5, 5});
    frame->addView(view);
    view->setDirty(true);
    view->redrawIfDirty(nullptr);
    EXPECT_EQ(view->draws, 1);
    EXPECT_FALSE(view->isDirty());
    view->redrawIfDirty(nullptr);
    EXPECT_EQ(view->draws, 1) << "a clean view is left alone";
    frame->dropReference();
}

} // namespace
