// CViewContainer: drawing through an off-screen image or directly, invalidation, update
// modes, event routing, lookup, focus traversal, and adding and removing children.
#include "gui/view_container.h"

#include <cstring>
#include <vector>

#include "gui/bitmap.h"
#include "gui/frame_services.h"
#include "gui/offscreen_context.h"

namespace gui {

namespace {

// Implements a view that owns an ordered list of children, draws them and routes events to them.
// Drawing goes through childContext: with drawOffscreen on, children paint into a lazily made
// image of the container's size, which is then copied into the caller's context; with it off, an
// OffsetGuard moves the caller's context to the container's origin. Invalidation climbs to the
// first opaque container, which redraws the area at once, while transparent ones pass it further
// up. Events arrive in parent coordinates, are shifted by origin(), and go to the topmost child
// that accepts them.
CPos minus(CPos p, CPos by) {
    return CPos{p.x - by.x, p.y - by.y};
}

} // namespace

CViewContainer::CViewContainer(const CBox& size) : CView(size) {}

// Children are removed first, so each gets onRemoved and loses its parent pointers before the
// image is released.
CViewContainer::~CViewContainer() {
    removeAllViews(true);
    dropOffscreen();
}

// True for the frame's own top container; draw and drawArea then keep the clip as given instead of
// rebasing it to (0,0).
bool CViewContainer::isOwnFrame() {
    return parentFrame && frameView(parentFrame) == this;
}

// The image takes the current bounds' size; setBounds rebuilds it, and dropOffscreen releases it
// through dropReference.
void CViewContainer::makeOffscreen() {
    offscreen = new COffscreenContext(parentFrame, bounds.width(), bounds.height(), kColorBlack);
}

void CViewContainer::dropOffscreen() {
    if (offscreen) offscreen->dropReference();
    offscreen = nullptr;
}

// Creates the image on first use, so a container that is never drawn never allocates one.
CDrawContext* CViewContainer::childContext(CDrawContext* context) {
    if (!offscreen && drawOffscreen) makeOffscreen();
    return drawOffscreen ? offscreen : context;
}

void CViewContainer::draw(CDrawContext* context) {
    // Children and the final copy need somewhere to go.
    if (!context) return;
    CDrawContext* const t = childContext(context);
    // Drawn directly, the children's coordinates start at this container's origin.
    const CDrawContext::OffsetGuard shift(drawOffscreen ? nullptr : context, origin());
    CBox oldClip;
    context->getClipBox(oldClip);
    // savedClip keeps the caller's clip so it can be restored at the end, even when oldClip is
    // rebased below.
    const CBox savedClip = oldClip;
    const CBox full{0, 0, bounds.width(), bounds.height()};
    // A nested container drawing off-screen has its own corner at the image's origin, so only the
    // size of the caller's clip is kept: a clip of (50,40)-(150,120) becomes (0,0)-(100,80).
    if (drawOffscreen && !isOwnFrame()) oldClip = CBox{0, 0, oldClip.width(), oldClip.height()};
    CBox clip = full;
    clip.bound(oldClip);
    t->setClipBox(clip);

    if (background) {
        CBox area = full;
        if (transparent)
            background->drawTransparent(t, area, backgroundOffset);
        else
            background->draw(t, area, backgroundOffset);
    } else if (!transparent) {
        t->setFillColor(backgroundColor);
        t->fillBox(full);
    }

    // Each child is clipped to its bounds within oldClip; later children paint over earlier ones.
    for (CView* child : children) {
        CBox childClip;
        child->getBounds(childClip);
        childClip.bound(oldClip);
        t->setClipBox(childClip);
        child->draw(t);
    }
    t->setClipBox(savedClip);
    // Copies the image to this container's bounds in the caller's context.
    if (drawOffscreen) offscreen->copyTo(context, bounds, CPos{0, 0});
    setDirty(false);
}

// area is in parent coordinates. visible is its part inside bounds, and local is the same box in
// the container's own coordinates: bounds (100,50)-(300,250) with area (80,60)-(150,90) give
// visible (100,60)-(150,90) and local (0,10)-(50,40).
void CViewContainer::drawArea(CDrawContext* context, CBox area) {
    if (!context) return;
    CDrawContext* const t = childContext(context);
    const CDrawContext::OffsetGuard shift(drawOffscreen ? nullptr : context, origin());
    CBox visible = area;
    visible.bound(bounds);
    CBox local = visible;
    local.offset(-bounds.left, -bounds.top);
    CBox oldClip;
    context->getClipBox(oldClip);
    const CBox savedClip = oldClip;
    if (drawOffscreen && !isOwnFrame()) oldClip = CBox{0, 0, oldClip.width(), oldClip.height()};
    CBox clip = local;
    clip.bound(oldClip);
    t->setClipBox(clip);

    drawBackgroundArea(t, local);

    // The re-dirtying step below is skipped only when a subclass answers to CScrollContainer.
    const bool scrollContainer = isKindOf("CScrollContainer");
    for (CView* child : children) {
        if (!child->intersectsArea(local)) continue;
        CBox childBounds;
        child->getBounds(childBounds);
        CBox childClip = childBounds;
        childClip.bound(clip);
        // A child with zero width or height after clipping is skipped without being drawn.
        if (childClip.width() == 0 || childClip.height() == 0) continue;
        t->setClipBox(childClip);
        const bool wasDirty = child->isDirty();
        // The child gets the whole local area, and the clip box limits what it paints.
        child->drawArea(t, local);
        // A dirty child that was only partly redrawn stays dirty.
        if (wasDirty && childClip != childBounds && !scrollContainer) child->setDirty(true);
    }
    t->setClipBox(savedClip);
    // Only the redrawn part is copied: from local in the image to visible in the caller's context.
    if (drawOffscreen) offscreen->copyTo(context, visible, CPos{local.left, local.top});
    setDirty(false);
}

// The whole bitmap is drawn at backgroundOffset with the clip narrowed to area, so only that area
// changes. Without a bitmap, an opaque container fills the area with backgroundColor, and a
// transparent one paints nothing.
void CViewContainer::drawBackgroundArea(CDrawContext* context, CBox area) {
    if (!context) return;
    if (background) {
        CBox oldClip;
        context->getClipBox(oldClip);
        CBox clip = area;
        clip.bound(oldClip);
        context->setClipBox(clip);
        CBox whole{0, 0, background->getWidth(), background->getHeight()};
        if (transparent)
            background->drawTransparent(context, whole, backgroundOffset);
        else
            background->draw(context, whole, backgroundOffset);
        context->setClipBox(oldClip);
    } else if (!transparent) {
        context->setFillColor(backgroundColor);
        context->fillBox(area);
    }
}

// area arrives in this container's coordinates and is moved into the parent's: (0,10)-(50,40) with
// origin (100,50) becomes (100,60)-(150,90), which is the form drawArea expects.
void CViewContainer::invalidateArea(CDrawContext* context, CBox area) {
    CBox r = area;
    r.offset(bounds.left, bounds.top);
    if (transparent) {
        // The parent must paint what shows through.
        if (parentView)
            parentView->invalidateArea(context, r);
        else if (parentFrame)
            frameView(parentFrame)->drawArea(context, r);
        return;
    }
    // An opaque container redraws here. While drawArea runs, the context is shifted by the
    // parent's position in the frame, which toFrameCoordinates sums up starting from (0,0).
    if (parentView) {
        CPos p{0, 0};
        parentView->toFrameCoordinates(p);
        const CDrawContext::OffsetGuard shift(context, p);
        drawArea(context, r);
        return;
    }
    // Without a parent container, the area is drawn with the context as given.
    drawArea(context, r);
}

// In normal mode, or in only-dirty mode with the container's own flag set, the whole container is
// redrawn if isDirty, which also counts visible dirty children. Otherwise only-dirty mode handles
// each dirty, visible child on its own. Any other mode value returns without clearing anything.
void CViewContainer::redrawIfDirty(CDrawContext* context) {
    const CBox full{0, 0, bounds.width(), bounds.height()};
    if (updateMode == kNormalUpdate || (updateMode == kOnlyDirtyUpdate && dirty)) {
        if (isDirty()) {
            invalidateArea(context, full);
            setDirty(false);
        }
        return;
    }
    if (updateMode != kOnlyDirtyUpdate) return;
    // The loop runs over a copy of the list, so changes to children during the redraw don't change
    // which children are visited.
    const std::vector<CView*> walk(children.begin(), children.end());
    for (CView* child : walk) {
        if (!child->isDirty() || !child->intersectsArea(full)) continue;
        // Child containers recurse into their own dirty children; plain views invalidate their
        // bounds clipped to this container.
        if (child->notify(this, kMsgCheckIfViewContainer) != 0) {
            child->redrawIfDirty(context);
        } else {
            CBox area;
            child->getBounds(area);
            area.bound(full);
            child->invalidateArea(context, area);
        }
    }
    setDirty(false);
}

// A dirty child counts only when its bounds, clipped to the container's area, keep a positive
// width and height.
bool CViewContainer::isDirty() {
    if (dirty) return true;
    const CBox full{0, 0, bounds.width(), bounds.height()};
    for (CView* child : children) {
        if (!child->isDirty()) continue;
        CBox visible;
        child->getBounds(visible);
        visible.bound(full);
        if (visible.width() > 0 && visible.height() > 0) return true;
    }
    return false;
}

// The click is moved into own coordinates, and an unknown button state is polled only when a
// context exists. The click goes to the last enabled child whose hitTest accepts it, which is the
// one drawn on top.
void CViewContainer::onMouseDown(CDrawContext* context, CPos where, std::int32_t buttons) {
    const CPos local = minus(where, origin());
    if (buttons == kButtonStateUnknown && context) buttons = getButtonState();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = *it;
        if (child->isMouseEnabled() && child->hitTest(local, buttons)) {
            child->onMouseDown(context, local, buttons);
            return;
        }
    }
}

