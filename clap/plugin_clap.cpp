// The CLAP face of the instrument: the exported entry and its factory of one plug-in, and the
// plug-in's calls and extensions (ports, the Program parameter, state, editor, timer and
// descriptor), which translate CLAP's events, blocks and streams into the engine's calls.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "clap/clap_abi.h"
#include "clap/clap_notes.h"
#include "clap/editor_clap.h"
#include "instrument/plomtrill_engine.h"
#include "instrument/program_state.h"
#include "resources/plugin_identity.h"

namespace {

using namespace clap_face;

constexpr clap_id kProgramParam = 0;
constexpr const char* kProgramParamName = "Program";

const char* const kFeatures[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SAMPLER,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor_t kDescriptor = {
    kClapVersion, identity::kClapId,  identity::kName,        identity::kVendor, "", "",
    "",           identity::kVersion, identity::kDescription, kFeatures,
};

struct Plugin {
    explicit Plugin(const clap_host_t* host) : host(host), editor(host) {}

    clap_plugin_t clap{};
    const clap_host_t* const host;
    PlomtrillEngine engine;
    double rate = 44100.0;
    bool active = false;
    HeldKeys held;
    ClapEditor editor;
};

Plugin& self(const clap_plugin_t* plugin) {
    return *static_cast<Plugin*>(plugin->plugin_data);
}

// The Program parameter's value event, or null for any other event.
const clap_event_param_value_t* programEvent(const clap_event_header_t* event) {
    if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value_t))
        return nullptr;
    const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
    return value->param_id == kProgramParam ? value : nullptr;
}

// --- The plug-in ---

// [main thread] Nothing to ask of the host here: its extensions are looked up where used.
bool CLAP_ABI init(const clap_plugin_t*) {
    return true;
}

// [main thread] Closes an open editor (giving back its timer) and frees the instance.
void CLAP_ABI destroy(const clap_plugin_t* plugin) {
    delete &self(plugin);
}

// [main thread] While the host is not processing: 16 idle voices tuned to the host's rate; any
// block length is rendered, so the bounds ask for nothing.
bool CLAP_ABI activate(const clap_plugin_t* plugin, double sampleRate, std::uint32_t,
                       std::uint32_t) {
    Plugin& p = self(plugin);
    p.rate = sampleRate;
    p.engine.resume(sampleRate);
    p.held.clear();
    p.active = true;
    return true;
}

// [main thread] The next activate starts from silence.
void CLAP_ABI deactivate(const clap_plugin_t* plugin) {
    self(plugin).active = false;
}

// [audio thread] Nothing to start or stop: every block is rendered whole.
bool CLAP_ABI startProcessing(const clap_plugin_t*) {
    return true;
}
void CLAP_ABI stopProcessing(const clap_plugin_t*) {}

// [audio thread] Silences every voice. The rate is the one the pool was made for, so the pool
// keeps its release curve and allocates nothing.
void CLAP_ABI reset(const clap_plugin_t* plugin) {
    Plugin& p = self(plugin);
    if (!p.active) return;
    p.engine.resume(p.rate);
    p.held.clear();
}

// [audio thread] One note event (on, off, choke) at a frame of the part being rendered.
void noteEvent(Plugin& p, const clap_event_header_t* event, std::int32_t offset) {
    if (event->size < sizeof(clap_event_note_t)) return;
    const auto* note = reinterpret_cast<const clap_event_note_t*>(event);
    if (event->type == CLAP_EVENT_NOTE_ON) {
        if (note->key < 0 || note->key > 127) return;
        const auto channel = static_cast<std::uint8_t>(note->channel & 0x0F);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(0x90 | channel),
                                       static_cast<std::uint8_t>(note->key),
                                       midiVelocity(note->velocity)};
        p.held.start(note->key, note->channel, note->note_id);
        p.engine.handleMidi(bytes, 3, offset);
        return;
    }
    // A note-off or a choke releases what it matches; the release is the instrument's one
    // fade, as the MIDI note-off's.
    if (note->key < -1 || note->key > 127) return;
    p.held.releaseMatching(note->key, note->channel, note->note_id, [&](int key) {
        const std::uint8_t bytes[3] = {0x80, static_cast<std::uint8_t>(key), 0};
        p.engine.handleMidi(bytes, 3, offset);
    });
}

