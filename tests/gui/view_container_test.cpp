// View containers: full and partial drawing with children clipped, off-screen or direct,
// redrawing dirty children, and routing of mouse, keys, wheel, drags, lookup and focus;
// children's reference counts through adding and removing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/frame.h"
#include "gui/offscreen_context.h"
#include "gui/view_container.h"
#include "tests/gui/pixel_checks.h"

using gui::CBox;
using gui::CPos;
using gui::CView;
using gui::CViewContainer;
using namespace guitest;

namespace {

// Logs the events it receives as "name:event@x,y".
class RecordingView : public PaintView {
  public:
    // keyAnswer is what onKeyDown returns; it defaults to -1.
    RecordingView(const CBox& size, std::vector<std::string>* log, std::string name,
                  std::int32_t keyAnswer = -1)
        : PaintView(size, kWhite), log(log), name(std::move(name)), keyAnswer(keyAnswer) {}
    // The local point is logged, and the buttons are kept for the test that passes
    // kButtonStateUnknown.
    void onMouseDown(gui::CDrawContext*, CPos where, std::int32_t buttons) override {
        record("mouse", where);
        lastButtons = buttons;
    }
    std::int32_t onKeyDown(gui::CKeyCode&) override {
        record("key", CPos{});
        return keyAnswer;
    }
    using CView::onWheel;
    // The axis goes into the event name, and the draw offset is kept to check that the container
    // moved it during the call.
    bool onWheel(gui::CDrawContext* context, CPos where, std::int32_t axis, float) override {
        record("wheel" + std::to_string(axis), where);
        wheelDrawOffset = context->drawOffset;
        return true;
    }
    void onDragEnter(gui::CDrawContext*, gui::CDragContainer*, CPos where) override {
        record("enter", where);
    }
    void onDragMove(gui::CDrawContext*, gui::CDragContainer*, CPos where) override {
        record("move", where);
    }
    void onDragLeave(gui::CDrawContext*, gui::CDragContainer*, CPos where) override {
        record("leave", where);
    }
    bool onDrop(gui::CDrawContext*, gui::CDragContainer*, CPos where) override {
        record("drop", where);
        return true;
    }
    void record(const std::string& event, CPos where) {
        log->push_back(name + ":" + event + "@" + std::to_string(where.x) + "," +
                       std::to_string(where.y));
    }
    std::vector<std::string>* log;
    std::string name;
    std::int32_t keyAnswer;
    std::int32_t lastButtons = 0;
    CPos wheelDrawOffset;
};

// A frame with a window-sized surface and one container holding two overlapping children:
// container (10, 20)-(60, 50) in red; a at (5, 5)-(25, 20) green; b at (20, 10)-(70, 40)
// blue, sticking out past the container's right edge and drawn on top of a.
class Container : public ::testing::Test {
  protected:
    // b is added after a, so it is drawn on top of a; the container joins the frame's tree last.
    Container() {
        container->setBackgroundColor(rgba(kRed));
        container->addView(a);
        container->addView(b);
        frame->addView(container);
    }
    ~Container() override {
        // The context is dropped first, then the frame it was created against.
        context->dropReference();
        frame->dropReference();
    }

    // What a full draw of the container leaves at window pixel (x, y), shifted by (dx, dy);
    // edge is what the top row and left column of the container show.
    std::uint32_t afterFullDraw(std::int32_t x, std::int32_t y, std::uint32_t edge,
                                std::int32_t dx = 0, std::int32_t dy = 0) const {
        // A window pixel becomes container-local by subtracting the container's origin (10, 20)
        // and the extra shift.
        const std::int32_t lx = x - 10 - dx, ly = y - 20 - dy;
        // Outside the container's 50 x 30 box the window keeps its grey, even where b's bounds
        // reach past the edge.
        if (!within(lx, ly, 0, 0, 50, 30)) return kGrey;
        // b is tested before a because it is drawn on top.
        if (within(lx, ly, 20, 10, 70, 40)) return b->colour;
        if (within(lx, ly, 5, 5, 25, 20)) return a->colour;
        // The container's fill skips its top row and left column. They show edge: black from a
        // fresh off-screen image, grey when drawing directly onto the window.
        return lx == 0 || ly == 0 ? edge : kRed;
    }

