// The frame's redraw controls on the in-memory window system: updates switched off and on, a
// dirty frame drawn whole, the modal view's redraw, invalidation with touching edges, drawing
// one view or the whole frame, and drawArea's clip for partial, outside and empty areas.
#include "tests/editor/headless_fixture.h"

#include <array>

#include "gui/draw_context.h"
#include "platform/soft/pixels.h"

using gui::CBox;
using gui::CFrame;
using namespace editortest;

namespace {

// Fills its box with its colour and counts its draws.
class FillView : public RecordingView {
  public:
    // Stores the fill colour; the draw count comes from the RecordingView base.
    FillView(const CBox& size, gui::CRgba color) : RecordingView(size), color(color) {}
    void draw(gui::CDrawContext* context) override {
        ++draws;
        context->setFillColor(color);
        context->fillBox(CBox{bounds.left - 1, bounds.top - 1, bounds.right, bounds.bottom});
        // Clearing the dirty flag after each draw is what lets the tests see a second idle draw
        // nothing.
        setDirty(false);
    }
    gui::CRgba color;
};

class FrameRedraw : public HostWindow {
  protected:
    // Two filled views, a at 10..50 and b at 100..150, in a 480 x 285 frame on the host window.
    FrameRedraw() {
        frame = new CFrame(CBox{0, 0, 480, 285}, host, nullptr);
        a = new FillView(CBox{10, 10, 50, 50}, gui::kColorRed);
        b = new FillView(CBox{100, 100, 150, 150}, gui::kColorBlue);
        frame->addView(a);
        frame->addView(b);
        // Idle redraws happen only after the window has been painted once, so the fixture paints
        // here for the tests to rely on idle.
        pumpPaints(); // the first paint: idle redraws from now on
        // The first paint drew both views; the counts are reset so each test counts only its own
        // draws.
        clearDraws();
    }
    ~FrameRedraw() override { frame->dropReference(); }

    void clearDraws() { a->draws = b->draws = 0; }
    // Reads the window surface's pixel at a point in client coordinates.
    std::uint32_t shown(std::int32_t x, std::int32_t y) {
        return platform::soft::pixel(platform::headless::windowSurface(frame->getWindow()), x, y);
    }
    // Every one of the 480 x 285 pixels is reset, so any pixel that is not white afterwards was
    // drawn by the call under test.
    void wipe() { // the window's pixels, white again
        for (std::int32_t y = 0; y < 285; ++y)
            for (std::int32_t x = 0; x < 480; ++x)
                platform::soft::setPixel(platform::headless::windowSurface(frame->getWindow()), x,
                                         y, 0xFFFFFF);
    }

    CFrame* frame = nullptr;
    FillView* a = nullptr;
    FillView* b = nullptr;
};

TEST_F(FrameRedraw, UpdatesSwitchedOffHoldIdleRedrawsBack) {
    a->setDirty(true);
    // setUpdatesDisabled returns the value it had before: false on the first call, true when
    // switching back.
    EXPECT_FALSE(frame->setUpdatesDisabled(true)) << "the previous value";
    EXPECT_TRUE(frame->updatesDisabled());
    // With updates off, idle leaves a's dirty flag set and draws nothing.
    frame->idle();
    EXPECT_EQ(a->draws, 0);
    EXPECT_TRUE(a->isDirty()) << "still waiting";
    EXPECT_TRUE(frame->setUpdatesDisabled(false)) << "the previous value";
    // The held redraw happens on the first idle after updates are back on.
    frame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 0) << "only the dirty view";
    EXPECT_FALSE(frame->isDirty());
}

TEST_F(FrameRedraw, ADirtyFrameIsDrawnWhole) {
    // Marking the frame itself dirty makes the next idle draw both children, though neither view
    // was marked.
    frame->setDirty(true);
    frame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    EXPECT_FALSE(frame->isDirty());
    // A second idle adds no draws, since each FillView cleared its own flag while drawing.
    frame->idle();
    EXPECT_EQ(a->draws + b->draws, 2) << "clean afterwards";
}

TEST_F(FrameRedraw, TheModalViewIsRedrawnOnceWhenDirty) {
    auto* modal = new FillView(CBox{200, 50, 260, 90}, gui::kColorGreen);
    // Only one modal view can be set at a time; this call succeeds because none was set.
    ASSERT_TRUE(frame->setModalView(modal));
    // Pumping the paint for the new modal view, then zeroing all counts, isolates the idle redraw
    // being checked.
    pumpPaints();
    modal->draws = 0;
    clearDraws();
    modal->setDirty(true);
    frame->idle();
    EXPECT_EQ(modal->draws, 1);
    EXPECT_EQ(a->draws + b->draws, 0);
    // The point (230, 70) lies inside the modal's box 200..260 x 50..90, so it shows the modal's
    // fill.
    EXPECT_EQ(shown(230, 70), 0x00FF00u);
    frame->setModalView(nullptr);
    modal->dropReference();
}

