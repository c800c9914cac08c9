// A CLAP host for the tests, on the face's own declarations: loads the built .clap as hosts
// do (the library, clap_entry, init, the plug-in factory), offers the extensions a test
// switches on (timers, descriptors, parameter rescans), records what the plug-in asks of it,
// and drives one plug-in instance through its record: activation, blocks with event lists,
// parameters and state streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap_abi.h"
#include "platform/dynamic_library.h"

namespace claptest {

// The id that every ClapPlugin asks the factory to create.
constexpr const char* kPluginId = "kestrune.plomtrill";

// The .clap under test: the build tree's, or one that PLOMTRILL_CLAP names (an installed one).
inline std::string clapPath() {
    // A set but empty PLOMTRILL_CLAP counts as unset.
    const char* named = std::getenv("PLOMTRILL_CLAP");
    if (named && *named) return named;
    return platform::executableDirectory() + "plomtrill.clap";
}

// An event list the host builds block by block: events are copied in as given, in order.
class EventList {
  public:
    // The C callbacks find this object through ctx, which is why copying is deleted: a copy would
    // still point at the original.
    EventList() {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<EventList*>(l->ctx)->offsets.size());
        };
        list.get = [](const clap_input_events_t* l,
                      std::uint32_t index) -> const clap_event_header_t* {
            auto* self = static_cast<EventList*>(l->ctx);
            // An index past the end answers nullptr instead of reading beyond the stored events.
            if (index >= self->offsets.size()) return nullptr;
            return reinterpret_cast<const clap_event_header_t*>(self->storage.data() +
                                                                self->offsets[index]);
        };
    }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // Each event takes whole 8-byte words, rounded up: a 44-byte event takes (44 + 7) / 8 = 6
    // words, so the next event starts on a word boundary.
    template <typename Event> void add(const Event& event) {
        const std::size_t at = storage.size();
        storage.resize(at + (sizeof(Event) + 7) / 8);
        // Copies only the event's own bytes; resize has already zeroed the padding words.
        std::memcpy(storage.data() + at, &event, sizeof event);
        // The offset is counted in words, because get adds it to a uint64_t pointer.
        offsets.push_back(at);
    }
    // Empties the list for the next block, while list and its callbacks stay wired to this object.
    void clear() {
        storage.clear();
        offsets.clear();
    }
    bool empty() const { return offsets.empty(); }
    // The pointer stays valid for as long as this EventList lives.
    const clap_input_events_t* get() const { return &list; }

  private:
    clap_input_events_t list{};
    std::vector<std::uint64_t> storage; // 8-byte words keep every event's doubles aligned
    std::vector<std::size_t> offsets;   // in words
};

// Fields follow clap_event_header_t order: size, time, space id, type, and flags left at 0.
inline clap_event_header_t header(std::uint32_t size, std::uint32_t time, std::uint16_t type,
                                  std::uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
    return {size, time, space, type, 0};
}

inline clap_event_note_t noteEvent(std::uint16_t type, std::uint32_t time, std::int16_t key,
                                   double velocity = 1.0, std::int16_t channel = 0,
                                   std::int32_t noteId = -1) {
    // Always on port 0; the size comes from the struct so the plug-in can step over the event.
    clap_event_note_t note{};
    note.header = header(sizeof note, time, type);
    note.note_id = noteId;
    note.port_index = 0;
    note.channel = channel;
    note.key = key;
    note.velocity = velocity;
    return note;
}

inline clap_event_midi_t midiEvent(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                                   std::uint8_t data2) {
    clap_event_midi_t midi{};
    midi.header = header(sizeof midi, time, CLAP_EVENT_MIDI);
    midi.port_index = 0;
    midi.data[0] = status;
    midi.data[1] = data1;
    midi.data[2] = data2;
    return midi;
}