// [audio thread] One MIDI-dialect message, to the note rules unchanged.
void midiEvent(Plugin& p, const clap_event_header_t* event, std::int32_t offset) {
    if (event->size < offsetof(clap_event_midi_t, data) + 3) return;
    const auto* midi = reinterpret_cast<const clap_event_midi_t*>(event);
    const int kind = midi->data[0] & 0xF0;
    const int key = midi->data[1];
    if (key < 128 && midi->data[2] < 128) {
        if (kind == 0x90 && midi->data[2] != 0)
            p.held.start(key, static_cast<std::int16_t>(midi->data[0] & 0x0F), -1);
        else if (kind == 0x90 || kind == 0x80)
            p.held.stop(key);
    }
    p.engine.handleMidi(midi->data, 3, offset);
}

// [audio thread] One block of any length, 0 included: the events in list order at their frames
// (a Program value splits the block at its frame), then the rest of the block. Never allocates,
// locks or calls the system; calls the host only to read its event list.
clap_process_status CLAP_ABI process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Plugin& p = self(plugin);
    if (process == nullptr || process->audio_outputs_count < 1 || process->audio_outputs == nullptr)
        return CLAP_PROCESS_ERROR;
    clap_audio_buffer_t& out = process->audio_outputs[0];
    if (out.channel_count < 2 || out.data32 == nullptr || out.data32[0] == nullptr ||
        out.data32[1] == nullptr)
        return CLAP_PROCESS_ERROR;
    float* const left = out.data32[0];
    float* const right = out.data32[1];
    const auto frames = static_cast<std::int32_t>(
        std::min<std::uint32_t>(process->frames_count, std::numeric_limits<std::int32_t>::max()));
    out.constant_mask = 0;

    // Frames before `done` are written; events count from there. An event past the block's end
    // is taken at its end (so at the next block's start); a split point never moves back.
    std::int32_t done = 0;
    const clap_input_events_t* in = process->in_events;
    const std::uint32_t count = in && in->size && in->get ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* event = in->get(in, i);
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        const auto at = static_cast<std::int32_t>(
            std::min<std::uint32_t>(event->time, static_cast<std::uint32_t>(frames)));
        switch (event->type) {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        case CLAP_EVENT_NOTE_CHOKE:
            noteEvent(p, event, at - done);
            break;
        case CLAP_EVENT_MIDI:
            midiEvent(p, event, at - done);
            break;
        case CLAP_EVENT_PARAM_VALUE:
            if (const auto* value = programEvent(event)) {
                const std::int32_t program = PlomtrillEngine::programForValue(value->value);
                if (program < 0) break;
                if (at > done) {
                    p.engine.render(left + done, right + done, at - done);
                    done = at;
                }
                p.engine.setProgram(program);
            }
            break;
        default:
            break;
        }
    }
    p.engine.render(left + done, right + done, frames - done);
    return CLAP_PROCESS_CONTINUE;
}

// --- clap.audio-ports: no input, one main stereo output ---

// [main thread]
std::uint32_t CLAP_ABI audioPortCount(const clap_plugin_t*, bool isInput) {
    return isInput ? 0 : 1;
}

// [main thread] info belongs to the host.
bool CLAP_ABI audioPortGet(const clap_plugin_t*, std::uint32_t index, bool isInput,
                           clap_audio_port_info_t* info) {
    if (isInput || index != 0 || info == nullptr) return false;
    *info = {};
    info->id = 0;
    std::snprintf(info->name, sizeof info->name, "%s", "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {audioPortCount, audioPortGet};

// --- clap.note-ports: one input, CLAP and MIDI notes ---

// [main thread]
std::uint32_t CLAP_ABI notePortCount(const clap_plugin_t*, bool isInput) {
    return isInput ? 1 : 0;
}

// [main thread] info belongs to the host.
bool CLAP_ABI notePortGet(const clap_plugin_t*, std::uint32_t index, bool isInput,
                          clap_note_port_info_t* info) {
    if (!isInput || index != 0 || info == nullptr) return false;
    *info = {};
    info->id = 0;
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    std::snprintf(info->name, sizeof info->name, "%s", "Notes");
    return true;
}

const clap_plugin_note_ports_t kNotePorts = {notePortCount, notePortGet};

// --- clap.params: Program, 0-3, one step per program ---

// [main thread]
std::uint32_t CLAP_ABI paramCount(const clap_plugin_t*) {
    return 1;
}

// [main thread] info belongs to the host.
bool CLAP_ABI paramGetInfo(const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
    if (index != 0 || info == nullptr) return false;
    *info = {};
    info->id = kProgramParam;
    info->flags = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    std::snprintf(info->name, sizeof info->name, "%s", kProgramParamName);
    info->module[0] = '\0';
    info->min_value = 0.0;
    info->max_value = PlomtrillEngine::kNumPrograms - 1;
    info->default_value = 0.0;
    return true;
}

// [main thread] The program of the published sound record.
bool CLAP_ABI paramGetValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    if (id != kProgramParam || value == nullptr) return false;
    *value = self(plugin).engine.program();
    return true;
}

// [main thread] The program's name into the host's buffer (cut to fit).
bool CLAP_ABI paramValueToText(const clap_plugin_t*, clap_id id, double value, char* text,
                               std::uint32_t capacity) {
    if (id != kProgramParam || text == nullptr || capacity == 0) return false;
    const std::int32_t program = PlomtrillEngine::programForValue(value);
    if (program < 0) return false;
    std::snprintf(text, capacity, "%s", PlomtrillEngine::programName(program));
    return true;
}

// [main thread] A program's name, or its number, as its value.
bool CLAP_ABI paramTextToValue(const clap_plugin_t*, clap_id id, const char* text, double* value) {
    if (id != kProgramParam || text == nullptr || value == nullptr) return false;
    for (std::int32_t program = 0; program < PlomtrillEngine::kNumPrograms; ++program)
        if (std::strcmp(text, PlomtrillEngine::programName(program)) == 0 ||
            (text[0] == static_cast<char>('0' + program) && text[1] == '\0')) {
            *value = program;
            return true;
        }
    return false;
}

// [main thread] or [audio thread], never during process: the list's Program values, in order.
void CLAP_ABI paramFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                         const clap_output_events_t*) {
    Plugin& p = self(plugin);
    const std::uint32_t count = in && in->size && in->get ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* value = programEvent(in->get(in, i))) {
            const std::int32_t program = PlomtrillEngine::programForValue(value->value);
            if (program >= 0) p.engine.setProgram(program);
        }
}

