// The standalone program's ends: no server, a server that goes away, SIGTERM and SIGINT, a
// display that cannot be opened, and command lines that name nothing. Each is one line on
// stderr and an exit code, never a hang.
#include <gtest/gtest.h>

#include <string>

#include "tests/standalone/jack_fixture.h"

namespace {

using namespace standalonetest;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Counts newline characters, so one message ending in a newline gives 1, while a message with no
// newline gives 0 and two lines give 2.
int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(StandaloneErrors, NoServerIsSaidInOneLineWithinTwoSecondsAndNoneIsStarted) {
    // A ~/.jackdrc that says how to start a server: libjack must not follow it.
    const std::string home = freshFolder("no-server");
    // A fresh server name means no server of that name is running, so the program cannot find one,
    // and the probe at the end can tell whether one was started under it.
    const std::string name = uniqueServerName();
    {
        std::ofstream rc(home + "/.jackdrc");
        // This line would start a dummy-driver server under the very name the program is pointed
        // at, so following it would make the final probe connect.
        rc << "/usr/bin/jackd -n " << name << " -r -d dummy\n";
    }
    const auto started = Clock::now();
    // HOME and XDG_CONFIG_HOME both lead into the fresh folder, so the only .jackdrc and settings
    // the program can find are the ones made here.
    Child program({programPath(), "--no-gui"},
                  {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "JACK_DEFAULT_SERVER=" + name},
                  home + "/stderr");
    // Waits at most two seconds; exit status 3 is what this test requires when no server is found.
    EXPECT_EQ(program.wait(seconds(2)), 3);
    // Timed from before the child was spawned, so startup counts too, and a run that only ended at
    // the wait's limit fails here.
    EXPECT_LT(Clock::now() - started, seconds(2));
    const std::string said = readFile(home + "/stderr");
    // rfind(prefix, 0) can only match at position 0, so comparing it with 0 tests that stderr
    // starts with the prefix.
    EXPECT_EQ(said.rfind("plomtrill: no JACK server is running (start one", 0), 0u) << said;
    EXPECT_EQ(lines(said), 1) << said;
    silenceJack();
    jack_status_t status{};
    jack_client_t* client =
        jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, name.c_str());
    EXPECT_EQ(client, nullptr) << "a server was started";
    if (client) jack_client_close(client);
}

TEST(StandaloneErrors, CommandLinesThatNameNothingAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {{"--program", "4"}, "plomtrill: there is no program \"4\""},
        {{"--program=Tuba"}, "plomtrill: there is no program \"Tuba\""},
        {{"--program"}, "plomtrill: --program needs a value"},
        {{"--volume", "11"}, "plomtrill: unknown option --volume"},
    };
    const std::string folder = freshFolder("command-lines");
    for (const Case& c : cases) {
        std::vector<std::string> arguments{programPath(), "--no-gui"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // No server is needed to refuse them: they are read first.
        Child program(arguments, {"XDG_CONFIG_HOME=" + folder}, folder + "/stderr");
        // Every refusal in the table must exit with status 2 inside two seconds; the case's
        // message is printed to tell a failing case apart.
        EXPECT_EQ(program.wait(seconds(2)), 2) << c.said;
        const std::string said = readFile(folder + "/stderr");
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    }
}

TEST(StandaloneErrors, StopSignalsCloseTheClientAndExitZero) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    // A second client on the same server, through which the test sees the program's ports from
    // outside.
    jack_client_t* watcher = server.openClient("watcher");
    ASSERT_NE(watcher, nullptr);
    // Each signal gets a fresh program and settings folder, and the same watcher checks both runs.
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string folder = freshFolder("stop-signal");
        Child program({programPath(), "--no-gui", "--name", "stopped"},
                      {server.environment(), "XDG_CONFIG_HOME=" + folder}, folder + "/stderr");
        // Ports are only checked once stderr says the program is playing, so they are sure to
        // exist.
        ASSERT_TRUE(waitUntilPlaying(folder + "/stderr")) << readFile(folder + "/stderr");
        ASSERT_TRUE(hasPorts(watcher, "stopped"));
        program.signal(signal);
        EXPECT_EQ(program.wait(seconds(5)), 0) << signal;
        // Counted just after the exit, so zero means the program closed its client itself on the
        // way out.
        EXPECT_EQ(portCount(watcher, "stopped"), 0) << signal;
    }
    jack_client_close(watcher);
}

TEST(StandaloneErrors, ServerGoingAwayIsSaidAndEndsTheProgram) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    const std::string folder = freshFolder("server-gone");
    Child program({programPath(), "--no-gui", "--name", "orphan"},
                  {server.environment(), "XDG_CONFIG_HOME=" + folder}, folder + "/stderr");
    jack_client_t* watcher = server.openClient("watcher");
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(waitUntilPlaying(folder + "/stderr")) << readFile(folder + "/stderr");
    ASSERT_TRUE(hasPorts(watcher, "orphan"));
    // Closed before the kill, so only the program's client loses its server.
    jack_client_close(watcher);
    server.killAndClearItsEntry();
    // Exit status 4 is what this test requires when the server disappears under a running program.
    EXPECT_EQ(program.wait(seconds(5)), 4);
    const std::string said = readFile(folder + "/stderr");
    // The newline before the message requires it to begin a line of its own after the earlier
    // output, and the newline after it requires it to end there.
    EXPECT_NE(said.find("\nplomtrill: the JACK server went away\n"), std::string::npos) << said;
}

TEST(StandaloneErrors, DisplayThatCannotBeOpenedFallsBackToHeadless) {
    JackServer server(48000, 256);
    ASSERT_TRUE(server.ready());
    jack_client_t* watcher = server.openClient("watcher");
    ASSERT_NE(watcher, nullptr);
    struct Case {
        const char* display;
        const char* said;
    };
    const Case cases[] = {
        {"DISPLAY=:4999", "plomtrill: cannot open the X display \":4999\": running headless\n"},
        {"DISPLAY=", "plomtrill: no DISPLAY: running headless\n"},
    };
    for (const Case& c : cases) {
        const std::string folder = freshFolder("no-display");
        // Without --no-gui the program tries to open the display given in this case's environment.
        Child program({programPath(), "--name", "headless"},
                      {server.environment(), "XDG_CONFIG_HOME=" + folder, c.display},
                      folder + "/stderr");
        // Ports appearing show that the program went on without a window instead of exiting.
        ASSERT_TRUE(waitFor([&] { return hasPorts(watcher, "headless"); }));
        EXPECT_TRUE(
            waitFor([&] { return readFile(folder + "/stderr").find(c.said) != std::string::npos; },
                    seconds(5)))
            << readFile(folder + "/stderr");
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(seconds(5)), 0);
    }
    jack_client_close(watcher);
}

} // namespace
