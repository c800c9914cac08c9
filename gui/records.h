// The toolkit's small value records (boxes, points, colours), its colour constants, the
// mouse-button and modifier flags, and the reference-counted base of its shared objects.
#pragma once

#include <algorithm>
#include <cstdint>

namespace gui {

// right and bottom are exclusive for filling and sizes, yet every containment and overlap
// test treats all four edges as inside.
struct CBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }

    CBox& offset(std::int32_t dx, std::int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Clips in place; a box that misses other ends with zero width or height, never negative.
    CBox& bound(const CBox& other) {
        left = std::max(left, other.left);
        top = std::max(top, other.top);
        right = std::min(right, other.right);
        bottom = std::min(bottom, other.bottom);
        bottom = std::max(bottom, top);
        right = std::max(right, left);
        return *this;
    }
    bool overlaps(const CBox& other) const {
        return !(other.right < left || other.left > right || other.bottom < top ||
                 other.top > bottom);
    }
    template <typename Point> bool contains(const Point& p) const {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }
    bool operator==(const CBox& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
    bool operator!=(const CBox& other) const { return !(*this == other); }
};

struct CPos {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const CPos& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CPos& other) const { return !(*this == other); }
};

// Compared as one 32-bit word, red in the lowest byte.
struct CRgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    constexpr std::uint32_t word() const {
        return red | (green << 8) | (blue << 16) | (static_cast<std::uint32_t>(alpha) << 24);
    }
    // The system's colour: red | green << 8 | blue << 16, alpha dropped.
    constexpr std::uint32_t colourRef() const { return word() & 0xFFFFFF; }
    constexpr bool operator==(const CRgba& other) const { return word() == other.word(); }
    constexpr bool operator!=(const CRgba& other) const { return word() != other.word(); }
};

constexpr CRgba kColorTransparent{255, 255, 255, 0};
constexpr CRgba kColorBlack{0, 0, 0, 255};
constexpr CRgba kColorWhite{255, 255, 255, 255};
constexpr CRgba kColorGrey{127, 127, 127, 255};
constexpr CRgba kColorRed{255, 0, 0, 255};
constexpr CRgba kColorGreen{0, 255, 0, 255};
constexpr CRgba kColorBlue{0, 0, 255, 255};
constexpr CRgba kColorYellow{255, 255, 0, 255};
constexpr CRgba kColorMagenta{255, 0, 255, 255};
constexpr CRgba kColorCyan{0, 255, 255, 255};

// Mouse buttons and modifier keys, one bit each; kButtonStateUnknown asks the receiver to
// read them from the system.
enum : std::int32_t {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
    kButtonStateUnknown = -1,
};

// A key as the editor hands it to the frame: the character, a virtual key of the host's key
// table, and modifier bits. Laid out as the host's own key record.
struct CKeyCode {
    std::int32_t character = 0;
    std::uint8_t virt = 0;
    std::uint8_t modifier = 0;
};
constexpr std::uint8_t kVirtualKeyTab = 2;
constexpr std::uint8_t kKeyModifierShift = 1;

// Shared toolkit objects: the creator holds the first reference, and the dropReference that
// brings the count to exactly 0 destroys the object. [main thread] for all operations.
class CReferenceCounter {
  public:
    CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;

    virtual ~CReferenceCounter() = default;
    virtual void dropReference() {
        if (--referenceCount == 0) delete this;
    }
    virtual void takeReference() { ++referenceCount; }

    std::int32_t getReferenceCount() const { return referenceCount; }

  protected:
    std::int32_t referenceCount = 1;
};

} // namespace gui
