// Drags over the frame's window: the registered drop target's interface queries and reference
// counts, item counting for text and files, and forwarding at the cursor's frame position.
#include "tests/editor/headless_fixture.h"

#include <utility>

using gui::CBox;
using gui::CDropTarget;
using gui::CFrame;
using platform::headless::FakeDragData;
using namespace editortest;

namespace {

// Each test gets a 480×285 frame fully covered by one RecordingView, plus the drop target the
// headless platform registered for the frame's window.
class DropOnFrame : public HostWindow {
  protected:
    DropOnFrame() {
        frame = new CFrame(CBox{0, 0, 480, 285}, host, nullptr);
        view = new RecordingView(CBox{0, 0, 480, 285});
        frame->addView(view);
        target = platform::headless::dropTargetOf(frame->getWindow());
        // The tests treat the window's screen origin as (100, 50). This cursor therefore falls at
        // frame position (10, 10), inside the view.
        platform::headless::setCursorPosition(platform::Point{110, 60});
    }
    ~DropOnFrame() override {
        // The frame may already be null when a test destroyed it itself.
        if (frame) frame->dropReference();
    }

    std::uint32_t enter(FakeDragData& data) {
        // effect starts at 0xFFFF, so the returned value shows what DragEnter wrote into it.
        std::uint32_t effect = 0xFFFF;
        EXPECT_EQ(target->DragEnter(data.object(), 0, platform::PointL{0, 0}, &effect),
                  platform::kResultOk);
        return effect;
    }
    void drop(FakeDragData& data) {
        std::uint32_t effect = 0;
        // The system point passed is (-999, -999), which would miss the view; a drop still reaches
        // it, because the target uses the cursor position instead.
        EXPECT_EQ(target->Drop(data.object(), 0, platform::PointL{-999, -999}, &effect),
                  platform::kResultOk);
    }

