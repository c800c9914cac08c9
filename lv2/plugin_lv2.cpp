// The LV2 face of the instrument: the plug-in descriptor a host finds through lv2_descriptor,
// its ports, and run, which turns a block's MIDI events and the Program port into the
// engine's calls.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "instrument/plomtrill_engine.h"
#include "lv2/plomtrill_lv2.h"

namespace {

using namespace plomtrill_lv2;

struct Instance {
    PlomtrillEngine engine;
    double rate = 44100.0;
    LV2_URID midiEvent = 0;
    LV2_URID sequence = 0;
    const LV2_Atom_Sequence* midiIn = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    const float* program = nullptr;
};

// [main thread] Answers a new instance the host owns until cleanup, or null without the
// URID map (MIDI events are recognised by their mapped type) or when memory runs out.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
    const LV2_URID_Map* map = nullptr;
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>((*f)->data);
    if (map == nullptr || map->map == nullptr) return nullptr;
    try {
        auto* instance = new (std::nothrow) Instance;
        if (instance == nullptr) return nullptr;
        instance->rate = rate;
        instance->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
        instance->sequence = map->map(map->handle, LV2_ATOM__Sequence);
        return instance;
    } catch (...) {
        return nullptr;
    }
}

// [audio thread] (LV2 puts it in run's class: never at the same time as run); the buffers
// belong to the host.
void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    auto* instance = static_cast<Instance*>(handle);
    switch (port) {
    case kMidiIn:
        instance->midiIn = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case kLeft:
        instance->left = static_cast<float*>(data);
        break;
    case kRight:
        instance->right = static_cast<float*>(data);
        break;
    case kProgram:
        instance->program = static_cast<const float*>(data);
        break;
    default:
        break;
    }
}

// [main thread] While the host is not running the instance: 16 idle voices, tuned to the
// rate the host gave at instantiation.
void activate(LV2_Handle handle) {
    auto* instance = static_cast<Instance*>(handle);
    instance->engine.resume(instance->rate);
}

// Hands each MIDI event of a sequence to take(bytes, size, frame). The host's buffer holds
// atom.size bytes after the sequence's atom header and nothing more can be assumed: an event is
// read only when its header and its whole body lie within them, and the first one that does
// not ends the sequence (its size is the host's fault, and what follows cannot be found).
// Sizes are added in 64 bits, so a huge claimed size cannot wrap around to a small one.
template <typename Take>
void forEachMidiEvent(const LV2_Atom_Sequence& sequence, LV2_URID midiEvent, Take take) {
    const std::uint64_t end = sequence.atom.size;
    const auto* body = reinterpret_cast<const std::uint8_t*>(&sequence.body);
    std::uint64_t at = sizeof(LV2_Atom_Sequence_Body);
    while (at + sizeof(LV2_Atom_Event) <= end) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body + at);
        const std::uint64_t bodyEnd = at + sizeof(LV2_Atom_Event) + event->body.size;
        if (bodyEnd > end) return;
        if (event->body.type == midiEvent) {
            const auto offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                event->time.frames, std::numeric_limits<std::int32_t>::min(),
                std::numeric_limits<std::int32_t>::max()));
            take(reinterpret_cast<const std::uint8_t*>(event + 1), event->body.size, offset);
        }
        // Events start on 8-byte boundaries.
        at = (bodyEnd + 7) & ~std::uint64_t{7};
    }
}

// [audio thread] One block of any length: a new Program value switches the program at the
// block's start, then the block's MIDI events (when the port holds a sequence) reach the note rules
// at their frames, then the engine writes both outputs. Never allocates, locks or calls the system.
void run(LV2_Handle handle, std::uint32_t sampleCount) {
    auto* instance = static_cast<Instance*>(handle);
    if (instance->left == nullptr || instance->right == nullptr) return;
    const auto frames = static_cast<std::int32_t>(
        std::min<std::uint32_t>(sampleCount, std::numeric_limits<std::int32_t>::max()));
    if (instance->program) {
        const std::int32_t program = PlomtrillEngine::programForValue(*instance->program);
        if (program >= 0 && program != instance->engine.program())
            instance->engine.setProgram(program);
    }
    if (instance->midiIn && instance->midiIn->atom.type == instance->sequence)
        forEachMidiEvent(*instance->midiIn, instance->midiEvent,
                         [&](const std::uint8_t* bytes, std::uint32_t size, std::int32_t offset) {
                             instance->engine.handleMidi(bytes, size, offset);
                         });
    instance->engine.render(instance->left, instance->right, frames);
}

// [main thread] Sounding voices keep their state until the next activate resets them, as a
// suspended VST 2 instrument's do.
void deactivate(LV2_Handle) {}

// [main thread] The instance is gone afterwards.
void cleanup(LV2_Handle handle) {
    delete static_cast<Instance*>(handle);
}

// [any thread] No extension: the host keeps the Program port's value in its project.
const void* extensionData(const char*) {
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

} // namespace

// [any thread] The library's one plug-in at index 0; the descriptor is static.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
