// CView: the base of everything that occupies a rectangle of the editor window, with the
// virtual operations through which containers and the frame draw it and route events to it.
#pragma once

#include <forward_list>
#include <vector>

#include "gui/records.h"

class AEffGUIEditor;

namespace gui {

class CBitmap;
class CDragContainer;
class CDrawContext;
class CFrame;
class CViewContainer;

// The one notification message; receivers compare the pointer, never the text.
extern const char kMsgCheckIfViewContainer[];

// [main thread] The button and modifier flags held down at this moment, from the system.
std::int32_t getButtonState();
// [any thread] The button and modifier flags of keys held, given as one bit per
// platform::InputKey (1 << key); swapped mouse buttons are exchanged as in getButtonState.
std::int32_t buttonStateOf(std::uint32_t keysDown);

// [main thread] throughout. Boxes and points are in the parent container's coordinates unless
// said otherwise. A view is created with one reference, held by its creator.
class CView : public CReferenceCounter {
  public:
    explicit CView(const CBox& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void drawArea(CDrawContext* context, CBox area);
    virtual bool intersectsArea(CBox area);
    virtual void onMouseDown(CDrawContext* context, CPos where, std::int32_t buttons);
    // Takes a reference to bitmap (may be null) and drops the one to the old background.
    virtual void setBackground(CBitmap* bitmap);
    virtual CBitmap* getBackground();
    virtual std::int32_t onKeyDown(CKeyCode& key);
    virtual std::int32_t onKeyUp(CKeyCode& key);
    virtual bool onWheel(CDrawContext* context, CPos where, std::int32_t axis, float distance);
    virtual bool onWheel(CDrawContext* context, CPos where, float distance);
    virtual bool onDrop(CDrawContext* context, CDragContainer* drag, CPos where);
    virtual void onDragEnter(CDrawContext* context, CDragContainer* drag, CPos where);
    virtual void onDragLeave(CDrawContext* context, CDragContainer* drag, CPos where);
    virtual void onDragMove(CDrawContext* context, CDragContainer* drag, CPos where);
    virtual void onFocusLost(CDrawContext* context);
    virtual void onFocusTaken(CDrawContext* context);
    virtual bool isDirty();
    virtual void setDirty(bool value);
    virtual void setMouseEnabled(bool value);
    virtual bool isMouseEnabled();
    virtual void setClickArea(CBox area);
    virtual CBox& getClickArea(CBox& out);
    virtual bool hitTest(CPos where, std::int32_t buttons);
    virtual void setTransparent(bool value);
    virtual bool isTransparent();
    virtual void setBounds(CBox box);
    virtual CBox& getBounds(CBox& out);
    virtual bool onRemoved(CView* parent);
    virtual bool onAttached(CView* parent);
    // The cursor in this view's parent's coordinates; context's offsets are unchanged after.
    virtual void getMousePosition(CDrawContext* context, CPos& out);
    virtual CPos& toLocalCoordinates(CPos& p);
    virtual CPos& toFrameCoordinates(CPos& p);
    virtual AEffGUIEditor* getEditor();
    virtual std::int32_t notify(CView* sender, const char* message);
    // Redraws at once: up to the first opaque container, or the frame's drawArea.
    virtual void invalidateArea(CDrawContext* context, CBox area);
    virtual bool wantsFocus();
    virtual void setWantsFocus(bool value);
    virtual bool isKindOf(const char* name);
    virtual void redrawIfDirty(CDrawContext* context);

    // Set by the container that holds the view; neither is owned.
    CFrame* getParentFrame() const { return parentFrame; }
    CViewContainer* getParentView() const { return parentView; }
    void setParentFrame(CFrame* frame) { parentFrame = frame; }
    void setParentView(CViewContainer* view) { parentView = view; }

  protected:
    CBox bounds;
    CBox clickArea;
    CFrame* parentFrame = nullptr;
    CViewContainer* parentView = nullptr;
    bool dirty = false;
    bool mouseEnabled = true;
    bool transparent = false;
    bool focusWanted = false;
    CBitmap* background = nullptr;
    // Data blocks attached to the view, freed with it; nothing adds to it yet.
    std::forward_list<std::vector<unsigned char>> attributeList;
};

} // namespace gui
