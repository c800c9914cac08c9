// CFrame: construction and destruction with the window and its class, the window's messages,
// drawing and idle redraws, routing with modal and focus views, sizing, cursors and drops.
// Also answers the frame services the toolkit core asks for.
#include "gui/frame.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gui/draw_context.h"
#include "gui/drop_target.h"
#include "gui/frame_services.h"
#include "gui/library_state.h"
#include "platform/clock.h"
#include "platform/module_instance.h"

namespace gui {

namespace {

std::string classNameStorage;
int classUsers = 0;
// Frames may be made and destroyed on different threads (hosts that open editors from more than
// one): the class count and its registration change together, and the library-wide values are
// published, under a spin lock (held briefly; it allocates nothing, so a library unloaded many
// times leaves nothing behind).
std::atomic_flag libraryLock = ATOMIC_FLAG_INIT;

class LibraryLockHold {
  public:
    LibraryLockHold() {
        while (libraryLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~LibraryLockHold() { libraryLock.clear(std::memory_order_release); }
    LibraryLockHold(const LibraryLockHold&) = delete;
    LibraryLockHold& operator=(const LibraryLockHold&) = delete;
};

// Every frame looks the library-wide values up again. Frames of hosts that open editors on
// several threads do it at once, while bitmaps of other frames read the values: each value is
// written only when it changes (after the first frame it never does), one frame at a time.
// version is null when it was not read.
void publishLibraryState(platform::TransparentCopyFunction transparentCopy,
                         platform::BlendFunction blend, const platform::SystemVersion* version) {
    LibraryLockHold hold;
    if (transparentBltProc != transparentCopy) transparentBltProc = transparentCopy;
    if (alphaBlendProc != blend) alphaBlendProc = blend;
    if (version && (systemVersion.platformId != version->platformId ||
                    systemVersion.majorVersion != version->majorVersion ||
                    systemVersion.minorVersion != version->minorVersion))
        systemVersion = *version;
}

CBox toBox(const platform::Rect& r) {
    return CBox{r.left, r.top, r.right, r.bottom};
}

// The class name: "Plugin" and the module's handle in upper-case hexadecimal, as many
// digits as a pointer has (eight on 32-bit systems), so each loaded copy has its own.
std::string formatClassName() {
    char name[64];
    const auto handle = reinterpret_cast<std::uintptr_t>(platform::moduleInstanceHandle());
    std::snprintf(name, sizeof name, "Plugin%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2),
                  handle);
    return name;
}

} // namespace

CFrame::CFrame(CBox size, void* parent, CFrameEditor* editor)
    : CViewContainer(size), editor(editor), parentWindow(static_cast<platform::Window>(parent)) {
    parentFrame = this;
    platform::initializeOle();

    platform::TransparentCopyFunction transparentCopy = nullptr;
    platform::BlendFunction blend = nullptr;
    platform::SystemVersion version;
    bool versionRead = false;
    alphaLibrary = std::make_unique<platform::OptionalBlockOperations>();
    if (alphaLibrary->loaded()) {
        blend = alphaLibrary->blend();
        versionRead = true;
        if (platform::readSystemVersion(version) && version.platformId >= 2)
            transparentCopy = alphaLibrary->transparentCopy();
    } else {
        alphaLibrary.reset();
    }
    publishLibraryState(transparentCopy, blend, versionRead ? &version : nullptr);

    if (!parentWindow) return;
    registerWindowClass();
    classRegistered = true;
    window =
        platform::createChildWindow(classNameStorage, parentWindow, size.width(), size.height());
    if (!window) return; // not a window of this system: the frame stays without one
    platform::setWindowUserData(window, this);
    setDropActive(true);
}

CFrame::~CFrame() {
    if (modalView) removeView(modalView, false);
    if (!defaultCursorSaved) {
        defaultCursor = platform::currentCursor();
        defaultCursorSaved = true;
    }
    platform::setCursor(defaultCursor);
    if (dropActive && getWindow()) setDropActive(false);
    // A target the system still holds must not reach this frame any more.
    if (dropTarget) std::exchange(dropTarget, nullptr)->cutLoose();
    platform::uninitializeOle();
    alphaLibrary.reset();
    // A window the system already destroyed is a stale handle: never touch it again.
    if (getWindow()) {
        platform::setWindowUserData(window, nullptr);
        platform::destroyWindow(window);
    }
    if (classRegistered) unregisterWindowClass();
}

void CFrame::registerWindowClass() {
    LibraryLockHold hold;
    if (++classUsers != 1) return;
    classNameStorage = formatClassName();
    platform::registerWindowClass(classNameStorage, &CFrame::handleMessage);
    buttonsSwapped = platform::mouseButtonsSwapped();
}

void CFrame::unregisterWindowClass() {
    LibraryLockHold hold;
    if (classUsers <= 0 || --classUsers != 0) return;
    platform::unregisterWindowClass(classNameStorage);
}

const std::string& CFrame::windowClassName() {
    return classNameStorage;
}

int CFrame::windowClassUsers() {
    return classUsers;
}

bool CFrame::handleMessage(platform::Window window, void* data, const platform::Message& message) {
    auto* frame = static_cast<CFrame*>(data);
    switch (message.kind) {
    case platform::MessageKind::destroy:
        // The registration goes while the window still exists (its host's window may be going
        // first): a destroyed window's registration can no longer be revoked.
        frame->setDropActive(false);
        frame->setOpenFlag(false);
        frame->parentWindow = nullptr;
        frame->windowDestroyed = true;
        return false;
    case platform::MessageKind::paint: {
        platform::Rect waiting{};
        if (!platform::updateRect(window, waiting)) return false;
        const platform::PaintCycle paint(window);
        auto* context = new CDrawContext(frame, paint.device(), window);
        frame->drawArea(context, toBox(paint.area()));
        context->dropReference();
        return true;
    }
    case platform::MessageKind::leftButtonDown:
    case platform::MessageKind::rightButtonDown:
    case platform::MessageKind::middleButtonDown: {
        auto* context = new CDrawContext(frame, nullptr, window);
        // Buttons the message carries are those of its event; otherwise the frame reads which
        // are down itself.
        const std::int32_t buttons = message.keysDown == platform::kKeysUnknown
                                         ? kButtonStateUnknown
                                         : buttonStateOf(message.keysDown);
        frame->onMouseDown(context, CPos{message.position.x, message.position.y}, buttons);
        context->dropReference();
        return true;
    }
    case platform::MessageKind::wheel: {
        auto* context = new CDrawContext(frame, nullptr, window);
        const float distance = static_cast<float>(message.wheelDelta) / 120.0f;
        const platform::Rect at = platform::windowScreenRect(window);
        frame->onWheel(context, CPos{message.position.x - at.left, message.position.y - at.top},
                       distance);
        context->dropReference();
        return false; // the system sees the wheel too, whatever the frame answered
    }
    default:
        return false;
    }
}

void CFrame::draw(CDrawContext* context) {
    firstDraw = false;
    CViewContainer::draw(context);
}

void CFrame::drawArea(CDrawContext* context, CBox update) {
    firstDraw = false;
    CDrawContext* own = context ? nullptr : createDrawContext();
    if (own) context = own;
    CBox oldClip;
    context->getClipBox(oldClip);
    CBox newClip = update;
    newClip.bound(oldClip);
    context->setClipBox(newClip);
    if (update.width() > 0 && update.height() > 0) CViewContainer::drawArea(context, update);
    context->setClipBox(oldClip);
    if (own) own->dropReference();
}

CDrawContext* CFrame::createDrawContext() {
    return new CDrawContext(this, nullptr, getWindow());
}

void CFrame::draw(CView* view) {
    CView* target = view;
    if (view && !isChild(view)) target = nullptr; // not a direct child: the whole frame
    CDrawContext* context = createDrawContext();
    if (!context) return;
    if (target)
        target->draw(context);
    else
        draw(context);
    context->dropReference();
}

void CFrame::redrawIfDirty(CDrawContext* context) {
    if (!getOpenFlag() || updatesDisabled() || !context) return;
    if (dirty) {
        draw(context);
        setDirty(false);
        return;
    }
    CBox oldClip;
    context->getClipBox(oldClip);
    if (modalView && modalView->isDirty()) modalView->redrawIfDirty(context);
    for (CView* child : children) {
        CBox clip;
        child->getBounds(clip);
        clip.bound(oldClip);
        context->setClipBox(clip);
        child->redrawIfDirty(context);
    }
    context->setClipBox(oldClip);
}

void CFrame::idle() {
    if (!getOpenFlag() || firstDraw || !isDirty()) return;
    CDrawContext* context = createDrawContext();
    redrawIfDirty(context);
    context->dropReference();
}

void CFrame::onMouseDown(CDrawContext* context, CPos where, std::int32_t buttons) {
    if (focusView) setFocusView(nullptr);
    if (buttons == kButtonStateUnknown && context) buttons = getButtonState();
    if (modalView) {
        if (modalView->hitTest(where, buttons)) modalView->onMouseDown(context, where, buttons);
        return;
    }
    CViewContainer::onMouseDown(context, where, buttons);
}

std::int32_t CFrame::onKeyDown(CKeyCode& key) {
    if (focusView) {
        const std::int32_t answer = focusView->onKeyDown(key);
        if (answer != -1) return answer;
    }
    if (modalView) {
        const std::int32_t answer = modalView->onKeyDown(key);
        if (answer != -1) return answer;
    }
    if (key.virt == kVirtualKeyTab)
        return advanceFocus(focusView, (key.modifier & kKeyModifierShift) != 0) ? 1 : -1;
    return -1;
}

std::int32_t CFrame::onKeyUp(CKeyCode& key) {
    if (focusView) {
        const std::int32_t answer = focusView->onKeyUp(key);
        if (answer != -1) return answer;
    }
    if (modalView) {
        const std::int32_t answer = modalView->onKeyUp(key);
        if (answer != -1) return answer;
    }
    return -1;
}

bool CFrame::onWheel(CDrawContext* context, CPos where, std::int32_t axis, float distance) {
    CView* target = modalView ? modalView : getViewAt(where, false);
    if (!target) return false;
    CDrawContext* own = context ? nullptr : createDrawContext();
    const bool answer = target->onWheel(context ? context : own, where, axis, distance);
    if (own) own->dropReference();
    return answer;
}

void CFrame::setBounds(CBox box) {
    setSize(box.width(), box.height());
}

AEffGUIEditor* CFrame::getEditor() {
    return editor ? editor->guiEditor() : nullptr;
}

bool CFrame::isKindOf(const char* name) {
    return std::strcmp(name, "CFrame") == 0 || CViewContainer::isKindOf(name);
}

CView* CFrame::getViewUnderMouse() {
    return modalView ? modalView : CViewContainer::getViewUnderMouse();
}

bool CFrame::advanceFocus(CView* oldFocus, bool reverse) {
    if (modalView) return false;
    if (!oldFocus) {
        if (!focusView) return CViewContainer::advanceFocus(nullptr, reverse);
        oldFocus = focusView;
    }
    if (isChild(oldFocus)) {
        if (CViewContainer::advanceFocus(oldFocus, reverse)) return true;
        setFocusView(nullptr);
        return false;
    }
    CView* from = oldFocus;
    for (CViewContainer* parent = oldFocus->getParentView();
         parent && parent->isKindOf("CViewContainer"); parent = parent->getParentView()) {
        if (parent->advanceFocus(from, reverse)) return true;
        from = parent;
    }
    return CViewContainer::advanceFocus(oldFocus, reverse);
}

bool CFrame::open(CPos*) {
    return false;
}

bool CFrame::close() {
    return false;
}

bool CFrame::isOpen() {
    return openFlag;
}

void CFrame::runIdleCycle() {
    if (editor) editor->runIdleCycle();
}

std::uint32_t CFrame::getTicks() {
    return editor ? platform::tickCount() : 0;
}

std::int32_t CFrame::getKnobMode() {
    return knobMode;
}

bool CFrame::setPosition(std::int32_t, std::int32_t) {
    return false;
}

bool CFrame::getPosition(std::int32_t& x, std::int32_t& y) {
    if (!getOpenFlag() || !getWindow()) return false;
    const platform::Rect frameRect = platform::windowScreenRect(window);
    const std::int32_t frameWidth = frameRect.right - frameRect.left;
    const std::int32_t frameHeight = frameRect.bottom - frameRect.top;
    platform::Window outer = window;
    for (;;) {
        if (platform::hasCaptionOrBorder(outer)) break;
        const platform::Window parent = platform::parentOf(outer);
        if (!parent) break;
        const platform::Rect p = platform::windowScreenRect(parent);
        if (std::abs((p.right - p.left) - frameWidth) > 60 ||
            std::abs((p.bottom - p.top) - frameHeight) > 60)
            break;
        outer = parent;
    }
    const platform::Rect r = platform::windowScreenRect(outer);
    const platform::Point at =
        platform::screenToClient(platform::parentOf(outer), platform::Point{r.left, r.top});
    x = at.x;
    y = at.y;
    return true;
}

bool CFrame::setSize(std::int32_t width, std::int32_t height) {
    if (!getOpenFlag() || (width == bounds.width() && height == bounds.height())) return false;
    if (editor && editor->hostSizedWindow(width, height)) {
        bounds.right = bounds.left + width;
        bounds.bottom = bounds.top + height;
        if (getWindow()) platform::resizeWindow(window, width, height);
        return true;
    }
    // The host would not: resize its windows up to (not including) an MDI client ourselves.
    bounds.right = bounds.left + width;
    bounds.bottom = bounds.top + height;
    const std::int32_t limit = 2 * platform::dialogFrameHeight();
    std::int32_t extraX = 0, extraY = 0;
    platform::Window w = getWindow();
    if (limit != 0) {
        do {
            if (!w) break;
            const platform::Window p = platform::parentOf(w);
            if (!p || platform::classNameOf(p) == "MDIClient") break;
            const platform::Rect wRect = platform::windowScreenRect(w);
            const platform::Rect pRect = platform::windowScreenRect(p);
            platform::resizeWindow(w, width + extraX, height + extraY);
            extraX += (pRect.right - pRect.left) - (wRect.right - wRect.left);
            extraY += (pRect.bottom - pRect.top) - (wRect.bottom - wRect.top);
            if (extraX > 80 || extraY > 80) return true;
            if (extraX < 0) extraX = 0;
            if (extraY < 0) extraY = 0;
            w = p;
        } while (extraX != limit);
    }
    if (w) platform::resizeWindow(w, width + extraX, height + extraY);
    CViewContainer::setBounds(CBox{0, 0, width, height});
    return true;
}

bool CFrame::getSize(CBox* out) {
    return out && getSize(*out);
}

bool CFrame::getSize(CBox& out) {
    if (!getOpenFlag() || !getWindow()) return false;
    // p is the host's window that holds the frame's; its rectangle is read in the client
    // coordinates of p's grandparent (the screen where there is none).
    const platform::Window p = platform::parentOf(window);
    const platform::Rect r = platform::windowScreenRect(p);
    const platform::Window grandparent = platform::parentOf(platform::parentOf(p));
    const platform::Point at =
        platform::screenToClient(grandparent, platform::Point{r.left, r.top});
    out = CBox{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
    return true;
}

bool CFrame::setModalView(CView* view) {
    if (view && modalView) return false;
    if (modalView) removeView(modalView, false);
    modalView = view;
    if (view) addView(view);
    return true;
}

CView* CFrame::getModalView() {
    return modalView;
}

void CFrame::beginEdit(std::int32_t index) {
    if (editor) editor->beginEdit(index);
}

void CFrame::endEdit(std::int32_t index) {
    if (editor) editor->endEdit(index);
}

bool CFrame::getCurrentLocation(CPos& where) {
    const platform::Point cursor = platform::cursorPosition();
    const platform::Rect origin = platform::windowScreenRect(getWindow());
    where = CPos{cursor.x - origin.left, cursor.y - origin.top};
    return true;
}

void CFrame::setCursor(std::int32_t type) {
    if (!defaultCursorSaved) {
        defaultCursor = platform::currentCursor();
        defaultCursorSaved = true;
    }
    using platform::CursorShape;
    switch (type) {
    case kCursorWait:
        platform::setCursor(platform::systemCursor(CursorShape::wait));
        break;
    case kCursorMove:
        platform::setCursor(platform::systemCursor(CursorShape::sizeAll));
        break;
    case kCursorVSize:
        platform::setCursor(platform::systemCursor(CursorShape::sizeNS));
        break;
    case kCursorHSize:
        platform::setCursor(platform::systemCursor(CursorShape::sizeWE));
        break;
    case kCursorNESWSize:
        platform::setCursor(platform::systemCursor(CursorShape::sizeNESW));
        break;
    case kCursorNWSESize:
        platform::setCursor(platform::systemCursor(CursorShape::sizeNWSE));
        break;
    case kCursorNotAllowed:
        platform::setCursor(platform::systemCursor(CursorShape::notAllowed));
        break;
    case kCursorHand:
        platform::setCursor(platform::systemCursor(CursorShape::hand));
        break;
    default:
        platform::setCursor(defaultCursor);
        break;
    }
}

void CFrame::setFocusView(CView* view) {
    CView* old = focusView;
    focusView = view;
    if (view && view->wantsFocus()) view->setDirty(true);
    if (old) {
        old->onFocusLost(nullptr);
        if (old->wantsFocus()) old->setDirty(true);
    }
}

CView* CFrame::getFocusView() {
    return focusView;
}

bool CFrame::setDropActive(bool active) {
    if (!dropActive && !active) return true;
    if (!getWindow()) return false;
    if (dropTarget) {
        // Cut loose first: the revoke may release the system's last reference, and a drag loop
        // still holding the target must not reach this frame.
        std::exchange(dropTarget, nullptr)->cutLoose();
        platform::revokeDropTarget(window);
    }
    if (active) {
        dropTarget = new CDropTarget(this);
        // The system's references keep the target alive from here on.
        if (!platform::registerDropTarget(window, dropTarget)) {
            delete dropTarget;
            dropTarget = nullptr;
        }
    }
    dropActive = active;
    return true;
}

bool CFrame::isDropActive() {
    return dropActive;
}

void CFrame::setOpenFlag(bool value) {
    openFlag = value;
}

bool CFrame::getOpenFlag() {
    return openFlag;
}

void CFrame::invalidate(CBox box) {
    for (CView* child : children) {
        CBox childBounds;
        child->getBounds(childBounds);
        if (childBounds.overlaps(box)) child->setDirty(true);
    }
}

bool CFrame::setUpdatesDisabled(bool value) {
    const bool previous = updatesOff;
    updatesOff = value;
    return previous;
}

bool CFrame::updatesDisabled() {
    return updatesOff;
}

// --- The services the toolkit core asks of a frame ---

CView* frameView(CFrame* frame) {
    return frame;
}

platform::Window frameWindow(CFrame* frame) {
    return frame->getWindow();
}

CView* frameFocusView(CFrame* frame) {
    return frame->getFocusView();
}

void setFrameFocusView(CFrame* frame, CView* view) {
    frame->setFocusView(view);
}

bool frameCurrentLocation(CFrame* frame, CPos& where) {
    return frame->getCurrentLocation(where);
}

void frameDrawView(CFrame* frame, CView* view) {
    frame->draw(view);
}

} // namespace gui
