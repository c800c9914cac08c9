// CView: the default behaviour of every view operation.
#include "gui/view.h"

#include <cstring>

#include "gui/bitmap.h"
#include "gui/draw_context.h"
#include "gui/frame_services.h"
#include "gui/library_state.h"
#include "gui/view_container.h"
#include "platform/window.h"

namespace gui {

// Supplies the base view's default behaviour: most event handlers do nothing and report the event
// unhandled (-1 or false), setters store flags and boxes, and drawing paints the background bitmap
// and then clears the dirty flag. The upward paths use parentView and parentFrame: coordinate
// conversion, invalidation and editor lookup climb through the containers and end at the frame.
// The button helpers turn the platform keys held down into button and modifier flags.
const char kMsgCheckIfViewContainer[] = "kMsgCheckIfViewContainer";

// Each key is tested by its bit 1 << key; with buttonsSwapped the physical left button reports
// kRButton and the right one kLButton, so keysDown holding only the leftButton bit gives kRButton
// when swapped.
std::int32_t buttonStateOf(std::uint32_t keysDown) {
    using platform::InputKey;
    const auto down = [keysDown](InputKey key) {
        return (keysDown & (1u << static_cast<unsigned>(key))) != 0;
    };
    std::int32_t state = 0;
    if (down(InputKey::leftButton)) state |= buttonsSwapped ? kRButton : kLButton;
    if (down(InputKey::middleButton)) state |= kMButton;
    if (down(InputKey::rightButton)) state |= buttonsSwapped ? kLButton : kRButton;
    if (down(InputKey::shift)) state |= kShift;
    if (down(InputKey::control)) state |= kControl;
    if (down(InputKey::alt)) state |= kAlt;
    return state;
}

std::int32_t getButtonState() {
    std::uint32_t keysDown = 0;
    // Only keys whose value is at most alt are polled, and each is packed into the same bit that
    // buttonStateOf reads back.
    for (unsigned key = 0; key <= static_cast<unsigned>(platform::InputKey::alt); ++key)
        if (platform::isDown(static_cast<platform::InputKey>(key))) keysDown |= 1u << key;
    return buttonStateOf(keysDown);
}

CView::CView(const CBox& size) : bounds(size), clickArea(size) {
    setBackground(nullptr); // marks the new view dirty
}

CView::~CView() {
    // Releases the reference that setBackground took.
    if (background) background->dropReference();
}

// The bitmap is drawn over the full bounds from its own corner (0,0); with a null context nothing
// is painted, but the view is still marked clean.
void CView::draw(CDrawContext* context) {
    if (background && context) {
        CPos origin{0, 0};
        if (transparent)
            background->drawTransparent(context, bounds, origin);
        else
            background->draw(context, bounds, origin);
    }
    setDirty(false);
}

// The area is ignored and the whole view is repainted; the caller's clip limits what actually
// changes.
void CView::drawArea(CDrawContext* context, CBox /*area*/) {
    draw(context);
}

bool CView::intersectsArea(CBox area) {
    return bounds.overlaps(area);
}

void CView::onMouseDown(CDrawContext*, CPos, std::int32_t) {}

void CView::setBackground(CBitmap* bitmap) {
    // Take before drop: the same bitmap again must survive even if this view is its only holder.
    if (bitmap) bitmap->takeReference();
    if (background) background->dropReference();
    background = bitmap;
    setDirty(true);
}

CBitmap* CView::getBackground() {
    return background;
}

std::int32_t CView::onKeyDown(CKeyCode&) {
    return -1;
}
std::int32_t CView::onKeyUp(CKeyCode&) {
    return -1;
}

// The axis is dropped so that a subclass overriding only the three-argument overload still
// receives every wheel event.
bool CView::onWheel(CDrawContext* context, CPos where, std::int32_t /*axis*/, float distance) {
    return onWheel(context, where, distance);
}
bool CView::onWheel(CDrawContext*, CPos, float) {
    return false;
}

bool CView::onDrop(CDrawContext*, CDragContainer*, CPos) {
    return false;
}
void CView::onDragEnter(CDrawContext*, CDragContainer*, CPos) {}
void CView::onDragLeave(CDrawContext*, CDragContainer*, CPos) {}
void CView::onDragMove(CDrawContext*, CDragContainer*, CPos) {}
void CView::onFocusLost(CDrawContext*) {}
void CView::onFocusTaken(CDrawContext*) {}

bool CView::isDirty() {
    return dirty;
}
void CView::setDirty(bool value) {
    dirty = value;
}
void CView::setMouseEnabled(bool value) {
    mouseEnabled = value;
}
bool CView::isMouseEnabled() {
    return mouseEnabled;
}
void CView::setClickArea(CBox area) {
    clickArea = area;
}

// Writes into out and returns it, so the result can be used in the same expression, as getViewAt
// does with contains.
CBox& CView::getClickArea(CBox& out) {
    out = clickArea;
    return out;
}

// Uses the click area, not the bounds; the two differ once setClickArea has been called. The
// button flags are ignored.
bool CView::hitTest(CPos where, std::int32_t) {
    return clickArea.contains(where);
}
void CView::setTransparent(bool value) {
    transparent = value;
}
bool CView::isTransparent() {
    return transparent;
}

// Only the bounds change; the click area keeps its old value.
void CView::setBounds(CBox box) {
    bounds = box;
    setDirty(true);
}

CBox& CView::getBounds(CBox& out) {
    out = bounds;
    return out;
}

bool CView::onRemoved(CView*) {
    return true;
}
bool CView::onAttached(CView*) {
    return true;
}

// When the parent answers the container message, the context is shifted by the parent's top-left
// only while the parent answers, and the guard restores it on return. Otherwise the screen cursor
// minus the context's screenOffset is used: cursor (500,300) with screenOffset (400,200) gives
// (100,100).
void CView::getMousePosition(CDrawContext* context, CPos& out) {
    if (!context) return;
    if (parentView && parentView->notify(this, kMsgCheckIfViewContainer) == 1) {
        CBox parentBounds;
        parentView->getBounds(parentBounds);
        const CDrawContext::OffsetGuard shift(context, CPos{parentBounds.left, parentBounds.top});
        parentView->getMousePosition(context, out);
        return;
    }
    const platform::Point cursor = platform::cursorPosition();
    out = CPos{cursor.x - context->screenOffset.x, cursor.y - context->screenOffset.y};
}

// A plain view adds no offset of its own; only the containers above it subtract theirs.
CPos& CView::toLocalCoordinates(CPos& p) {
    if (parentView && parentView->isKindOf("CViewContainer"))
        return parentView->toLocalCoordinates(p);
    return p;
}

CPos& CView::toFrameCoordinates(CPos& p) {
    if (parentView && parentView->isKindOf("CViewContainer"))
        return parentView->toFrameCoordinates(p);
    return p;
}

AEffGUIEditor* CView::getEditor() {
    // The frame answers for itself; a frame that did not would otherwise ask itself forever.
    if (!parentFrame || frameView(parentFrame) == this) return nullptr;
    return frameView(parentFrame)->getEditor();
}

// Answering 0 means "not a container" to callers that send kMsgCheckIfViewContainer.
std::int32_t CView::notify(CView*, const char*) {
    return 0;
}

// The area is passed unchanged, because the parent container moves it into its own parent's
// coordinates. With neither a parentView nor a parentFrame, nothing happens.
void CView::invalidateArea(CDrawContext* context, CBox area) {
    if (parentView)
        parentView->invalidateArea(context, area);
    else if (parentFrame)
        frameView(parentFrame)->drawArea(context, area);
}

bool CView::wantsFocus() {
    return focusWanted;
}
void CView::setWantsFocus(bool value) {
    focusWanted = value;
}

// A null name gives false; each subclass checks its own name and then defers to this check.
bool CView::isKindOf(const char* name) {
    return name && std::strcmp(name, "CView") == 0;
}

// With a context the view redraws through invalidateArea, and without one the frame draws it. With
// neither a context nor a frame, only the dirty flag is cleared.
void CView::redrawIfDirty(CDrawContext* context) {
    if (!isDirty()) return;
    if (context) {
        invalidateArea(context, bounds);
    } else if (parentFrame) {
        frameDrawView(parentFrame, this);
    }
    setDirty(false);
}

} // namespace gui
