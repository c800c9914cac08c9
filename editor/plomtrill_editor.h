// PlomTrillEditor: the instrument's editor, a fixed picture (bitmap resource 101) with no
// controls, shown in a frame of the picture's size inside the host's window while open.
// The picture is decoded only while the editor is open: a closed editor costs an instance
// no pixels (some 530 KB each).
#pragma once

#include "editor/aeff_gui_editor.h"
#include "gui/control_listener.h"

namespace gui {
class CBitmap;
}

// [main thread] throughout, except construction, which runs on the thread that builds the
// instrument. Owned by the instrument (through its editor slot).
class PlomTrillEditor : public AEffGUIEditor, public gui::CControlListener {
  public:
    // Reports the picture's size as the editor's rectangle, without loading it. instrument is
    // not owned; the editor registers itself as its editor.
    explicit PlomTrillEditor(AudioEffect* instrument);
    // Closes a frame still open (a host may close the plug-in without closing the editor).
    ~PlomTrillEditor() override;

    // Loads the picture and makes a frame of its size in window with the picture as its
    // background; false (nothing made or kept) when window is not a window this system can
    // use. An editor that is still open closes its first frame before making the new one.
    bool open(void* window) override;
    // Destroys the frame and its window, and lets the picture go.
    void close() override;

    // The editor shows no control: a control that reports a change only learns whether it
    // is still waiting to be drawn.
    bool valueChanged(gui::CDrawContext* context, gui::CView* control) override;

    bool isOpened() const { return opened; }
    // The picture while the editor is open, else null; owned by the editor.
    gui::CBitmap* getBackground() const { return background; }

  private:
    AudioEffect* const instrument;
    bool opened = false;
    gui::CBitmap* background = nullptr;
};