// The topmost child is asked first, and the first answer other than -1 wins. The walk uses a
// reversed copy of the list.
std::int32_t CViewContainer::onKeyDown(CKeyCode& key) {
    const std::vector<CView*> walk(children.rbegin(), children.rend());
    for (CView* child : walk) {
        const std::int32_t answer = child->onKeyDown(key);
        if (answer != -1) return answer;
    }
    return -1;
}

std::int32_t CViewContainer::onKeyUp(CKeyCode& key) {
    const std::vector<CView*> walk(children.rbegin(), children.rend());
    for (CView* child : walk) {
        const std::int32_t answer = child->onKeyUp(key);
        if (answer != -1) return answer;
    }
    return -1;
}

// getViewAt gets where in parent coordinates because it subtracts origin itself, while the child
// gets the local point. Without a frame, getViewAt returns null and the wheel event is unhandled.
bool CViewContainer::onWheel(CDrawContext* context, CPos where, std::int32_t axis, float distance) {
    CView* child = getViewAt(where, false);
    if (!child) return false;
    const CDrawContext::OffsetGuard shift(context, origin());
    return child->onWheel(context, minus(where, origin()), axis, distance);
}

// Forwards to the four-argument overload with axis 1.
bool CViewContainer::onWheel(CDrawContext* context, CPos where, float distance) {
    return onWheel(context, where, 1, distance);
}

