// The off-screen context: clearing to its background, its clip box, and where copyTo puts
// which pixels.
#include <gtest/gtest.h>

#include "gui/frame.h"
#include "gui/offscreen_context.h"
#include "tests/gui/pixel_checks.h"

using gui::CBox;
using gui::COffscreenContext;
using gui::CPos;
using namespace guitest;

namespace {

// Each test gets a fresh 100 x 100 frame that its images and draw contexts are created against.
// The destructor drops the fixture's reference, so every test drops its own images and contexts
// before returning.
class Offscreen : public ::testing::Test {
  protected:
    ~Offscreen() override { frame->dropReference(); }
    gui::CFrame* frame = new gui::CFrame(CBox{0, 0, 100, 100}, nullptr, nullptr);
};

TEST_F(Offscreen, ClearsEveryPixelToItsBackground) {
    for (const std::uint32_t background : {kBlack, kWhite, kGreen}) {
        // The window is 4 pixels wider and taller than the 20 x 10 image and starts red. The red
        // strip right and below therefore shows that copyTo writes only the copied box.
        auto* image = new COffscreenContext(frame, 20, 10, rgba(background));
        TestSurface window(24, 14, kRed);
        auto* target = new gui::CDrawContext(frame, window.device(), nullptr);
        image->copyTo(target, CBox{0, 0, 20, 10}, CPos{0, 0});
        EXPECT_EQ(differences(window,
                              [&](std::int32_t x, std::int32_t y) {
                                  // Inside the copied box every pixel must be the background the
                                  // image was created with; everywhere else must keep the window's
                                  // red.
                                  return within(x, y, 0, 0, 20, 10) ? background : kRed;
                              }),
                  "")
            << std::hex << background;
        // A new image's clip box covers exactly its own size, starting at the origin.
        EXPECT_EQ(image->getDeviceClipBox(), (CBox{0, 0, 20, 10}));
        target->dropReference();
        image->dropReference();
    }
}

// Zero and negative image sizes must neither fail nor paint, so the red 8 x 8 window must come
// through both copies unchanged.
TEST_F(Offscreen, EmptyOrNegativeSizesDrawNothing) {
    TestSurface window(8, 8, kRed);
    auto* target = new gui::CDrawContext(frame, window.device(), nullptr);
    auto* zeroWide = new COffscreenContext(frame, 0, 6, gui::kColorBlack);
    EXPECT_EQ(zeroWide->getDeviceClipBox(), (CBox{0, 0, 0, 6}));
    zeroWide->copyTo(target, CBox{0, 0, 0, 6}, CPos{0, 0});
    auto* negative = new COffscreenContext(frame, -5, -3, gui::kColorBlack);
    // With a width of -5 and a height of -3, the clip box puts -5 and -3 on the left and top and 0
    // on the right and bottom, so its width and height come out as 5 and 3.
    EXPECT_EQ(negative->getDeviceClipBox(), (CBox{-5, -3, 0, 0}))
        << "the smaller value goes left and top";
    negative->copyTo(target, CBox{0, 0, -5, -3}, CPos{0, 0});
    EXPECT_EQ(differences(window, [](std::int32_t, std::int32_t) { return kRed; }), "");
    negative->dropReference();
    zeroWide->dropReference();
    target->dropReference();
}

TEST_F(Offscreen, CopyToAddsTheDestinationDrawOffset) {
    // A red square at (10, 10)-(19, 19) of the image marks which source pixels travel.
    auto* image = new COffscreenContext(frame, 40, 30, gui::kColorBlack);
    image->setFillColor(gui::kColorRed);
    // fillBox leaves out the box's top row and left column, so the box (9, 9)-(20, 20) paints only
    // pixels 10 through 19 in each direction.
    image->fillBox(CBox{9, 9, 20, 20});
    TestSurface window(60, 50, kBlue);
    auto* target = new gui::CDrawContext(frame, window.device(), nullptr);
    target->drawOffset = CPos{5, 7};
    // The box is the destination, shifted by the draw offset (5, 7) from (10, 10)-(30, 20) to (15,
    // 17)-(35, 27). The position (6, 8) is the source corner, so window x 15 reads image x 6 and
    // window y 17 reads image y 8, both 9 less.
    image->copyTo(target, CBox{10, 10, 30, 20}, CPos{6, 8});
    // The 20 x 10 block lands at (15, 17); destination (x, y) shows image (x - 9, y - 9).
    EXPECT_EQ(differences(window,
                          [](std::int32_t x, std::int32_t y) {
                              if (!within(x, y, 15, 17, 35, 27)) return kBlue;
                              // Within the block, the red source square 10..19 appears at window
                              // 19..28 in both directions, and the rest of the block is the
                              // image's black.
                              return within(x - 9, y - 9, 10, 10, 20, 20) ? kRed : kBlack;
                          }),
              "");
    target->dropReference();
    image->dropReference();
}

// The first fill makes the whole image green, and the second fill is clipped to columns 0 to 4.
// The green right half must survive, which shows the image keeps earlier pixels across draws.
TEST_F(Offscreen, PixelsPersistBetweenClippedDraws) {
    auto* image = new COffscreenContext(frame, 10, 10, gui::kColorBlack);
    image->setFillColor(gui::kColorGreen);
    // Starting the box at -1 makes fillBox reach row 0 and column 0 too, so every pixel of the 10
    // x 10 image is painted.
    image->fillBox(CBox{-1, -1, 10, 10});
    // The clip box (0, 0)-(5, 10) admits only columns 0 to 4 of the second fill.
    image->setClipBox(CBox{0, 0, 5, 10});
    image->setFillColor(gui::kColorBlue);
    image->fillBox(CBox{-1, -1, 10, 10});
    TestSurface window(10, 10, kRed);
    auto* target = new gui::CDrawContext(frame, window.device(), nullptr);
    image->copyTo(target, CBox{0, 0, 10, 10}, CPos{0, 0});
    EXPECT_EQ(
        differences(window, [](std::int32_t x, std::int32_t) { return x < 5 ? kBlue : kGreen; }),
        "");
    target->dropReference();
    image->dropReference();
}

} // namespace
