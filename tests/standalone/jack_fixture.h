// What the standalone program's tests run it against: a JACK server of their own (dummy driver,
// synchronous, no physical ports of its own, a name no other test uses), the program as a child
// process, and two test clients that stand in for the hardware: "keys", a physical MIDI capture
// port that plays events at chosen frames, and "tape", two physical playback ports that record.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <jack/midiport.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace standalonetest {

using Clock = std::chrono::steady_clock;

// The program under test: the build tree's, or an installed one PLOMTRILL_STANDALONE names.
inline std::string programPath() {
    const char* named = std::getenv("PLOMTRILL_STANDALONE");
    return named && *named ? named : PLOMTRILL_PROGRAM;
}

// The order JACK runs the clients of one process in, each cycle, told to the thread sanitizer:
// libjack's own synchronization (futexes in uninstrumented code) is invisible to it. Each
// in-process client's callback holds a CycleOrder while it runs.
struct CycleOrder {
#if defined(__SANITIZE_THREAD__)
    CycleOrder() {
        __tsan_acquire(&token);
    }
    ~CycleOrder() {
        __tsan_release(&token);
    }
    static inline char token = 0;
#else
    CycleOrder() {} // user-provided: holding one is not an unused variable
#endif
};

inline void silenceJack() {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
}