// The previous target is sent a leave first, so a repeated enter never leaves two children
// entered.
void CViewContainer::onDragEnter(CDrawContext* context, CDragContainer* drag, CPos where) {
    if (!parentFrame) return;
    const CDrawContext::OffsetGuard shift(context, origin());
    const CPos local = minus(where, origin());
    if (dragTarget) dragTarget->onDragLeave(context, drag, local);
    dragTarget = getViewAt(where, false);
    if (dragTarget) dragTarget->onDragEnter(context, drag, local);
}

// When the view under the point changes, the old target gets a leave and the new one an enter,
// with no move on that step; an unchanged target gets moves.
void CViewContainer::onDragMove(CDrawContext* context, CDragContainer* drag, CPos where) {
    if (!parentFrame) return;
    const CDrawContext::OffsetGuard shift(context, origin());
    const CPos local = minus(where, origin());
    CView* view = getViewAt(where, false);
    if (view != dragTarget) {
        if (dragTarget) dragTarget->onDragLeave(context, drag, local);
        if (view) view->onDragEnter(context, drag, local);
        dragTarget = view;
    } else if (dragTarget) {
        dragTarget->onDragMove(context, drag, local);
    }
}

void CViewContainer::onDragLeave(CDrawContext* context, CDragContainer* drag, CPos where) {
    if (!parentFrame) return;
    const CDrawContext::OffsetGuard shift(context, origin());
    if (dragTarget) dragTarget->onDragLeave(context, drag, minus(where, origin()));
    dragTarget = nullptr;
}

