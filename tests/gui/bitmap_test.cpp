// Bitmaps: loading the library's picture, plain copies with an offset, transparent drawing
// by the system's copy and by the mask method, and blending at constant opacities.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "gui/bitmap.h"
#include "gui/frame.h"
#include "gui/library_state.h"
#include "resources/background_picture.h"
#include "tests/gui/pixel_checks.h"

using gui::CBitmap;
using gui::CBox;
using gui::CPos;
using namespace guitest;

namespace {

// A bitmap over a picture made by the test, so every source pixel is known.
class PatternBitmap : public CBitmap {
  public:
    // Builds the bitmap with identifier -1 and then sets the handle, width and height itself, so
    // the drawing code reads a picture whose every pixel the test chose through the callback.
    PatternBitmap(std::int32_t w, std::int32_t h,
                  const std::function<std::uint32_t(std::int32_t, std::int32_t)>& at)
        : CBitmap(-1) {
        handle = makePicture(w, h, at);
        width = w;
        height = h;
    }
};

// Distinct, never white, never green: tells every source pixel apart.
std::uint32_t pattern(std::int32_t x, std::int32_t y) {
    // Red holds x*3 and green holds y*3, so pixels at different positions differ. The blue byte is
    // always 0x11, which keeps every value away from white (blue 0xFF) and pure green (blue 0).
    return (static_cast<std::uint32_t>(x * 3) << 16) | (static_cast<std::uint32_t>(y * 3) << 8) |
           0x11;
}

// The picture's BMP file from the source tree, read once.
const std::vector<unsigned char>& pictureFile() {
    // The lambda runs only on the first call, so the file is read once per process. A missing file
    // gives an empty vector, which the size check in embeddedPixel then refuses.
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream in(PLOMTRILL_SOURCE_DIR "/resources/background.bmp", std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// The BMP decoded independently of the backends: 24-bit, bottom-up rows.
std::uint32_t embeddedPixel(std::int32_t x, std::int32_t y) {
    // A file of any other length makes every pixel the same constant instead of indexing past the
    // buffer. The expected length is 54 + 1440 * 285 = 410454.
    if (pictureFile().size() != 410454) return 0xBAD; // 54 header bytes and the pixels
    const unsigned char* file = pictureFile().data();
    // Bytes 10 to 13 of a BMP header hold the offset of the pixel data as a little-endian 32-bit
    // number.
    const std::uint32_t offset = file[10] | (file[11] << 8) | (file[12] << 16) |
                                 (static_cast<std::uint32_t>(file[13]) << 24);
    // BMP rows are padded to a multiple of four bytes. Here 480 * 3 = 1440 already is one, so the
    // stride stays 1440.
    const std::size_t stride = (480 * 3 + 3) & ~std::size_t{3};
    // Rows are stored bottom-up, so picture row y is stored row 284 - y. Row 0 is the last stored
    // row of the 285.
    const unsigned char* p = file + offset + stride * static_cast<std::size_t>(284 - y) +
                             static_cast<std::size_t>(x) * 3;
    // Each stored pixel is blue, green, red in that order, so p[2] becomes the top byte of the
    // 0xRRGGBB value.
    return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

class BitmapDrawing : public ::testing::Test {
  protected:
    BitmapDrawing() { resources::registerBackgroundPicture(); }
    // Resets the global blend and transparent-copy hooks and the system version, so each test
    // starts from their defaults whatever the previous test set.
    ~BitmapDrawing() override {
        gui::transparentBltProc = nullptr;
        gui::alphaBlendProc = nullptr;
        gui::systemVersion = platform::SystemVersion{};
    }
    platform::OptionalBlockOperations systemOperations;
};

TEST_F(BitmapDrawing, Resource101IsTheEmbeddedPicture) {
    // The surface starts red, so any pixel the draw leaves out shows up as a difference from the
    // decoded file.
    auto* bitmap = new CBitmap(101);
    ASSERT_EQ(bitmap->getWidth(), 480);
    ASSERT_EQ(bitmap->getHeight(), 285);
    TestSurface window(480, 285, kRed);
    auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
    CBox area{0, 0, 480, 285};
    CPos origin{0, 0};
    bitmap->draw(context, area, origin);
    EXPECT_EQ(differences(window, embeddedPixel), "");
    context->dropReference();
    bitmap->dropReference();
}

TEST_F(BitmapDrawing, PlainCopyTakesAreaSizedBlockFromOffset) {
    // The document's example: offset (10, 20) and a 50 x 40 area take source (10, 20)-(59, 59).
    auto* bitmap = new PatternBitmap(80, 70, pattern);
    TestSurface window(70, 60, kGreen);
    auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
    context->drawOffset = CPos{1, 1};
    CBox area{5, 6, 55, 46};
    CPos offset{10, 20};
    // With draw offset (1, 1), the area (5, 6)-(55, 46) lands at device (6, 7)-(56, 47). Device x
    // 6 reads source x 10 and device x 55 reads source x 59, which matches the expectation below.
    bitmap->draw(context, area, offset);
    EXPECT_EQ(differences(window,
                          [](std::int32_t x, std::int32_t y) {
                              return within(x, y, 6, 7, 56, 47) ? pattern(x - 6 + 10, y - 7 + 20)
                                                                : kGreen;
                          }),
              "");
    context->dropReference();
    bitmap->dropReference();
}

TEST_F(BitmapDrawing, MissingResourceStaysEmptyAndDrawsNothing) {
    auto* bitmap = new CBitmap(4242);
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    gui::alphaBlendProc = systemOperations.blend();
    TestSurface window(8, 8, kGreen);
    auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
    CBox area{0, 0, 8, 8};
    CPos origin{0, 0};
    bitmap->draw(context, area, origin);
    // Every drawing path is tried on the empty bitmap: plain draw, blending with the system
    // operation present, and transparent drawing with the system copy and then with an empty copy
    // function.
    bitmap->drawBlended(context, area, origin, 128);
    for (auto copy : {systemOperations.transparentCopy(), platform::TransparentCopyFunction{}}) {
        gui::transparentBltProc = copy;
        bitmap->drawTransparent(context, area, origin);
    }
    EXPECT_EQ(differences(window, [](std::int32_t, std::int32_t) { return kGreen; }), "");
    context->dropReference();
    bitmap->dropReference();
}

// One transparent-drawing run. systemCopy chooses between the system's copy and a null hook, key
// is the colour to leave out, and what labels a failure.
struct TransparentCase {
    bool systemCopy;
    gui::CRgba key;
    const char* what;
};

TEST_F(BitmapDrawing, TransparentDrawingLeavesOutExactlyTheKeyColour) {
    const TransparentCase cases[] = {
        {true, gui::kColorTransparent, "system copy, default key (white)"},
        {false, gui::kColorTransparent, "mask method, default key (white)"},
        {true, gui::CRgba{0, 255, 0, 77}, "system copy, green key, alpha ignored"},
        {false, gui::CRgba{0, 255, 0, 77}, "mask method, green key, alpha ignored"},
    };
    for (const auto& c : cases) {
        // Only red, green and blue go into the key, so the alpha of 77 in the green cases is
        // dropped. The expected image treats 0x00FF00 as transparent whatever alpha the CRgba
        // carried.
        const std::uint32_t key = (c.key.red << 16) | (c.key.green << 8) | c.key.blue;
        // Every third pixel is the key; its neighbours one step off the key must still show.
        const auto picture = [key](std::int32_t x, std::int32_t y) -> std::uint32_t {
            // Key pixels fall where (x + y) % 3 == 0. On the next diagonal, even columns hold the
            // key with its lowest blue bit flipped, so an inexact colour match would wrongly hide
            // them.
            if ((x + y) % 3 == 0) return key;
            if ((x + y) % 3 == 1 && x % 2 == 0) return key ^ 0x000001;
            return pattern(x, y);
        };
        auto* bitmap = new PatternBitmap(30, 20, picture);
        bitmap->setTransparentColor(c.key);
        // A null hook sends drawTransparent down the mask method. The assertion below stops the
        // system-copy cases early when the platform offers no copy.
        gui::transparentBltProc = c.systemCopy ? systemOperations.transparentCopy() : nullptr;
        ASSERT_TRUE(!c.systemCopy || gui::transparentBltProc) << "the system offers the copy";
        TestSurface window(40, 30, kBlue);
        auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
        // Draw offset (3, 2) moves the area (2, 4)-(22, 19) to device (5, 6)-(25, 21). Device (5,
        // 6) then reads source (4, 3).
        context->drawOffset = CPos{3, 2};
        CBox area{2, 4, 22, 19};
        CPos offset{4, 3};
        bitmap->drawTransparent(context, area, offset);
        EXPECT_EQ(differences(window,
                              [&](std::int32_t x, std::int32_t y) {
                                  if (!within(x, y, 5, 6, 25, 21)) return kBlue;
                                  const std::uint32_t source = picture(x - 5 + 4, y - 6 + 3);
                                  // Key pixels must show the blue surface underneath. Every other
                                  // pixel in the area must be copied exactly.
                                  return source == key ? kBlue : source;
                              }),
                  "")
            << c.what;
        context->dropReference();
        bitmap->dropReference();
    }
}

TEST_F(BitmapDrawing, BlendingMixesAtConstantOpacity) {
    const std::uint32_t under = 0x20C060;
    // Each opacity runs under both system versions. The windows98 run is labelled as going through
    // a temporary copy, and both runs must give the same pixels.
    for (const int alpha : {0, 1, 128, 200, 255}) {
        for (const bool windows98 : {false, true}) {
            gui::alphaBlendProc = systemOperations.blend();
            gui::systemVersion =
                windows98 ? platform::SystemVersion{1, 4, 10} : platform::SystemVersion{2, 5, 1};
            auto* bitmap = new PatternBitmap(30, 20, pattern);
            TestSurface window(20, 16, under);
            auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
            CBox area{2, 3, 12, 11};
            CPos offset{5, 6};
            bitmap->drawBlended(context, area, offset, static_cast<std::uint8_t>(alpha));
            EXPECT_EQ(differences(window,
                                  [&](std::int32_t x, std::int32_t y) {
                                      if (!within(x, y, 2, 3, 12, 11)) return under;
                                      const std::uint32_t over = pattern(x - 2 + 5, y - 3 + 6);
                                      std::uint32_t mixed = 0;
                                      for (int shift = 0; shift < 24; shift += 8) {
                                          const std::uint32_t s = (over >> shift) & 0xFF,
                                                              d = (under >> shift) & 0xFF;
                                          // Each channel is rounded to nearest. At alpha 128, a
                                          // source 0x11 (17) over 0x60 (96) gives (2176 + 12192 +
                                          // 127) / 255 = 56. Alpha 0 returns the surface byte and
                                          // 255 the source byte exactly.
                                          mixed |= ((s * alpha + d * (255 - alpha) + 127) / 255)
                                                   << shift;
                                      }
                                      return mixed;
                                  }),
                      "")
                << "alpha " << alpha << (windows98 ? " through a temporary copy" : "");
            context->dropReference();
            bitmap->dropReference();
        }
    }
}

TEST_F(BitmapDrawing, BlendingWithoutTheSystemOperationDrawsNothing) {
    gui::alphaBlendProc = nullptr;
    auto* bitmap = new PatternBitmap(10, 10, pattern);
    TestSurface window(10, 10, kGreen);
    auto* context = new gui::CDrawContext(nullptr, window.device(), nullptr);
    CBox area{0, 0, 10, 10};
    CPos origin{0, 0};
    // Even full opacity draws nothing once the blend hook is null. There is no fallback copy.
    bitmap->drawBlended(context, area, origin, 255);
    EXPECT_EQ(differences(window, [](std::int32_t, std::int32_t) { return kGreen; }), "");
    context->dropReference();
    bitmap->dropReference();
}

TEST(BitmapLoading, LoadAndUnloadSetTheSize) {
    resources::registerBackgroundPicture();
    // Identifier 4242 names no registered picture, so the bitmap starts empty. It is reused for
    // the load calls that follow.
    auto* bitmap = new CBitmap(4242);
    EXPECT_TRUE(bitmap->loadResource(101));
    EXPECT_EQ(bitmap->getWidth(), 480);
    EXPECT_EQ(bitmap->getHeight(), 285);
    EXPECT_EQ(bitmap->getResourceId(), 4242) << "loadResource keeps the identifier";
    // 0x10000 + 101 loads the same picture as 101, since the identifier is cut to its low 16 bits.
    EXPECT_TRUE(bitmap->loadResource(101 + 0x10000)) << "only the low 16 bits name the resource";
    EXPECT_FALSE(bitmap->loadResource(4243));
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_TRUE(bitmap->loadResource(101));
    // A failed file load leaves the bitmap fully empty: size zero and a null handle, even though a
    // picture was loaded just before.
    EXPECT_FALSE(bitmap->loadFile("background.bmp"));
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    EXPECT_EQ(bitmap->getHandle(), nullptr);
    EXPECT_TRUE(bitmap->loadResource(101));
    bitmap->unload();
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHandle(), nullptr);
    bitmap->dropReference();
}

} // namespace
