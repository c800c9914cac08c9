// CViewContainer: a view holding an ordered list of child views, which it draws (optionally
// through an off-screen image of its own size) and to which it routes events.
#pragma once

#include <list>

#include "gui/view.h"

namespace gui {

class COffscreenContext;

// How redrawIfDirty works: the whole container, or only its dirty children.
enum : std::int32_t { kNormalUpdate = 0, kOnlyDirtyUpdate = 1 };

// [main thread] throughout. Children's bounds and click areas are in the container's own
// coordinates, whose origin is its top-left corner; points handed to its event operations
// are in its parent's coordinates. Each child holds one reference owned by the container.
class CViewContainer : public CView {
  public:
    explicit CViewContainer(const CBox& size);
    ~CViewContainer() override;

    void draw(CDrawContext* context) override;
    void drawArea(CDrawContext* context, CBox area) override;
    void onMouseDown(CDrawContext* context, CPos where, std::int32_t buttons) override;
    std::int32_t onKeyDown(CKeyCode& key) override;
    std::int32_t onKeyUp(CKeyCode& key) override;
    bool onWheel(CDrawContext* context, CPos where, std::int32_t axis, float distance) override;
    bool onWheel(CDrawContext* context, CPos where, float distance) override;
    bool onDrop(CDrawContext* context, CDragContainer* drag, CPos where) override;
    void onDragEnter(CDrawContext* context, CDragContainer* drag, CPos where) override;
    void onDragLeave(CDrawContext* context, CDragContainer* drag, CPos where) override;
    void onDragMove(CDrawContext* context, CDragContainer* drag, CPos where) override;
    void onFocusLost(CDrawContext* context) override;
    void onFocusTaken(CDrawContext* context) override;
    bool isDirty() override;
    void setBounds(CBox box) override;
    bool onRemoved(CView* parent) override;
    bool onAttached(CView* parent) override;
    CPos& toLocalCoordinates(CPos& p) override;
    CPos& toFrameCoordinates(CPos& p) override;
    std::int32_t notify(CView* sender, const char* message) override;
    void invalidateArea(CDrawContext* context, CBox area) override;
    bool isKindOf(const char* name) override;
    void redrawIfDirty(CDrawContext* context) override;

    virtual void addView(CView* view, CBox clickArea, bool mouseEnabled);
    // Takes a reference of its own; the creator usually drops its first one afterwards.
    virtual void addView(CView* view);
    // Drops the container's reference, and with withRelease the creator's as well.
    virtual void removeView(CView* view, bool withRelease);
    virtual void removeAllViews(bool withRelease);
    virtual bool isChild(CView* view);
    virtual std::int32_t getViewCount();
    virtual CView* getView(std::int32_t index);
    virtual void setBackgroundColor(CRgba color);
    virtual CRgba getBackgroundColor();
    virtual void setBackgroundOffset(CPos offset);
    virtual CPos& getBackgroundOffset();
    virtual void drawBackgroundArea(CDrawContext* context, CBox area);
    virtual void setUpdateMode(std::int32_t mode);
    virtual std::int32_t getUpdateMode();
    virtual void setDrawOffscreen(bool on);
    virtual CView* getViewUnderMouse();
    virtual CView* getViewAt(CPos where, bool deep);
    virtual bool advanceFocus(CView* oldFocus, bool reverse);

    COffscreenContext* getOffscreen() const { return offscreen; }
    bool getDrawOffscreen() const { return drawOffscreen; }

  protected:
    // The context children draw into: the off-screen image, or context itself.
    CDrawContext* childContext(CDrawContext* context);
    void makeOffscreen();
    void dropOffscreen();
    bool isOwnFrame();
    CPos origin() const { return CPos{bounds.left, bounds.top}; }

    std::list<CView*> children; // drawing order: first drawn first, last on top
    std::int32_t updateMode = kOnlyDirtyUpdate;
    COffscreenContext* offscreen = nullptr;
    CRgba backgroundColor = kColorBlack;
    CPos backgroundOffset;
    bool drawOffscreen = true;
    CView* dragTarget = nullptr;
};

} // namespace gui
