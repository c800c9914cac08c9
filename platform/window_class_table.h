// The window classes of window systems that have none of their own (headless, x11): each
// name with the procedure its windows' messages go to.
#pragma once

#include <map>
#include <string>

#include "platform/window.h"

namespace platform {

// [main thread] throughout.
class WindowClassTable {
  public:
    // False for an empty name, a null procedure or a name already taken.
    bool add(const std::string& name, WindowProcedure procedure) {
        if (name.empty() || !procedure || procedures.count(name)) return false;
        procedures[name] = procedure;
        return true;
    }
    void remove(const std::string& name) { procedures.erase(name); }
    bool contains(const std::string& name) const { return procedures.count(name) != 0; }
    // The class's procedure, or null when no such class is registered.
    WindowProcedure find(const std::string& name) const {
        const auto found = procedures.find(name);
        return found == procedures.end() ? nullptr : found->second;
    }

  private:
    std::map<std::string, WindowProcedure> procedures;
};

} // namespace platform
