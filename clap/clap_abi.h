// The CLAP 1.2 plug-in interface as far as the CLAP face and its test host use it, written
// here field for field to the published binary interface: the entry, the plug-in factory, the
// plug-in and host records, processing and events, and the extensions audio-ports, note-ports,
// params, state, gui, timer-support and posix-fd-support. Plain C layouts; every function
// pointer uses the C calling convention (stated on 32-bit Windows, where it is not the only one).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

extern "C" {

// --- Versions, ids, sizes ---
struct clap_version_t {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
// The version this header's layouts follow, for the version fields of records this side fills in.
inline constexpr clap_version_t kClapVersion = {1, 2, 0};
// A host or plug-in of major version 1 or later speaks this interface.
inline constexpr bool clapVersionIsCompatible(clap_version_t v) {
    // Minor and revision are not looked at: 1.0.0 and 1.9.3 both pass, and 0.9.0 fails.
    return v.major >= 1;
}

using clap_id = std::uint32_t;
// All bits set; used where an id means none, as the editor glue keeps its timer id at this value
// until a timer is registered and checks it before acting on a timer.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
// Length of the fixed name buffers, terminator included, so a name holds at most 255 characters.
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
// Length of the module buffer in parameter info, terminator included: at most 1023 characters.
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

struct clap_plugin_t;
struct clap_host_t;

// --- Streams (clap/stream.h) ---
// read/write answer the bytes moved; 0 from read is the end of the stream, -1 an error.
struct clap_istream_t {
    // ctx belongs to whoever made the stream; the callee reaches it through the stream pointer it
    // is given.
    void* ctx;
    // Since the answer is the count moved, a caller that needs an exact length keeps calling until
    // it has the bytes or gets 0 or -1.
    std::int64_t(CLAP_ABI* read)(const clap_istream_t* stream, void* buffer, std::uint64_t size);
};
struct clap_ostream_t {
    void* ctx;
    // Same count rule as read: when fewer bytes than size were taken, the caller writes the rest
    // in further calls.
    std::int64_t(CLAP_ABI* write)(const clap_ostream_t* stream, const void* buffer,
                                  std::uint64_t size);
};

// --- Events (clap/events.h) ---
struct clap_event_header_t {
    std::uint32_t size; // of the whole event, header included
    std::uint32_t time; // frame in the block
    // Types are numbered per space; the type values below apply only when space_id equals
    // CLAP_CORE_EVENT_SPACE_ID.
    std::uint16_t space_id;
    std::uint16_t type;
    // A set of the CLAP_EVENT_IS_LIVE and CLAP_EVENT_DONT_RECORD bits.
    std::uint32_t flags;
};
inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
enum : std::uint32_t { CLAP_EVENT_IS_LIVE = 1u << 0, CLAP_EVENT_DONT_RECORD = 1u << 1 };
// In the core space, NOTE_ON to NOTE_END are read as clap_event_note_t, PARAM_VALUE as
// clap_event_param_value_t and MIDI as clap_event_midi_t.
enum : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Note on, off, choke and end; -1 in note_id, port_index, channel or key is the wildcard.
struct clap_event_note_t {
    // The header comes first in every event, so a header pointer from the input list can be cast
    // to the full record once its type is known.
    clap_event_header_t header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel; // 0..15
    std::int16_t key;     // 0..127
    double velocity;      // 0..1
};

struct clap_event_param_value_t {
    clap_event_header_t header;
    // Matches the id in clap_param_info_t of the parameter being set.
    clap_id param_id;
    // Carries back the cookie the plug-in gave in that parameter's info, or null.
    void* cookie;
    // Note id, port, channel and key narrow the value to matching notes; -1 in any of them is the
    // wildcard, as in note events.
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    // A plain value within the parameter's min_value to max_value.
    double value;
};

struct clap_event_midi_t {
    clap_event_header_t header;
    // Unsigned here, unlike the signed port_index of note and parameter events.
    std::uint16_t port_index;
    // A status byte followed by up to two data bytes, as in a MIDI 1.0 channel message.
    std::uint8_t data[3];
};

// Known to the interface, not read by this face.
struct clap_event_transport_t;

struct clap_input_events_t {
    void* ctx;
    // The count of events in this call; get takes indices from 0 to size - 1.
    std::uint32_t(CLAP_ABI* size)(const clap_input_events_t* list);
    // The event stays the host's, valid for the call it was handed in.
    const clap_event_header_t*(CLAP_ABI* get)(const clap_input_events_t* list, std::uint32_t index);
};
struct clap_output_events_t {
    void* ctx;
    // The event is copied; false when the host has no room.
    bool(CLAP_ABI* try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

// --- Processing (clap/audio-buffer.h, clap/process.h) ---
struct clap_audio_buffer_t {
    // One of data32 and data64 carries channel_count channel pointers; 32-bit processing uses
    // data32.
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit n set means channel n holds one value for the whole block; the 64 bits cover channels 0
    // to 63.
    std::uint64_t constant_mask;
};

using clap_process_status = std::int32_t;
// What process answers: ERROR for a failed block, CONTINUE to keep being called,
// CONTINUE_IF_NOT_QUIET to let the host stop once the output is quiet, TAIL while a tail sounds,
// and SLEEP to let the host stop until new events arrive.
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_process_t {
    // A running frame count across blocks, or -1 when the host keeps none.
    std::int64_t steady_time;
    // Frames in this block, the same for every input and output buffer; each event's time falls
    // below it.
    std::uint32_t frames_count;
    const clap_event_transport_t* transport;
    // Arrays of audio_inputs_count and audio_outputs_count buffers, in the order of the audio
    // ports.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// --- Host (clap/host.h) ---
struct clap_host_t {
    clap_version_t clap_version;
    // The host's own pointer, for its callbacks to reach their state.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // [any thread] Null when the host has no such extension.
    const void*(CLAP_ABI* get_extension)(const clap_host_t* host, const char* extension_id);
    // request_restart asks the host to deactivate and reactivate the plug-in, request_process asks
    // it to start processing, and request_callback asks for a later on_main_thread call.
    void(CLAP_ABI* request_restart)(const clap_host_t* host);
    void(CLAP_ABI* request_process)(const clap_host_t* host);
    void(CLAP_ABI* request_callback)(const clap_host_t* host);
};

// --- Plug-in (clap/plugin.h, clap/plugin-features.h) ---
struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    // A unique identifier string, the one create_plugin is given to pick this plug-in.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
};

inline constexpr const char* CLAP_PLUGIN_FEATURE_INSTRUMENT = "instrument";
inline constexpr const char* CLAP_PLUGIN_FEATURE_SAMPLER = "sampler";
inline constexpr const char* CLAP_PLUGIN_FEATURE_STEREO = "stereo";

// A host calls init once after create_plugin, then activate and deactivate in pairs, and while
// active start_processing and stop_processing in pairs with process between them; destroy comes
// last.
struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    // The plug-in's own pointer, which its functions reach through the plug-in record they are
    // handed.
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin_t* plugin);    // [main thread]
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin); // [main thread]
    bool(CLAP_ABI* activate)(const clap_plugin_t* plugin, double sample_rate,
                             std::uint32_t min_frames_count,
                             std::uint32_t max_frames_count);      // [main thread]
    void(CLAP_ABI* deactivate)(const clap_plugin_t* plugin);       // [main thread]
    bool(CLAP_ABI* start_processing)(const clap_plugin_t* plugin); // [audio thread]
    void(CLAP_ABI* stop_processing)(const clap_plugin_t* plugin);  // [audio thread]
    void(CLAP_ABI* reset)(const clap_plugin_t* plugin);            // [audio thread]
    clap_process_status(CLAP_ABI* process)(const clap_plugin_t* plugin,
                                           const clap_process_t* process); // [audio thread]
    const void*(CLAP_ABI* get_extension)(const clap_plugin_t* plugin,
                                         const char* id);        // [any thread]
    void(CLAP_ABI* on_main_thread)(const clap_plugin_t* plugin); // [main thread]
};

// --- Entry and factory (clap/entry.h, clap/factory/plugin-factory.h) ---
struct clap_plugin_entry_t {
    clap_version_t clap_version;
    // init is called once with the path of the loaded file before any get_factory, and deinit once
    // after the last use; get_factory answers null for ids it does not know.
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

// The id passed to get_factory to ask for a clap_plugin_factory_t.
#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"
struct clap_plugin_factory_t {
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory_t* factory);
    // index runs from 0 to get_plugin_count - 1.
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(
        const clap_plugin_factory_t* factory, std::uint32_t index);
    // Answers null for an unknown plugin_id; a record it does answer still needs init before any
    // other call.
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const clap_plugin_factory_t* factory,
                                                  const clap_host_t* host, const char* plugin_id);
};

