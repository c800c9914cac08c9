// AEffGUIEditor: an editor whose window content is a toolkit frame. It answers the host's
// size query from a stored rectangle, passes idle, keys and the wheel on to its frame, paces
// its own idle work by the millisecond clock and relays edit gestures to the plug-in.
#pragma once

#include "gui/frame.h"
#include "plugin/aeff_editor.h"

// [main thread] throughout: the host's user-interface thread. Constructed by the plug-in's
// constructor (on the thread that builds it), which it registers with as its editor; the
// plug-in destroys it.
class AEffGUIEditor : public AEffEditor, public gui::CFrameEditor {
  public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // Stores the address of rect (owned by the editor) in *rect.
    bool getRect(ERect** rect) override;
    // Delivers the window events the host leaves to the plug-in, then the frame's idle; nothing
    // while the host's idle service runs inside an idle cycle.
    void idle() override;
    // True only when the frame handled the key (answered exactly 1).
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    // Passes the wheel to the frame at the cursor's position in the host window.
    bool onWheel(float distance) override;
    // Sets the knob mode all editors share.
    bool setKnobMode(VstInt32 mode) override;

    virtual void setParameter(VstInt32 index, float value);
    bool beginEdit(std::int32_t index) override;
    bool endEdit(std::int32_t index) override;
    // The paced idle step the frame offers its views: at most one cycle per 46 ms; an earlier
    // call sleeps 4 ms and returns. A cycle idles the frame, delivers one pending paint and
    // calls the host's idle service.
    void runIdleCycle() override;

    // The frame shown while open (owned); null otherwise.
    gui::CFrame* getFrame() const { return frame; }
    static VstInt32 getKnobMode();

    AEffGUIEditor* guiEditor() override { return this; }
    bool hostSizedWindow(std::int32_t width, std::int32_t height) override;

  protected:
    ERect rect{0, 0, 0, 0};
    std::uint32_t nextIdleTicks;
    bool inIdleCycle = false;
    gui::CFrame* frame = nullptr;
};
