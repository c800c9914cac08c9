// libFuzzer target: reads its input as a MIDI file and places the events at frames at a
// few rates, checking what the renderer relies on: events in frame order, the end after
// the last event, and nothing read beyond the input (the sanitizers see to that).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/render/midi_schedule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const int rate : {8000, 44100, 384000}) {
        render::MidiPlay play;
        std::string error;
        const render::ReadStatus status = render::readMidiData(data, size, rate, play, error);
        if (status == render::ReadStatus::Refused) {
            if (error.empty()) std::abort(); // every refusal has a reason
            return 0;
        }
        std::int64_t previous = 0;
        for (const render::ScheduledEvent& event : play.schedule) {
            if (event.frame < previous || event.frame < 0) std::abort();
            if (event.kind == render::EventKind::Midi &&
                (event.status < 0x80 || event.status >= 0xF0 || event.data1 > 127 ||
                 event.data2 > 127))
                std::abort();
            previous = event.frame;
        }
        if (!play.schedule.empty() && play.endFrame <= play.schedule.back().frame) std::abort();
        if (play.endFrame > render::kMaxSongSeconds * rate + 1) std::abort();
    }
    return 0;
}
