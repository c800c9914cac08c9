// plomtrill: the instrument on its own, as a JACK client with the editor's picture in a window.
// Reads the command line, chooses the program, opens the client and the window, and runs the
// main loop until the window closes, SIGINT or SIGTERM arrives, or the server goes away.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "instrument/plomtrill_engine.h"
#include "resources/plugin_identity.h"
#include "standalone/computer_keyboard.h"
#include "standalone/jack_instrument.h"
#include "standalone/main_window_x11.h"
#include "standalone/settings.h"

namespace {

// Exit codes, also listed in the manual page.
constexpr int kExitUsage = 2;
constexpr int kExitNoServer = 3;
constexpr int kExitServerGone = 4;
constexpr int kExitJackRefused = 5;
// 6, standalone::kExitDisplayLost: the window's X display went away.

constexpr const char* kUsage =
    "usage: plomtrill [--name NAME] [--program N|NAME] [--no-connect] [--no-gui]\n"
    "       plomtrill --help | --version\n";

struct Options {
    std::string name = "PlomTrill";
    std::optional<std::int32_t> program;
    bool connect = true;
    bool gui = true;
};

void say(const std::string& line) {
    std::fprintf(stderr, "plomtrill: %s\n", line.c_str());
}

// A program by number (0-3) or by name, ignoring case; -1 for neither.
std::int32_t programNamed(const std::string& text) {
    for (std::int32_t p = 0; p < PlomtrillEngine::kNumPrograms; ++p)
        if (text == std::to_string(p) ||
            strcasecmp(text.c_str(), PlomtrillEngine::programName(p)) == 0)
            return p;
    return -1;
}

// Reads the options; false (with a message) for a mistake in them.
bool readOptions(int argc, char** argv, Options& options, bool& done) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i], value;
        const bool takesValue = option.rfind("--name", 0) == 0 || option.rfind("--program", 0) == 0;
        if (takesValue) {
            const std::size_t equals = option.find('=');
            if (equals != std::string::npos) {
                value = option.substr(equals + 1);
                option.resize(equals);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                say(option + " needs a value");
                return false;
            }
        }
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            done = true;
        } else if (option == "--version") {
            std::printf("plomtrill %s\n", identity::kVersion);
            done = true;
        } else if (option == "--no-connect") {
            options.connect = false;
        } else if (option == "--no-gui") {
            options.gui = false;
        } else if (option == "--name" && !value.empty()) {
            options.name = value;
        } else if (option == "--program") {
            const std::int32_t program = programNamed(value);
            if (program < 0) {
                say("there is no program \"" + value + "\" (0-3: \"" +
                    PlomtrillEngine::programName(0) + "\", \"" + PlomtrillEngine::programName(1) +
                    "\", \"" + PlomtrillEngine::programName(2) + "\", \"" +
                    PlomtrillEngine::programName(3) + "\")");
                return false;
            }
            options.program = program;
        } else {
            say("unknown option " + option);
            std::fputs(kUsage, stderr);
            return false;
        }
    }
    return true;
}

// The signals' wake-up pipe: the handler writes a byte, the main loop waits on the other end.
int wakeUp[2] = {-1, -1};
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void stopOnSignal(int) {
    stopRequested = 1;
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wakeUp[1], &byte, 1);
    errno = saved;
}

