// The editor in a real window of the Windows window system (under Wine in the test run): the
// DLL driven through its effect record shows the exact picture in a host-made window and
// repaints exactly what the system asks for; the frame's window decodes real mouse and wheel
// messages, is a registered drop target that answers for its interfaces, and lets go of the
// registration whichever of it and its host's window goes first.
#include <windows.h>

#include <ole2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/drop_target.h"
#include "gui/frame.h"
#include "host/plugin_host.h"
#include "tests/editor/picture.h"
#include "tests/editor/recording_view.h"
#include "tools/snapshot/capture.h"

using namespace editortest;

namespace {

// A top-level window as a host makes one for a plug-in's editor.
class HostWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PlomTrillTestHost";
        RegisterClassA(&windowClass);
        host = CreateWindowExA(0, "PlomTrillTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                               30, 640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override { DestroyWindow(host); }

    // A child window of the host, as hosts put an editor in a panel of their own.
    HWND makePanel() {
        return CreateWindowExA(0, "PlomTrillTestHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400,
                               host, nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    static void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    HWND host = nullptr;
};

using EditorWindow = HostWindow;

// Holds the given mouse buttons (MOUSEEVENTF_*DOWN) and shift, or releases all of them,
// through the system's input queue, where GetAsyncKeyState reads them.
bool hold(DWORD buttonsDown, bool shift) {
    std::vector<INPUT> events;
    const auto mouse = [&](DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        events.push_back(input);
    };
    mouse(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MIDDLEUP | MOUSEEVENTF_RIGHTUP);
    if (buttonsDown) mouse(buttonsDown);
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_SHIFT;
    key.ki.dwFlags = shift ? 0 : KEYEVENTF_KEYUP;
    events.push_back(key);
    return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)) ==
           events.size();
}

// Dragged text as a drag source offers it: CF_TEXT in global memory and nothing else. Lives
// on the test's stack.
class TextDataObject : public IDataObject {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_TEXT || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
        std::memcpy(GlobalLock(text), "notes", 6);
        GlobalUnlock(text);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = text;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_TEXT ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

    ULONG references = 1;
};

TEST_F(EditorWindow, ShowsThePictureExactlyAndClosesAndReopens) {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->bottom, kPictureHeight);
    EXPECT_EQ(rect->right, kPictureWidth);

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1) << round;
        HWND child = GetWindow(host, GW_CHILD);
        ASSERT_NE(child, nullptr);
        char className[256] = {};
        GetClassNameA(child, className, sizeof className);
        EXPECT_EQ(std::string(className).substr(0, 6), "Plugin");
        EXPECT_EQ(std::strlen(className), 6 + 2 * sizeof(void*)) << className;
        RECT client{};
        GetClientRect(child, &client);
        EXPECT_EQ(client.right, kPictureWidth);
        EXPECT_EQ(client.bottom, kPictureHeight);
        pump();
        UpdateWindow(child);
        const auto pixels = snapshot::readWindowPixels(child, kPictureWidth, kPictureHeight);
        EXPECT_EQ(differingPixels([&](int x, int y) { return pixels[y * kPictureWidth + x]; }), 0)
            << round;
        EXPECT_EQ(plugin->dispatch(effEditIdle), 0);

        // A second registration is refused: the frame's window already is a drop target.
        auto* another = new gui::CDropTarget(nullptr);
        another->AddRef();
        EXPECT_EQ(RegisterDragDrop(child, reinterpret_cast<IDropTarget*>(another)),
                  DRAGDROP_E_ALREADYREGISTERED);
        another->Release();
        EXPECT_EQ(plugin->dispatch(effEditClose), 0);
        EXPECT_FALSE(IsWindow(child));
    }
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1);
    HWND child = GetWindow(host, GW_CHILD);
    plugin->close(); // with the editor still open
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(EditorWindow, FrameWindowIsADropTargetThatAnswersForItsInterfaces) {
    auto* frame = new gui::CFrame(gui::CBox{0, 0, 200, 100}, host, nullptr);
    ASSERT_NE(frame->getWindow(), nullptr);
    ASSERT_TRUE(frame->isDropActive());
    gui::CDropTarget* target = frame->getDropTarget();
    ASSERT_NE(target, nullptr);
    IDropTarget* asSystemSees = reinterpret_cast<IDropTarget*>(target);
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(frame->getWindow()), asSystemSees),
              DRAGDROP_E_ALREADYREGISTERED);
    void* out = nullptr;
    EXPECT_EQ(asSystemSees->QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, asSystemSees);
    asSystemSees->Release();
    EXPECT_EQ(asSystemSees->QueryInterface(IID_IUnknown, &out), S_OK);
    asSystemSees->Release();
    out = asSystemSees;
    EXPECT_EQ(asSystemSees->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    frame->dropReference();
}