// A server name no other test program or case uses at the same time.
inline std::string uniqueServerName() {
    static int count = 0;
    return "plomtrill-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// A fresh folder under the build's temporary folder, for settings and logs.
inline std::string freshFolder(const std::string& what) {
    static int count = 0;
    const std::string path = std::string(TEST_TEMP_DIR) + "/" + what + "-" +
                             std::to_string(getpid()) + "-" + std::to_string(++count);
    std::system(("rm -rf '" + path + "' && mkdir -p '" + path + "'").c_str());
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process with its own environment additions; stderr goes to a file. It gets
// deathSignal when the test program ends without ending it (a crash, a sanitizer's halt).
class Child {
  public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          const std::string& errorLog, int deathSignal = SIGKILL) {
        process = fork();
        if (process == 0) {
            prctl(PR_SET_PDEATHSIG, deathSignal);
            const int quiet = open("/dev/null", O_WRONLY);
            const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(quiet, 1);
            dup2(log >= 0 ? log : quiet, 2);
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (process <= 0) return;
        kill(process, SIGKILL);
        waitpid(process, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status (0-255), 128 + signal for a killed child, -1 when it is still running
    // after timeout.
    int wait(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (process > 0) {
            int status = 0;
            const pid_t done = waitpid(process, &status, WNOHANG);
            if (done == process) {
                process = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    void signal(int number) {
        if (process > 0) kill(process, number);
    }
    bool running() const { return process > 0; }

  private:
    pid_t process = -1;
};

// jackd -S -d dummy under a name of its own, with no physical ports: the tests' clients make
// them. Ended with SIGTERM and waited for, so its registry entry goes with it.
class JackServer {
  public:
    JackServer(int rate, int period, std::string serverName = uniqueServerName())
        : serverName(std::move(serverName)), rate(rate), period(period) {
        start();
    }
    ~JackServer() { stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return serverName; }
    bool ready() const { return up; }
    std::string environment() const { return "JACK_DEFAULT_SERVER=" + serverName; }

    // A client of this server (null when none can be opened); the caller closes it.
    jack_client_t* openClient(const char* clientName) const {
        silenceJack();
        jack_status_t status{};
        return jack_client_open(clientName,
                                static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                &status, serverName.c_str());
    }

    // Ends the server as a crash would (SIGKILL), then starts and ends one of the same name
    // cleanly, which removes the entry the killed one left in the registry of servers.
    void killAndClearItsEntry() {
        if (!server) return;
        server->signal(SIGKILL);
        server->wait(std::chrono::seconds(5));
        server.reset();
        start();
        stop();
    }

    void stop() {
        if (!server) return;
        server->signal(SIGTERM);
        if (server->wait(std::chrono::seconds(10)) < 0) server->signal(SIGKILL);
        server.reset();
        up = false;
        // The semaphores of clients that were killed stay behind the server (jack2 1.9.21):
        // this server's name is this test's alone, so they go by it.
        std::system(("rm -f /dev/shm/jack_sem.*_" + serverName + "_*").c_str());
    }

  private:
    void start() {
        server = std::make_unique<Child>(
            // A client timeout of 10 s: a slow cycle (the sanitizer builds) is waited for, not
            // skipped, so that every client runs every cycle.
            std::vector<std::string>{"jackd", "-n", serverName, "-S", "-r", "-t", "10000", "-d",
                                     "dummy", "-C", "0", "-P", "0", "-r", std::to_string(rate),
                                     "-p", std::to_string(period)},
            // A test program that ends abruptly ends its server with SIGTERM, not SIGKILL, which
            // would leave the server's entry in the registry of servers (at most 8 per user).
            std::vector<std::string>{}, "/dev/null", SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && server->running()) {
            if (jack_client_t* probe = openClient("probe")) {
                jack_client_close(probe);
                up = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string serverName;
    int rate, period;
    std::unique_ptr<Child> server;
    bool up = false;
};

// Waits until the condition holds; false when it did not within timeout.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// How many ports of that client the server has (the program's three once it is up).
inline int portCount(jack_client_t* client, const std::string& clientName) {
    const char** ports = jack_get_ports(client, ("^" + clientName + ":").c_str(), nullptr, 0);
    int count = 0;
    while (ports && ports[count])
        ++count;
    if (ports) jack_free(ports);
    return count;
}
inline bool hasPorts(jack_client_t* client, const std::string& clientName) {
    return portCount(client, clientName) == 3;
}

// Waits until the program says it plays (it is then active and connected).
inline bool waitUntilPlaying(const std::string& errorLog) {
    return waitFor(
        [&] { return readFile(errorLog).find("plomtrill: playing as") != std::string::npos; });
}

// One MIDI message at a frame of the performance (counted from the tape's first frame).
struct Event {
    std::int32_t frame;
    std::vector<std::uint8_t> bytes;
};

// "keys" and "tape" in one object: keys plays the events, tape records both channels and the
// length of every cycle, from the same first frame.
class KeysAndTape {
  public:
    KeysAndTape(const JackServer& server, std::vector<Event> events, std::int32_t length)
        : events(std::move(events)), length(length) {
        left.resize(static_cast<std::size_t>(length));
        right.resize(static_cast<std::size_t>(length));
        cycles.reserve(static_cast<std::size_t>(length));
        keys = server.openClient("keys");
        tape = server.openClient("tape");
        if (!keys || !tape) {
            failure = "the test clients could not open";
            return;
        }
        keysPort = jack_port_register(keys, "midi_out", JACK_DEFAULT_MIDI_TYPE,
                                      JackPortIsOutput | JackPortIsPhysical, 0);
        tapeLeft = jack_port_register(tape, "in_1", JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsInput | JackPortIsPhysical, 0);
        tapeRight = jack_port_register(tape, "in_2", JACK_DEFAULT_AUDIO_TYPE,
                                       JackPortIsInput | JackPortIsPhysical, 0);
        jack_set_process_callback(keys, &KeysAndTape::playKeys, this);
        jack_set_process_callback(tape, &KeysAndTape::record, this);
        if (!keysPort || !tapeLeft || !tapeRight)
            failure = "the test clients' ports could not be registered";
        else if (jack_activate(keys) != 0 || jack_activate(tape) != 0)
            failure = "the test clients could not be activated";
        ok = failure.empty();
    }
    ~KeysAndTape() {
        if (keys) jack_client_close(keys);
        if (tape) jack_client_close(tape);
    }

    bool ready() const { return ok; }
    // Why the clients are not ready; empty when they are.
    const std::string& error() const { return failure; }
    // True once the program's outputs reach the tape and the keys reach its input.
    bool connected() const {
        return jack_port_connected(tapeLeft) > 0 && jack_port_connected(tapeRight) > 0 &&
               jack_port_connected(keysPort) > 0;
    }
    // Starts the performance at the next cycle.
    void start() { armed.store(true); }
    std::int32_t recorded() const { return done.load(); }
    bool finished() const { return done.load() >= length; }
    // A cycle that did not follow its predecessor (an xrun) spoils the recording.
    bool gapless() const { return !gap.load(); }
    jack_client_t* client() const { return tape; }

    std::vector<float> left, right;
    std::vector<std::int32_t> cycles; // frames of each recorded cycle, in order

  private:
    // Counts the performance in the cycles themselves (the server's frame time may jump when
    // the buffer size changes): keys runs before tape in every cycle of a synchronous server.
    static int playKeys(jack_nframes_t frames, void* arg) {
        const CycleOrder order;
        auto* self = static_cast<KeysAndTape*>(arg);
        void* buffer = jack_port_get_buffer(self->keysPort, frames);
        jack_midi_clear_buffer(buffer);
        if (!self->armed.load()) return 0;
        if (!self->playing) {
            self->playing = true; // the performance starts with the next cycle
            return 0;
        }
        const std::int64_t at = self->position.load(); // this cycle's first performance frame
        for (; self->next < self->events.size(); ++self->next) {
            const Event& e = self->events[self->next];
            if (e.frame >= at + frames) break;
            if (e.frame < at) continue;
            jack_midi_event_write(buffer, static_cast<jack_nframes_t>(e.frame - at), e.bytes.data(),
                                  e.bytes.size());
        }
        self->cycleStart.store(at);
        self->position.store(at + frames);
        return 0;
    }
    static int record(jack_nframes_t frames, void* arg) {
        const CycleOrder order;
        auto* self = static_cast<KeysAndTape*>(arg);
        const std::int64_t at = self->cycleStart.load();
        if (at < 0 || self->finished()) return 0;
        const std::int32_t done = self->done.load();
        if (at != done) self->gap.store(true);
        const auto* l = static_cast<const float*>(jack_port_get_buffer(self->tapeLeft, frames));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(self->tapeRight, frames));
        const std::int32_t take =
            std::min<std::int32_t>(static_cast<std::int32_t>(frames), self->length - done);
        std::copy(l, l + take, self->left.begin() + done);
        std::copy(r, r + take, self->right.begin() + done);
        self->cycles.push_back(take);
        self->done.store(done + take);
        return 0;
    }

    std::vector<Event> events;
    std::size_t next = 0;
    std::int32_t length;
    jack_client_t* keys = nullptr;
    jack_client_t* tape = nullptr;
    jack_port_t* keysPort = nullptr;
    jack_port_t* tapeLeft = nullptr;
    jack_port_t* tapeRight = nullptr;
    bool ok = false;
    std::string failure;
    std::atomic<bool> armed{false};
    bool playing = false;
    std::atomic<std::int64_t> position{0};
    std::atomic<std::int64_t> cycleStart{-1};
    std::atomic<std::int32_t> done{0};
    std::atomic<bool> gap{false};
};

} // namespace standalonetest
