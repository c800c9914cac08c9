// A host's window on the in-memory window system, and small views that record what reaches
// them, for the frame, drag-and-drop and editor tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/drop_target.h"
#include "gui/frame.h"
#include "platform/headless/headless.h"

namespace editortest {

// A view that answers keys and the wheel as told and records every event.
class RecordingView : public gui::CView {
  public:
    explicit RecordingView(const gui::CBox& size) : CView(size) {}

    std::int32_t onKeyDown(gui::CKeyCode&) override { return keyAnswer; }
    bool onWheel(gui::CDrawContext*, gui::CPos, std::int32_t, float distance) override {
        wheels.push_back(distance);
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

    std::int32_t keyAnswer = -1;
    std::vector<float> wheels;
    int enters = 0, leaves = 0, drops = 0, draws = 0;
    std::int32_t droppedItems = -1;
    gui::CPos dropPoint;
};

// One top-level host window at (100, 50) of the picture's size, ended with the test.
class HostWindow : public ::testing::Test {
  protected:
    HostWindow() {
        host = platform::headless::createHostWindow("HostWindow", nullptr,
                                                    platform::Rect{100, 50, 580, 335}, true);
    }
    ~HostWindow() override { platform::destroyWindow(host); }

    // Delivers every waiting paint message.
    static void pumpPaints() {
        while (platform::dispatchOnePaintMessage()) {
        }
    }

    platform::Window host = nullptr;
};

} // namespace editortest