// The host's window goes before effEditClose: the frame's window hears WM_DESTROY while it
// still exists and revokes its registration then.
TEST_F(EditorWindow, AHostWindowDestroyedFirstTakesTheDropRegistrationWithIt) {
    HWND panel = makePanel();
    auto* frame = new gui::CFrame(gui::CBox{0, 0, 200, 100}, panel, nullptr);
    HWND window = reinterpret_cast<HWND>(frame->getWindow());
    ASSERT_TRUE(frame->isDropActive());
    auto* target = reinterpret_cast<IDropTarget*>(frame->getDropTarget());
    target->AddRef(); // as a drag loop would hold it
    DestroyWindow(panel);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(frame->getOpenFlag());
    EXPECT_FALSE(frame->isDropActive());
    EXPECT_EQ(target->AddRef(), 2u) << "the system let go of its references";
    target->Release();
    frame->dropReference();
    EXPECT_EQ(target->Release(), 0u) << "ours was the last";
}

// The registration an unrevoked window leaves behind under Wine is memory and references, not
// a kernel handle (the count stayed the same before the revoke moved to WM_DESTROY): this
// guards the kernel handles, the test above the references.
TEST_F(EditorWindow, EditorsWhoseHostWindowGoesFirstLeaveNoKernelHandles) {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    const auto openAndLoseTheWindow = [&] {
        HWND panel = makePanel();
        ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, panel), 1);
        pump();
        DestroyWindow(panel);
        EXPECT_EQ(plugin->dispatch(effEditIdle), 0);
        EXPECT_EQ(plugin->dispatch(effEditClose), 0);
    };
    openAndLoseTheWindow(); // what is made once per process (class, OLE) is made now
    DWORD before = 0, after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
    for (int round = 0; round < 5; ++round)
        openAndLoseTheWindow();
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

