// A test fixture that runs the real plomtrill-render in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/render_process.h"
#include "tests/tools/scratch_folder.h"

class RenderProgramTest : public ::testing::Test {
  protected:
    RenderRun run(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
                  long fileSizeLimit = 0) {
        RenderProcess process(arguments, work.path(), logs.path(), input, fileSizeLimit);
        return process.wait();
    }

    ScratchFolder work;
    ScratchFolder logs;
};

inline std::string joined(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments)
        line += a + " ";
    return line;
}