// The target is resolved again at the drop point. After onDrop it also gets onDragLeave, and
// dragTarget is cleared whether or not the drop was accepted.
bool CViewContainer::onDrop(CDrawContext* context, CDragContainer* drag, CPos where) {
    if (!parentFrame) return false;
    const CDrawContext::OffsetGuard shift(context, origin());
    const CPos local = minus(where, origin());
    CView* view = getViewAt(where, false);
    if (view != dragTarget) {
        if (dragTarget) dragTarget->onDragLeave(context, drag, local);
        dragTarget = view;
    }
    bool result = false;
    if (dragTarget) {
        result = dragTarget->onDrop(context, drag, local);
        dragTarget->onDragLeave(context, drag, local);
    }
    dragTarget = nullptr;
    return result;
}

// Every child, not only a focused one, is told, in list order over a copy of the list.
void CViewContainer::onFocusLost(CDrawContext* context) {
    const std::vector<CView*> walk(children.begin(), children.end());
    for (CView* child : walk)
        child->onFocusLost(context);
}

void CViewContainer::onFocusTaken(CDrawContext* context) {
    const std::vector<CView*> walk(children.begin(), children.end());
    for (CView* child : walk)
        child->onFocusTaken(context);
}

// The image is rebuilt only if one exists and off-screen drawing is on, so that it matches the new
// size; otherwise the next draw creates it. Click areas are not changed.
void CViewContainer::setBounds(CBox box) {
    bounds = box;
    setDirty(true);
    if (offscreen && drawOffscreen) {
        dropOffscreen();
        makeOffscreen();
    }
}

// A detached container gives up its image; onAttached creates it again when off-screen drawing is
// on.
bool CViewContainer::onRemoved(CView*) {
    dropOffscreen();
    return true;
}

bool CViewContainer::onAttached(CView*) {
    if (!offscreen && drawOffscreen) makeOffscreen();
    return true;
}

// Subtracts this container's origin and then each ancestor container's: a frame point (130,70)
// inside a top container at (100,50) becomes (30,20).
CPos& CViewContainer::toLocalCoordinates(CPos& p) {
    p.x -= bounds.left;
    p.y -= bounds.top;
    if (parentView && parentView->isKindOf("CViewContainer"))
        return parentView->toLocalCoordinates(p);
    return p;
}

CPos& CViewContainer::toFrameCoordinates(CPos& p) {
    p.x += bounds.left;
    p.y += bounds.top;
    if (parentView && parentView->isKindOf("CViewContainer"))
        return parentView->toFrameCoordinates(p);
    return p;
}

// Compares pointers, so a different array holding the same text gets 0.
std::int32_t CViewContainer::notify(CView*, const char* message) {
    return message == kMsgCheckIfViewContainer ? 1 : 0;
}

bool CViewContainer::isKindOf(const char* name) {
    return name && (std::strcmp(name, "CViewContainer") == 0 || CView::isKindOf(name));
}

// The click area and mouse flag are set before the view is attached.
void CViewContainer::addView(CView* view, CBox area, bool enabled) {
    if (!view) return;
    view->setMouseEnabled(enabled);
    view->setClickArea(area);
    addView(view);
}

// Parent pointers are set before onAttached, so a child container already knows its frame when it
// makes its image. The view is marked dirty so the next redrawIfDirty paints it.
void CViewContainer::addView(CView* view) {
    if (!view) return;
    view->takeReference();
    view->setParentFrame(parentFrame);
    view->setParentView(this);
    children.push_back(view);
    view->onAttached(this);
    view->setDirty(true);
}

