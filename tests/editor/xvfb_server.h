// A virtual X server for one test program: Xvfb on a display number it picks itself, ended
// with the object (or with the test program, should it crash). It does not reset when its last
// client leaves, so a test may reconnect. Tests that need X fail (never skip) when it cannot start.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace editortest {

class XvfbServer {
  public:
    // Starts the server and waits (up to ten seconds) until it reports its display number.
    XvfbServer() {
        int report[2];
        if (pipe(report) != 0) {
            failure = "no pipe";
            return;
        }
        process = fork();
        if (process == 0) {
            // A test program that crashes or aborts takes its server with it. (The signal comes
            // when the forking thread ends: servers are started on the program's main thread.)
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(report[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(report[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(report[1]);
        std::string number;
        pollfd waiting{report[0], POLLIN, 0};
        char c = 0;
        while (process > 0 && poll(&waiting, 1, 10000) == 1 && read(report[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(report[0]);
        if (process <= 0 || number.empty()) {
            failure = "Xvfb did not start (Debian package xvfb)";
            return;
        }
        name = ":" + number;
    }
    ~XvfbServer() {
        if (process <= 0) return;
        kill(process, SIGTERM);
        waitpid(process, nullptr, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display name (":N"), empty when the server did not start.
    const std::string& display() const { return name; }
    const std::string& error() const { return failure; }

  private:
    pid_t process = -1;
    std::string name;
    std::string failure;
};

} // namespace editortest
