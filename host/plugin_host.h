// The host harness: loads a plug-in binary, calls its entry with a callback that
// records every request, and drives the plug-in only through its effect record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "plugin/vst_interface.h"

namespace host {

// A plug-in's exported entry.
using EntryFunction = AEffect*(VSTCALLBACK*)(audioMasterCallback);

// One call the plug-in made to the host callback.
struct HostRequest {
    bool fromEffect = false; // false when the record address was null
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    void* ptr = nullptr;
    float opt = 0.0f;
    std::string text; // ptr read as a text for the requests that carry one
};

// Decides the host's answer to a request.
using HostResponder = std::function<VstIntPtr(const HostRequest&)>;

// The answers of an ordinary VST 2.4 host: version 2400, everything else 0.
VstIntPtr defaultHostAnswer(const HostRequest& request);

// A short MIDI message placed at a frame of the coming block.
struct MidiMessage {
    VstInt32 deltaFrames = 0;
    std::uint8_t status = 0x90;
    std::uint8_t data1 = 60;
    std::uint8_t data2 = 127;
};

// An event list with room for any number of events, laid out as the interface says.
class EventList {
  public:
    explicit EventList(const std::vector<MidiMessage>& messages);
    // The list as the interface lays it out; owned by this object.
    VstEvents* get() { return reinterpret_cast<VstEvents*>(storage.data()); }
    // The event pointer at index (room for at least two), for lists a test breaks on purpose.
    VstEvent*& slot(std::size_t index) {
        return reinterpret_cast<VstEvent**>(storage.data() + headerWords())[index];
    }

  private:
    static std::size_t headerWords() {
        return offsetof(VstEvents, events) / sizeof(std::uintptr_t);
    }
    std::vector<VstMidiEvent> midiEvents;
    std::vector<std::uintptr_t> storage;
};

// One loaded library and one plug-in instance made from it. Not copyable; the
// instance is closed (effClose) and the library released when the object goes.
class PluginInstance {
  public:
    // [any thread] Loads the binary at path and calls its entry. Answers null and sets
    // error when the library, its entry or its effect record cannot be had.
    static std::unique_ptr<PluginInstance> load(const std::string& path, std::string& error,
                                                HostResponder responder = defaultHostAnswer);
    // [any thread] The same for a plug-in linked into this program, through its entry.
    static std::unique_ptr<PluginInstance> linkedIn(EntryFunction entry, std::string& error,
                                                    HostResponder responder = defaultHostAnswer);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // The record stays owned by the plug-in; null after close().
    AEffect* effect() const { return record; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    VstIntPtr sendMidi(const std::vector<MidiMessage>& messages);

    // [main thread] effOpen, sample rate, block size, the program if given (effSetProgram),
    // effMainsChanged 1: what hosts do before audio.
    void start(float sampleRate = 44100.0f, VstInt32 blockSize = 512,
               std::optional<VstInt32> program = std::nullopt);
    // Renders frames of stereo output into left and right (resized to fit).
    void render(VstInt32 frames, std::vector<float>& left, std::vector<float>& right);
    // effClose, answering the plug-in's answer; the record is gone afterwards.
    VstIntPtr close();

    // [any thread] A copy of the requests recorded so far, and clearing them.
    std::vector<HostRequest> requests() const;
    void clearRequests();

    // [any thread] The callback the plug-in receives.
    static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt);

  private:
    PluginInstance(platform::DynamicLibrary library, HostResponder responder);
    static std::unique_ptr<PluginInstance> make(platform::DynamicLibrary library,
                                                EntryFunction entry, const std::string& name,
                                                std::string& error, HostResponder responder);
    VstIntPtr answer(HostRequest request);

    platform::DynamicLibrary library;
    HostResponder responder;
    AEffect* record = nullptr;
    mutable std::mutex requestsMutex;
    std::vector<HostRequest> recorded;
};

// Where the plug-in built beside the running program is: the PLOMTRILL_PLUGIN
// environment variable if set, else PlomTrillVST.so or .dll in the program's folder.
std::string defaultPluginPath();

} // namespace host
