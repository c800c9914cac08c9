// CFrame: the top of the view tree, a container bound to a child window it creates inside the
// host's window. It turns the window's messages into view calls, redraws dirty views on idle,
// keeps the modal and focus views, resizes itself and the host's windows, and accepts drops.
#pragma once

#include <memory>
#include <string>

#include "gui/view_container.h"
#include "platform/surface.h"
#include "platform/window.h"

class AEffGUIEditor;

namespace gui {

class CDropTarget;

// What the frame asks of the editor that created it; the editor layer implements it.
// [main thread] throughout.
class CFrameEditor {
  public:
    // The editor as views know it (CView::getEditor).
    virtual AEffGUIEditor* guiEditor() = 0;
    virtual void runIdleCycle() = 0;
    virtual bool beginEdit(std::int32_t index) = 0;
    virtual bool endEdit(std::int32_t index) = 0;
    // True when the plug-in's host can size its window and agreed to width x height.
    virtual bool hostSizedWindow(std::int32_t width, std::int32_t height) = 0;

  protected:
    ~CFrameEditor() = default;
};

// Cursor shapes of setCursor; 0, 7 and any other value restore the default cursor.
enum : std::int32_t {
    kCursorDefault = 0,
    kCursorWait = 1,
    kCursorMove = 2,
    kCursorVSize = 3,
    kCursorHSize = 4,
    kCursorNESWSize = 5,
    kCursorNWSESize = 6,
    kCursorCopy = 7,
    kCursorNotAllowed = 8,
    kCursorHand = 9,
};

// [main thread] throughout: the thread that opened the editor. Created with one reference,
// held by the editor, which destroys the frame (and with it the window) on close.
class CFrame : public CViewContainer {
  public:
    // With a parent window, the frame's own child window of the box's size is created in it
    // at once; a parent that is not a window leaves the frame without one.
    CFrame(CBox size, void* parentWindow, CFrameEditor* editor);
    ~CFrame() override;

    void draw(CDrawContext* context) override;
    void drawArea(CDrawContext* context, CBox update) override;
    void onMouseDown(CDrawContext* context, CPos where, std::int32_t buttons) override;
    std::int32_t onKeyDown(CKeyCode& key) override;
    std::int32_t onKeyUp(CKeyCode& key) override;
    using CViewContainer::onWheel;
    bool onWheel(CDrawContext* context, CPos where, std::int32_t axis, float distance) override;
    void setBounds(CBox box) override;
    AEffGUIEditor* getEditor() override;
    bool isKindOf(const char* name) override;
    void redrawIfDirty(CDrawContext* context) override;
    CView* getViewUnderMouse() override;
    bool advanceFocus(CView* oldFocus, bool reverse) override;

    virtual bool open(CPos* position);
    virtual bool close();
    virtual bool isOpen();
    virtual void idle();
    virtual void runIdleCycle();
    virtual std::uint32_t getTicks();
    virtual std::int32_t getKnobMode();
    virtual bool setPosition(std::int32_t x, std::int32_t y);
    virtual bool getPosition(std::int32_t& x, std::int32_t& y);
    virtual bool setSize(std::int32_t width, std::int32_t height);
    virtual bool getSize(CBox* out);
    virtual bool getSize(CBox& out);
    virtual bool setModalView(CView* view);
    virtual CView* getModalView();
    virtual void beginEdit(std::int32_t index);
    virtual void endEdit(std::int32_t index);
    virtual bool getCurrentLocation(CPos& where);
    virtual void setCursor(std::int32_t type);
    virtual void setFocusView(CView* view);
    virtual CView* getFocusView();
    virtual bool setDropActive(bool active);
    virtual bool isDropActive();
    virtual void setOpenFlag(bool value);
    virtual bool getOpenFlag();
    virtual void invalidate(CBox box);
    virtual bool setUpdatesDisabled(bool value);
    virtual bool updatesDisabled();
    virtual void draw(CView* view);

    // A context on the frame's window; the caller releases it with dropReference.
    CDrawContext* createDrawContext();
    // The frame's own window (null without a parent window, or once the system destroyed it).
    platform::Window getWindow() const { return windowDestroyed ? nullptr : window; }
    platform::Window getParentWindow() const { return parentWindow; }
    CDropTarget* getDropTarget() const { return dropTarget; }

    // The class name all frames of this library register, and how many frames use it.
    static const std::string& windowClassName();
    static int windowClassUsers();

  private:
    static bool handleMessage(platform::Window window, void* frame,
                              const platform::Message& message);
    void registerWindowClass();
    void unregisterWindowClass();

    CFrameEditor* editor;
    platform::Window parentWindow;
    CView* modalView = nullptr;
    CView* focusView = nullptr;
    bool firstDraw = true;
    bool openFlag = true;
    bool dropActive = false;
    bool updatesOff = false;
    platform::Window window = nullptr;
    // The system destroyed the window (its host's window went first): the handle is stale.
    bool windowDestroyed = false;
    bool classRegistered = false;
    std::unique_ptr<platform::OptionalBlockOperations> alphaLibrary;
    CDropTarget* dropTarget = nullptr;
    platform::Cursor defaultCursor = nullptr;
    bool defaultCursorSaved = false;
};

} // namespace gui
