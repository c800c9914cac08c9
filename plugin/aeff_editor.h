// AEffEditor: the editor interface the plug-in's dispatcher calls for the host's editor
// opcodes. By itself it only remembers the host's window; editors derive from it.
#pragma once

#include "plugin/vst_interface.h"

class AudioEffect;

class AEffEditor {
  public:
    // [main thread] The editor belongs to effect, which destroys it; it is not owned here.
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual ~AEffEditor() = default;
    virtual AudioEffect* getEffect() { return effect; }
    // [main thread] Stores the address of the editor's rectangle (owned by the editor) in *rect.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // [main thread] window is the host's parent window; the host keeps owning it.
    virtual bool open(void* window) {
        hostWindow = window;
        return false;
    }
    virtual void close() { hostWindow = nullptr; }
    virtual bool isOpen() { return hostWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onWheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }

  protected:
    AudioEffect* const effect;
    void* hostWindow = nullptr;
};