    // The window starts grey, so any pixel no draw reached stands out.
    TestSurface window{100, 80, kGrey};
    gui::CFrame* frame = new gui::CFrame(CBox{0, 0, 100, 80}, nullptr, nullptr);
    gui::CDrawContext* context = new gui::CDrawContext(frame, window.device(), nullptr);
    CViewContainer* container = new CViewContainer(CBox{10, 20, 60, 50});
    PaintView* a = new PaintView(CBox{5, 5, 25, 20}, kGreen);
    PaintView* b = new PaintView(CBox{20, 10, 70, 40}, kBlue);
};

// A full draw creates an off-screen image the container's size, 50 x 30, then copies it at the
// shifted position.
TEST_F(Container, FullDrawGoesThroughAnImageOfItsOwnSize) {
    // The draw offset (3, 4) moves the whole result, hence the shift passed to afterFullDraw, and
    // the offset must be back at (3, 4) afterwards.
    context->drawOffset = CPos{3, 4};
    container->draw(context);
    ASSERT_NE(container->getOffscreen(), nullptr);
    EXPECT_EQ(container->getOffscreen()->getWidth(), 50);
    EXPECT_EQ(container->getOffscreen()->getHeight(), 30);
    // The fill skips the top row and left column, which keep the image's black.
    EXPECT_EQ(
        differences(window, [&](std::int32_t x,
                                std::int32_t y) { return afterFullDraw(x, y, kBlack, 3, 4); }),
        "");
    EXPECT_FALSE(container->isDirty());
    EXPECT_EQ(context->drawOffset, (CPos{3, 4}));
}

TEST_F(Container, DirectFullDrawShiftsAndRestoresTheOffsets) {
    // Turning off-screen drawing off leaves the container with no image.
    container->setDrawOffscreen(false);
    EXPECT_EQ(container->getOffscreen(), nullptr);
    // This screen offset must come back unchanged after the direct draw.
    context->screenOffset = CPos{500, 300};
    // Drawing directly, children are clipped by the caller's clip (the frame sets it to the
    // update box), not by the container's box.
    context->setClipBox(CBox{10, 20, 60, 50});
    container->draw(context);
    EXPECT_EQ(differences(window, [&](std::int32_t x,
                                      std::int32_t y) { return afterFullDraw(x, y, kGrey); }),
              "");
    // a saw the context's offset (0, 0) plus the container's origin (10, 20). Both offsets are
    // restored once the draw returns.
    EXPECT_EQ(a->seenDrawOffset, (CPos{10, 20})) << "children draw in container coordinates";
    EXPECT_EQ(context->drawOffset, (CPos{0, 0}));
    EXPECT_EQ(context->screenOffset, (CPos{500, 300}));
}

TEST_F(Container, PartialDrawRepaintsOnlyTheUpdateBox) {
    container->draw(context);
    a->colour = kWhite;
    b->colour = kBlack;
    a->setDirty(true);
    b->setDirty(true);
    // b's draw count is kept, to show that the partial draw does not call b at all.
    const int bDraws = b->draws;
    // Update box (12, 22)-(30, 35) in frame coordinates: local (2, 2)-(20, 15).
    container->drawArea(context, CBox{12, 22, 30, 35});
    EXPECT_EQ(differences(window,
                          [&](std::int32_t x, std::int32_t y) {
                              // afterFullDraw uses the children's new colours, so outside the
                              // update box they are mapped back to the old ones. White was a's
                              // green, and black inside b's box was b's blue; black on the edge
                              // row or column stays black.
                              if (!within(x, y, 12, 22, 30, 35)) {
                                  const std::uint32_t before = afterFullDraw(x, y, kBlack);
                                  return before == kWhite ? kGreen
                                         : before == kBlack &&
                                                 within(x - 10, y - 20, 20, 10, 70, 40)
                                             ? kBlue
                                             : before;
                              }
                              // Inside the box, a's new white covers a's box cut to local x below
                              // 20 and y below 15. b starts at local x 20, the update box's right
                              // edge, so nothing of b shows, and the rest is the red background.
                              return within(x - 10, y - 20, 5, 5, 20, 15) ? kWhite : kRed;
                          }),
              "");
    // a was redrawn only inside the update box, so it stays dirty.
    EXPECT_TRUE(a->isDirty()) << "a dirty child only partly redrawn stays dirty";
    EXPECT_EQ(b->draws, bDraws) << "b's visible part of the update box has zero width";
    EXPECT_TRUE(b->isDirty());
}

TEST_F(Container, RedrawIfDirtyRedrawsOnlyTheDirtyChildsPart) {
    container->draw(context);
    a->colour = kWhite;
    b->colour = kBlack; // changed but not dirty: shows only where a's box makes it redraw
    a->setDirty(true);
    // One dirty child whose box lies within the container makes the container report itself dirty.
    EXPECT_TRUE(container->isDirty());
    // Only a is dirty, so only a's box (5, 5)-(25, 20) is repainted; a and then b draw into it.
    container->redrawIfDirty(context);
    EXPECT_EQ(differences(window,
                          [&](std::int32_t x, std::int32_t y) {
                              const std::int32_t lx = x - 10, ly = y - 20;
                              // Outside a's box the old colours remain, mapped back the same way
                              // as in the partial-draw test.
                              if (!within(lx, ly, 5, 5, 25, 20)) {
                                  const std::uint32_t before = afterFullDraw(x, y, kBlack);
                                  return before == kWhite ? kGreen
                                         : before == kBlack && within(lx, ly, 20, 10, 70, 40)
                                             ? kBlue
                                             : before;
                              }
                              // a repaints its whole box over the background, b its part of it on
                              // top
                              return within(lx, ly, 20, 10, 70, 40) ? kBlack : kWhite;
                          }),
              "");
    EXPECT_FALSE(a->isDirty());
    EXPECT_FALSE(container->isDirty());
}

TEST_F(Container, DirtyChildOutsideDoesNotMakeTheContainerDirty) {
    container->draw(context);
    // The child starts at local x 60, beyond the container's 50 width, and is dirty from creation.
    auto* outside = new PaintView(CBox{60, 0, 80, 10}, kWhite);
    container->addView(outside);
    // The container's own flag is cleared, so only its children can make it dirty again.
    container->setDirty(false);
    EXPECT_TRUE(outside->isDirty());
    EXPECT_FALSE(container->isDirty()) << "touching the right edge only: zero visible width";
    // Moving the left edge to 49 makes one column visible, which is enough to make the container
    // dirty.
    outside->setBounds(CBox{49, 0, 80, 10});
    EXPECT_TRUE(container->isDirty());
}

// The host sits at (100, 200), and points become local by subtracting that origin. (115, 225)
// becomes (15, 25), inside upper, which was added later and so is on top. (160, 225) becomes (60,
// 25), inside lower only. (390, 225) falls outside the host. The disabled view covers all three
// points but is never asked.
TEST_F(Container, MouseGoesToTheTopmostEnabledChildInLocalCoordinates) {
    std::vector<std::string> log;
    auto* host = new CViewContainer(CBox{100, 200, 300, 400});
    auto* lower = new RecordingView(CBox{0, 0, 100, 100}, &log, "lower");
    auto* upper = new RecordingView(CBox{}, &log, "upper");
    auto* disabled = new RecordingView(CBox{}, &log, "disabled");
    host->addView(lower, CBox{0, 0, 100, 100}, true);
    host->addView(upper, CBox{10, 20, 50, 60}, true);
    host->addView(disabled, CBox{0, 0, 200, 200}, false);
    host->onMouseDown(context, CPos{115, 225}, gui::kLButton);
    host->onMouseDown(context, CPos{160, 225}, gui::kLButton);
    host->onMouseDown(context, CPos{390, 225}, gui::kLButton);
    EXPECT_EQ(log, (std::vector<std::string>{"upper:mouse@15,25", "lower:mouse@60,25"}));
    // With kButtonStateUnknown the container passes on the system's actual button state instead,
    // so the child never receives the unknown value.
    host->onMouseDown(context, CPos{101, 201}, gui::kButtonStateUnknown);
    EXPECT_NE(lower->lastButtons, gui::kButtonStateUnknown) << "read from the system";
    host->dropReference();
}

// Children are asked from the last added to the first. A -1 answer lets the next child be asked,
// so all three are logged and first's 7 is returned. An empty container answers -1.
TEST_F(Container, KeysAskTheLastChildFirst) {
    std::vector<std::string> log;
    auto* host = new CViewContainer(CBox{0, 0, 10, 10});
    host->addView(new RecordingView(CBox{}, &log, "first", 7));
    host->addView(new RecordingView(CBox{}, &log, "second"));
    host->addView(new RecordingView(CBox{}, &log, "third"));
    gui::CKeyCode key{};
    EXPECT_EQ(host->onKeyDown(key), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"third:key@0,0", "second:key@0,0", "first:key@0,0"}));
    auto* empty = new CViewContainer(CBox{});
    EXPECT_EQ(empty->onKeyDown(key), -1);
    for (auto* c : {host, empty}) {
        // The children are removed, dropping their references, before each container is dropped.
        c->removeAllViews(true);
        c->dropReference();
    }
}

