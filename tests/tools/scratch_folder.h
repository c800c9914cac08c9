// A fresh empty folder for one test, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Each instance makes a new folder under TMPDIR, or under /tmp when TMPDIR is unset or empty.
// mkdtemp replaces the six X characters in place, so every instance gets its own name. The
// destructor deletes the folder and everything in it, ignoring errors.
class ScratchFolder {
  public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/plomtrill-render-XXXXXX";
        // On failure the test is marked failed but carries on.
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
        folder = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Copying is deleted, so only one object ever removes a given folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }

    // Every entry's name, hidden ones included, sorted.
    std::vector<std::string> names() const {
        // directory_iterator never yields "." or "..". Sorting makes comparisons with an expected
        // vector independent of directory order.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    std::string folder;
};