bool catchStopSignals() {
    if (pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    // libjack's socket calls restart rather than fail when a signal arrives mid-way.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// The client, for closing it when the display breaks and the program must end at once.
std::unique_ptr<JackInstrument>* openInstrument = nullptr;
void closeClient() {
    if (openInstrument) openInstrument->reset();
}

std::string titleFor(std::int32_t program) {
    return std::string(identity::kName) + " \u2014 " + PlomtrillEngine::programName(program);
}

// The window's keys: notes to the audio thread, programs to the engine.
class Keys : public standalone::KeyListener {
  public:
    explicit Keys(JackInstrument& instrument) : instrument(instrument) {}
    void keyPressed(std::uint32_t keycode, char symbol) override {
        act(keyboard.press(keycode, symbol));
    }
    void keyReleased(std::uint32_t keycode) override { act(keyboard.release(keycode)); }
    void keyboardLost() override {
        for (const auto& action : keyboard.releaseAll())
            act(action);
    }

  private:
    void act(const standalone::KeyAction& action) {
        if (action.kind == standalone::KeyAction::Kind::program)
            instrument.setProgram(action.program);
        else if (action.kind == standalone::KeyAction::Kind::message)
            instrument.queueMessage(action.message[0], action.message[1], action.message[2]);
    }
    JackInstrument& instrument;
    standalone::ComputerKeyboard keyboard;
};

// Writes the program when it is not the one last written; warns once when that fails.
class ProgramMemory {
  public:
    explicit ProgramMemory(std::int32_t remembered) : written(remembered) {}
    void keep(std::int32_t program) {
        if (program == written || failed) return;
        std::string reason;
        if (standalone::rememberProgram(standalone::settingsPath(), program, reason))
            written = program;
        else {
            failed = true;
            say(reason + "; the program will not be remembered");
        }
    }

  private:
    std::int32_t written;
    bool failed = false;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool done = false;
    if (!readOptions(argc, argv, options, done)) return kExitUsage;
    if (done) return 0;
    if (!catchStopSignals()) {
        say("cannot catch SIGINT and SIGTERM");
        return 1;
    }

    std::string warning;
    const std::int32_t remembered =
        standalone::readRememberedProgram(standalone::settingsPath(), warning);
    if (!warning.empty()) say(warning);
    const std::int32_t program = options.program.value_or(remembered < 0 ? 0 : remembered);

    JackInstrument::OpenStatus status{};
    std::string reason;
    std::unique_ptr<JackInstrument> instrument = JackInstrument::open(options.name, status, reason);
    openInstrument = &instrument;
    if (!instrument) {
        if (status == JackInstrument::OpenStatus::noServer) {
            say(reason + " (start one first, e.g. `jackd -d alsa`, QjackCtl, or PipeWire's "
                         "pipewire-jack)");
            return kExitNoServer;
        }
        say(reason);
        return kExitJackRefused;
    }
    instrument->setProgram(program);
    if (!instrument->activate()) {
        if (instrument->serverGone()) {
            say("the JACK server went away");
            return kExitServerGone;
        }
        say("the JACK server would not start the client");
        return kExitJackRefused;
    }
    if (options.connect) instrument->connectToPhysicalPorts();
    say("playing as JACK client \"" + instrument->name() + "\" at " +
        std::to_string(instrument->tunedRate()) + " Hz, program " + std::to_string(program) + " (" +
        PlomtrillEngine::programName(program) + ")");

    std::unique_ptr<standalone::MainWindow> window;
    if (!options.gui) {
        say("no window (--no-gui): running headless");
    } else if (const char* display = std::getenv("DISPLAY"); display == nullptr || !*display) {
        say("no DISPLAY: running headless");
    } else {
        window = standalone::MainWindow::open(titleFor(program), closeClient, reason);
        if (!window) say(reason + ": running headless");
    }

    Keys keys(*instrument);
    ProgramMemory memory(remembered);
    std::int32_t shown = program;
    memory.keep(program);
    int exitCode = 0;
    while (!stopRequested) {
        if (instrument->serverGone()) {
            say("the JACK server went away");
            exitCode = kExitServerGone;
            break;
        }
        instrument->followSampleRate();
        if (options.connect) instrument->connectNewMidiCapturePorts();
        if (window && !window->pump(keys)) break;
        const std::int32_t now = instrument->program();
        if (now != shown) {
            shown = now;
            if (window) window->setTitle(titleFor(now));
            memory.keep(now);
        }
        // Wake for the window's events, a stop signal, or after 20 ms to look again.
        pollfd waits[2] = {{wakeUp[0], POLLIN, 0},
                           {window ? window->connectionDescriptor() : -1, POLLIN, 0}};
        poll(waits, 2, 20);
    }
    window.reset();
    instrument.reset();
    return exitCode;
}