TEST_F(Container, WheelAndDragsReachTheChildUnderThePoint) {
    std::vector<std::string> log;
    auto* one = new RecordingView(CBox{0, 0, 20, 20}, &log, "one");
    auto* two = new RecordingView(CBox{30, 0, 50, 20}, &log, "two");
    container->addView(one);
    container->addView(two);
    // With the container's origin at (10, 20), the offset (1, 1) becomes (11, 21) while the child
    // handles the call, and returns to (1, 1) after it.
    context->drawOffset = CPos{1, 1};
    // (15, 25) becomes local (5, 5), inside one.
    EXPECT_TRUE(container->onWheel(context, CPos{15, 25}, 3.f));
    EXPECT_EQ(one->wheelDrawOffset, (CPos{11, 21}))
        << "offsets moved by the origin during the call";
    EXPECT_EQ(context->drawOffset, (CPos{1, 1}));
    // (35, 45) becomes local (25, 25), outside both one and two, and the call returns false.
    EXPECT_FALSE(container->onWheel(context, CPos{35, 45}, 3.f)) << "no child there";

    // Local (2, 2) and (3, 3) fall in one. The move to local (35, 5) gives one a leave and two an
    // enter at the same point, with no move logged. The drop and the leave then go to two.
    container->onDragEnter(context, nullptr, CPos{12, 22});
    container->onDragMove(context, nullptr, CPos{13, 23});
    container->onDragMove(context, nullptr, CPos{45, 25});
    EXPECT_TRUE(container->onDrop(context, nullptr, CPos{46, 26}));
    container->onDragLeave(context, nullptr, CPos{46, 26});
    EXPECT_EQ(log, (std::vector<std::string>{"one:wheel1@5,5", "one:enter@2,2", "one:move@3,3",
                                             "one:leave@35,5", "two:enter@35,5", "two:drop@36,6",
                                             "two:leave@36,6"}));
}

