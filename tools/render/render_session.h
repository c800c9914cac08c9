// Driving one loaded instrument through a schedule, block by block as a host does, and
// handing out each rendered block of stereo frames.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/plugin_host.h"
#include "tools/render/midi_schedule.h"

namespace render {

struct SessionSettings {
    int sampleRate = 44100;
    int blockSize = 512;
    std::optional<int> program;  // effSetProgram before resume when set
    std::int64_t tailFrames = 0; // most frames rendered after the last event
};

// A block counts as silent when no sample reaches half a 24-bit step.
constexpr float kSilenceThreshold = 1.0f / 16777216.0f;

// The answers of an offline host rendering at this rate and block size: version 2400,
// the rate and block size, the offline process level; 0 for everything else.
host::HostResponder offlineHostResponder(int sampleRate, int blockSize);

// The frames to render for a schedule: through the last event's frame, then until a
// whole block after it is silent, at most tailFrames after it. Blocks follow the fixed
// grid of blockSize frames, so an event at frame f is delivered with the block
// f / blockSize at offset f % blockSize. A program switch at frame f takes effect at the
// start of frame f: the block is processed in two calls around it.
class RenderSession {
  public:
    // [main thread] effOpen, rate, block size, the program if chosen, effMainsChanged 1.
    // The plug-in stays owned by the caller and must outlive the session.
    RenderSession(host::PluginInstance& plugin, Schedule schedule, SessionSettings settings);
    // [main thread] Suspends and closes the plug-in if finish() was not called.
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // [main thread] Renders the next block; false when the rendering is complete. The
    // frames are in left() and right() until the next call (owned by the session).
    bool renderBlock();
    const std::vector<float>& left() const { return blockLeft; }
    const std::vector<float>& right() const { return blockRight; }

    std::int64_t framesRendered() const { return rendered; }
    // The most frames the rendering can take (the tail may end it sooner).
    std::int64_t frameLimit() const { return limit; }

    // [main thread] effMainsChanged 0 and effClose.
    void finish();

  private:
    void processSegment(std::int64_t from, std::int64_t to, std::int64_t blockStart);

    host::PluginInstance& plugin;
    Schedule schedule;
    SessionSettings settings;
    std::size_t nextEvent = 0;
    std::int64_t eventsEnd = 0; // one past the last event's frame
    std::int64_t limit = 0;
    std::int64_t rendered = 0;
    bool finished = false;
    bool complete = false;
    bool canReplace = true;
    bool stereoOutputs = true;

    std::vector<std::vector<float>> inputChannels;
    std::vector<std::vector<float>> outputChannels;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<host::MidiMessage> pending;
    std::vector<float> blockLeft;
    std::vector<float> blockRight;
};

} // namespace render