// A drag loop may still hold the target after the editor closed.
TEST_F(EditorWindow, ADropTargetOutlivingItsFrameAnswersThroughTheSystemsInterface) {
    auto* frame = new gui::CFrame(gui::CBox{0, 0, 200, 100}, host, nullptr);
    auto* target = reinterpret_cast<IDropTarget*>(frame->getDropTarget());
    ASSERT_NE(target, nullptr);
    target->AddRef();
    TextDataObject data;
    DWORD effect = DROPEFFECT_NONE;
    EXPECT_EQ(target->DragEnter(&data, MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY)) << "a copy, never a move";
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_NE(gui::CDropTarget::currentDrag(), nullptr);
    EXPECT_EQ(gui::CDropTarget::currentDrag()->getCount(), 1);
    frame->dropReference();
    EXPECT_EQ(gui::CDropTarget::currentDrag(), nullptr) << "the drag was let go of";
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target->DragLeave(), S_OK);
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop(&data, 0, POINTL{0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(data.references, 1u) << "the data object was not kept";
}

TEST_F(EditorWindow, AFrameOfNoSizeHasAWindow) {
    auto* frame = new gui::CFrame(gui::CBox{0, 0, 0, 0}, host, nullptr);
    EXPECT_NE(frame->getWindow(), nullptr);
    EXPECT_NE(GetWindow(host, GW_CHILD), nullptr);
    frame->dropReference();
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
}

// Real messages sent to the frame's window, with the host left of the primary monitor: wheel
// positions are negative screen points there.
TEST_F(EditorWindow, RealButtonAndWheelMessagesReachTheViews) {
    MoveWindow(host, -400, 30, 640, 480, TRUE);
    auto* frame = new gui::CFrame(gui::CBox{0, 0, 200, 100}, host, nullptr);
    auto* view = new editortest::RecordingView(gui::CBox{10, 10, 110, 60});
    frame->addView(view);
    HWND window = reinterpret_cast<HWND>(frame->getWindow());
    // The frame reads the buttons held as it handles the message (GetAsyncKeyState).
    const struct {
        UINT message;
        WPARAM held;
        DWORD holding;
        bool shift;
        int x, y;
        std::int32_t buttons;
    } presses[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MOUSEEVENTF_LEFTDOWN, false, 20, 30, gui::kLButton},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MOUSEEVENTF_RIGHTDOWN, true, 25, 35,
         gui::kRButton | gui::kShift},
        {WM_MBUTTONDOWN, MK_MBUTTON, MOUSEEVENTF_MIDDLEDOWN, false, 109, 59, gui::kMButton},
        {WM_LBUTTONDOWN, MK_LBUTTON, MOUSEEVENTF_LEFTDOWN, false, 150, 80, 0}, // over no view
    };
    for (const auto& press : presses) {
        ASSERT_TRUE(hold(press.holding, press.shift));
        EXPECT_EQ(SendMessageA(window, press.message, press.held, MAKELPARAM(press.x, press.y)), 0)
            << press.message;
    }
    hold(0, false);
    ASSERT_EQ(view->clicks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view->clicks[i].where, (gui::CPos{presses[i].x, presses[i].y})) << i;
        EXPECT_EQ(view->clicks[i].buttons, presses[i].buttons) << i;
    }

    RECT at{};
    GetWindowRect(window, &at);
    ASSERT_LT(at.left, 0) << "the frame's window is left of the primary monitor";
    const struct {
        short delta;
        int x, y; // in the frame
    } turns[] = {{WHEEL_DELTA, 20, 30}, {-WHEEL_DELTA, 50, 40}, {2 * WHEEL_DELTA, 150, 80}};
    for (const auto& turn : turns)
        SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, turn.delta),
                     MAKELPARAM(at.left + turn.x, at.top + turn.y));
    EXPECT_EQ(view->wheels, (std::vector<float>{1.0f, -1.0f})) << "the third is over no view";
    ASSERT_EQ(view->wheelPoints.size(), 2u);
    EXPECT_EQ(view->wheelPoints[0], (gui::CPos{20, 30}));
    EXPECT_EQ(view->wheelPoints[1], (gui::CPos{50, 40}));
    frame->dropReference();
}

// The DLL's window repaints exactly the area the system asks for, answers real presses and
// wheel turns, and survives its host's window going first.
TEST_F(EditorWindow, TheDllsWindowRepaintsAPartialAreaAndTakesRealMessages) {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, host), 1);
    HWND child = GetWindow(host, GW_CHILD);
    ASSERT_NE(child, nullptr);
    pump();
    UpdateWindow(child);
    const RECT scribble{10, 20, 210, 120};
    HDC device = GetDC(child);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(device, &scribble, green);
    DeleteObject(green);
    ReleaseDC(child, device);
    const RECT asked{50, 40, 150, 100};
    InvalidateRect(child, &asked, FALSE);
    UpdateWindow(child);
    const auto inside = [](const RECT& r, int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const auto expected = [&](int x, int y) {
        return inside(scribble, x, y) && !inside(asked, x, y) ? 0x00FF00u : picturePixel(x, y);
    };
    auto pixels = snapshot::readWindowPixels(child, kPictureWidth, kPictureHeight);
    long differing = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            if (pixels[y * kPictureWidth + x] != expected(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the asked area repainted, the rest of the scribble left";

    for (UINT message : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN})
        EXPECT_EQ(SendMessageA(child, message, 0, MAKELPARAM(240, 140)), 0) << message;
    SendMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 100));
    SendMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(-100, 100));
    pump();
    pixels = snapshot::readWindowPixels(child, kPictureWidth, kPictureHeight);
    differing = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            if (pixels[y * kPictureWidth + x] != expected(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the picture has no controls: nothing changed";

    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(plugin->dispatch(effEditIdle), 0);
    EXPECT_EQ(plugin->dispatch(effEditClose), 0);
    host = nullptr;
}

} // namespace