TEST_F(Container, LookupNeedsAFrameAndRespectsDepth) {
    auto* nested = new CViewContainer(CBox{0, 0, 20, 20});
    container->addView(nested);
    // Without the deep flag the nested container itself is returned. With it, the lookup goes into
    // the nested container, which has no children.
    EXPECT_EQ(container->getViewAt(CPos{12, 22}, false), nested);
    EXPECT_EQ(container->getViewAt(CPos{12, 22}, true), nullptr)
        << "the nested container has no child there";
    // (45, 45) becomes local (35, 25), inside b.
    EXPECT_EQ(container->getViewAt(CPos{45, 45}, false), b);
    // Only where the cursor can really be placed does the container report b under the mouse.
    if (moveCursor(40, 35)) {
        EXPECT_EQ(container->getViewUnderMouse(), b);
    }
    // A container outside any frame finds no view and accepts no drop, even with a child covering
    // the point.
    auto* detached = new CViewContainer(CBox{0, 0, 50, 50});
    detached->addView(new CView(CBox{0, 0, 50, 50}));
    EXPECT_EQ(detached->getViewAt(CPos{1, 1}, false), nullptr);
    EXPECT_EQ(detached->getViewUnderMouse(), nullptr);
    EXPECT_FALSE(detached->onDrop(context, nullptr, CPos{1, 1}));
    detached->dropReference();
    // Indices below zero or at the count return null. a is index 0 and b is index 1.
    EXPECT_EQ(container->getView(-1), nullptr);
    EXPECT_EQ(container->getView(container->getViewCount()), nullptr);
    EXPECT_EQ(container->getView(1), b);
}