// Sets parameter 0, the one program() reads back, with -1 in note id, port, channel and key so the
// event is bound to no particular note.
inline clap_event_param_value_t programEvent(std::uint32_t time, double value) {
    clap_event_param_value_t event{};
    event.header = header(sizeof event, time, CLAP_EVENT_PARAM_VALUE);
    event.param_id = 0;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

// Which extensions the host offers, and what it records of their use. [main thread]
class TestHost {
  public:
    // Only the extensions whose flag is set are answered, and each flag is read at the moment of
    // the request, so a test can change the flags between calls.
    bool offersTimers = false;
    bool offersDescriptors = false;
    bool offersParams = false;
    // When set, register_timer still records the period but answers false and hands out no id.
    bool timerRegistrationFails = false;

    std::vector<clap_id> timers;    // registered, not yet given back
    std::vector<int> descriptors;   // registered, not yet given back
    std::vector<std::string> asked; // every extension id asked for
    int timersGivenBack = 0, descriptorsGivenBack = 0, rescans = 0, otherCalls = 0;

    // record and each extension table reach this object through host_data, so the host must stay
    // where it was made, and copying is deleted.
    TestHost() {
        record.clap_version = kClapVersion;
        record.host_data = this;
        record.name = "PlomTrill test host";
        record.vendor = "PlomTrill tests";
        record.url = "";
        record.version = "1";
        record.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* self = of(h);
            // Recorded before anything else, even a null id, which is kept as "(null)".
            self->asked.emplace_back(id ? id : "(null)");
            if (!id) return nullptr;
            if (self->offersTimers && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
                return &self->timerSupport;
            if (self->offersDescriptors && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
                return &self->descriptorSupport;
            if (self->offersParams && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params;
            return nullptr;
        };
        // These three requests are only counted, all together in otherCalls.
        record.request_restart = [](const clap_host_t* h) { ++of(h)->otherCalls; };
        record.request_process = [](const clap_host_t* h) { ++of(h)->otherCalls; };
        record.request_callback = [](const clap_host_t* h) { ++of(h)->otherCalls; };
        timerSupport.register_timer = [](const clap_host_t* h, std::uint32_t period, clap_id* id) {
            auto* self = of(h);
            // The period is recorded first, so even a failed registration shows what was asked
            // for.
            self->periods.push_back(period);
            if (self->timerRegistrationFails || id == nullptr) return false;
            *id = self->nextTimer++;
            // Ids count up from 7: the first timer gets 7 and the next 8, and an id that was given
            // back is never handed out again.
            self->timers.push_back(*id);
            return true;
        };
        timerSupport.unregister_timer = [](const clap_host_t* h, clap_id id) {
            auto* self = of(h);
            const auto found = std::find(self->timers.begin(), self->timers.end(), id);
            // An id that was never registered, or was already given back, answers false and is not
            // counted.
            if (found == self->timers.end()) return false;
            self->timers.erase(found);
            ++self->timersGivenBack;
            return true;
        };
        descriptorSupport.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
            // Flags are ignored and registration never fails; a descriptor registered twice
            // appears twice in the list.
            of(h)->descriptors.push_back(fd);
            return true;
        };
        // Accepts any change without recording it.
        descriptorSupport.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) {
            return true;
        };
        descriptorSupport.unregister_fd = [](const clap_host_t* h, int fd) {
            auto* self = of(h);
            const auto found = std::find(self->descriptors.begin(), self->descriptors.end(), fd);
            // As with timers, an unknown descriptor answers false; with a duplicate, each call
            // removes one entry.
            if (found == self->descriptors.end()) return false;
            self->descriptors.erase(found);
            ++self->descriptorsGivenBack;
            return true;
        };
        // A rescan is counted whatever its flags, while clear and request_flush go to otherCalls.
        params.rescan = [](const clap_host_t* h, std::uint32_t) { ++of(h)->rescans; };
        params.clear = [](const clap_host_t* h, clap_id, std::uint32_t) { ++of(h)->otherCalls; };
        params.request_flush = [](const clap_host_t* h) { ++of(h)->otherCalls; };
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* get() const { return &record; }
    // Every requested period, in order, whether the registration succeeded or not.
    std::vector<std::uint32_t> periods; // of every timer asked for

  private:
    static TestHost* of(const clap_host_t* h) { return static_cast<TestHost*>(h->host_data); }

    clap_host_t record{};
    clap_host_timer_support_t timerSupport{};
    clap_host_posix_fd_support_t descriptorSupport{};
    clap_host_params_t params{};
    clap_id nextTimer = 7;
};

// The loaded library: clap_entry found and init called on load, deinit on release.
class ClapLibrary {
  public:
    // Each step runs only if the one before succeeded; a failure leaves its reason in error and
    // stops there.
    explicit ClapLibrary(const std::string& path = clapPath()) {
        if (!library.open(path)) {
            error = "cannot load " + path + ": " + library.error();
            return;
        }
        entry = static_cast<const clap_plugin_entry_t*>(library.symbol("clap_entry"));
        if (entry == nullptr) {
            error = path + " exports no clap_entry";
            return;
        }
        if (!entry->init(path.c_str())) {
            error = "init failed";
            // entry is dropped after a failed init so the destructor does not call deinit for an
            // init that never succeeded.
            entry = nullptr;
            return;
        }
        factory =
            static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        // entry stays set here because init succeeded, so deinit still runs on release.
        if (factory == nullptr) error = "no plug-in factory";
    }
    ~ClapLibrary() {
        if (entry) entry->deinit();
    }
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    // Empty when the library is loaded, initialised and has a factory.
    std::string error;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

  private:
    // As a member it is unloaded only after the destructor body, so deinit runs while the code is
    // still loaded.
    platform::DynamicLibrary library;
};

// Stereo output of one block, with a guard beyond its end that must stay untouched.
struct Block {
    static constexpr float kGuard = 1234.5f;
    static constexpr std::size_t kGuardFrames = 8;
    // The plug-in is told only the frames. The kGuardFrames samples after them in each channel
    // hold kGuard, and any other value there means the plug-in wrote past the end.
    std::vector<float> left, right;
};

// One plug-in instance, made and initialised, destroyed with the object.
class ClapPlugin {
  public:
    // plugin stays null when there is no factory, when creation fails or when init fails, and a
    // failed init is destroyed first. Callers check get() before using the other members, which
    // rely on plugin being set.
    ClapPlugin(const ClapLibrary& library, TestHost& host) {
        if (library.factory == nullptr) return;
        plugin = library.factory->create_plugin(library.factory, host.get(), kPluginId);
        if (plugin && !plugin->init(plugin)) {
            plugin->destroy(plugin);
            plugin = nullptr;
        }
    }
    ~ClapPlugin() {
        if (plugin) {
            // Deactivates first only if activate succeeded; destroy follows in every case.
            if (active) plugin->deactivate(plugin);
            plugin->destroy(plugin);
        }
    }
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const clap_plugin_t* get() const { return plugin; }
    template <typename Extension> const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin->get_extension(plugin, id));
    }

    bool activate(double rate, std::uint32_t minFrames = 1, std::uint32_t maxFrames = 4096) {
        // start_processing follows only a successful activate, and its answer is not kept.
        active = plugin->activate(plugin, rate, minFrames, maxFrames);
        if (active) plugin->start_processing(plugin);
        return active;
    }
    void deactivate() {
        // Stops processing before deactivating, the reverse of the order in activate.
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        active = false;
    }

    // Processes frames with events, writing into block (resized; the guard after the frames
    // is filled and must stay). Answers the plug-in's status.
    clap_process_status process(std::uint32_t frames, const EventList& events, Block& block) {
        // frames + kGuardFrames samples per channel, all set to kGuard: with 64 frames there are
        // 72 samples, and the last 8 must stay kGuard.
        block.left.assign(frames + Block::kGuardFrames, Block::kGuard);
        block.right.assign(frames + Block::kGuardFrames, Block::kGuard);
        float* channels[2] = {block.left.data(), block.right.data()};
        clap_audio_buffer_t out{};
        out.data32 = channels;
        out.channel_count = 2;
        // Every channel starts marked constant, and whatever mask the plug-in leaves is kept in
        // lastConstantMask.
        out.constant_mask = ~std::uint64_t{0};
        clap_output_events_t outEvents{};
        outEvents.ctx = this;
        // Keeps only the type of each event the plug-in sends, and accepts every one.
        outEvents.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
            static_cast<ClapPlugin*>(l->ctx)->pushed.push_back(e->type);
            return true;
        };
        clap_process_t process{};
        // steady_time counts frames since the first block: blocks of 64 and then 32 frames start
        // at 0 and 64, and the next block starts at 96.
        process.steady_time = steadyTime;
        process.frames_count = frames;
        process.audio_outputs = &out;
        process.audio_outputs_count = 1;
        process.in_events = events.get();
        process.out_events = &outEvents;
        steadyTime += frames;
        const clap_process_status status = plugin->process(plugin, &process);
        lastConstantMask = out.constant_mask;
        return status;
    }

    // The Program parameter's value, or -1 when the plug-in answers none.
    double program() const {
        // Parameter 0 is read; a missing params extension and a refused get_value both answer -1.
        double value = -1.0;
        const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        if (!params || !params->get_value(plugin, 0, &value)) return -1.0;
        return value;
    }

    std::vector<std::uint16_t> pushed; // types of the events the plug-in sent out
    std::uint64_t lastConstantMask = 0;

  private:
    const clap_plugin_t* plugin = nullptr;
    bool active = false;
    std::int64_t steadyTime = 0;
};

