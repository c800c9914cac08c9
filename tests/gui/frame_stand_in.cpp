// The frame services of gui/frame_services.h, answered by the tests' stand-in frame.
#include "gui/frame_services.h"

#include "tests/gui/frame_stand_in.h"

namespace gui {

CView* frameView(CFrame* frame) {
    return frame;
}
platform::Window frameWindow(CFrame* frame) {
    return frame->window;
}
CView* frameFocusView(CFrame* frame) {
    return frame->focusView;
}
void setFrameFocusView(CFrame* frame, CView* view) {
    frame->focusView = view;
}

bool frameCurrentLocation(CFrame* frame, CPos& where) {
    where = frame->currentLocation;
    return true;
}

void frameDrawView(CFrame* frame, CView* view) {
    frame->lastDrawnView = view;
}

} // namespace gui