// The frame's focus is cleared before the lookup. A view not in the list otherwise keeps its
// references and parents.
void CViewContainer::removeView(CView* view, bool withRelease) {
    if (parentFrame && view && frameFocusView(parentFrame) == view)
        setFrameFocusView(parentFrame, nullptr);
    auto node = children.begin();
    while (node != children.end() && *node != view)
        ++node;
    if (node == children.end()) return;
    // onRemoved runs while the view still has its parent pointers.
    view->onRemoved(this);
    children.erase(node);
    // A drag may not go on to a view that has left.
    if (dragTarget == view) dragTarget = nullptr;
    view->setParentView(nullptr);
    view->setParentFrame(nullptr);
    // With withRelease there are two drops: the creator's reference, then the container's own.
    if (withRelease) view->dropReference();
    view->dropReference();
}

// Swapping first leaves children empty while each leaving view is handled. The frame's focus view
// is not touched here.
void CViewContainer::removeAllViews(bool withRelease) {
    std::list<CView*> leaving;
    leaving.swap(children);
    dragTarget = nullptr;
    for (CView* view : leaving) {
        view->onRemoved(this);
        view->setParentView(nullptr);
        view->setParentFrame(nullptr);
        if (withRelease) view->dropReference();
        view->dropReference();
    }
}

bool CViewContainer::isChild(CView* view) {
    for (CView* child : children)
        if (child == view) return true;
    return false;
}

std::int32_t CViewContainer::getViewCount() {
    return static_cast<std::int32_t>(children.size());
}

// Counts down through the list, so index 2 gives the third child; a negative or too-large index
// gives null.
CView* CViewContainer::getView(std::int32_t index) {
    if (index < 0) return nullptr;
    for (CView* child : children)
        if (index-- == 0) return child;
    return nullptr;
}

void CViewContainer::setBackgroundColor(CRgba color) {
    backgroundColor = color;
    setDirty(true);
}

CRgba CViewContainer::getBackgroundColor() {
    return backgroundColor;
}
void CViewContainer::setBackgroundOffset(CPos offset) {
    backgroundOffset = offset;
}
CPos& CViewContainer::getBackgroundOffset() {
    return backgroundOffset;
}
void CViewContainer::setUpdateMode(std::int32_t mode) {
    updateMode = mode;
}
std::int32_t CViewContainer::getUpdateMode() {
    return updateMode;
}

void CViewContainer::setDrawOffscreen(bool on) {
    drawOffscreen = on;
    if (!on) dropOffscreen();
}

// Click areas are tested, not bounds, starting with the topmost child. With deep, the recursion
// passes local, which the child container shifts again by its own origin.
CView* CViewContainer::getViewAt(CPos where, bool deep) {
    if (!parentFrame) return nullptr;
    const CPos local = minus(where, origin());
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = *it;
        CBox area;
        if (!child->getClickArea(area).contains(local)) continue;
        if (deep && child->isKindOf("CViewContainer"))
            return static_cast<CViewContainer*>(child)->getViewAt(local, deep);
        return child;
    }
    return nullptr;
}

// The frame's current location is turned into local coordinates, including this container's own
// origin, and then compared with the children's click areas.
CView* CViewContainer::getViewUnderMouse() {
    if (!parentFrame) return nullptr;
    CPos where;
    frameCurrentLocation(parentFrame, where);
    toLocalCoordinates(where);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CBox area;
        if ((*it)->getClickArea(area).contains(where)) return *it;
    }
    return nullptr;
}

// Children are walked in order, or in reverse, skipping up to and including oldFocus; a null
// oldFocus starts at the first child. For children A, B and C with oldFocus A and only C wanting
// focus, B is passed over and C gets focus. If oldFocus is not a child, nothing is found and the
// result is false.
bool CViewContainer::advanceFocus(CView* oldFocus, bool reverse) {
    // Without a frame there is no focus to hand over.
    if (!parentFrame) return false;
    std::vector<CView*> walk(children.begin(), children.end());
    if (reverse) walk.assign(children.rbegin(), children.rend());
    bool met = oldFocus == nullptr;
    for (CView* child : walk) {
        if (!met) {
            met = child == oldFocus;
            continue;
        }
        if (child->wantsFocus()) {
            setFrameFocusView(parentFrame, child);
            return true;
        }
        if (child->isKindOf("CViewContainer") &&
            static_cast<CViewContainer*>(child)->advanceFocus(nullptr, reverse))
            return true;
    }
    return false;
}

} // namespace gui
