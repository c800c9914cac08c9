// The editor base and the instrument's editor below the host's view: idle pacing against the
// clock, key forwarding, the shared knob mode, the rectangle, and the picture's references.
#include <functional>
#include <string>
#include <vector>

#include "editor/plomtrill_editor.h"
#include "gui/bitmap.h"
#include "plugin/audio_effect_x.h"
#include "tests/editor/headless_fixture.h"
#include "tests/editor/picture.h"

using namespace editortest;

namespace {

// A plug-in whose host counts idle requests and can call back into the editor.
class CountingPlugin : public AudioEffectX {
  public:
    // Each construction makes this the instance the static callback reports to, so with two alive
    // only the newest records requests; the destructor clears it whichever instance was current,
    // so after any instance is destroyed the callback answers 0 and records nothing.
    CountingPlugin() : AudioEffectX(&hostCallback, 1, 0) { current = this; }
    ~CountingPlugin() override { current = nullptr; }
    void processReplacing(float**, float**, VstInt32) override {}

    // One request of the editor's that the host saw.
    struct Request {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        std::string text; // what ptr pointed to, for capability queries
        bool operator==(const Request& other) const {
            return opcode == other.opcode && index == other.index && value == other.value &&
                   text == other.text;
        }
    };

    // The callback has no per-instance data of its own, so it reaches the test's counters through
    // current.
    static VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float) {
        // The version query is answered before the null check, so it gets an answer even while no
        // instance is current.
        if (opcode == audioMasterVersion) return 2400;
        if (!current) return 0;
        switch (opcode) {
        case audioMasterIdle:
            ++current->idleRequests;
            // duringIdle lets a test run editor code from inside the host's idle service.
            if (current->duringIdle) current->duringIdle();
            return 0;
        case audioMasterCanDo:
        case audioMasterSizeWindow:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            // Only these four opcodes are recorded; a capability query keeps its string, every
            // other request an empty one, so expectations written with "" match.
            current->requests.push_back(
                Request{opcode, index, value,
                        opcode == audioMasterCanDo && ptr ? static_cast<const char*>(ptr) : ""});
            // One answer serves all four: with hostSizesWindows set, both the sizeWindow
            // capability and the size request succeed, which setSize needs in order to return
            // true.
            return current->hostSizesWindows ? 1 : 0;
        default:
            return 0;
        }
    }

    static CountingPlugin* current;
    int idleRequests = 0;
    std::function<void()> duringIdle;
    std::vector<Request> requests;
    bool hostSizesWindows = false;
};
CountingPlugin* CountingPlugin::current = nullptr;

// An editor base with a frame in the host's window, as a subclass would open one.
class FramedEditor : public AEffGUIEditor {
  public:
    // Builds a 100 by 100 frame in the given window with this editor as its owner, holding one
    // recording view the tests inspect.
    FramedEditor(AudioEffect* effect, platform::Window window) : AEffGUIEditor(effect) {
        frame = new gui::CFrame(gui::CBox{0, 0, 100, 100}, window, this);
        view = new RecordingView(gui::CBox{0, 0, 100, 100});
        frame->addView(view);
    }
    // The frame was made with new and is released through its reference count, not deleted.
    ~FramedEditor() override { frame->dropReference(); }
    RecordingView* view;
};

class EditorBase : public HostWindow {
  protected:
    EditorBase() {
        // The clock is set before the editor exists, so the first idle cycle and getTicks both see
        // 1000.
        platform::headless::setTicks(1000);
        plugin = new CountingPlugin;
        editor = new FramedEditor(plugin, host); // owned by the plug-in
    }
    ~EditorBase() override { delete plugin; }
    CountingPlugin* plugin = nullptr;
    FramedEditor* editor = nullptr;
};

TEST_F(EditorBase, IdleCyclesArePacedByTheClock) {
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 1) << "due at once";
    EXPECT_EQ(platform::headless::sleptMilliseconds(), 0u);

    // At 1010 the cycle is not yet due; the test expects a 4 ms sleep instead of a host idle
    // request.
    platform::headless::advanceTicks(10);
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 1) << "10 ms later: only a sleep";
    EXPECT_EQ(platform::headless::sleptMilliseconds(), 4u);

    platform::headless::setTicks(1000 + 45);
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 1) << "45 ms after the cycle is still early";

    platform::headless::setTicks(1000 + 46);
    // Read before the cycle so the one delivered paint can be counted; with none queued the
    // expected count stays at zero.
    const int pending = platform::headless::pendingPaints();
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 2) << "from 46 ms on the next cycle runs";
    EXPECT_EQ(platform::headless::pendingPaints(), pending > 0 ? pending - 1 : 0)
        << "one paint message delivered";

    // The offsets treat the cycle run at 1046 as timed 4 ms later, at 1050, so 1095 is 45 ms after
    // it and still early; pacing from 1046 would make it due.
    platform::headless::setTicks(1050 + 45);
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 2) << "paced from the cycle's own time";
}