TEST_F(Container, FocusMovesToTheNextViewThatWantsIt) {
    auto* first = new CView(CBox{});
    auto* skipped = new CView(CBox{});
    auto* nested = new CViewContainer(CBox{});
    auto* inner = new CView(CBox{});
    first->setWantsFocus(true);
    inner->setWantsFocus(true);
    nested->addView(inner);
    auto* host = new CViewContainer(CBox{});
    frame->addView(host);
    host->addView(first);
    host->addView(skipped);
    host->addView(nested);
    // Starting from no old focus, the first child that wants focus is chosen.
    EXPECT_TRUE(host->advanceFocus(nullptr, false));
    EXPECT_EQ(frame->getFocusView(), first);
    // From first, skipped does not want focus, so the search goes into the nested container and
    // finds inner.
    EXPECT_TRUE(host->advanceFocus(first, false));
    EXPECT_EQ(frame->getFocusView(), inner) << "through the nested container";
    EXPECT_FALSE(host->advanceFocus(nested, false)) << "nothing after the last child";
    // Going backwards from nested skips skipped and lands on first.
    EXPECT_TRUE(host->advanceFocus(nested, true));
    EXPECT_EQ(frame->getFocusView(), first);
    // a belongs to the fixture's container, not to host.
    EXPECT_FALSE(host->advanceFocus(a, false)) << "a stranger as old focus tries no child";
}

TEST_F(Container, AddingAndRemovingMoveReferences) {
    auto* view = new CView(CBox{0, 0, 5, 5});
    view->takeReference(); // the test's own, to watch the count
    container->addView(view);
    // The count is 3: one from creation, one taken by the test and one from addView.
    EXPECT_EQ(view->getReferenceCount(), 3);
    EXPECT_EQ(view->getParentView(), container);
    EXPECT_TRUE(container->isChild(view));
    // removeView with true takes the count from 3 to 1.
    container->removeView(view, true);
    EXPECT_EQ(view->getReferenceCount(), 1) << "the node's reference and the creator's";
    EXPECT_FALSE(container->isChild(view));
    EXPECT_EQ(container->getViewCount(), 2);

    frame->setFocusView(view);
    // The view is no longer a child, so its count stays at 1, yet removing it still clears the
    // frame's focus.
    container->removeView(view, true);
    EXPECT_EQ(view->getReferenceCount(), 1) << "not a child: nothing dropped";
    EXPECT_EQ(frame->getFocusView(), nullptr) << "but the focus is cleared";

    view->takeReference();
    container->addView(view);
    // Taken back to 2 and added to 3, the view comes back to 2 when removeView is called with
    // false, so false drops one reference fewer than true.
    container->removeView(view, false);
    EXPECT_EQ(view->getReferenceCount(), 2);
    container->addView(view);
    // Added again to 3, then removeAllViews with true brings it to 1, and the test's last drop
    // destroys it.
    container->removeAllViews(true);
    EXPECT_EQ(view->getReferenceCount(), 1) << "both references dropped";
    view->dropReference();
}

TEST_F(Container, TransparentContainerLetsTheParentRepaint) {
    frame->setBackgroundColor(rgba(kGreen));
    frame->draw(context);
    // The container draws directly, so the frame's repaint shows through a transparent container
    // instead of a stored image.
    container->setDrawOffscreen(false); // an image of its own would keep its old background
    container->setTransparent(true);
    a->colour = kWhite;
    // Invalidating the container's whole local box makes the frame repaint that area.
    container->invalidateArea(context, CBox{0, 0, 50, 30});
    // The frame repainted the container's box: its own background first, then the children.
    EXPECT_EQ(window.pixel(12, 22), kGreen);
    EXPECT_EQ(window.pixel(16, 26), kWhite);
    EXPECT_EQ(window.pixel(40, 40), kBlue);
}

} // namespace