    CFrame* frame = nullptr;
    RecordingView* view = nullptr;
    platform::DropTargetInterface* target = nullptr;
};

TEST_F(DropOnFrame, TargetAnswersForItsTwoInterfacesOnly) {
    ASSERT_NE(target, nullptr);
    void* out = nullptr;
    EXPECT_EQ(target->QueryInterface(platform::kDropTargetInterfaceId, &out), platform::kResultOk);
    EXPECT_EQ(out, target);
    EXPECT_EQ(target->Release(), 1u) << "the query's reference, given back";
    EXPECT_EQ(target->QueryInterface(platform::kUnknownInterfaceId, &out), platform::kResultOk);
    EXPECT_EQ(out, target);
    target->Release();
    // An interface id other than the two the target answers must give kResultNoInterface and reset
    // out to null, even though out held a pointer before the call.
    const platform::Guid dataObjectId{0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    out = target;
    EXPECT_EQ(target->QueryInterface(dataObjectId, &out), platform::kResultNoInterface);
    EXPECT_EQ(out, nullptr);
}

TEST(DropTarget, LastReleaseDestroysIt) {
    // A new target starts with no references: the first AddRef reports 1, and the Release back to
    // 0 frees it.
    auto* target = new CDropTarget(nullptr);
    EXPECT_EQ(target->AddRef(), 1u);
    EXPECT_EQ(target->Release(), 0u); // the sanitizer run sees whether it was freed
}

TEST_F(DropOnFrame, ItemsAreOneTextOrTheFilesOrNone) {
    struct Case {
        bool text;
        std::int32_t files;
        std::int32_t items;
        const char* what;
    };
    // Text counts as one item and, when present, hides any files. Each file counts as one item,
    // and neither gives 0. Enter answers copy in every case.
    const Case cases[] = {
        {true, 0, 1, "text"},
        {true, 3, 1, "text wins over files"},
        {false, 3, 3, "three files"},
        {false, 0, 0, "neither text nor files"},
    };
    for (const Case& c : cases) {
        FakeDragData data{c.text, c.files};
        EXPECT_EQ(enter(data), platform::kDropEffectCopy) << c.what;
        ASSERT_NE(CDropTarget::currentDrag(), nullptr) << c.what;
        EXPECT_EQ(CDropTarget::currentDrag()->getCount(), c.items) << c.what;
        // released counts how often the drag data's storage was given back: once when text or
        // files were read, never otherwise.
        EXPECT_EQ(data.released, c.text || c.files ? 1 : 0) << c.what << ": storage given back";
        drop(data);
        EXPECT_EQ(view->droppedItems, c.items) << c.what;
    }
}

TEST_F(DropOnFrame, ViewsGetTheCursorInFrameCoordinatesNotTheSystemsPoint) {
    // The cursor at (130, 90) minus the window origin (100, 50) gives frame position (30, 40), the
    // point the view must report.
    platform::headless::setCursorPosition(platform::Point{100 + 30, 50 + 40});
    FakeDragData files{false, 2};
    enter(files);
    EXPECT_EQ(view->enters, 1);
    drop(files);
    EXPECT_EQ(view->drops, 1);
    EXPECT_EQ(view->dropPoint, (gui::CPos{30, 40}));
    // A finished drop clears the current drag.
    EXPECT_EQ(CDropTarget::currentDrag(), nullptr);
}

TEST_F(DropOnFrame, WithoutACurrentDragLeaveMoveAndDropDoNothing) {
    FakeDragData text{true, 0};
    enter(text);
    drop(text);
    // Once the drop has ended the drag, leave, over and a second drop must not reach the view.
    // DragOver must also leave effect untouched.
    const int leaves = view->leaves;
    EXPECT_EQ(target->DragLeave(), platform::kResultOk);
    std::uint32_t effect = 0x55;
    EXPECT_EQ(target->DragOver(0, platform::PointL{0, 0}, &effect), platform::kResultOk);
    EXPECT_EQ(effect, 0x55u) << "left as the system passed it";
    drop(text);
    EXPECT_EQ(view->leaves, leaves);
    EXPECT_EQ(view->drops, 1);
}

TEST_F(DropOnFrame, ADropReportsACopyOnlyWhenAViewTookIt) {
    EXPECT_EQ(platform::kDropEffectCopy, 1u) << "the system's copy; 2 would be a move";
    for (const bool viewTakesIt : {true, false}) {
        // Over the view, or beyond it, where no view takes the drop.
        platform::headless::setCursorPosition(viewTakesIt ? platform::Point{110, 60}
                                                          : platform::Point{100 + 600, 50 + 400});
        FakeDragData files{false, 2};
        enter(files);
        // effect starts at 7, so the drop must overwrite it with copy (1) or none.
        std::uint32_t effect = 0x7;
        EXPECT_EQ(target->Drop(files.object(), 0, platform::PointL{0, 0}, &effect),
                  platform::kResultOk);
        EXPECT_EQ(effect, viewTakesIt ? platform::kDropEffectCopy : platform::kDropEffectNone)
            << viewTakesIt;
    }
}

TEST_F(DropOnFrame, ADragWithoutDataIsRefused) {
    std::uint32_t effect = 0xFFFF;
    // A null data object still answers kResultOk, but with effect none and no drag started.
    EXPECT_EQ(target->DragEnter(nullptr, 0, platform::PointL{0, 0}, &effect), platform::kResultOk);
    EXPECT_EQ(effect, platform::kDropEffectNone);
    EXPECT_EQ(CDropTarget::currentDrag(), nullptr);
}

TEST_F(DropOnFrame, ASecondEnterReleasesTheOlderDrag) {
    FakeDragData first{true, 0}, second{false, 4};
    enter(first);
    gui::CDragContainer* older = CDropTarget::currentDrag();
    // The test's own reference keeps the older container alive, so its count can be read after the
    // second enter let go of it.
    older->takeReference();
    enter(second);
    EXPECT_EQ(older->getReferenceCount(), 1) << "only the test's reference is left";
    older->dropReference();
    EXPECT_EQ(CDropTarget::currentDrag()->getCount(), 4);
    // DragLeave clears the current drag.
    EXPECT_EQ(target->DragLeave(), platform::kResultOk);
    EXPECT_EQ(CDropTarget::currentDrag(), nullptr);
}

// A drag loop holds the target as the system does while something is over the window; the
// editor may close meanwhile, or drops may be switched off.
TEST_F(DropOnFrame, ATargetOutlivingItsFrameAnswersHarmlesslyAndLetsGoOfTheDrag) {
    for (const bool closeEditor : {true, false}) {
        SCOPED_TRACE(closeEditor ? "the frame destroyed" : "drops switched off");
        // The first round destroys the frame, so the second round builds a new frame, view and
        // target.
        if (!frame) {
            frame = new CFrame(CBox{0, 0, 480, 285}, host, nullptr);
            view = new RecordingView(CBox{0, 0, 480, 285});
            frame->addView(view);
            target = platform::headless::dropTargetOf(frame->getWindow());
        }
        ASSERT_NE(target, nullptr);
        // This reference stands for the one the system's drag loop holds; the closing Release must
        // bring the count to 0.
        target->AddRef();
        FakeDragData text{true, 0};
        enter(text);
        ASSERT_NE(CDropTarget::currentDrag(), nullptr);
        const int moves = view->leaves + view->drops;
        // Whether the frame is destroyed or drops are switched off, the target must let go of the
        // current drag at once.
        if (closeEditor)
            std::exchange(frame, nullptr)->dropReference();
        else
            EXPECT_TRUE(frame->setDropActive(false));
        EXPECT_EQ(CDropTarget::currentDrag(), nullptr) << "the target let go of the drag";

        // From then on, every callback answers kResultOk with effect none and starts no drag.
        std::uint32_t effect = 0x55;
        EXPECT_EQ(target->DragOver(0, platform::PointL{0, 0}, &effect), platform::kResultOk);
        EXPECT_EQ(effect, platform::kDropEffectNone);
        EXPECT_EQ(target->DragLeave(), platform::kResultOk);
        effect = 0x55;
        EXPECT_EQ(target->DragEnter(text.object(), 0, platform::PointL{0, 0}, &effect),
                  platform::kResultOk);
        EXPECT_EQ(effect, platform::kDropEffectNone);
        EXPECT_EQ(CDropTarget::currentDrag(), nullptr) << "no new drag either";
        effect = 0x55;
        EXPECT_EQ(target->Drop(text.object(), 0, platform::PointL{0, 0}, &effect),
                  platform::kResultOk);
        EXPECT_EQ(effect, platform::kDropEffectNone);
        // The views can only be checked while the frame still exists, which is only in the round
        // where drops were switched off.
        if (frame) {
            EXPECT_EQ(view->leaves + view->drops, moves) << "nothing reached the views";
        }
        EXPECT_EQ(target->Release(), 0u) << "the drag loop's reference was the last";
        target = nullptr;
    }
}

} // namespace