// A stream over a byte buffer that moves at most `step` bytes per call (0: as many as asked),
// and can fail from a given call on.
class MemoryStream {
  public:
    // A step of 0 leaves each call uncapped; reads start from bytes, and writes append to it.
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}, std::uint64_t step = 0)
        : bytes(std::move(bytes)), step(step) {
        in.ctx = this;
        in.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<MemoryStream*>(s->ctx);
            // Reads and writes share one call counter, compared before it grows: with failFrom 2,
            // calls 0 and 1 go through, and the third call and every later one fail.
            if (self->calls++ >= self->failFrom) return -1;
            // A read never goes past the end: 10 bytes with step 4, read with size 100, give 4, 4,
            // 2 and then 0 at the end.
            std::uint64_t n = std::min<std::uint64_t>(size, self->bytes.size() - self->readAt);
            if (self->step) n = std::min(n, self->step);
            if (n) std::memcpy(buffer, self->bytes.data() + self->readAt, n);
            self->readAt += n;
            return static_cast<std::int64_t>(n);
        };
        out.ctx = this;
        out.write = [](const clap_ostream_t* s, const void* buffer,
                       std::uint64_t size) -> std::int64_t {
            auto* self = static_cast<MemoryStream*>(s->ctx);
            if (self->calls++ >= self->failFrom) return -1;
            // Writes always append at the end, capped at step, so a writer has to loop on short
            // counts; readAt plays no part.
            std::uint64_t n = self->step ? std::min(size, self->step) : size;
            const auto* from = static_cast<const std::uint8_t*>(buffer);
            self->bytes.insert(self->bytes.end(), from, from + n);
            return static_cast<std::int64_t>(n);
        };
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::vector<std::uint8_t> bytes;
    std::uint64_t step;
    std::uint64_t failFrom = UINT64_MAX; // the first call that answers -1
    std::uint64_t calls = 0;
    // The read position into bytes, which only reads advance.
    std::size_t readAt = 0;
    clap_istream_t in{};
    clap_ostream_t out{};
};

} // namespace claptest
