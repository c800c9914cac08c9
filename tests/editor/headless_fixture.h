// A host's window on the in-memory window system for the frame, drag-and-drop and editor
// tests, with the recording view they share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/drop_target.h"
#include "gui/frame.h"
#include "platform/headless/headless.h"
#include "tests/editor/recording_view.h"

namespace editortest {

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