// The same pacing with the due time on the far side of the 32-bit wrap.
TEST_F(EditorBase, IdlePacingHoldsAcrossTheClocksWrap) {
    const std::uint32_t cycle = 0xFFFFFFC0u; // 64 ms before the clock wraps
    platform::headless::setTicks(cycle);
    editor->runIdleCycle();
    ASSERT_EQ(plugin->idleRequests, 1);
    const struct {
        std::uint32_t after; // ms after the cycle
        int idleRequests;
        std::uint32_t slept;
        const char* what;
    } calls[] = {
        {10, 1, 4, "10 ms later, before the wrap: only a sleep"},
        {45, 1, 4, "45 ms later, still before the wrap: early"},
    };
    for (const auto& call : calls) {
        platform::headless::setTicks(cycle + call.after);
        editor->runIdleCycle();
        EXPECT_EQ(plugin->idleRequests, call.idleRequests) << call.what;
        EXPECT_EQ(platform::headless::sleptMilliseconds(), call.slept) << call.what;
    }
    platform::headless::setTicks(cycle + 46);
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 2) << "from 46 ms on, the next cycle runs";
    // The cycle run at plus 46 counts as timed at plus 50; plus 70 wraps the 32-bit clock to 6,
    // which must still read as 20 ms after that cycle and not as an earlier time.
    platform::headless::setTicks(cycle + 46 + 4 + 20);
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 2) << "20 ms after that cycle, past the wrap: early";
    EXPECT_EQ(platform::headless::sleptMilliseconds(), 4u);

    // A clock far past the due time (the editor idled last long ago) runs at once.
    platform::headless::setTicks(cycle + 46 + 4 + 0x90000000u);
    // The difference to the due time is taken as long past, so the cycle runs without any sleep.
    editor->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 3);
    EXPECT_EQ(platform::headless::sleptMilliseconds(), 0u);
}

TEST_F(EditorBase, TheFramesRequestsReachTheHost) {
    using Request = CountingPlugin::Request;
    gui::CFrame* frame = editor->getFrame();
    plugin->hostSizesWindows = true;
    // setSize returns true here only because hostSizesWindows makes the host answer 1 to both
    // requests.
    EXPECT_TRUE(frame->setSize(300, 200));
    EXPECT_EQ(plugin->requests, (std::vector<Request>{{audioMasterCanDo, 0, 0, "sizeWindow"},
                                                      {audioMasterSizeWindow, 300, 200, ""}}))
        << "one capability query and one size request: index = width, value = height";
    // The headless window system applies the resize, so the window's screen rectangle shows the
    // new size.
    const platform::Rect shown = platform::windowScreenRect(frame->getWindow());
    EXPECT_EQ(shown.right - shown.left, 300);
    EXPECT_EQ(shown.bottom - shown.top, 200);

    plugin->requests.clear();
    frame->beginEdit(7);
    frame->endEdit(7);
    EXPECT_EQ(plugin->requests, (std::vector<Request>{{audioMasterBeginEdit, 7, 0, ""},
                                                      {audioMasterEndEdit, 7, 0, ""}}));

    frame->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 1) << "the frame's idle cycle reaches the host's idle service";
    EXPECT_EQ(frame->getTicks(), 1000u) << "the clock, with an editor";
    // A frame with no editor has neither a clock nor a host to ask for idle, so its cycle leaves
    // the count at 1.
    auto* alone = new gui::CFrame(gui::CBox{0, 0, 10, 10}, host, nullptr);
    EXPECT_EQ(alone->getTicks(), 0u) << "no clock without an editor";
    alone->runIdleCycle();
    EXPECT_EQ(plugin->idleRequests, 1);
    alone->dropReference();
}

TEST_F(EditorBase, TheHostsIdleServiceDoesNotReachTheFrame) {
    editor->runIdleCycle(); // the first paint happens here
    editor->view->setDirty(true);
    // The value -1 stays if the host's idle service never calls back, which fails the check below.
    int drawsDuringIdle = -1;
    // Calls the editor's idle from inside the host's idle service while the view is dirty; the
    // test expects no draw there.
    plugin->duringIdle = [&] {
        const int before = editor->view->draws;
        editor->idle();
        drawsDuringIdle = editor->view->draws - before;
    };
    // 200 ms makes the next cycle due, so it reaches the host's idle service and the callback
    // above.
    platform::headless::advanceTicks(200);
    editor->runIdleCycle();
    EXPECT_EQ(drawsDuringIdle, 0);
}