TEST_F(FrameRedraw, InvalidateMarksTheChildrenItOverlapsOrTouches) {
    const struct {
        CBox box;
        bool aDirty, bDirty;
        const char* what;
    } cases[] = {
        {{50, 50, 60, 60}, true, false, "touching a's bottom-right corner"},
        {{0, 0, 10, 10}, true, false, "touching a's top-left corner"},
        {{51, 51, 99, 99}, false, false, "between the two"},
        {{150, 0, 160, 100}, false, true, "touching b's top-right corner"},
        {{0, 0, 480, 285}, true, true, "the whole frame"},
    };
    for (const auto& c : cases) {
        // Both flags are cleared before each case so one case's marks cannot carry into the next.
        a->setDirty(false);
        b->setDirty(false);
        frame->invalidate(c.box);
        EXPECT_EQ(a->isDirty(), c.aDirty) << c.what;
        EXPECT_EQ(b->isDirty(), c.bDirty) << c.what;
    }
}

TEST_F(FrameRedraw, DrawingAViewThatIsNotAChildDrawsTheWholeFrame) {
    // inner lives inside nested, so it is a grandchild of the frame rather than a direct child.
    auto* nested = new gui::CViewContainer(CBox{300, 150, 400, 250});
    frame->addView(nested);
    auto* inner = new FillView(CBox{10, 10, 20, 20}, gui::kColorGreen);
    nested->addView(inner);
    // stranger is never added to any container, so it can never be drawn through the frame.
    auto* stranger = new FillView(CBox{0, 0, 5, 5}, gui::kColorGreen);
    const struct {
        gui::CView* view;
        int aDraws, bDraws;
        const char* what;
    } cases[] = {
        {a, 1, 0, "a direct child: only it"},
        {inner, 1, 1, "a grandchild: the whole frame"},
        {stranger, 1, 1, "a view of no frame: the whole frame"},
        {nullptr, 1, 1, "no view: the whole frame"},
    };
    for (const auto& c : cases) {
        clearDraws();
        stranger->draws = 0;
        // A direct child is drawn alone; a grandchild, a view outside the frame or no view at all
        // makes the frame draw everything, so a and b each draw once.
        frame->draw(c.view);
        EXPECT_EQ(a->draws, c.aDraws) << c.what;
        EXPECT_EQ(b->draws, c.bDraws) << c.what;
        EXPECT_EQ(stranger->draws, 0) << c.what;
    }
    // stranger was never given to a container, so the test drops its reference itself.
    stranger->dropReference();
}

// The window starts white; the frame's own background is black, a red and b blue.
TEST_F(FrameRedraw, DrawAreaClipsToTheUpdateAndRestoresTheClip) {
    // Colours as 0xRRGGBB values compared with the window pixels.
    constexpr std::uint32_t white = 0xFFFFFF, black = 0, red = 0xFF0000, blue = 0x0000FF;
    const struct {
        CBox clip;
        CBox update;
        std::array<std::uint32_t, 4> at; // (30, 30) in a, (55, 55) between, (120, 120) and
                                         // (140, 140) in b
        const char* what;
    } cases[] = {
        {{0, 0, 480, 285}, {0, 0, 60, 60}, {red, black, white, white}, "a partial area"},
        {{0, 0, 80, 80}, {90, 90, 160, 160}, {white, white, white, white}, "outside the clip"},
        {{0, 0, 480, 285}, {10, 10, 10, 60}, {white, white, white, white}, "an empty area"},
        {{0, 0, 480, 285}, {30, 30, 130, 130}, {red, black, blue, white}, "across both, in part"},
        {{0, 0, 125, 125}, {0, 0, 480, 285}, {red, black, blue, white}, "limited by the clip"},
    };
    for (const auto& c : cases) {
        // Each case starts from an all-white window so its pixels show only what this drawArea
        // call drew.
        wipe();
        auto* context = frame->createDrawContext();
        context->setClipBox(c.clip);
        frame->drawArea(context, c.update);
        CBox after;
        // The clip set before the call must be the one in force afterwards, whatever clip drawArea
        // used while drawing.
        EXPECT_EQ(context->getClipBox(after), c.clip) << c.what << ": the clip is restored";
        // The context made by createDrawContext is released before the pixels are read.
        context->dropReference();
        const std::array<std::uint32_t, 4> got{shown(30, 30), shown(55, 55), shown(120, 120),
                                               shown(140, 140)};
        EXPECT_EQ(got, c.at) << c.what;
    }
}

TEST_F(FrameRedraw, DrawAreaWithoutAContextMakesItsOwn) {
    wipe();
    // With no context given, the frame still draws the area: (120, 120) in b shows b's colour and
    // (30, 30), outside the area, stays white.
    frame->drawArea(nullptr, CBox{100, 100, 150, 150});
    EXPECT_EQ(shown(120, 120), 0x0000FFu);
    EXPECT_EQ(shown(30, 30), 0xFFFFFFu);
}

} // namespace
