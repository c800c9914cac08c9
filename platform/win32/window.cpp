// Windows and events through USER, OLE and the shell: window classes with one shared window
// procedure that finds each class's handler, child windows, painting, cursors, the pointer and
// key state, and drop-target registration.
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/module_instance.h"
#include "platform/window.h"

namespace platform {

// The drop-effect constants are handed to the system as they are, so they must keep the system's
// numeric values; this check stops the build if either one drifts.
static_assert(kDropEffectNone == DROPEFFECT_NONE && kDropEffectCopy == DROPEFFECT_COPY,
              "drop effects are the system's values");

namespace {

// A Window is the HWND itself, reinterpreted, so converting either way allocates nothing and looks
// nothing up.
HWND hwnd(Window window) {
    return reinterpret_cast<HWND>(window);
}

// Registering a class, unregistering it and creating windows must all name the same module, and
// each of them calls this for that module.
HINSTANCE instance() {
    // Test programs are not the plug-in DLL: their own executable registers the class.
    if (void* module = moduleInstanceHandle()) return static_cast<HINSTANCE>(module);
    return GetModuleHandleA(nullptr);
}

// Class name paired with its procedure, in registration order, for the whole process; lookups scan
// it linearly and it has no lock.
std::vector<std::pair<std::string, WindowProcedure>> procedures;

// Finds the handler by the window's class name, so every class registered here can share the one
// windowProcedure below.
WindowProcedure procedureOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    for (const auto& entry : procedures)
        if (entry.first == name) return entry.second;
    return nullptr;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    void* data = reinterpret_cast<void*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // The handler is looked up only once user data is set, so messages sent before
    // setWindowUserData (those during CreateWindowExA among them) get default processing.
    WindowProcedure procedure = data ? procedureOf(window) : nullptr;
    if (!procedure) return DefWindowProcA(window, message, wParam, lParam);
    Message translated;
    // Button positions are read as unsigned 16-bit halves; wheel positions are screen points,
    // which are negative left of or above the primary monitor.
    const Point client{static_cast<std::int32_t>(LOWORD(lParam)),
                       static_cast<std::int32_t>(HIWORD(lParam))};
    switch (message) {
    case WM_DESTROY:
        translated.kind = MessageKind::destroy;
        break;
    case WM_PAINT:
        translated.kind = MessageKind::paint;
        break;
    case WM_LBUTTONDOWN:
        translated = Message{MessageKind::leftButtonDown, client, 0};
        break;
    case WM_RBUTTONDOWN:
        translated = Message{MessageKind::rightButtonDown, client, 0};
        break;
    case WM_MBUTTONDOWN:
        translated = Message{MessageKind::middleButtonDown, client, 0};
        break;
    // The wheel delta is the signed high word of wParam: a notch away from the user gives 120, and
    // a notch toward the user (0xFF88) becomes -120 through the short cast.
    case WM_MOUSEWHEEL:
        translated =
            Message{MessageKind::wheel,
                    Point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                    static_cast<short>(HIWORD(wParam))};
        break;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Zero tells the system the message was handled; anything the procedure declines goes on to
    // DefWindowProcA, which for WM_PAINT validates the update area so the paint is not sent again.
    if (procedure(reinterpret_cast<Window>(window), data, translated)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

bool registerWindowClass(const std::string& name, WindowProcedure procedure) {
    WNDCLASSA windowClass{};
    // CS_GLOBALCLASS lets windows of this class be created by any module in the process, not only
    // the one that registered it.
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance();
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // the arrow
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name.c_str();
    // A name the system refuses, a duplicate among them, adds no entry, so the table never gets
    // two entries from one registration call.
    if (!RegisterClassA(&windowClass)) return false;
    procedures.emplace_back(name, procedure);
    return true;
}

void unregisterWindowClass(const std::string& name) {
    UnregisterClassA(name.c_str(), instance());
    // The entry is dropped whatever UnregisterClassA returns, so any window of that class still
    // alive falls back to default processing from then on.
    procedures.erase(std::remove_if(procedures.begin(), procedures.end(),
                                    [&](const auto& entry) { return entry.first == name; }),
                     procedures.end());
}

Window createChildWindow(const std::string& className, Window parent, std::int32_t width,
                         std::int32_t height) {
    // An invalid parent yields null here instead of a failed CreateWindowExA call.
    if (!parent || !IsWindow(hwnd(parent))) return nullptr;
    return reinterpret_cast<Window>(CreateWindowExA(
        0, className.c_str(), "Window", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
        0, 0, width, height, hwnd(parent), nullptr, instance(), nullptr));
}

void destroyWindow(Window window) {
    // DestroyWindow sends WM_DESTROY through windowProcedure straight away, so the procedure sees
    // destroy while the user data is still set.
    if (window) DestroyWindow(hwnd(window));
}

void setWindowUserData(Window window, void* data) {
    SetWindowLongPtrA(hwnd(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void* windowUserData(Window window) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(hwnd(window), GWLP_USERDATA));
}

Window parentOf(Window window) {
    return window ? reinterpret_cast<Window>(GetParent(hwnd(window))) : nullptr;
}

std::string classNameOf(Window window) {
    if (!window) return std::string();
    char name[1025] = {};
    // Passing one less than the buffer's size leaves at least one zero byte at the end, so the
    // name is always terminated.
    GetClassNameA(hwnd(window), name, 1024);
    return name;
}

Rect windowScreenRect(Window window) {
    RECT rect{0, 0, 0, 0};
    if (!window || !GetWindowRect(hwnd(window), &rect)) return Rect{0, 0, 0, 0};
    return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

void resizeWindow(Window window, std::int32_t width, std::int32_t height) {
    // The flags keep the position, the z-order and activation, so only the size changes.
    SetWindowPos(hwnd(window), nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Point screenToClient(Window window, Point screenPoint) {
    POINT point{screenPoint.x, screenPoint.y};
    // A null source window means screen coordinates.
    MapWindowPoints(nullptr, hwnd(window), &point, 1);
    return Point{point.x, point.y};
}

bool hasCaptionOrBorder(Window window) {
    return (GetWindowLongA(hwnd(window), GWL_STYLE) & 0x00C00000) != 0;
}

std::int32_t dialogFrameHeight() {
    return GetSystemMetrics(SM_CYDLGFRAME);
}

Device windowDevice(Window window) {
    // With a null window GetDC returns the screen's device. The same window must be passed to
    // releaseWindowDevice.
    return reinterpret_cast<Device>(GetDC(hwnd(window)));
}

void releaseWindowDevice(Window window, Device device) {
    ReleaseDC(hwnd(window), reinterpret_cast<HDC>(device));
}

bool updateRect(Window window, Rect& area) {
    RECT rect{0, 0, 0, 0};
    // FALSE asks only for the rectangle, so nothing is erased. Zero means the window has no update
    // area.
    if (!GetUpdateRect(hwnd(window), &rect, FALSE)) return false;
    area = Rect{rect.left, rect.top, rect.right, rect.bottom};
    return true;
}

void invalidateWindow(Window window, const Rect* area) {
    if (!area) {
        // FALSE leaves the background as it is, since painting covers the whole area anyway.
        InvalidateRect(hwnd(window), nullptr, FALSE);
        return;
    }
    const RECT rect{area->left, area->top, area->right, area->bottom};
    InvalidateRect(hwnd(window), &rect, FALSE);
}

PaintCycle::PaintCycle(Window window) : window(window) {
    static_assert(sizeof(PAINTSTRUCT) <= sizeof systemState, "room for the paint record");
    // The PAINTSTRUCT lives inside the object because EndPaint needs the same record that
    // BeginPaint filled.
    auto* paint = reinterpret_cast<PAINTSTRUCT*>(systemState.data());
    paintDevice = reinterpret_cast<Device>(BeginPaint(hwnd(window), paint));
    paintArea =
        Rect{paint->rcPaint.left, paint->rcPaint.top, paint->rcPaint.right, paint->rcPaint.bottom};
}

PaintCycle::~PaintCycle() {
    // EndPaint runs only when BeginPaint returned a device, so a failed begin is never ended.
    if (paintDevice)
        EndPaint(hwnd(window), reinterpret_cast<const PAINTSTRUCT*>(systemState.data()));
}

bool dispatchOnePaintMessage() {
    MSG message;
    // Filtering on WM_PAINT with a null window takes a paint for any of this thread's windows and
    // leaves every other message queued.
    if (!PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) return false;
    DispatchMessageA(&message);
    return true;
}

// On this system the host's message loop already dispatches to windowProcedure.
void pumpEvents() {}

int eventDescriptor() {
    return -1;
}

Point cursorPosition() {
    POINT point{0, 0};
    GetCursorPos(&point);
    return Point{point.x, point.y};
}

bool isDown(InputKey key) {
    static const int virtualKeys[] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON,
                                      VK_SHIFT,   VK_CONTROL, VK_MENU};
    // The table's order follows InputKey, and the high bit of GetAsyncKeyState, which makes the
    // result negative, means the key is down now.
    return GetAsyncKeyState(virtualKeys[static_cast<int>(key)]) < 0;
}

bool mouseButtonsSwapped() {
    return GetSystemMetrics(SM_SWAPBUTTON) > 0;
}

Cursor currentCursor() {
    return reinterpret_cast<Cursor>(GetCursor());
}

void setCursor(Cursor cursor) {
    SetCursor(reinterpret_cast<HCURSOR>(cursor));
}

Cursor systemCursor(CursorShape shape) {
    // The nine identifiers follow CursorShape in order, and LoadCursorA with a null instance
    // returns shared system cursors.
    static const WORD identifiers[] = {32512, 32514, 32644, 32645, 32646,
                                       32643, 32642, 32648, 32649};
    return reinterpret_cast<Cursor>(
        LoadCursorA(nullptr, MAKEINTRESOURCEA(identifiers[static_cast<int>(shape)])));
}

void initializeOle() {
    // Any result, including an already-initialised thread, still has to be matched by one
    // uninitializeOle.
    OleInitialize(nullptr);
}

void uninitializeOle() {
    OleUninitialize();
}

bool registerDropTarget(Window window, DropTargetInterface* target) {
    // A class deriving from the interface is laid out as the system's drop target.
    return RegisterDragDrop(hwnd(window), reinterpret_cast<IDropTarget*>(target)) == S_OK;
}

void revokeDropTarget(Window window) {
    RevokeDragDrop(hwnd(window));
}

namespace {

// Asks data for one clipboard format in global memory; the medium is the caller's to release.
bool requestFormat(DataObject data, CLIPFORMAT format, STGMEDIUM& medium) {
    if (!data) return false;
    // An lindex of -1 asks for all of the data, and TYMED_HGLOBAL restricts the answer to global
    // memory.
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return reinterpret_cast<IDataObject*>(data)->GetData(&request, &medium) == S_OK;
}

} // namespace

bool dataOffersText(DataObject data) {
    STGMEDIUM medium{};
    // The text itself is fetched only to prove it is there, and is released straight away.
    if (!requestFormat(data, CF_TEXT, medium)) return false;
    ReleaseStgMedium(&medium);
    return true;
}

std::int32_t dataFileCount(DataObject data) {
    STGMEDIUM medium{};
    if (!requestFormat(data, CF_HDROP, medium)) return 0;
    // An index of 0xFFFFFFFF makes DragQueryFileA return the number of files rather than copy a
    // name.
    const UINT count = DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFF, nullptr, 0);
    ReleaseStgMedium(&medium);
    return static_cast<std::int32_t>(count);
}

} // namespace platform
