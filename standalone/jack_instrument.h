// JackInstrument: the instrument as a JACK client: one MIDI input and two audio outputs, the
// engine at the server's rate, each cycle's MIDI events handed to it at their frames. The only
// file pair, with main.cpp, that knows JACK.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "instrument/plomtrill_engine.h"
#include "standalone/message_queue.h"

class JackInstrument {
  public:
    enum class OpenStatus { ok, noServer, failed };

    // [main thread] Opens a client named clientName on the server libjack names (the
    // JACK_DEFAULT_SERVER environment variable, else the default one) without ever starting a
    // server, registers the three ports and tunes the engine to the server's rate; not yet
    // active. Null with status and a one-line reason when it cannot. The caller owns it.
    static std::unique_ptr<JackInstrument> open(const std::string& clientName, OpenStatus& status,
                                                std::string& reason);
    // [main thread] Deactivates and closes the client; its ports leave the server.
    ~JackInstrument();
    JackInstrument(const JackInstrument&) = delete;
    JackInstrument& operator=(const JackInstrument&) = delete;

    // [main thread] Starts the process callback; false when the server refuses.
    bool activate();
    // [main thread] Connects the outputs to the first two physical playback ports and every
    // physical MIDI capture port to the input; answers how many connections were made.
    int connectToPhysicalPorts();
    // [main thread] Connects the physical MIDI capture ports that appeared since the last call
    // (a keyboard plugged in while playing) to the input; those seen before are left as the
    // user left them. Answers how many connections were made.
    int connectNewMidiCapturePorts();

    // [audio thread] The process callback: program changes of the cycle first (as the plug-in
    // faces switch at a block's start), then the computer keyboard's messages at frame 0 and
    // the cycle's MIDI events at their frames, then the block. Never allocates, locks or makes
    // a system call. arg is the JackInstrument.
    static int process(jack_nframes_t frames, void* arg);

    // [main thread] A note-on or note-off from the computer keyboard, played at the start of
    // the next cycle; false when the queue is full (the message is dropped).
    bool queueMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // [any thread] Switches the program (0-3; others change nothing and answer false).
    bool setProgram(std::int32_t program) { return engine.setProgram(program); }
    // [any thread] The current program.
    std::int32_t program() const { return engine.program(); }

    // [main thread] Re-tunes the engine when the server's rate changed since the last call,
    // with the process callback held off meanwhile; the plug-in faces re-tune likewise only
    // while the host is not processing.
    void followSampleRate();
    // [any thread] True once the server has gone away (the client is then unusable).
    bool serverGone() const { return gone.load(); }

    // [any thread] The client (owned by this object), its name (owned by libjack) and rate.
    jack_client_t* client() const { return jack; }
    std::string name() const { return jack_get_client_name(jack); }
    std::uint32_t tunedRate() const { return rate; }

  private:
    JackInstrument() = default;
    // [notification thread] The server's rate changed: noted for followSampleRate.
    static int sampleRateChanged(jack_nframes_t newRate, void* arg);
    // [notification thread] The engine takes any block length: nothing to do but accept it.
    static int bufferSizeChanged(jack_nframes_t, void*) { return 0; }
    // [notification thread] The server went away.
    static void serverShutDown(jack_status_t, const char*, void* arg);
    // [notification thread] A port appeared or went: noted for connectNewMidiCapturePorts.
    static void portRegistered(jack_port_id_t, int registered, void* arg);
    // The physical MIDI capture ports now; the caller owns the list.
    std::vector<std::string> midiCapturePorts() const;

    jack_client_t* jack = nullptr;
    jack_port_t* midiIn = nullptr;
    jack_port_t* left = nullptr;
    jack_port_t* right = nullptr;
    MessageQueue keys;
    bool active = false;
    PlomtrillEngine engine;
    std::uint32_t rate = 0;
    std::atomic<std::uint32_t> serverRate{0};
    // The re-tuning handshake: the main thread raises held and waits while the process
    // callback is busy; a held callback writes silence without touching the engine.
    std::atomic<bool> held{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> gone{false};
    std::atomic<bool> portsAppeared{false};
    std::vector<std::string> knownMidiCaptures; // [main thread]
};
