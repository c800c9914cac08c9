// A minimal frame for the toolkit tests until the real one exists: a container that is its
// own frame, with a window handle, a focus view and a settable pointer location.
#pragma once

#include "gui/view_container.h"
#include "platform/window.h"

namespace gui {

class CFrame : public CViewContainer {
  public:
    explicit CFrame(const CBox& size, platform::Window window = nullptr)
        : CViewContainer(size), window(window) {
        parentFrame = this;
    }

    AEffGUIEditor* getEditor() override { return nullptr; }

    platform::Window window;
    CView* focusView = nullptr;
    CPos currentLocation;
    CView* lastDrawnView = nullptr;
};

} // namespace gui
