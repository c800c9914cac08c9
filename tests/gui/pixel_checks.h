// Pixel comparisons and small views shared by the toolkit tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gui/draw_context.h"
#include "gui/view.h"
#include "tests/gui/test_surface.h"

namespace guitest {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                        kBlack = 0, kGrey = 0x808080;

// "" when every pixel equals expected(x, y); otherwise the first few differences.
inline std::string
differences(const TestSurface& surface,
            const std::function<std::uint32_t(std::int32_t, std::int32_t)>& expected) {
    const std::vector<std::uint32_t> all = surface.pixels();
    std::string report;
    int count = 0;
    for (std::int32_t y = 0; y < surface.height; ++y) {
        for (std::int32_t x = 0; x < surface.width; ++x) {
            const std::uint32_t got = all[static_cast<std::size_t>(y * surface.width + x)];
            const std::uint32_t want = expected(x, y);
            if (got == want) continue;
            if (++count <= 5) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d) is %06X, expected %06X; ",
                              static_cast<int>(x), static_cast<int>(y), static_cast<unsigned>(got),
                              static_cast<unsigned>(want));
                report += line;
            }
        }
    }
    if (count > 5) report += std::to_string(count) + " pixels differ";
    return report;
}

// True inside [left, right) x [top, bottom).
inline bool within(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top,
                   std::int32_t right, std::int32_t bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

inline gui::CRgba rgba(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return gui::CRgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb), alpha};
}

// A view that paints every pixel of its bounds in one colour and remembers its draws.
class PaintView : public gui::CView {
  public:
    PaintView(const gui::CBox& size, std::uint32_t rgb) : CView(size), colour(rgb) {}
    void draw(gui::CDrawContext* context) override {
        ++draws;
        seenDrawOffset = context->drawOffset;
        gui::CBox all = bounds;
        all.left -= 1; // fillBox leaves the top row and left column out
        all.top -= 1;
        context->setFillColor(rgba(colour));
        context->fillBox(all);
        setDirty(false);
    }
    std::uint32_t colour;
    int draws = 0;
    gui::CPos seenDrawOffset;
};

} // namespace guitest
