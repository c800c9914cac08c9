// libFuzzer target: the CLAP face linked in, driven through its plug-in record by its input
// read as actions: blocks of any length whose event lists hold arbitrary events (any type,
// space, size, frame, key, channel, id and value, in any order), state streams of arbitrary
// bytes, parameter flushes, resets and activation cycles. Every block must answer CONTINUE,
// write exactly its frames, and leave them finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/clap/clap_host.h"

// Drives the linked-in CLAP plug-in through its entry, factory and plug-in record with up to 64
// actions read from the fuzz input, aborting on any broken expectation so the fuzzer reports that
// input. Reader turns the input bytes into values, giving zeros past the end, and addEvent builds
// one event per call from them. The entry is initialised and one plug-in is created, initialised
// and activated before any action runs. The same event list and output buffers are reused across
// blocks. At the end the program parameter must read between 0 and 3, and then the plug-in is
// deactivated if active, destroyed, and the entry deinitialised.
extern "C" const clap_plugin_entry_t clap_entry;

namespace {

// Reads the input front to back; zeros once it runs out.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool done() const { return at >= size; }
    // The position advances by the full size even past the end, so done() turns true and later
    // reads copy no bytes and return zero; min(at, size) keeps size - at from wrapping. Example:
    // with size 3 and at 2, reading a uint32 copies 1 byte and at becomes 6.
    template <typename T> T next() {
        T value{};
        const std::size_t n = std::min(sizeof(T), size - std::min(at, size));
        std::memcpy(&value, data + at, n);
        at += sizeof(T);
        return value;
    }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

void addEvent(claptest::EventList& list, Reader& in) {
    const auto kind = in.next<std::uint8_t>();
    // An odd first byte picks a full 32-bit time, else a time of 0 to 255, so events may lie past
    // the block's last frame.
    const auto time = in.next<std::uint8_t>() % 2 ? in.next<std::uint32_t>()
                                                  : std::uint32_t{in.next<std::uint8_t>()};
    // The low four bits of kind pick the type, and its bits 0x80 and 0x40 decide whether the space
    // id or parameter id, and the header size, are overwritten from the input.
    const auto type = static_cast<std::uint16_t>(kind % 16);
    if (type <= CLAP_EVENT_NOTE_EXPRESSION) {
        // The key is the int16 modulo 140, which in C++ keeps its sign, so it lies between -139
        // and 139.
        clap_event_note_t note =
            claptest::noteEvent(type, time, in.next<std::int16_t>() % 140, in.next<double>(),
                                in.next<std::int8_t>(), in.next<std::int8_t>());
        note.port_index = in.next<std::int8_t>();
        if (kind & 0x80) note.header.space_id = in.next<std::uint16_t>();
        if (kind & 0x40) note.header.size = in.next<std::uint8_t>();
        list.add(note);
    } else if (type == CLAP_EVENT_PARAM_VALUE || type == CLAP_EVENT_PARAM_MOD) {
        clap_event_param_value_t value = claptest::programEvent(time, in.next<double>());
        value.header.type = type;
        if (kind & 0x80) value.param_id = in.next<std::uint8_t>();
        if (kind & 0x40) value.header.size = in.next<std::uint8_t>();
        list.add(value);
    } else {
        clap_event_midi_t midi = claptest::midiEvent(
            time, in.next<std::uint8_t>(), in.next<std::uint8_t>(), in.next<std::uint8_t>());
        // Type 15 becomes CLAP_EVENT_MIDI; every other remaining type is kept, so those events
        // carry a MIDI-shaped payload under another type.
        midi.header.type = type == 15 ? std::uint16_t{CLAP_EVENT_MIDI} : type;
        if (kind & 0x80) midi.header.space_id = in.next<std::uint16_t>();
        if (kind & 0x40) midi.header.size = in.next<std::uint8_t>();
        list.add(midi);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    clap_entry.init("");
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    claptest::TestHost host;
    host.offersParams = true;
    const clap_plugin_t* plugin = factory->create_plugin(factory, host.get(), claptest::kPluginId);
    if (!plugin || !plugin->init(plugin)) std::abort();
    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    // The rate 0.0 lets activation be refused, and active then records whether blocks may run.
    const double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 0.0};
    bool active = plugin->activate(plugin, rates[in.next<std::uint8_t>() % 5], 0, 8192);

    claptest::EventList list;
    std::vector<float> left, right;
    for (int action = 0; action < 64 && !in.done(); ++action) {
        switch (in.next<std::uint8_t>() % 6) {
        case 0:
        case 1:
        case 2: { // a block
            if (!active) break;
            // At most 4096 frames, within the maximum given at every activation: 8192 at the
            // first, 4096 after a cycle.
            const std::uint32_t frames = in.next<std::uint16_t>() % 4097;
            list.clear();
            const int count = in.next<std::uint8_t>() % 24;
            for (int e = 0; e < count; ++e)
                addEvent(list, in);
            // Four guard samples of 7.0 follow the block and must come back untouched, catching
            // writes past frames_count.
            left.assign(frames + 4, 7.0f);
            right.assign(frames + 4, 7.0f);
            float* channels[2] = {left.data(), right.data()};
            clap_audio_buffer_t out{channels, nullptr, 2, 0, 0};
            clap_process_t process{};
            process.frames_count = frames;
            process.audio_outputs = &out;
            process.audio_outputs_count = 1;
            process.in_events = list.get();
            if (plugin->process(plugin, &process) != CLAP_PROCESS_CONTINUE) std::abort();
            for (std::uint32_t i = 0; i < frames; ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) std::abort();
            for (std::uint32_t i = frames; i < frames + 4; ++i)
                if (left[i] != 7.0f || right[i] != 7.0f) std::abort();
            break;
        }
        case 3: { // a state stream of arbitrary bytes, moved a few at a time
            std::vector<std::uint8_t> bytes(in.next<std::uint8_t>() % 40);
            for (auto& b : bytes)
                b = in.next<std::uint8_t>();
            claptest::MemoryStream stream(bytes, in.next<std::uint8_t>() % 4);
            // Parameter 0 is read before the load so that a refused load can be checked against
            // it; an accepted load may change it freely.
            const double before = [&] {
                double v = -1;
                params->get_value(plugin, 0, &v);
                return v;
            }();
            if (!state->load(plugin, &stream.in)) {
                double after = -1;
                params->get_value(plugin, 0, &after);
                if (after != before) std::abort(); // a refused stream changes nothing
            }
            break;
        }
        case 4: { // a flush
            list.clear();
            const int count = in.next<std::uint8_t>() % 8;
            for (int e = 0; e < count; ++e)
                addEvent(list, in);
            params->flush(plugin, list.get(), nullptr);
            break;
        }
        case 5: // reset or an activation cycle
            // Reset runs only when active; a cycle deactivates only an active plug-in, and the new
            // activation's result decides whether later blocks run.
            if (in.next<std::uint8_t>() % 2) {
                if (active) plugin->reset(plugin);
            } else {
                if (active) plugin->deactivate(plugin);
                active = plugin->activate(plugin, rates[in.next<std::uint8_t>() % 5], 1, 4096);
            }
            break;
        }
    }
    double program = -1;
    // After any sequence, parameter 0 must still be readable and lie between 0 and 3.
    if (!params->get_value(plugin, 0, &program) || program < 0 || program > 3) std::abort();
    if (active) plugin->deactivate(plugin);
    plugin->destroy(plugin);
    clap_entry.deinit();
    return 0;
}
