// The test host's windows on Windows: visible top-level windows of a class this host registers,
// with its thread's message queue pumped as a host's message loop does.
#include <windows.h>

#include "tests/hosts/host_windows.h"

namespace hosttest {

namespace {

// Win32HostWindows registers one window class in its constructor and makes visible overlapped
// windows of that class, 640 by 480, whose messages go only to DefWindowProcA. pump drains the
// calling thread's queue, and childCount walks a window's direct children. It reports no error, no
// display value and no server window count, so resources on Windows are counted through handles.
class Win32HostWindows : public HostWindows {
  public:
    Win32HostWindows() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PlomTrillBehaviourHost";
        RegisterClassA(&windowClass);
    }

    std::string error() const override { return {}; }

    void* makeWindow() override {
        return CreateWindowExA(0, "PlomTrillBehaviourHost", "Host",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 640, 480, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }

    void destroyWindow(void* window) override { DestroyWindow(static_cast<HWND>(window)); }

    void pump() override {
        MSG message;
        // PM_REMOVE takes each pending message without waiting, including those for the plug-in's
        // windows on this thread.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    // Follows GW_HWNDNEXT siblings from the first child until null, so only direct children count:
    // an open editor with one child window gives 1.
    int childCount(void* window) override {
        int count = 0;
        for (HWND child = GetWindow(static_cast<HWND>(window), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT))
            ++count;
        return count;
    }

    VstIntPtr displayValue() override { return 0; }

    std::int64_t serverWindows() override { return 0; }
};

} // namespace

std::unique_ptr<HostWindows> startHostWindows() {
    return std::make_unique<Win32HostWindows>();
}

} // namespace hosttest
