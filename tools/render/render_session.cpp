// The block loop of plomtrill-render: events at their offsets, program switches between
// process calls, the tail rule, and the plug-in's resume/suspend/close sequence.
#include "tools/render/render_session.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {
constexpr VstIntPtr kProcessLevelOffline = 4;
} // namespace

host::HostResponder offlineHostResponder(int sampleRate, int blockSize) {
    // [any thread] The plug-in may ask from any of its threads: answers from the captured
    // values only.
    return [sampleRate, blockSize](const host::HostRequest& request) -> VstIntPtr {
        switch (request.opcode) {
        case audioMasterGetSampleRate:
            return sampleRate;
        case audioMasterGetBlockSize:
            return blockSize;
        case audioMasterGetCurrentProcessLevel:
            return kProcessLevelOffline;
        default:
            return host::defaultHostAnswer(request);
        }
    };
}

RenderSession::RenderSession(host::PluginInstance& plugin, Schedule events, SessionSettings chosen)
    : plugin(plugin), schedule(std::move(events)), settings(chosen) {
    // A schedule from a MIDI file is in order already: no sort, and no sort's buffer.
    const auto earlier = [](const ScheduledEvent& a, const ScheduledEvent& b) {
        return a.frame < b.frame;
    };
    if (!std::is_sorted(schedule.begin(), schedule.end(), earlier))
        std::stable_sort(schedule.begin(), schedule.end(), earlier);
    eventsEnd = std::max(settings.endFrame, schedule.empty() ? 0 : schedule.back().frame + 1);
    limit = eventsEnd + std::max<std::int64_t>(settings.tailFrames, 0);

    const AEffect* effect = plugin.effect();
    const auto block = static_cast<std::size_t>(settings.blockSize);
    inputChannels.assign(static_cast<std::size_t>(std::max(effect->numInputs, 0)),
                         std::vector<float>(block, 0.0f));
    // At least a stereo pair, even for a plug-in that declares fewer outputs.
    outputChannels.assign(static_cast<std::size_t>(std::max(effect->numOutputs, 2)),
                          std::vector<float>(block, 0.0f));
    inputPointers.resize(inputChannels.size());
    outputPointers.resize(outputChannels.size());
    canReplace = (effect->flags & effFlagsCanReplacing) != 0;
    stereoOutputs = effect->numOutputs >= 2;
    programCount = effect->numPrograms;

    plugin.start(static_cast<float>(settings.sampleRate), settings.blockSize, settings.program);
}

RenderSession::~RenderSession() {
    finish();
}

void RenderSession::finish() {
    if (finished) return;
    finished = true;
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.close();
}

void RenderSession::processSegment(std::int64_t from, std::int64_t to, std::int64_t blockStart) {
    if (!pending.empty()) {
        host::EventList list(pending);
        plugin.dispatch(effProcessEvents, 0, 0, list.get());
        pending.clear();
    }
    const auto offset = static_cast<std::size_t>(from - blockStart);
    for (std::size_t c = 0; c < inputChannels.size(); ++c)
        inputPointers[c] = inputChannels[c].data() + offset;
    for (std::size_t c = 0; c < outputChannels.size(); ++c) {
        outputPointers[c] = outputChannels[c].data() + offset;
        // The accumulating call adds to what is there.
        if (!canReplace) std::fill_n(outputPointers[c], to - from, 0.0f);
    }
    const auto frames = static_cast<VstInt32>(to - from);
    if (canReplace)
        plugin.processReplacing(inputPointers.data(), outputPointers.data(), frames);
    else
        plugin.process(inputPointers.data(), outputPointers.data(), frames);
}

bool RenderSession::renderBlock() {
    if (complete || finished || rendered >= limit) {
        complete = true;
        return false;
    }
    const std::int64_t start = rendered;
    const std::int64_t end = std::min(start + settings.blockSize, limit);

    const auto switches = [this](const ScheduledEvent& event) {
        return event.kind == EventKind::Program && event.program >= 0 &&
               event.program < programCount;
    };
    std::int64_t position = start;
    while (position < end) {
        // The segment ends at the next program switch; notes at that frame (even those
        // given before the switch) go with the following segment, where they belong.
        std::int64_t segmentEnd = end;
        for (std::size_t i = nextEvent; i < schedule.size() && schedule[i].frame < end; ++i) {
            if (switches(schedule[i]) && schedule[i].frame > position) {
                segmentEnd = schedule[i].frame;
                break;
            }
        }
        for (; nextEvent < schedule.size() && schedule[nextEvent].frame < segmentEnd; ++nextEvent) {
            const ScheduledEvent& event = schedule[nextEvent];
            if (switches(event))
                plugin.dispatch(effSetProgram, 0, event.program);
            else if (event.kind == EventKind::Program)
                ++ignoredPrograms;
            else
                pending.push_back({static_cast<VstInt32>(event.frame - position), event.status,
                                   event.data1, event.data2});
        }
        processSegment(position, segmentEnd, start);
        position = segmentEnd;
    }

    const std::vector<float>& first = outputChannels[0];
    // A mono plug-in feeds both sides.
    const std::vector<float>& second = stereoOutputs ? outputChannels[1] : outputChannels[0];
    // After the end, frame by frame so that the length is the same for every block size.
    std::int64_t kept = end;
    for (std::int64_t frame = std::max(start, eventsEnd); frame < end; ++frame) {
        const auto i = static_cast<std::size_t>(frame - start);
        const bool silent =
            std::fabs(first[i]) < kSilenceThreshold && std::fabs(second[i]) < kSilenceThreshold;
        silentRun = silent ? silentRun + 1 : 0;
        if (silentRun >= settings.silenceFrames) {
            kept = frame + 1;
            complete = true;
            break;
        }
    }
    const auto frames = static_cast<std::ptrdiff_t>(kept - start);
    blockLeft.assign(first.begin(), first.begin() + frames);
    blockRight.assign(second.begin(), second.begin() + frames);
    rendered = kept;
    return true;
}

} // namespace render
