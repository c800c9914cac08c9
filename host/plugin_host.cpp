// The host harness: library loading, the recording host callback and the calls
// through the effect record.
#include "host/plugin_host.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace host {

namespace {

// Which instance a callback belongs to. During the entry call the plug-in has no record
// yet (or one the host has not seen), so the instance being made on this thread answers.
std::mutex registryMutex;
// Loads a plug-in, either from a library or from a linked-in entry function, calls its entry with
// one static host callback, and forwards calls through the returned effect record's function
// pointers. The callback finds its instance in a mutex-guarded registry keyed by record. While the
// entry call runs, it falls back to the thread-local instance being built. Each instance records
// every callback it receives and hands it to an optional responder; calls that no instance claims
// get the default answers.
std::map<const AEffect*, PluginInstance*>& registry() {
    static std::map<const AEffect*, PluginInstance*> instances;
    return instances;
}
thread_local PluginInstance* instanceBeingMade = nullptr;

} // namespace

// Gives a fixed value for the version query and 0 for every other opcode. It is used when no
// instance can be found.
VstIntPtr defaultHostAnswer(const HostRequest& request) {
    switch (request.opcode) {
    case audioMasterVersion:
        return 2400;
    default:
        return 0;
    }
}

// midiEvents holds the events and storage holds the pointer-list record over them, so the list
// must outlive the plug-in call that receives get(). Each event is zeroed first, so the fields not
// set here stay 0.
EventList::EventList(const std::vector<MidiMessage>& messages) {
    midiEvents.resize(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        VstMidiEvent& event = midiEvents[i];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = messages[i].deltaFrames;
        event.midiData[0] = static_cast<char>(messages[i].status);
        event.midiData[1] = static_cast<char>(messages[i].data1);
        event.midiData[2] = static_cast<char>(messages[i].data2);
    }
    // Header (count and reserved word) followed by one pointer per event.
    storage.assign(headerWords() + std::max<std::size_t>(messages.size(), 2), 0);
    get()->numEvents = static_cast<VstInt32>(messages.size());
    // The slots point into midiEvents, which is never resized after this. storage always has at
    // least two slots, so for a single message slot 1 stays null.
    for (std::size_t i = 0; i < midiEvents.size(); ++i)
        slot(i) = reinterpret_cast<VstEvent*>(&midiEvents[i]);
}

PluginInstance::PluginInstance(platform::DynamicLibrary library, HostResponder responder)
    : library(std::move(library)), responder(std::move(responder)) {}

std::unique_ptr<PluginInstance> PluginInstance::load(const std::string& path, std::string& error,
                                                     HostResponder responder) {
    platform::DynamicLibrary library;
    if (!library.open(path)) {
        error = "cannot load " + path + ": " + library.error();
        return nullptr;
    }
    // VSTPluginMain is tried first and main second; each failure fills error and returns null.
    auto entry = reinterpret_cast<EntryFunction>(library.symbol("VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<EntryFunction>(library.symbol("main"));
    if (entry == nullptr) {
        error = path + " exports neither VSTPluginMain nor main";
        return nullptr;
    }
    return make(std::move(library), entry, path, error, std::move(responder));
}

std::unique_ptr<PluginInstance> PluginInstance::linkedIn(EntryFunction entry, std::string& error,
                                                         HostResponder responder) {
    // An empty library object is used, and the name only appears in error messages.
    return make(platform::DynamicLibrary(), entry, "the linked-in plug-in", error,
                std::move(responder));
}

std::unique_ptr<PluginInstance> PluginInstance::make(platform::DynamicLibrary library,
                                                     EntryFunction entry, const std::string& name,
                                                     std::string& error, HostResponder responder) {
    std::unique_ptr<PluginInstance> instance(
        new PluginInstance(std::move(library), std::move(responder)));
    // Set only around the entry call, so callbacks the plug-in makes while being built are
    // recorded on this instance before its record is registered.
    instanceBeingMade = instance.get();
    AEffect* record = entry(hostCallback);
    instanceBeingMade = nullptr;
    // On either failure the instance is destroyed with record still null, so its destructor's
    // close sends nothing.
    if (record == nullptr) {
        error = name + " made no plug-in instance";
        return nullptr;
    }
    if (record->magic != kEffectMagic) {
        error = name + " answered a record without the effect magic";
        return nullptr;
    }
    instance->record = record;
    // Only a record that passed the magic check enters the registry.
    std::lock_guard<std::mutex> lock(registryMutex);
    registry()[record] = instance.get();
    return instance;
}

PluginInstance::~PluginInstance() {
    close();
}

// record is cleared before dispatching, so a nested close or the destructor returns 0 instead of
// closing again. The registry entry is removed only after effClose returns, so callbacks made
// during effClose still reach this instance.
VstIntPtr PluginInstance::close() {
    if (record == nullptr) return 0;
    AEffect* closing = record;
    record = nullptr;
    const VstIntPtr answer = closing->dispatcher(closing, effClose, 0, 0, nullptr, 0.0f);
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().erase(closing);
    return answer;
}

VstIntPtr PluginInstance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    // effClose goes through close so that record and the registry stay in step.
    if (opcode == effClose) return close();
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

void PluginInstance::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    record->processReplacing(record, inputs, outputs, sampleFrames);
}

void PluginInstance::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    record->process(record, inputs, outputs, sampleFrames);
}

