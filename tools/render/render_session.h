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
    std::optional<int> program;     // effSetProgram before resume when set
    std::int64_t endFrame = 0;      // the song lasts at least this long
    std::int64_t tailFrames = 0;    // most frames rendered after the end
    std::int64_t silenceFrames = 1; // silent frames after the end that finish the rendering
};

// A frame counts as silent when no sample reaches half a 24-bit step.
constexpr float kSilenceThreshold = 1.0f / 16777216.0f;
// The stretch of silence after the song's end that ends the rendering.
constexpr double kSilenceSeconds = 0.05;

// The answers of an offline host rendering at this rate and block size: version 2400,
// the rate and block size, the offline process level; 0 for everything else.
host::HostResponder offlineHostResponder(int sampleRate, int blockSize);

// The frames to render for a schedule: through the last event's frame and the song's end,
// then until silenceFrames frames in a row after them are silent, at most tailFrames after
// them. The length does not depend on the block size. Blocks follow the fixed grid of
// blockSize frames, so an event at frame f is delivered with the block f / blockSize at
// offset f % blockSize. A program switch at frame f takes effect at the start of frame f:
// the block is processed in two calls around it.
class RenderSession {
  public:
    // [main thread] Starts the plug-in (host::PluginInstance::start) with the settings.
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
    // Program switches beyond the plug-in's programs, which it ignores (not sent).
    std::int64_t programsIgnored() const { return ignoredPrograms; }

    // [main thread] effMainsChanged 0 and effClose.
    void finish();

  private:
    void processSegment(std::int64_t from, std::int64_t to, std::int64_t blockStart);

    host::PluginInstance& plugin;
    Schedule schedule;
    SessionSettings settings;
    std::size_t nextEvent = 0;
    std::int64_t eventsEnd = 0; // one past the last event's frame, or the song's end
    std::int64_t silentRun = 0; // silent frames in a row since eventsEnd
    std::int64_t ignoredPrograms = 0;
    VstInt32 programCount = 0;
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
