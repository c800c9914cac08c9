// JackInstrument: the JACK client, its process callback and the server's notifications.
#include "standalone/jack_instrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <jack/midiport.h>

namespace {

// This is the status byte's high nibble; the channel nibble is masked off before the comparison.
constexpr int kProgramChange = 0xC0;

void clear(float* buffer, jack_nframes_t frames) {
    std::memset(buffer, 0, frames * sizeof(float));
}

} // namespace

std::unique_ptr<JackInstrument> JackInstrument::open(const std::string& clientName,
                                                     OpenStatus& status, std::string& reason) {
    // libjack's own messages would say the same as ours, in its words, over several lines.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<JackInstrument> made(new JackInstrument());
    jack_status_t jackStatus{};
    // JackNoStartServer: a missing server is reported, never started from ~/.jackdrc.
    made->jack = jack_client_open(clientName.c_str(), JackNoStartServer, &jackStatus);
    if (made->jack == nullptr) {
        // Only server failures count as noServer, which main reports with its own exit code; every
        // other refusal is failed.
        if (jackStatus & (JackServerFailed | JackServerError)) {
            status = OpenStatus::noServer;
            reason = "no JACK server is running";
        } else {
            status = OpenStatus::failed;
            reason = (jackStatus & JackNameNotUnique)
                         ? "the JACK client name '" + clientName + "' is taken"
                         : "the JACK server refused the client";
        }
        return nullptr;
    }
    made->midiIn =
        jack_port_register(made->jack, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    made->left =
        jack_port_register(made->jack, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    made->right =
        jack_port_register(made->jack, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!made->midiIn || !made->left || !made->right) {
        status = OpenStatus::failed;
        reason = "the JACK server refused the ports";
        // Returning null destroys made, and its destructor closes the client that was already
        // opened; active is still false, so it skips deactivation.
        return nullptr;
    }
    // Because both rates start equal, followSampleRate does nothing until sampleRateChanged
    // reports a different rate.
    made->rate = jack_get_sample_rate(made->jack);
    made->serverRate = made->rate;
    made->engine.resume(static_cast<double>(made->rate));
    // The callbacks receive this raw pointer, so the object must outlive the client. The
    // destructor closes the client before any member is destroyed.
    JackInstrument* self = made.get();
    jack_set_process_callback(made->jack, &JackInstrument::process, self);
    jack_set_sample_rate_callback(made->jack, &JackInstrument::sampleRateChanged, self);
    jack_set_buffer_size_callback(made->jack, &JackInstrument::bufferSizeChanged, self);
    jack_on_info_shutdown(made->jack, &JackInstrument::serverShutDown, self);
    jack_set_port_registration_callback(made->jack, &JackInstrument::portRegistered, self);
    // Ports present at open are recorded as known, so connectNewMidiCapturePorts leaves them alone
    // and only connectToPhysicalPorts connects them.
    made->knownMidiCaptures = made->midiCapturePorts();
    status = OpenStatus::ok;
    return made;
}

JackInstrument::~JackInstrument() {
    if (jack) {
        // After the server has shut down, deactivation is skipped, but the client is still closed.
        if (active && !gone) jack_deactivate(jack);
        jack_client_close(jack);
    }
}

bool JackInstrument::activate() {
    active = jack_activate(jack) == 0;
    return active;
}

int JackInstrument::connectToPhysicalPorts() {
    int made = 0;
    // The made counter collects successful connections from both passes. A null list means no port
    // matched.
    const auto connectAll = [&](const char* type, unsigned long flags, auto connect) {
        const char** ports = jack_get_ports(jack, nullptr, type, JackPortIsPhysical | flags);
        if (ports == nullptr) return;
        for (int i = 0; ports[i]; ++i)
            if (connect(i, ports[i])) ++made;
        jack_free(ports);
    };
    connectAll(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, [&](int i, const char* port) {
        // Only the first two playback ports are used: port 0 takes the left output and port 1 the
        // right. Any further ports are neither connected nor counted.
        if (i > 1) return false;
        return jack_connect(jack, jack_port_name(i == 0 ? left : right), port) == 0;
    });
    // A capture port is an output from JACK's point of view, so it is the source and midi_in is
    // the destination.
    connectAll(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, [&](int, const char* port) {
        return jack_connect(jack, port, jack_port_name(midiIn)) == 0;
    });
    return made;
}

std::vector<std::string> JackInstrument::midiCapturePorts() const {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(jack, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        JackPortIsPhysical | JackPortIsOutput);
    for (int i = 0; ports && ports[i]; ++i)
        names.emplace_back(ports[i]);
    if (ports) jack_free(ports);
    return names;
}

int JackInstrument::connectNewMidiCapturePorts() {
    // The flag is cleared before the scan, so a port registered during the scan raises it again
    // for the next call. Any registration raises it, and only the comparison with the known list
    // picks out new MIDI capture ports.
    if (!portsAppeared.exchange(false)) return 0;
    std::vector<std::string> now = midiCapturePorts();
    int made = 0;
    for (const std::string& port : now)
        if (std::find(knownMidiCaptures.begin(), knownMidiCaptures.end(), port) ==
                knownMidiCaptures.end() &&
            jack_connect(jack, port.c_str(), jack_port_name(midiIn)) == 0)
            ++made;
    // The list is replaced as a whole, so a port that disappears and comes back counts as new and
    // is connected again.
    knownMidiCaptures = std::move(now);
    return made;
}

void JackInstrument::portRegistered(jack_port_id_t, int registered, void* arg) {
    // Only a flag is set here; the JACK calls that follow are made on the main thread.
    if (registered) static_cast<JackInstrument*>(arg)->portsAppeared.store(true);
}

int JackInstrument::process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackInstrument*>(arg);
    auto* left = static_cast<float*>(jack_port_get_buffer(self->left, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(self->right, frames));
    void* midi = jack_port_get_buffer(self->midiIn, frames);
    // Sequentially consistent, against the main thread's store to held and load of busy:
    // either this cycle sees held, or the main thread sees it busy and waits.
    self->busy.store(true);
    // A held cycle writes silence and returns without touching the engine, while followSampleRate
    // re-tunes it.
    if (self->held.load()) {
        self->busy.store(false);
        clear(left, frames);
        clear(right, frames);
        return 0;
    }
    const std::uint32_t count = jack_midi_get_event_count(midi);
    jack_midi_event_t event;
    // Program Change 0-3 on any channel, at the cycle's start.
    for (std::uint32_t i = 0; i < count; ++i)
        if (jack_midi_event_get(&event, midi, i) == 0 && event.size == 2 &&
            (event.buffer[0] & 0xF0) == kProgramChange)
            self->engine.setProgram(event.buffer[1]);
    MessageQueue::Message key;
    // The computer keyboard's messages go in before the port's events, all at frame 0.
    while (self->keys.pop(key))
        self->engine.handleMidi(key.data(), key.size(), 0);
    for (std::uint32_t i = 0; i < count; ++i)
        if (jack_midi_event_get(&event, midi, i) == 0)
            self->engine.handleMidi(event.buffer, event.size,
                                    static_cast<std::int32_t>(event.time));
    self->engine.render(left, right, static_cast<std::int32_t>(frames));
    // busy is cleared only after render, so the main thread's wait ends once the engine is no
    // longer in use for this cycle.
    self->busy.store(false);
    return 0;
}

bool JackInstrument::queueMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return keys.push({status, data1, data2});
}

void JackInstrument::followSampleRate() {
    const std::uint32_t wanted = serverRate.load();
    // A zero rate is ignored. For example, after the server moves from 48000 to 44100, wanted is
    // 44100 and rate is still 48000, so the engine is re-tuned.
    if (wanted == rate || wanted == 0) return;
    held.store(true);
    // The main thread sleeps in 200 µs steps until the current cycle finishes; every later cycle
    // sees held and stays silent.
    while (busy.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    engine.resume(static_cast<double>(wanted));
    rate = wanted;
    held.store(false);
}

int JackInstrument::sampleRateChanged(jack_nframes_t newRate, void* arg) {
    // The new rate is only recorded here; the engine is re-tuned on the main thread, not on this
    // notification thread.
    static_cast<JackInstrument*>(arg)->serverRate.store(newRate);
    return 0;
}

void JackInstrument::serverShutDown(jack_status_t, const char*, void* arg) {
    // gone also makes the destructor skip jack_deactivate and makes main's loop end with
    // kExitServerGone.
    static_cast<JackInstrument*>(arg)->gone.store(true);
}
