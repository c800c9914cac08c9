// PlomTrillEditor: the picture's lifetime, and the frame made on open and destroyed on close.
#include "editor/plomtrill_editor.h"

#include <utility>

#include "gui/bitmap.h"
#include "gui/view.h"
#include "resources/background_picture.h"

// The rectangle is set to the picture's size here, so getRect can answer the host's size query
// before any window opens.
PlomTrillEditor::PlomTrillEditor(AudioEffect* instrument)
    : AEffGUIEditor(instrument), instrument(instrument) {
    rect.top = 0;
    rect.left = 0;
    rect.right = static_cast<std::int16_t>(resources::kBackgroundPictureWidth);
    rect.bottom = static_cast<std::int16_t>(resources::kBackgroundPictureHeight);
}

PlomTrillEditor::~PlomTrillEditor() {
    close();
}

bool PlomTrillEditor::open(void* window) {
    // Opening again first releases the earlier frame and bitmap.
    if (frame) close();
    resources::registerBackgroundPicture();
    background = new gui::CBitmap(resources::kBackgroundPictureId);
    const gui::CBox size{0, 0, background->getWidth(), background->getHeight()};
    auto* made = new gui::CFrame(size, window, this);
    // With no window made, the frame is dropped and close releases the bitmap, so a failed open
    // leaves nothing behind.
    if (!made->getWindow()) {
        made->dropReference();
        close();
        return false;
    }
    hostWindow = window;
    made->setBackground(background);
    frame = made;
    opened = true;
    return true;
}

void PlomTrillEditor::close() {
    // std::exchange nulls each pointer before dropping it, so the destructor's close after an
    // earlier close drops nothing twice.
    if (frame) std::exchange(frame, nullptr)->dropReference();
    if (background) std::exchange(background, nullptr)->dropReference();
    opened = false;
    AEffEditor::close();
}

bool PlomTrillEditor::valueChanged(gui::CDrawContext*, gui::CView* control) {
    return control && control->isDirty();
}