const clap_plugin_params_t kParams = {paramCount,       paramGetInfo,     paramGetValue,
                                      paramValueToText, paramTextToValue, paramFlush};

// --- clap.state: the saved-state block ---

// [main thread] The block, written whole however few bytes the stream takes per call.
bool CLAP_ABI stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    if (stream == nullptr || stream->write == nullptr) return false;
    const instrument::StateBlock block =
        instrument::encodeProgramState(self(plugin).engine.program());
    std::size_t written = 0;
    while (written < block.size()) {
        const std::int64_t moved =
            stream->write(stream, block.data() + written, block.size() - written);
        if (moved <= 0 || static_cast<std::uint64_t>(moved) > block.size() - written) return false;
        written += static_cast<std::size_t>(moved);
    }
    return true;
}

// [main thread] Reads the stream to its end (however few bytes per call) and switches to the
// program its block holds; false, changing nothing, for a block that is not ours, a stream
// longer than any block or a failing read. The host's parameter view is told.
bool CLAP_ABI stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    if (stream == nullptr || stream->read == nullptr) return false;
    Plugin& p = self(plugin);
    // Later versions may append fields: the whole stream is read, up to the largest block.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow)
                                              std::uint8_t[instrument::kStateBlockMaxSize]);
    if (!bytes) return false;
    std::int32_t size = 0;
    for (;;) {
        if (size == instrument::kStateBlockMaxSize) {
            std::uint8_t extra = 0;
            const std::int64_t more = stream->read(stream, &extra, 1);
            if (more != 0) return false;
            break;
        }
        const auto room = static_cast<std::uint64_t>(instrument::kStateBlockMaxSize - size);
        const std::int64_t moved = stream->read(stream, bytes.get() + size, room);
        if (moved == 0) break;
        if (moved < 0 || static_cast<std::uint64_t>(moved) > room) return false;
        size += static_cast<std::int32_t>(moved);
    }
    const auto program =
        instrument::decodeProgramState(bytes.get(), size, PlomtrillEngine::kNumPrograms);
    if (!program) return false;
    p.engine.setProgram(*program);
    if (const auto* params = hostExtension<clap_host_params_t>(p.host, CLAP_EXT_PARAMS))
        if (params->rescan) params->rescan(p.host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

// --- clap.gui: the editor, embedded, fixed size ---

// [main thread]
bool CLAP_ABI guiIsApiSupported(const clap_plugin_t*, const char* api, bool floating) {
    return ClapEditor::supports(api, floating);
}

// [main thread] *api is static text.
bool CLAP_ABI guiGetPreferredApi(const clap_plugin_t*, const char** api, bool* floating) {
    if (api) *api = ClapEditor::windowApi();
    if (floating) *floating = false;
    return true;
}

// [main thread]
bool CLAP_ABI guiCreate(const clap_plugin_t* plugin, const char* api, bool floating) {
    return self(plugin).editor.create(api, floating);
}

// [main thread]
void CLAP_ABI guiDestroy(const clap_plugin_t* plugin) {
    self(plugin).editor.destroy();
}

// [main thread] The picture is drawn pixel for pixel: no scale is taken.
bool CLAP_ABI guiSetScale(const clap_plugin_t*, double) {
    return false;
}

// [main thread]
bool CLAP_ABI guiGetSize(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    std::uint32_t w = 0, h = 0;
    if (!self(plugin).editor.size(w, h)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

// [main thread]
bool CLAP_ABI guiCanResize(const clap_plugin_t*) {
    return false;
}

// [main thread] hints belong to the host.
bool CLAP_ABI guiGetResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
    if (hints == nullptr) return false;
    *hints = {};
    hints->can_resize_horizontally = false;
    hints->can_resize_vertically = false;
    hints->preserve_aspect_ratio = false;
    return true;
}

// [main thread] Every size becomes the picture's.
bool CLAP_ABI guiAdjustSize(const clap_plugin_t* plugin, std::uint32_t* width,
                            std::uint32_t* height) {
    return guiGetSize(plugin, width, height);
}

// [main thread] Only the picture's own size.
bool CLAP_ABI guiSetSize(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) {
    std::uint32_t w = 0, h = 0;
    return self(plugin).editor.size(w, h) && width == w && height == h;
}

// [main thread] The window stays the host's.
bool CLAP_ABI guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
    return self(plugin).editor.setParent(window);
}

// [main thread] Only embedded windows: no floating one to keep above another.
bool CLAP_ABI guiSetTransient(const clap_plugin_t*, const clap_window_t*) {
    return false;
}
void CLAP_ABI guiSuggestTitle(const clap_plugin_t*, const char*) {}

// [main thread] The child window shows and hides with the host's window.
bool CLAP_ABI guiShow(const clap_plugin_t* plugin) {
    return self(plugin).editor.created();
}
bool CLAP_ABI guiHide(const clap_plugin_t* plugin) {
    return self(plugin).editor.created();
}

const clap_plugin_gui_t kGui = {
    guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};

// --- clap.timer-support, clap.posix-fd-support: the editor's events ---

// [main thread]
void CLAP_ABI onTimer(const clap_plugin_t* plugin, clap_id timer) {
    self(plugin).editor.onTimer(timer);
}
const clap_plugin_timer_support_t kTimerSupport = {onTimer};

// [main thread]
void CLAP_ABI onDescriptor(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t) {
    self(plugin).editor.onDescriptor(fd);
}
const clap_plugin_posix_fd_support_t kDescriptorSupport = {onDescriptor};

// [any thread] Static records; null for any other id.
const void* CLAP_ABI getExtension(const clap_plugin_t*, const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &kNotePorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerSupport;
#if !defined(_WIN32)
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kDescriptorSupport;
#endif
    return nullptr;
}

// [main thread] Nothing is asked for.
void CLAP_ABI onMainThread(const clap_plugin_t*) {}

// --- Entry and factory ---

// [main thread] The library keeps no global state: init and deinit may come in any number
// and nesting.
bool CLAP_ABI entryInit(const char*) {
    return true;
}
void CLAP_ABI entryDeinit() {}

// [any thread]
std::uint32_t CLAP_ABI factoryCount(const clap_plugin_factory_t*) {
    return 1;
}

// [any thread] The static descriptor, or null past the one plug-in.
const clap_plugin_descriptor_t* CLAP_ABI factoryDescriptor(const clap_plugin_factory_t*,
                                                           std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

// [main thread] A new instance the host owns until its destroy; null for another id, a host
// of another major version, or when memory runs out. Calls nothing on the host.
const clap_plugin_t* CLAP_ABI factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host,
                                            const char* id) {
    if (host == nullptr || id == nullptr || std::strcmp(id, kDescriptor.id) != 0 ||
        !clapVersionIsCompatible(host->clap_version))
        return nullptr;
    try {
        auto* p = new (std::nothrow) Plugin(host);
        if (p == nullptr) return nullptr;
        p->clap = {
            &kDescriptor,   p,     init,    destroy,      activate,    deactivate, startProcessing,
            stopProcessing, reset, process, getExtension, onMainThread};
        return &p->clap;
    } catch (...) {
        return nullptr;
    }
}

const clap_plugin_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

// [any thread] The plug-in factory, a static record; null for any other id.
const void* CLAP_ABI entryGetFactory(const char* id) {
    if (id == nullptr) return nullptr;
    return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

} // namespace

#if defined(__GNUC__) && !defined(_WIN32)
#define PLOMTRILL_CLAP_EXPORT __attribute__((visibility("default")))
#else
#define PLOMTRILL_CLAP_EXPORT
#endif

// The one exported symbol: hosts find the entry's record under this name.
extern "C" PLOMTRILL_CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    kClapVersion, entryInit, entryDeinit, entryGetFactory};
