// Boxes, colours and reference counting: the vocabulary every toolkit class shares.
#include <gtest/gtest.h>

#include "gui/records.h"

using gui::CBox;
using gui::CPos;

namespace {

// One row of the bounding table: after box.bound(by) the box must equal expected, and what names
// the case in the failure message.
struct BoundCase {
    CBox box, by, expected;
    const char* what;
};
// In the first row, (10, 10, 50, 50) bounded by (0, 0, 30, 40) keeps its left and top and pulls
// its right and bottom in to 30 and 40. In the last row every edge is clamped to 0, leaving an
// empty box at the corner.
const BoundCase kBoundCases[] = {
    {{10, 10, 50, 50}, {0, 0, 30, 40}, {10, 10, 30, 40}, "overlapping boxes clip to the overlap"},
    {{10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}, "a box inside stays whole"},
    {{60, 10, 80, 20},
     {0, 0, 50, 50},
     {60, 10, 60, 20},
     "a box right of the bound gets zero width"},
    {{10, 60, 20, 80}, {0, 0, 50, 50}, {10, 60, 20, 60}, "a box below the bound gets zero height"},
    {{-30, -30, -10, -10},
     {0, 0, 50, 50},
     {0, 0, 0, 0},
     "a box above and left collapses at the corner"},
};

// Besides the exact box, each row checks that width and height are never negative, whichever side
// of the bound the box lay on.
TEST(BoxRecord, BoundingNeverLeavesANegativeSize) {
    for (const auto& c : kBoundCases) {
        CBox box = c.box;
        box.bound(c.by);
        EXPECT_EQ(box, c.expected) << c.what;
        EXPECT_GE(box.width(), 0) << c.what;
        EXPECT_GE(box.height(), 0) << c.what;
    }
}

// Here the right and bottom coordinates count as inside. A box starting at x 30 overlaps, but one
// starting at 31 does not, and the point (30, 40) is contained.
TEST(BoxRecord, EdgesCountAsInsideForOverlapAndPoints) {
    const CBox box{10, 20, 30, 40};
    EXPECT_TRUE(box.overlaps(CBox{30, 20, 50, 40})) << "touching on the right edge";
    EXPECT_TRUE(box.overlaps(CBox{0, 40, 10, 60})) << "touching only at a corner";
    EXPECT_FALSE(box.overlaps(CBox{31, 20, 50, 40}));
    EXPECT_FALSE(box.overlaps(CBox{10, 41, 30, 60}));
    EXPECT_TRUE(box.contains(CPos{30, 40})) << "the right-bottom corner is inside";
    EXPECT_TRUE(box.contains(CPos{10, 20}));
    EXPECT_FALSE(box.contains(CPos{31, 40}));
    EXPECT_FALSE(box.contains(CPos{10, 19}));
}

// word() packs red into the lowest byte and alpha into the highest, while colourRef() drops alpha.
// That is why transparent and white differ as words but share a colourRef.
TEST(ColourRecord, TransparentAndWhiteDifferOnlyInAlpha) {
    EXPECT_NE(gui::kColorTransparent, gui::kColorWhite);
    EXPECT_NE(gui::kColorTransparent.word(), gui::kColorWhite.word());
    EXPECT_EQ(gui::kColorTransparent.colourRef(), gui::kColorWhite.colourRef());
    EXPECT_EQ((gui::CRgba{1, 2, 3, 4}.word()), 0x04030201u) << "red is the lowest byte";
    EXPECT_EQ((gui::CRgba{1, 2, 3, 4}.colourRef()), 0x030201u) << "the system colour drops alpha";
}

// Each destruction adds one to the counter the test owns, so the test sees exactly when the
// reference count reaches zero.
class Counted : public gui::CReferenceCounter {
  public:
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++*destroyed; }
    int* destroyed;
};

// A new object starts with one reference, so a single drop destroys it. A take followed by a drop
// leaves the count at 1, and only the next drop destroys the object.
TEST(ReferenceCounting, LastDropDestroysAndNotBefore) {
    int destroyed = 0;
    auto* once = new Counted(&destroyed);
    once->dropReference();
    EXPECT_EQ(destroyed, 1) << "a new object dropped once is destroyed";

    auto* shared = new Counted(&destroyed);
    shared->takeReference();
    shared->dropReference();
    EXPECT_EQ(destroyed, 1) << "taken once and dropped once, it survives";
    EXPECT_EQ(shared->getReferenceCount(), 1);
    shared->dropReference();
    EXPECT_EQ(destroyed, 2);
}

} // namespace
