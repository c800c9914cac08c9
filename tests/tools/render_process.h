// Running the real plomtrill-render binary from a test: in a chosen folder, with its
// standard error captured, waiting for it or signalling it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct RenderRun {
    int exitCode = -1; // -1 when the program did not exit by itself
    int signal = 0;    // the signal that ended it, if one did
    std::string errors;
    std::string output;
};

class RenderProcess {
  public:
    // Starts plomtrill-render with arguments in folder; its standard output and error go to
    // files in logFolder, so that folder holds only what the program made. Standard input
    // comes from input; a file size limit (bytes, 0 for none) stands in for a full disk.
    RenderProcess(const std::vector<std::string>& arguments, const std::string& folder,
                  const std::string& logFolder, const std::string& input = "/dev/null",
                  long fileSizeLimit = 0)
        : errorFile(logFolder + "/stderr.txt"), outputFile(logFolder + "/stdout.txt") {
        std::vector<std::string> all = {RENDER_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        child = fork();
        if (child == 0) {
            const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open(input.c_str(), O_RDONLY);
            if (err < 0 || out < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
            dup2(err, STDERR_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(in, STDIN_FILENO);
            if (fileSizeLimit > 0) {
                const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                                   static_cast<rlim_t>(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, SIG_IGN); // writes past it fail with EFBIG instead
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~RenderProcess() {
        if (child > 0) {
            kill(child, SIGKILL);
            wait();
        }
    }
    RenderProcess(const RenderProcess&) = delete;
    RenderProcess& operator=(const RenderProcess&) = delete;

    void signal(int number) { kill(child, number); }

    RenderRun wait() {
        RenderRun run;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child) {
            if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
        }
        child = -1;
        run.errors = contents(errorFile);
        run.output = contents(outputFile);
        return run;
    }

  private:
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string errorFile;
    std::string outputFile;
    pid_t child = -1;
};