TEST_F(EditorBase, KeysCountAsHandledOnlyWhenTheFrameAnswersOne) {
    editor->getFrame()->setFocusView(editor->view);
    // Only an answer of 1 from the focus view counts as handled; -1, 0 and 2 all report false.
    for (const auto& [answer, handled] :
         {std::pair{1, true}, {-1, false}, {0, false}, {2, false}}) {
        editor->view->keyAnswer = answer;
        VstKeyCode key{'a', 0, 0};
        EXPECT_EQ(editor->onKeyDown(key), handled) << answer;
    }
}

TEST_F(EditorBase, KnobModeIsSharedByAllEditors) {
    // This second plug-in becomes the one the callback reports to; its editor is handed to it the
    // same way as the fixture's.
    CountingPlugin other;
    auto* second = new FramedEditor(&other, host);
    // The knob mode is static: setting it through one editor shows in the other editor's frame.
    EXPECT_TRUE(editor->setKnobMode(2));
    EXPECT_EQ(AEffGUIEditor::getKnobMode(), 2);
    EXPECT_EQ(second->getFrame()->getKnobMode(), 2);
    EXPECT_TRUE(second->setKnobMode(0));
    EXPECT_EQ(editor->getFrame()->getKnobMode(), 0);
}

TEST_F(EditorBase, WheelGoesToTheViewUnderTheCursor) {
    editor->open(host);
    // The sums read as a screen origin of (100, 50) plus a point in the frame: (50, 50) lies in
    // the 100 by 100 view, (300, 50) beyond it.
    platform::headless::setCursorPosition(platform::Point{100 + 50, 50 + 50});
    EXPECT_TRUE(editor->onWheel(-1.0f));
    EXPECT_EQ(editor->view->wheels, (std::vector<float>{-1.0f}));
    platform::headless::setCursorPosition(platform::Point{100 + 300, 50 + 50});
    EXPECT_FALSE(editor->onWheel(1.0f)) << "nothing under the cursor";
}

TEST(EditorRectangle, BaseAnswersNothingGuiEditorItsStoredRectangle) {
    AEffEditor base(nullptr);
    // rect starts as a non-null address so the null check below proves getRect wrote it.
    ERect* rect = reinterpret_cast<ERect*>(&base);
    EXPECT_FALSE(base.getRect(&rect));
    EXPECT_EQ(rect, nullptr);
    EXPECT_FALSE(base.open(&base)) << "records the window but answers false";
    EXPECT_TRUE(base.isOpen());

    // With no effect the GUI editor's stored rectangle is all zeros; OR-ing the four sides checks
    // them in one comparison.
    AEffGUIEditor gui(nullptr);
    EXPECT_TRUE(gui.getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top | rect->left | rect->bottom | rect->right, 0);
}

using InstrumentEditor = HostWindow;

TEST_F(InstrumentEditor, ReportsThePicturesSizeAndHoldsThePictureOnlyWhileOpen) {
    CountingPlugin plugin;
    // Constructing the editor hands it to the plug-in and sets the has-editor flag, as the next
    // two checks show.
    auto* editor = new PlomTrillEditor(&plugin);
    EXPECT_EQ(plugin.getEditor(), editor);
    EXPECT_EQ(plugin.getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kPictureHeight);
    EXPECT_EQ(rect->right, kPictureWidth);

    EXPECT_EQ(editor->getBackground(), nullptr) << "no pixels before the editor opens";
    editor->close();
    EXPECT_FALSE(editor->isOpened()) << "closing a closed editor only clears the flag";
    ASSERT_TRUE(editor->open(host));
    EXPECT_TRUE(editor->isOpened());
    ASSERT_NE(editor->getBackground(), nullptr);
    EXPECT_EQ(editor->getBackground()->getWidth(), kPictureWidth);
    EXPECT_EQ(editor->getBackground()->getHeight(), kPictureHeight);
    EXPECT_EQ(editor->getBackground()->getReferenceCount(), 2) << "the editor's and the frame's";
    ASSERT_TRUE(editor->open(host)) << "a second open replaces the first frame";
    EXPECT_EQ(platform::headless::childrenOf(host).size(), 1u);
    EXPECT_EQ(editor->getBackground()->getReferenceCount(), 2);
    editor->close();
    EXPECT_EQ(editor->getBackground(), nullptr) << "a closed editor lets the picture go";
    EXPECT_TRUE(platform::headless::childrenOf(host).empty());
    ASSERT_TRUE(editor->open(host));
    // The plug-in destroys its editor while it is still open: the frame goes first.
}

} // namespace
