// The CLAP face's editor glue: the gui extension's window calls onto the instrument's editor,
// and the pacing of its events by the host's timer or the X connection's descriptor.
#include "clap/editor_clap.h"

#include <cstring>

#include "editor/plomtrill_editor.h"
#include "platform/window.h"

namespace clap_face {

namespace {

// About 30 frames a second: the editor's events and paints arrive with no visible lag.
constexpr std::uint32_t kTimerPeriodMs = 30;

} // namespace

ClapEditor::ClapEditor(const clap_host_t* host) : host(host) {}

ClapEditor::~ClapEditor() {
    destroy();
}

const char* ClapEditor::windowApi() {
#if defined(_WIN32)
    return CLAP_WINDOW_API_WIN32;
#else
    return CLAP_WINDOW_API_X11;
#endif
}

bool ClapEditor::supports(const char* api, bool floating) {
    return api != nullptr && !floating && std::strcmp(api, windowApi()) == 0;
}

bool ClapEditor::create(const char* api, bool floating) {
    if (editor || !supports(api, floating)) return false;
    try {
        // Shown without a plug-in object: the picture talks to nothing but its window.
        editor = std::make_unique<PlomTrillEditor>(nullptr);
        return true;
    } catch (...) {
        return false;
    }
}

void ClapEditor::destroy() {
    giveBackPacing();
    if (editor && open) editor->close();
    open = false;
    editor.reset();
}

bool ClapEditor::size(std::uint32_t& width, std::uint32_t& height) const {
    if (!editor) return false;
    ERect* rect = nullptr;
    if (!editor->getRect(&rect) || rect == nullptr) return false;
    width = static_cast<std::uint32_t>(rect->right - rect->left);
    height = static_cast<std::uint32_t>(rect->bottom - rect->top);
    return true;
}

bool ClapEditor::setParent(const clap_window_t* window) {
    if (!editor || window == nullptr || window->api == nullptr ||
        std::strcmp(window->api, windowApi()) != 0)
        return false;
#if defined(_WIN32)
    void* parent = window->win32;
#else
    // X11 hands a window id; the window system takes it as its handle.
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->x11));
#endif
    if (parent == nullptr) return false;
    giveBackPacing();
    const auto* timers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    const auto* descriptors =
        hostExtension<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
    const bool hostHasTimers = timers && timers->register_timer && timers->unregister_timer;
    const bool hostHasDescriptors =
        descriptors && descriptors->register_fd && descriptors->unregister_fd;
#if !defined(_WIN32)
    // On X11 nothing else would deliver the window's events.
    if (!hostHasTimers && !hostHasDescriptors) return false;
#endif
    try {
        if (!editor->open(parent)) {
            open = false;
            return false;
        }
    } catch (...) {
        return false;
    }
    open = true;
    clap_id id = CLAP_INVALID_ID;
    if (hostHasTimers && timers->register_timer(host, kTimerPeriodMs, &id)) {
        timer = id;
    } else if (hostHasDescriptors) {
        const int connection = platform::eventDescriptor();
        if (connection >= 0 && descriptors->register_fd(host, connection, CLAP_POSIX_FD_READ))
            descriptor = connection;
    }
#if !defined(_WIN32)
    if (timer == CLAP_INVALID_ID && descriptor < 0) {
        editor->close();
        open = false;
        return false;
    }
#endif
    // Whatever arrived while the window was made (its first exposure) is shown now.
    editor->idle();
    return true;
}

void ClapEditor::onTimer(clap_id id) {
    if (editor && open && id != CLAP_INVALID_ID && id == timer) editor->idle();
}

void ClapEditor::onDescriptor(int fd) {
    if (editor && open && fd >= 0 && fd == descriptor) editor->idle();
}

void ClapEditor::giveBackPacing() {
    if (timer != CLAP_INVALID_ID) {
        const auto* timers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
        if (timers && timers->unregister_timer) timers->unregister_timer(host, timer);
        timer = CLAP_INVALID_ID;
    }
    if (descriptor >= 0) {
        const auto* descriptors =
            hostExtension<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
        if (descriptors && descriptors->unregister_fd) descriptors->unregister_fd(host, descriptor);
        descriptor = -1;
    }
}

} // namespace clap_face
