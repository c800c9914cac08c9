// The LV2 face's user interface: the instrument's editor, embedded as an X11 UI in the window
// the host passes as its parent, and pumped by the host through the idle interface.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "editor/plomtrill_editor.h"
#include "gui/frame.h"
#include "lv2/plomtrill_lv2.h"

namespace {

using namespace plomtrill_lv2;

struct UiInstance {
    // Shown without a plug-in object: the LV2 UI talks to nothing but its window.
    std::unique_ptr<PlomTrillEditor> editor;
};

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

// [main thread] Opens the editor in the host's parent window and answers its own child window
// as the widget; the host owns the instance until cleanup. Null, with nothing left behind,
// without a parent, without a display, or when the parent is not a window.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function,
                         LV2UI_Controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    if (parent == nullptr || widget == nullptr) return nullptr;
    try {
        auto instance = std::make_unique<UiInstance>();
        instance->editor = std::make_unique<PlomTrillEditor>(nullptr);
        if (!instance->editor->open(parent)) return nullptr;
        gui::CFrame* frame = instance->editor->getFrame();
        *widget = reinterpret_cast<LV2UI_Widget>(frame->getWindow());
        ERect* rect = nullptr;
        instance->editor->getRect(&rect);
        if (resize && resize->ui_resize && rect)
            resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

// [main thread] Closes the editor (its window goes) and frees the instance.
void cleanup(LV2UI_Handle handle) {
    delete static_cast<UiInstance*>(handle);
}

// [main thread] Delivers the editor window's X events and paints; 0: the UI stays open.
int idle(LV2UI_Handle handle) {
    static_cast<UiInstance*>(handle)->editor->idle();
    return 0;
}

const LV2UI_Idle_Interface kIdleInterface = {idle};

// [main thread] The idle interface; nothing else. Static data.
const void* extensionData(const char* uri) {
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
    return nullptr;
}

// The picture shows no port: the host's port events are not asked for (null port_event).
const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, nullptr, extensionData};

} // namespace

// [any thread] The library's one UI at index 0; the descriptor is static.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
