// The window classes of window systems that have none of their own (headless, x11): each
// name with the procedure its windows' messages go to.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/window.h"

namespace platform {

// [any thread] throughout: classes are the process's, whichever thread makes the windows.
class WindowClassTable {
  public:
    // False for an empty name, a null procedure or a name already taken.
    bool add(const std::string& name, WindowProcedure procedure) {
        std::lock_guard<std::mutex> hold(lock);
        if (name.empty() || !procedure || procedures.count(name)) return false;
        procedures[name] = procedure;
        return true;
    }
    void remove(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock);
        procedures.erase(name);
    }
    bool contains(const std::string& name) const {
        std::lock_guard<std::mutex> hold(lock);
        return procedures.count(name) != 0;
    }
    // The class's procedure, or null when no such class is registered.
    WindowProcedure find(const std::string& name) const {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = procedures.find(name);
        return found == procedures.end() ? nullptr : found->second;
    }

  private:
    mutable std::mutex lock;
    std::map<std::string, WindowProcedure> procedures;
};

} // namespace platform