void PluginInstance::processDoubleReplacing(double** inputs, double** outputs,
                                            VstInt32 sampleFrames) {
    record->processDoubleReplacing(record, inputs, outputs, sampleFrames);
}

void PluginInstance::setParameter(VstInt32 index, float value) {
    record->setParameter(record, index, value);
}

float PluginInstance::getParameter(VstInt32 index) {
    return record->getParameter(record, index);
}

// The list lives on the stack, so its events exist only until dispatch returns.
VstIntPtr PluginInstance::sendMidi(const std::vector<MidiMessage>& messages) {
    EventList list(messages);
    return dispatch(effProcessEvents, 0, 0, list.get());
}

// Sends open, sample rate, block size, an optional program, and then switches mains on, in that
// order.
void PluginInstance::start(float sampleRate, VstInt32 blockSize, std::optional<VstInt32> program) {
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    if (program) dispatch(effSetProgram, 0, *program);
    dispatch(effMainsChanged, 0, 1);
}

void PluginInstance::render(VstInt32 frames, std::vector<float>& left, std::vector<float>& right) {
    // Real buffers even for an empty block: hosts pass valid pointers with 0 frames.
    left.reserve(1);
    right.reserve(1);
    left.resize(static_cast<std::size_t>(frames));
    right.resize(static_cast<std::size_t>(frames));
    // Two output channels and no inputs.
    float* outputs[2] = {left.data(), right.data()};
    processReplacing(nullptr, outputs, frames);
}

// Returns a copy taken under the lock, so later callbacks don't change it.
std::vector<HostRequest> PluginInstance::requests() const {
    std::lock_guard<std::mutex> lock(requestsMutex);
    return recorded;
}

void PluginInstance::clearRequests() {
    std::lock_guard<std::mutex> lock(requestsMutex);
    recorded.clear();
}

// The canDo query text is stored with the request. The responder runs outside the lock, so it may
// call requests() or clearRequests().
VstIntPtr PluginInstance::answer(HostRequest request) {
    if (request.opcode == audioMasterCanDo && request.ptr != nullptr)
        request.text = static_cast<const char*>(request.ptr);
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        recorded.push_back(request);
    }
    return responder ? responder(request) : 0;
}

// A record not in the registry, null included, falls back to instanceBeingMade, which is null on
// this thread outside make. With no instance found, the default answer is given and nothing is
// recorded.
VstIntPtr VSTCALLBACK PluginInstance::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                   VstIntPtr value, void* ptr, float opt) {
    PluginInstance* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        const auto found = registry().find(effect);
        if (found != registry().end()) instance = found->second;
    }
    if (instance == nullptr) instance = instanceBeingMade;
    HostRequest request;
    request.fromEffect = effect != nullptr;
    request.opcode = opcode;
    request.index = index;
    request.value = value;
    request.ptr = ptr;
    request.opt = opt;
    if (instance == nullptr) return defaultHostAnswer(request);
    return instance->answer(std::move(request));
}

// A set, non-empty PLOMTRILL_PLUGIN wins; otherwise the plug-in file next to the executable is
// used.
std::string defaultPluginPath() {
    if (const char* chosen = std::getenv("PLOMTRILL_PLUGIN"); chosen && *chosen) return chosen;
    return platform::executableDirectory() + platform::pluginFileName("PlomTrillVST");
}

} // namespace host
