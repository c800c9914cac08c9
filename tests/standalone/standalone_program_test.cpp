// Choosing the sound from the command line and the program remembered between runs: what a
// run starts on, what it leaves in the settings file, and how it meets a damaged, unreadable
// or unwritable file (a warning, then on with program 0 or without remembering).
#include <gtest/gtest.h>

#include <string>

#include "tests/standalone/jack_fixture.h"

namespace {

using namespace standalonetest;
using std::chrono::seconds;

class StandaloneProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        watcher = server.openClient("watcher");
        ASSERT_NE(watcher, nullptr);
    }
    void TearDown() override {
        if (watcher) jack_client_close(watcher);
    }

    // Runs the program until its ports are up, stops it with SIGTERM and answers its stderr.
    std::string run(const std::string& config, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {programPath(), "--no-gui", "--name", "chooser"});
        const std::string log = freshFolder("log") + "/stderr";
        Child program(arguments, {server.environment(), "XDG_CONFIG_HOME=" + config}, log);
        EXPECT_TRUE(waitUntilPlaying(log)) << readFile(log);
        EXPECT_TRUE(hasPorts(watcher, "chooser"));
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(seconds(5)), 0) << readFile(log);
        return readFile(log);
    }

    static std::string startsOn(int program, const char* name) {
        return "at 48000 Hz, program " + std::to_string(program) + " (" + name + ")\n";
    }

    JackServer server{48000, 256};
    jack_client_t* watcher = nullptr;
};

TEST_F(StandaloneProgram, ChosenProgramIsRememberedForTheNextRun) {
    const std::string config = freshFolder("remembered");
    EXPECT_NE(run(config).find(startsOn(0, "Plomtrill Default")), std::string::npos);
    EXPECT_EQ(readFile(config + "/plomtrill/program"), "0\n");
    EXPECT_NE(run(config, {"--program", "marimba plom"}).find(startsOn(2, "Marimba Plom")),
              std::string::npos);
    EXPECT_EQ(readFile(config + "/plomtrill/program"), "2\n");
    EXPECT_NE(run(config).find(startsOn(2, "Marimba Plom")), std::string::npos);
    EXPECT_NE(run(config, {"--program=1"}).find(startsOn(1, "Nokiak Kwak")), std::string::npos);
    EXPECT_EQ(readFile(config + "/plomtrill/program"), "1\n");
    // Only the file: no temporary one is left beside it.
    EXPECT_EQ(std::system(("test \"$(ls -A '" + config + "/plomtrill')\" = program").c_str()), 0);
}

TEST_F(StandaloneProgram, DamagedOrUnreadableSettingsAreIgnoredWithAWarning) {
    struct Case {
        const char* what;
        const char* make; // shell commands run in the plomtrill settings folder
        const char* warning;
    };
    const Case cases[] = {
        {"not a number", "printf 'loud\\n' > program", "names no program 0-3"},
        {"a program out of range", "printf '9\\n' > program", "names no program 0-3"},
        {"empty", ": > program", "names no program 0-3"},
        {"a folder in its place", "mkdir program", "cannot read"},
    };
    for (const Case& c : cases) {
        const std::string config = freshFolder("damaged");
        ASSERT_EQ(std::system(("mkdir -p '" + config + "/plomtrill' && cd '" + config +
                               "/plomtrill' && " + c.make)
                                  .c_str()),
                  0);
        const std::string said = run(config);
        EXPECT_NE(said.find(c.warning), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(startsOn(0, "Plomtrill Default")), std::string::npos) << c.what;
    }
}

TEST_F(StandaloneProgram, UnwritableSettingsWarnOnceAndPlayOn) {
    // A file where the settings folder's parent should be: no one, not even root, can write.
    const std::string folder = freshFolder("unwritable");
    ASSERT_EQ(std::system(("touch '" + folder + "/file'").c_str()), 0);
    const std::string said = run(folder + "/file/config", {"--program", "3"});
    EXPECT_NE(said.find(startsOn(3, "Interference coin")), std::string::npos) << said;
    EXPECT_NE(said.find("cannot write " + folder + "/file/config/plomtrill/program"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("; the program will not be remembered\n"), std::string::npos) << said;
}

} // namespace
