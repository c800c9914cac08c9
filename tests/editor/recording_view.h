// A view that records what reaches it (keys, clicks, the wheel, drags, draws) and answers
// keys as told, for the frame and editor tests on any window system.
#pragma once

#include <vector>

#include "gui/drop_target.h"
#include "gui/view.h"

namespace editortest {

// A view that answers keys and the wheel as told and records every event.
class RecordingView : public gui::CView {
  public:
    explicit RecordingView(const gui::CBox& size) : CView(size) {}

    std::int32_t onKeyDown(gui::CKeyCode&) override { return keyAnswer; }
    std::int32_t onKeyUp(gui::CKeyCode&) override {
        if (order) order->push_back(this);
        return keyUpAnswer;
    }
    void onMouseDown(gui::CDrawContext* context, gui::CPos where, std::int32_t buttons) override {
        clicks.push_back(Click{where, buttons, context != nullptr});
    }
    bool onWheel(gui::CDrawContext*, gui::CPos where, std::int32_t, float distance) override {
        wheels.push_back(distance);
        wheelPoints.push_back(where);
        return true;
    }
    bool onDrop(gui::CDrawContext*, gui::CDragContainer* drag, gui::CPos where) override {
        ++drops;
        droppedItems = drag ? drag->getCount() : -1;
        dropPoint = where;
        return true;
    }
    void onDragEnter(gui::CDrawContext*, gui::CDragContainer*, gui::CPos) override { ++enters; }
    void onDragLeave(gui::CDrawContext*, gui::CDragContainer*, gui::CPos) override { ++leaves; }
    void draw(gui::CDrawContext* context) override {
        ++draws;
        CView::draw(context);
    }

    struct Click {
        gui::CPos where;
        std::int32_t buttons;
        bool withContext;
    };

    std::int32_t keyAnswer = -1;
    std::int32_t keyUpAnswer = -1;
    std::vector<RecordingView*>* order = nullptr; // where key-up calls are logged, if set
    std::vector<Click> clicks;
    std::vector<float> wheels;
    std::vector<gui::CPos> wheelPoints;
    int enters = 0, leaves = 0, drops = 0, draws = 0;
    std::int32_t droppedItems = -1;
    gui::CPos dropPoint;
};

} // namespace editortest
