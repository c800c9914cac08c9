// What the toolkit's views, containers and contexts ask of the frame they are shown in.
// The frame's own source defines these functions; the toolkit core never needs its class.
#pragma once

#include "gui/records.h"
#include "platform/window.h"

namespace gui {

class CFrame;
class CView;

// [main thread] All take a non-null frame; nothing returned is owned by the caller.
CView* frameView(CFrame* frame);                       // the frame as the container it is
platform::Window frameWindow(CFrame* frame);           // its window, null without one
CView* frameFocusView(CFrame* frame);                  // getFocusView()
void setFrameFocusView(CFrame* frame, CView* view);    // setFocusView(view)
bool frameCurrentLocation(CFrame* frame, CPos& where); // getCurrentLocation(where)
void frameDrawView(CFrame* frame, CView* view);        // draw(view), with a context of its own

} // namespace gui
