// AEffGUIEditor: registration with the plug-in, OLE, idle pacing and event forwarding.
#include "editor/aeff_gui_editor.h"

#include "gui/draw_context.h"
#include "gui/library_state.h"
#include "platform/clock.h"
#include "plugin/audio_effect_x.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect)
    : AEffEditor(effect), nextIdleTicks(platform::tickCount()) {
    if (effect) effect->setEditor(this);
    platform::initializeOle();
}

AEffGUIEditor::~AEffGUIEditor() {
    platform::uninitializeOle();
}

bool AEffGUIEditor::getRect(ERect** out) {
    if (out) *out = &rect;
    return true;
}

void AEffGUIEditor::idle() {
    if (inIdleCycle) return;
    // Hosts that leave the plug-in's window events to it get them delivered here.
    if (frame) platform::pumpEvents();
    if (frame) frame->idle();
}

namespace {
gui::CKeyCode toolkitKey(const VstKeyCode& key) {
    gui::CKeyCode converted;
    converted.character = key.character;
    converted.virt = key.virt;
    converted.modifier = key.modifier;
    return converted;
}
} // namespace

bool AEffGUIEditor::onKeyDown(VstKeyCode& key) {
    if (!frame) return false;
    gui::CKeyCode converted = toolkitKey(key);
    return frame->onKeyDown(converted) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) {
    if (!frame) return false;
    gui::CKeyCode converted = toolkitKey(key);
    return frame->onKeyUp(converted) == 1;
}

bool AEffGUIEditor::onWheel(float distance) {
    if (!frame) return false;
    auto* context =
        new gui::CDrawContext(frame, nullptr, static_cast<platform::Window>(hostWindow));
    const platform::Point cursor = platform::cursorPosition();
    const gui::CPos where{cursor.x - context->screenOffset.x, cursor.y - context->screenOffset.y};
    const bool answer = frame->onWheel(context, where, distance);
    context->dropReference();
    return answer;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
    gui::knobMode = mode;
    return true;
}

VstInt32 AEffGUIEditor::getKnobMode() {
    return gui::knobMode;
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

bool AEffGUIEditor::beginEdit(std::int32_t index) {
    auto* extended = dynamic_cast<AudioEffectX*>(effect);
    return extended && extended->beginEdit(index);
}

bool AEffGUIEditor::endEdit(std::int32_t index) {
    auto* extended = dynamic_cast<AudioEffectX*>(effect);
    return extended && extended->endEdit(index);
}

bool AEffGUIEditor::hostSizedWindow(std::int32_t width, std::int32_t height) {
    auto* extended = dynamic_cast<AudioEffectX*>(effect);
    char sizeWindow[] = "sizeWindow";
    return extended && extended->canHostDo(sizeWindow) && extended->sizeWindow(width, height);
}

namespace {
// True when ticks lies in the 100 ms before due (the furthest a cycle schedules the next),
// read across the clock's 32-bit wrap; a clock far past due is never early.
bool before(std::uint32_t ticks, std::uint32_t due, std::uint32_t byMoreThan = 0) {
    const std::uint32_t ahead = due - ticks;
    return ahead > byMoreThan && ahead <= 100;
}
} // namespace

void AEffGUIEditor::runIdleCycle() {
    std::uint32_t now = platform::tickCount();
    if (before(now, nextIdleTicks)) {
        platform::sleepMilliseconds(4);
        now += 4; // not read again: the sleep is taken as exact
        if (before(now, nextIdleTicks, 50)) return;
    }
    idle();
    platform::dispatchOnePaintMessage();
    nextIdleTicks = now + 100;
    inIdleCycle = true;
    if (effect) effect->masterIdle();
    inIdleCycle = false;
}