// --- clap.audio-ports ---
#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
// Values for the port_type field of clap_audio_port_info_t.
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"
enum : std::uint32_t {
    // IS_MAIN marks the main port of its direction; the 64-bit flags tell the host whether data64
    // may or should be used.
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};
struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // The id of the port in the other direction that can share this port's buffers, or
    // CLAP_INVALID_ID when there is none.
    clap_id in_place_pair;
};
struct clap_plugin_audio_ports_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                        clap_audio_port_info_t* info);
};

// --- clap.note-ports ---
#define CLAP_EXT_NOTE_PORTS "clap.note-ports"
enum : std::uint32_t {
    // Bits for supported_dialects; preferred_dialect holds one of them.
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};
struct clap_note_port_info_t {
    clap_id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};
struct clap_plugin_note_ports_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                        clap_note_port_info_t* info);
};

// --- clap.params ---
#define CLAP_EXT_PARAMS "clap.params"
enum : std::uint32_t {
    // Bits combined in the flags field of clap_param_info_t.
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};
using clap_param_info_flags = std::uint32_t;
struct clap_param_info_t {
    clap_id id;
    clap_param_info_flags flags;
    // A pointer the plug-in chooses; hosts hand it back in parameter events for that id.
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // The parameter's module path, its levels separated by '/', which the host uses to group
    // parameters.
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    // The parameter's values, this default included, lie within min_value to max_value.
    double default_value;
};
struct clap_plugin_params_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, std::uint32_t param_index,
                             clap_param_info_t* param_info);
    bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                  char* out_buffer, std::uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                                  const char* param_value_text, double* out_value);
    // Lets the host send parameter events and collect output events while process is not being
    // called.
    void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                          const clap_output_events_t* out);
};
enum : std::uint32_t {
    // Bits the plug-in passes to rescan in clap_host_params_t to say what changed.
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};
enum : std::uint32_t {
    // Bits for clear in clap_host_params_t: which host data tied to param_id to drop.
    CLAP_PARAM_CLEAR_ALL = 1u << 0,
    CLAP_PARAM_CLEAR_MODULATIONS = 1u << 1,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 2,
};
struct clap_host_params_t {
    void(CLAP_ABI* rescan)(const clap_host_t* host, std::uint32_t flags);
    void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, std::uint32_t flags);
    // Asks the host to call flush, or process if it is running, so queued parameter changes are
    // handled.
    void(CLAP_ABI* request_flush)(const clap_host_t* host);
};

