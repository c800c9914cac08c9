// The draw context: construction state, pixel coverage of fills and outlines, clipping in
// device coordinates, and that settings which change nothing make no objects.
#include <gtest/gtest.h>

#include "gui/draw_context.h"
#include "gui/frame.h"
#include "tests/gui/pixel_checks.h"

using gui::CBox;
using gui::CDrawContext;
using gui::CPos;
using namespace guitest;

namespace {

// The pixels of a line from (x0, y0) to (x1, y1), axis-aligned, start in and end out.
bool onLine(std::int32_t x, std::int32_t y, std::int32_t x0, std::int32_t y0, std::int32_t x1,
            std::int32_t y1) {
    // Lines are half-open: the start pixel is in, the end pixel is out, in either direction. (2,
    // 5)-(6, 5) covers x 2 to 5, and a line of zero length covers nothing.
    if (y0 == y1 && y == y0 && x0 != x1) return x0 < x1 ? (x >= x0 && x < x1) : (x <= x0 && x > x1);
    if (x0 == x1 && x == x0 && y0 != y1) return y0 < y1 ? (y >= y0 && y < y1) : (y <= y0 && y > y1);
    return false;
}

// One box drawn at one draw offset. Both coverage tests run over the same list.
struct CoverageCase {
    CBox box;
    CPos drawOffset;
    const char* what;
};
const CoverageCase kCoverageCases[] = {
    {{0, 0, 10, 10}, {0, 0}, "plain box at the origin"},
    {{2, 3, 12, 8}, {5, 7}, "box moved by the draw offset"},
    {{-5, -4, 6, 7}, {0, 0}, "box hanging over the top-left edge"},
    {{-3, -3, 40, 40}, {0, 0}, "box larger than the surface"},
    {{5, 5, 5, 12}, {1, 1}, "box of zero width"},
    {{3, 4, 4, 5}, {0, 0}, "box of one pixel"},
};

TEST(DrawContextCoverage, FillLeavesOutTopRowAndLeftColumn) {
    for (const auto& c : kCoverageCases) {
        TestSurface surface(24, 20, kBlack);
        auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
        context->drawOffset = c.drawOffset;
        context->setFillColor(rgba(kRed));
        context->fillBox(c.box);
        context->dropReference();
        // d is the box in device coordinates. {2, 3, 12, 8} at offset (5, 7) becomes {7, 10, 17,
        // 15}, and the fill expectation starts at (8, 11).
        const CBox d = CBox(c.box).offset(c.drawOffset.x, c.drawOffset.y);
        EXPECT_EQ(differences(surface,
                              [&](std::int32_t x, std::int32_t y) {
                                  return within(x, y, d.left + 1, d.top + 1, d.right, d.bottom)
                                             ? kRed
                                             : kBlack;
                              }),
                  "")
            << c.what;
    }
}

TEST(DrawContextCoverage, FrameCoversExactlyTheBorderPixels) {
    for (const auto& c : kCoverageCases) {
        TestSurface surface(24, 20, kBlack);
        auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
        context->drawOffset = c.drawOffset;
        context->setFrameColor(rgba(kGreen));
        context->frameBox(c.box);
        context->dropReference();
        const CBox d = CBox(c.box).offset(c.drawOffset.x, c.drawOffset.y);
        // r and b are the last column and row inside the box. The four half-open lines each start
        // at a corner, so every corner is drawn once. For the one-pixel box {3, 4, 4, 5}, l = r
        // and t = b, so all four lines are empty and nothing is expected.
        const std::int32_t l = d.left, t = d.top, r = d.right - 1, b = d.bottom - 1;
        EXPECT_EQ(differences(surface,
                              [&](std::int32_t x, std::int32_t y) {
                                  const bool border =
                                      onLine(x, y, l, t, r, t) || onLine(x, y, r, t, r, b) ||
                                      onLine(x, y, r, b, l, b) || onLine(x, y, l, b, l, t);
                                  return border ? kGreen : kBlack;
                              }),
                  "")
            << c.what;
    }
}

TEST(DrawContextClip, ClipBoxIsKeptInDeviceCoordinates) {
    TestSurface surface(30, 30, kBlack);
    auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
    context->drawOffset = CPos{4, 6};
    context->setClipBox(CBox{0, 0, 10, 10});
    // The clip box given in drawing coordinates is stored after adding the draw offset (4, 6).
    EXPECT_EQ(context->getDeviceClipBox(), (CBox{4, 6, 14, 16}));
    CBox clip;
    EXPECT_EQ(context->getClipBox(clip), (CBox{0, 0, 10, 10})) << "answered in drawing coordinates";

    context->setFillColor(rgba(kBlue));
    // The fill reaches far past the surface in every direction, so what appears is exactly the
    // device clip.
    context->fillBox(CBox{-20, -20, 40, 40});
    EXPECT_EQ(differences(surface,
                          [](std::int32_t x, std::int32_t y) {
                              return within(x, y, 4, 6, 14, 16) ? kBlue : kBlack;
                          }),
              "");

    context->drawOffset = CPos{1, 2}; // a container moved its origin in
    // The stored device box {4, 6, 14, 16}, less the new offset (1, 2), answers {3, 4, 13, 14}. A
    // clip set earlier follows later offset changes.
    EXPECT_EQ(context->getClipBox(clip), (CBox{3, 4, 13, 14}));
    context->dropReference();
}

TEST(DrawContextClip, ConstructionRecordsTheClipWithoutSelectingIt) {
    TestSurface surface(16, 16, kBlack);
    auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
    // With no frame, the device clip defaults to {0, 0, 1000, 1000}.
    EXPECT_EQ(context->getDeviceClipBox(), (CBox{0, 0, 1000, 1000})) << "no frame";
    const long regions = platform::objectCounts().made(platform::ObjectKind::region);
    context->setClipBox(CBox{0, 0, 1000, 1000});
    // Setting the recorded clip again makes no region, which shows construction recorded it
    // without making one.
    EXPECT_EQ(platform::objectCounts().made(platform::ObjectKind::region), regions);
    context->setFillColor(rgba(kRed));
    // A fill starting at -1 covers from pixel 0, because fills leave out the top row and left
    // column. That makes the whole 16 x 16 surface red.
    context->fillBox(CBox{-1, -1, 16, 16});
    EXPECT_EQ(differences(surface, [](std::int32_t, std::int32_t) { return kRed; }), "")
        << "device unclipped";
    context->dropReference();

    auto* frame = new gui::CFrame(CBox{0, 0, 480, 285}, nullptr, nullptr);
    auto* framed = new CDrawContext(frame, surface.device(), nullptr);
    EXPECT_EQ(framed->getDeviceClipBox(), (CBox{0, 0, 480, 285})) << "the frame's bounds";
    framed->dropReference();
    frame->dropReference();
}

TEST(DrawContextState, ConstructorLeavesTheDocumentedState) {
    TestSurface surface(4, 4);
    auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
    EXPECT_EQ(context->getFrameColor(), gui::kColorWhite);
    EXPECT_EQ(context->getFillColor(), gui::kColorBlack);
    EXPECT_EQ(context->getFontColor(), gui::kColorWhite);
    EXPECT_EQ(context->getLineWidth(), 1);
    EXPECT_EQ(context->getFontId(), 0);
    EXPECT_EQ(context->getFontSize(), 12);
    EXPECT_EQ(context->drawOffset, (CPos{0, 0}));
    EXPECT_EQ(context->screenOffset, (CPos{0, 0})) << "no window";
    context->dropReference();
}

TEST(DrawContextState, DestructionRestoresAndDeletesEverything) {
    TestSurface surface(4, 4);
    const platform::Pen pen = platform::currentPen(surface.device());
    const platform::Brush brush = platform::currentBrush(surface.device());
    const platform::Font font = platform::currentFont(surface.device());
    const platform::ObjectCounts before = platform::objectCounts();
    auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
    context->setFrameColor(rgba(kRed));
    context->setFillColor(rgba(kGreen));
    context->dropReference();
    const platform::ObjectCounts after = platform::objectCounts();
    using platform::ObjectKind;
    for (ObjectKind kind : {ObjectKind::pen, ObjectKind::brush, ObjectKind::font}) {
        // For each kind, what the context made equals what it freed.
        EXPECT_EQ(after.made(kind) - before.made(kind), after.freed(kind) - before.freed(kind))
            << "kind " << static_cast<int>(kind);
    }
    // The device gets back the pen, brush and font it had before the context existed.
    EXPECT_EQ(platform::currentPen(surface.device()), pen);
    EXPECT_EQ(platform::currentBrush(surface.device()), brush);
    EXPECT_EQ(platform::currentFont(surface.device()), font);
}

TEST(DrawContextState, WorksWithoutAnyDevice) {
    const platform::ObjectCounts before = platform::objectCounts();
    auto* context = new CDrawContext(nullptr, nullptr, nullptr);
    context->setFillColor(rgba(kRed));
    context->fillBox(CBox{0, 0, 10, 10});
    context->frameBox(CBox{0, 0, 10, 10});
    context->setClipBox(CBox{1, 1, 5, 5});
    context->dropReference();
    const platform::ObjectCounts after = platform::objectCounts();
    // Without a device, pens are still made, and brushes are still freed as often as made.
    EXPECT_GT(after.made(platform::ObjectKind::pen), before.made(platform::ObjectKind::pen))
        << "objects are still made";
    EXPECT_EQ(after.made(platform::ObjectKind::brush) - before.made(platform::ObjectKind::brush),
              after.freed(platform::ObjectKind::brush) - before.freed(platform::ObjectKind::brush));
}

struct CachingCase {
    const char* what;
    std::function<void(CDrawContext&)> act;
    platform::ObjectKind kind;
    // The number of new objects of kind the action must make on a freshly built context.
    long expectedNew;
};

TEST(DrawContextCaching, UnchangedSettingsMakeNoObjects) {
    using platform::ObjectKind;
    const CachingCase cases[] = {
        {"same frame colour", [](CDrawContext& c) { c.setFrameColor(gui::kColorWhite); },
         ObjectKind::pen, 0},
        {"same line width", [](CDrawContext& c) { c.setLineWidth(1); }, ObjectKind::pen, 0},
        {"same line style", [](CDrawContext& c) { c.setLineStyle(gui::CLineStyle::solid); },
         ObjectKind::pen, 0},
        {"same draw mode", [](CDrawContext& c) { c.setDrawMode(gui::CDrawMode::copy); },
         ObjectKind::pen, 0},
        {"same font", [](CDrawContext& c) { c.selectFont(); }, ObjectKind::font, 0},
        {"same fill colour", [](CDrawContext& c) { c.setFillColor(gui::kColorBlack); },
         ObjectKind::brush, 0},
        {"same clip, offset included",
         [](CDrawContext& c) {
             // The first call makes a region for device box {2, 2, 8, 8}. After the offset moves
             // to (1, 1), {1, 1, 7, 7} maps to the same device box, so no second region is made.
             c.setClipBox(CBox{2, 2, 8, 8});
             c.drawOffset = CPos{1, 1};
             c.setClipBox(CBox{1, 1, 7, 7});
         },
         ObjectKind::region, 1},
        {"new frame colour", [](CDrawContext& c) { c.setFrameColor(gui::kColorRed); },
         ObjectKind::pen, 1},
        {"new line width", [](CDrawContext& c) { c.setLineWidth(2); }, ObjectKind::pen, 1},
        {"fill colour differing only in alpha",
         [](CDrawContext& c) {
             // The colour differs from the default black fill only in alpha, yet a new brush is
             // made, so alpha counts when fill colours are compared.
             c.setFillColor(gui::CRgba{0, 0, 0, 0});
         },
         ObjectKind::brush, 1},
        {"fill and frame during an outline",
         [](CDrawContext& c) {
             // Filling and outlining a box must reuse the pen already selected rather than make
             // one.
             c.fillBox(CBox{0, 0, 5, 5});
             c.frameBox(CBox{0, 0, 5, 5});
         },
         ObjectKind::pen, 0},
    };
    TestSurface surface(10, 10);
    for (const auto& c : cases) {
        auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
        // Counting starts after construction, so the constructor's own pen, brush and font are
        // excluded. The "same" cases repeat the constructor's defaults.
        const long before = platform::objectCounts().made(c.kind);
        c.act(*context);
        EXPECT_EQ(platform::objectCounts().made(c.kind) - before, c.expectedNew) << c.what;
        context->dropReference();
    }
}

// Colour, style and width each act once, so three pens are made and two of them deleted.
TEST(DrawContextCaching, ConstructionKeepsOnePenOneBrushOneFont) {
    using platform::ObjectKind;
    TestSurface surface(4, 4);
    const platform::ObjectCounts before = platform::objectCounts();
    auto* context = new CDrawContext(nullptr, surface.device(), nullptr);
    const platform::ObjectCounts after = platform::objectCounts();
    EXPECT_EQ(after.made(ObjectKind::pen) - before.made(ObjectKind::pen), 3);
    EXPECT_EQ(after.freed(ObjectKind::pen) - before.freed(ObjectKind::pen), 2);
    EXPECT_EQ(after.made(ObjectKind::brush) - before.made(ObjectKind::brush), 1);
    EXPECT_EQ(after.made(ObjectKind::font) - before.made(ObjectKind::font), 1);
    // Construction makes no region; the clip is only recorded.
    EXPECT_EQ(after.made(ObjectKind::region) - before.made(ObjectKind::region), 0);
    context->dropReference();
}

} // namespace
