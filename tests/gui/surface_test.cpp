// The platform drawing layer itself: line pixels, colour and monochrome conversion in block
// copies with the three modes, and boxes far larger than the surface.
#include <limits>

#include <gtest/gtest.h>

#include "platform/surface.h"
#include "tests/gui/pixel_checks.h"

using namespace guitest;

namespace {

// The pixel a line from (x0, y0) to (x1, y1) sets at major step i: the ideal minor coordinate
// rounded, a tie going to the smaller one.
bool lineCovers(std::int32_t x, std::int32_t y, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                std::int32_t y1) {
    // The differences are held in 64 bits so that step * minor below cannot overflow for the
    // off-surface start points in the table.
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    // A line is x-major when |dx| >= |dy|, so an exact diagonal such as (1, 1)-(7, 7) steps along
    // x.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // A zero-length line sets no pixel, which the (3, 3)-(3, 3) case in the table relies on.
    if (major == 0) return false;
    const std::int64_t step = xMajor ? x - x0 : y - y0;
    // The step must lie in [0, major) for a forward line, or in (major, 0] for a backward one. The
    // start pixel is included, and the end pixel is never set.
    if ((major > 0 && (step < 0 || step >= major)) || (major < 0 && (step > 0 || step <= major)))
        return false;
    // ideal = start + step * minor / major; twice the distance to each candidate decides.
    const std::int64_t numerator = step * minor, denominator = major;
    // candidate is the tested pixel's minor coordinate measured from the line's start.
    const std::int64_t candidate = (xMajor ? y : x) - (xMajor ? y0 : x0);
    // candidate is nearest with ties down when candidate - 1/2 < ideal <= candidate + 1/2.
    const std::int64_t twiceIdeal = denominator > 0 ? 2 * numerator : -2 * numerator;
    const std::int64_t d = denominator > 0 ? denominator : -denominator;
    // For (0, 0)-(6, 3) at x 1, the ideal y is 0.5, with twiceIdeal 6 and d 6. Candidate 0 passes
    // (-6 < 6 <= 6) but candidate 1 fails (6 < 6), so the tie goes to y 0.
    return 2 * candidate * d - d < twiceIdeal && twiceIdeal <= 2 * candidate * d + d;
}

class Surface : public ::testing::Test {
  protected:
    // Every test gets a solid white pen one pixel wide, freed when the test ends.
    Surface() { pen = platform::createPen(platform::PenStyle::solid, 1, 0xFFFFFF); }
    ~Surface() override { platform::deletePen(pen); }
    platform::Pen pen;
};

TEST_F(Surface, LinesTakeTheNearestPixelWithTiesToTheSmallerCoordinate) {
    // The pairs come both ways round to check that direction does not change the pixels. One line
    // starts off the surface at x -4, and one is a single point.
    const std::int32_t lines[][4] = {
        {1, 1, 9, 4}, {9, 4, 1, 1}, {1, 6, 9, 3}, {9, 3, 1, 6}, {2, 1, 4, 9},   {4, 9, 2, 1},
        {1, 1, 7, 7}, {7, 1, 1, 7}, {0, 0, 6, 3}, {6, 3, 0, 0}, {-4, 2, 15, 9}, {3, 3, 3, 3},
    };
    for (const auto& l : lines) {
        TestSurface surface(12, 12, kBlack);
        // The surface's previous pen is put back after drawing, so the fixture's pen is no longer
        // selected when it is deleted.
        platform::Pen previous = platform::selectPen(surface.device(), pen);
        platform::moveTo(surface.device(), l[0], l[1]);
        platform::lineTo(surface.device(), l[2], l[3]);
        platform::selectPen(surface.device(), previous);
        EXPECT_EQ(differences(surface,
                              [&](std::int32_t x, std::int32_t y) {
                                  return lineCovers(x, y, l[0], l[1], l[2], l[3]) ? kWhite : kBlack;
                              }),
                  "")
            << l[0] << "," << l[1] << " to " << l[2] << "," << l[3];
    }
}

// One block-copy case: the mode, whether the monochrome mask or the colour source is copied, and
// the colour expected under the key half and under the other half.
struct BlockCase {
    platform::BlockMode mode;
    bool monochromeSource;
    std::uint32_t expectedOnKey, expectedElsewhere;
    const char* what;
};

TEST_F(Surface, BlockCopiesConvertColourAndMonochromeAndCombine) {
    // Source: left half green (the key), right half red. Through a monochrome image the key
    // becomes 1 and shows the destination's background colour (blue), the rest 0: text colour.
    const std::uint32_t under = 0x00FFFF;
    // Platform colours here are 0x00BBGGRR, as the red brush 0x0000FF elsewhere shows. So the
    // target's background 0xFF0000 appears as kBlue and its text colour 0x302010 appears as
    // 0x102030. The colour modes combine the source with the cyan target: copy, exclusive-or and
    // and.
    const BlockCase cases[] = {
        {platform::BlockMode::copy, false, kGreen, kRed, "colour copy"},
        {platform::BlockMode::invert, false, kGreen ^ under, kRed ^ under, "colour exclusive-or"},
        {platform::BlockMode::and_, false, kGreen & under, kRed & under, "colour and"},
        {platform::BlockMode::copy, true, kBlue, 0x102030, "monochrome to colour"},
        {platform::BlockMode::and_, true, kBlue & under, 0x102030 & under, "monochrome and"},
    };
    TestSurface source(8, 4, kRed);
    // A memory device compatible with the source, holding an 8 x 4 monochrome image that becomes
    // the mask.
    const platform::Device paint = platform::createMemoryDevice(source.device());
    const platform::Image mask = platform::createMonochromeImage(8, 4);
    const platform::Image previous = platform::selectImage(paint, mask);
    platform::Brush green = platform::createSolidBrush(0x00FF00);
    platform::fillRect(source.device(), platform::Rect{0, 0, 4, 4}, green);
    platform::deleteBrush(green);
    // The copy into the monochrome image compares each pixel with the source's background colour,
    // so green is set to mark the key.
    platform::setBackgroundColour(source.device(), 0x00FF00);
    // After this copy the mask's left four columns hold the key and the right four do not.
    platform::copyBlock(paint, 0, 0, 8, 4, source.device(), 0, 0, platform::BlockMode::copy);
    for (const auto& c : cases) {
        TestSurface target(12, 6, under);
        // A monochrome source turns into these two colours when copied onto a colour target, so
        // they are set anew for each fresh target.
        platform::setBackgroundColour(target.device(), 0xFF0000);
        platform::setTextColour(target.device(), 0x302010);
        platform::copyBlock(target.device(), 2, 1, 8, 4,
                            c.monochromeSource ? paint : source.device(), 0, 0, c.mode);
        EXPECT_EQ(differences(target,
                              [&](std::int32_t x, std::int32_t y) {
                                  if (!within(x, y, 2, 1, 10, 5)) return under;
                                  // The block is placed at (2, 1), so the source's left four
                                  // columns land at x 2 to 5.
                                  return x < 6 ? c.expectedOnKey : c.expectedElsewhere;
                              }),
                  "")
            << c.what;
    }
    // The mask is selected out again before it and the memory device are deleted.
    platform::selectImage(paint, previous);
    platform::deleteImage(mask);
    platform::deleteMemoryDevice(paint);
}

// Fills, lines and copies with coordinates around a billion must touch only the 10 x 8 surface and
// leave the known pattern.
TEST_F(Surface, HugeBoxesTouchOnlyTheSurface) {
    // far minus -far is 2,000,000,000, just under the 32-bit limit of 2,147,483,647, so widths
    // taken from these boxes sit near overflow.
    constexpr std::int32_t far = 1000000000;
    TestSurface surface(10, 8, kBlack);
    const platform::Device device = surface.device();
    platform::Brush red = platform::createSolidBrush(0x0000FF);
    // The brush 0x0000FF is red in 0x00BBGGRR order, and this fill covers the whole surface.
    platform::fillRect(device, platform::Rect{-far, -far, far, far}, red);
    platform::deleteBrush(red);
    platform::Pen previous = platform::selectPen(device, pen);
    // A horizontal line through row 3 and a vertical one through column 5, drawn bottom to top,
    // each cross the whole surface.
    platform::moveTo(device, -far, 3);
    platform::lineTo(device, far, 3);
    platform::moveTo(device, 5, far);
    platform::lineTo(device, 5, -far);
    platform::selectPen(device, previous);
    TestSurface source(4, 4, kGreen);
    // The source corner (far, far) lies outside the 4 x 4 source, and the expectation shows this
    // copy changes no pixel.
    platform::copyBlock(device, -far, -far, far, far, source.device(), far, far,
                        platform::BlockMode::copy);
    // Only the 2 x 2 corner from (8, 6) fits on the surface, and it takes the source's green.
    platform::copyBlock(device, 8, 6, far, far, source.device(), 0, 0, platform::BlockMode::copy);
    // A negative width copies nothing.
    platform::copyBlock(device, 2, 2, -far, 3, source.device(), 0, 0, platform::BlockMode::copy);
    // The optional operations are used only when the backend provides them, and the expectation
    // requires that neither call changes a pixel.
    platform::OptionalBlockOperations operations;
    if (auto copy = operations.transparentCopy())
        copy(device, far, -far, 4, 4, source.device(), 0, 0, 4, 4, 0);
    if (auto blend = operations.blend())
        blend(device, 0, 0, far, far, source.device(), 0, 0, far, far, 128);
    EXPECT_EQ(differences(surface,
                          [](std::int32_t x, std::int32_t y) {
                              // The white lines and the green corner never meet, so the order of
                              // these tests does not matter.
                              if (x == 5 || y == 3) return kWhite;
                              return x >= 8 && y >= 6 ? kGreen : kRed;
                          }),
              "");
}

} // namespace