// --- clap.state ---
#define CLAP_EXT_STATE "clap.state"
struct clap_plugin_state_t {
    // save writes to the host's stream and load reads from it through the stream functions above;
    // both answer false on failure.
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};
struct clap_host_state_t {
    // Tells the host the saved state no longer matches, so the project counts as changed.
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
};

// --- clap.gui ---
#define CLAP_EXT_GUI "clap.gui"
// Values for the api field of clap_window_t and for the api arguments of the gui functions.
#define CLAP_WINDOW_API_WIN32 "win32"
#define CLAP_WINDOW_API_COCOA "cocoa"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_WAYLAND "wayland"
using clap_hwnd = void*;
using clap_nsview = void*;
using clap_xwnd = unsigned long;
struct clap_window_t {
    const char* api;
    // The api string chooses which member holds the window: the editor glue reads win32 for the
    // win32 api and x11 for the x11 api.
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};
struct clap_gui_resize_hints_t {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // The ratio is used only when preserve_aspect_ratio is set.
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};
// A host calls create before anything else here, then set_parent for an embedded window, show and
// hide as needed, and destroy last; the editor glue refuses floating windows.
struct clap_plugin_gui_t {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api,
                                     bool is_floating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api,
                                      bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin_t* plugin, std::uint32_t* width,
                             std::uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool(CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, std::uint32_t* width,
                                std::uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin_t* plugin, std::uint32_t width,
                             std::uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin_t* plugin);
};
struct clap_host_gui_t {
    void(CLAP_ABI* resize_hints_changed)(const clap_host_t* host);
    // Lets the plug-in ask the host for a new size; the answer is false when the host declines.
    bool(CLAP_ABI* request_resize)(const clap_host_t* host, std::uint32_t width,
                                   std::uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host_t* host);
    bool(CLAP_ABI* request_hide)(const clap_host_t* host);
    // Tells the host a floating window was closed; was_destroyed says whether the plug-in's window
    // is gone.
    void(CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
};

// --- clap.timer-support ---
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
struct clap_plugin_timer_support_t {
    // Called on the main thread, once per period, with the id register_timer gave.
    void(CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};
struct clap_host_timer_support_t {
    // Writes the new id into timer_id; the editor glue asks for a period of 30 ms.
    bool(CLAP_ABI* register_timer)(const clap_host_t* host, std::uint32_t period_ms,
                                   clap_id* timer_id);
    // The editor glue unregisters its timer before it attaches to a new parent or is destroyed,
    // and then resets the id.
    bool(CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);
};

// --- clap.posix-fd-support ---
#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
using clap_posix_fd_flags_t = std::uint32_t;
enum : clap_posix_fd_flags_t {
    // READ, WRITE and ERROR combine in the flags of register_fd, modify_fd and on_fd.
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};
struct clap_plugin_posix_fd_support_t {
    // Called on the main thread when fd is ready for one of the registered conditions.
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};
struct clap_host_posix_fd_support_t {
    // The editor glue registers the X connection's descriptor for READ, and only when no timer
    // could be registered.
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
};

} // extern "C"

namespace clap_face {

// [main thread] The host's extension of that id, or null when the host offers none (a host that
// answers no extension at all is valid). The record stays the host's.
template <typename Extension>
const Extension* hostExtension(const clap_host_t* host, const char* id) {
    // A null host, or a host without get_extension, means no extensions; otherwise the host's
    // answer, null or not, is cast to the record type the caller names.
    if (host == nullptr || host->get_extension == nullptr) return nullptr;
    return static_cast<const Extension*>(host->get_extension(host, id));
}

} // namespace clap_face

// The layouts pinned where they are easy to get wrong (ILP32 and LP64/LLP64 alike).
static_assert(sizeof(clap_event_header_t) == 16, "event header");
// A 16-byte header, then note_id 4, port_index 2 and channel 2, puts key at 24.
static_assert(offsetof(clap_event_note_t, key) == 24, "note event");
#if defined(_WIN32) || defined(__x86_64__) || defined(__aarch64__)
// key ends at 26 and velocity is padded to 32, making 40 in all; on 32-bit x86 outside Windows a
// double inside a struct can be 4-aligned, so the check is kept to these targets.
static_assert(offsetof(clap_event_note_t, velocity) == 32 && sizeof(clap_event_note_t) == 40,
              "note event: the double is 8-aligned");
#endif
// The 16-byte header plus port_index 2 puts data at 18; the three bytes end at 21, and padding to
// the header's 4-byte alignment makes 24.
static_assert(offsetof(clap_event_midi_t, data) == 18 && sizeof(clap_event_midi_t) == 24,
              "MIDI event");
// Two channel-pointer arrays, then channel_count and latency at 4 bytes each and constant_mask at
// 8.
static_assert(sizeof(clap_audio_buffer_t) == 2 * sizeof(void*) + 16, "audio buffer");
// id and flags take 8 bytes, then comes the cookie pointer, and name follows it.
static_assert(offsetof(clap_param_info_t, name) == 8 + sizeof(void*), "parameter info");
// Three bools and one padding byte, then two 4-byte ratio fields: 12 bytes.
static_assert(sizeof(clap_gui_resize_hints_t) == 12, "resize hints");
