// MIDI file reading through libsmf, the built-in demo phrase and the benchmark file.
#include "tools/render/midi_schedule.h"

#include <smf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "tools/render/midi_structure.h"

namespace render {

namespace {

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};
using SmfPointer = std::unique_ptr<smf_t, SmfDeleter>;

// libsmf reports problems through GLib's log: errors as criticals (it may still hand
// back a partly read file), doubts as warnings. This keeps them while a file loads,
// instead of letting them go to the terminal.
class GlibMessageCapture {
  public:
    GlibMessageCapture() { previous = g_log_set_default_handler(&receive, this); }
    ~GlibMessageCapture() { g_log_set_default_handler(previous, nullptr); }
    GlibMessageCapture(const GlibMessageCapture&) = delete;
    GlibMessageCapture& operator=(const GlibMessageCapture&) = delete;

    const std::string& error() const { return firstError; }
    const std::vector<std::string>& warnings() const { return warningTexts; }

  private:
    // [the loading thread, inside libsmf]
    static void receive(const gchar* /*domain*/, GLogLevelFlags level, const gchar* message,
                        gpointer self) {
        auto* capture = static_cast<GlibMessageCapture*>(self);
        if (message == nullptr) return;
        std::string text = message;
        for (const char* prefix : {"SMF error: ", "SMF warning: "})
            if (text.rfind(prefix, 0) == 0) text.erase(0, std::char_traits<char>::length(prefix));
        if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) {
            if (capture->firstError.empty()) capture->firstError = text;
        } else if ((level & G_LOG_LEVEL_WARNING) != 0) {
            capture->warningTexts.push_back(text);
        }
    }

    GLogFunc previous = nullptr;
    std::string firstError;
    std::vector<std::string> warningTexts;
};

struct Collected {
    ScheduledEvent event;
    int pulses;
};

bool scheduleFromSmf(smf_t* smf, int sampleRate, Schedule& schedule, std::string& error) {
    if (smf->ppqn <= 0) {
        error = "SMPTE time division is not supported; only pulses per quarter note";
        return false;
    }
    std::vector<Collected> collected;
    // Track by track, each in its own order: a stable sort by time then keeps file order.
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
        smf_track_t* track = smf_get_track_by_number(smf, t);
        if (track == nullptr) continue;
        for (int e = 1; e <= track->number_of_events; ++e) {
            const smf_event_t* event = smf_track_get_event_by_number(track, e);
            if (event == nullptr || event->midi_buffer_length < 2) continue;
            const unsigned char* bytes = event->midi_buffer;
            // Channel messages only: meta events, system exclusive and system messages
            // mean nothing to an instrument's event input.
            if (bytes[0] < 0x80 || bytes[0] >= 0xF0) continue;
            ScheduledEvent scheduled;
            scheduled.frame = frameAt(event->time_seconds, sampleRate);
            scheduled.status = bytes[0];
            scheduled.data1 = bytes[1];
            scheduled.data2 = event->midi_buffer_length > 2 ? bytes[2] : 0;
            if ((scheduled.status & 0xF0) == 0x90 && scheduled.data2 == 0) {
                scheduled.status = static_cast<std::uint8_t>(0x80 | (scheduled.status & 0x0F));
                scheduled.data2 = 64; // the release velocity a keyboard without one sends
            }
            collected.push_back({scheduled, event->time_pulses});
        }
    }
    std::stable_sort(collected.begin(), collected.end(),
                     [](const Collected& a, const Collected& b) {
                         if (a.event.frame != b.event.frame) return a.event.frame < b.event.frame;
                         return a.pulses < b.pulses;
                     });
    schedule.clear();
    schedule.reserve(collected.size());
    for (const Collected& c : collected)
        schedule.push_back(c.event);
    return true;
}

bool finishLoad(SmfPointer smf, const GlibMessageCapture& capture, int sampleRate,
                Schedule& schedule, std::string& error, std::vector<std::string>* warnings) {
    if (warnings != nullptr) *warnings = capture.warnings();
    // A file libsmf had to cut short is damaged: playing what was left would hide that.
    if (!smf || !capture.error().empty()) {
        error =
            capture.error().empty() ? "not a Standard MIDI File libsmf can read" : capture.error();
        return false;
    }
    if (smf->number_of_tracks < 1) {
        error = "the file has no tracks";
        return false;
    }
    return scheduleFromSmf(smf.get(), sampleRate, schedule, error);
}

// One note of the demo, in beats from the start.
struct DemoNote {
    double beat;
    double length;
    std::uint8_t note;
    std::uint8_t velocity;
};

constexpr double kDemoSecondsPerBeat = 0.5;
constexpr double kDemoSectionBeats = 8.0;
// Every note ends this much before its length so that the next note on the same key,
// and a program switch at a section start, find the voice silent (the fade is ~30 ms).
constexpr double kDemoReleaseGapBeats = 0.15;
// Velocity scale per program: the sounds differ in loudness by some 7 dB and the
// instrument sums its voices without limiting, so each program gets the level that puts
// the phrase's loudest moment near -4 dBFS.
constexpr std::array<double, 4> kDemoProgramLevel = {0.25, 0.28, 0.125, 0.30};

std::vector<DemoNote> demoNotes() {
    std::vector<DemoNote> notes;
    // Bass, a close triad below middle C and the melody above it, bar by bar.
    struct Bar {
        std::vector<std::uint8_t> chord; // bass first, held for the whole bar
        std::vector<DemoNote> melody;    // beats within the bar
    };
    const std::vector<Bar> bars = {
        {{36, 48, 52, 55},
         {{0, 1, 64, 100}, {1, 1, 67, 96}, {2, 1.5, 72, 108}, {3.5, 0.5, 71, 90}}},
        {{45, 48, 52, 57}, {{0, 1, 69, 100}, {1, 1, 67, 94}, {2, 2, 64, 98}}},
        {{41, 48, 53, 57}, {{0, 1, 65, 100}, {1, 1, 69, 96}, {2, 1, 72, 106}, {3, 1, 69, 92}}},
        {{43, 47, 50, 55}, {{0, 1.5, 67, 102}, {1.5, 0.5, 65, 88}, {2, 1, 62, 96}, {3, 1, 59, 92}}},
        {{36, 48, 52, 55}, {{0, 1, 60, 100}, {1, 1, 64, 96}, {2, 1, 67, 100}, {3, 1, 72, 108}}},
        {{45, 48, 52, 57}, {{0, 1, 72, 104}, {1, 0.5, 71, 92}, {1.5, 0.5, 69, 90}, {2, 2, 64, 98}}},
    };
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const double start = 4.0 * static_cast<double>(b);
        for (std::size_t i = 0; i < bars[b].chord.size(); ++i)
            notes.push_back(
                {start, 4, bars[b].chord[i], static_cast<std::uint8_t>(i == 0 ? 84 : 68)});
        for (const DemoNote& m : bars[b].melody)
            notes.push_back({start + m.beat, m.length, m.note, m.velocity});
    }
    // Bar 7: D minor then G, the melody climbing to the leading note.
    for (const std::uint8_t n : {38, 50, 53, 57})
        notes.push_back({24, 2, n, 70});
    for (const std::uint8_t n : {43, 47, 50, 55})
        notes.push_back({26, 2, n, 70});
    for (const DemoNote& m : {DemoNote{24, 1, 65, 98}, DemoNote{25, 1, 69, 100},
                              DemoNote{26, 1, 67, 102}, DemoNote{27, 1, 71, 108}})
        notes.push_back(m);
    // Bar 8: sixteen notes of C major (with the sixth and ninth) stacked from C2 to C6, a
    // sixteenth of a beat apart and held together: every voice at once.
    const std::uint8_t stack[16] = {36, 43, 48, 52, 55, 60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84};
    for (int i = 0; i < 16; ++i)
        notes.push_back({28 + i / 16.0, 6 - i / 16.0, stack[i], static_cast<std::uint8_t>(36 + i)});
    return notes;
}

} // namespace

bool ScheduledEvent::operator==(const ScheduledEvent& other) const {
    return frame == other.frame && kind == other.kind && status == other.status &&
           data1 == other.data1 && data2 == other.data2 && program == other.program;
}

std::int64_t frameAt(double seconds, int sampleRate) {
    return std::llround(seconds * static_cast<double>(sampleRate));
}

bool loadMidiFile(const std::string& path, int sampleRate, Schedule& schedule, std::string& error,
                  std::vector<std::string>* warnings) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> bytes;
    std::array<unsigned char, 65536> chunk;
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return false;
    }
    return loadMidiData(bytes.data(), bytes.size(), sampleRate, schedule, error, warnings);
}

bool loadMidiData(const void* data, std::size_t size, int sampleRate, Schedule& schedule,
                  std::string& error, std::vector<std::string>* warnings) {
    // The parser reads past the end of some damaged files: it only sees checked ones.
    if (!checkMidiStructure(static_cast<const unsigned char*>(data), size, error)) return false;
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "file too large";
        return false;
    }
    GlibMessageCapture capture;
    SmfPointer smf(smf_load_from_memory(data, static_cast<int>(size)));
    return finishLoad(std::move(smf), capture, sampleRate, schedule, error, warnings);
}

std::vector<double> demoSectionStarts() {
    std::vector<double> starts;
    for (int s = 0; s < 4; ++s)
        starts.push_back(s * kDemoSectionBeats * kDemoSecondsPerBeat);
    return starts;
}

Schedule demoSchedule(int sampleRate, std::optional<int> onlyProgram) {
    Schedule schedule;
    if (!onlyProgram) {
        const std::vector<double> starts = demoSectionStarts();
        for (std::size_t s = 1; s < starts.size(); ++s) {
            ScheduledEvent change;
            change.frame = frameAt(starts[s], sampleRate);
            change.kind = EventKind::Program;
            change.program = static_cast<int>(s);
            schedule.push_back(change);
        }
    }
    for (const DemoNote& n : demoNotes()) {
        const int section = std::min(3, static_cast<int>(n.beat / kDemoSectionBeats));
        const double level =
            kDemoProgramLevel[static_cast<std::size_t>(onlyProgram.value_or(section))];
        ScheduledEvent on;
        on.frame = frameAt(n.beat * kDemoSecondsPerBeat, sampleRate);
        on.status = 0x90;
        on.data1 = n.note;
        on.data2 = static_cast<std::uint8_t>(std::max(1L, std::lround(n.velocity * level)));
        ScheduledEvent off = on;
        off.frame =
            frameAt((n.beat + n.length - kDemoReleaseGapBeats) * kDemoSecondsPerBeat, sampleRate);
        off.status = 0x80;
        off.data2 = 64;
        schedule.push_back(on);
        schedule.push_back(off);
    }
    // Program switches were put first, so they come before the notes of their frame.
    std::stable_sort(
        schedule.begin(), schedule.end(),
        [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.frame < b.frame; });
    return schedule;
}

bool writeBenchMidi(const std::string& path, std::string& error) {
    constexpr int kPpqn = 480;
    constexpr int kBeats = 360;       // three minutes at 120 beats a minute
    constexpr int kNotesPerOnset = 2; // an onset every half beat...
    constexpr int kHeldHalfBeats = 8; // ...each note held four beats: 16 notes sounding
    const std::uint8_t chords[4][8] = {
        {48, 52, 55, 60, 64, 67, 72, 76}, // C
        {45, 52, 57, 60, 64, 69, 72, 76}, // A minor
        {41, 53, 57, 60, 65, 69, 72, 77}, // F
        {43, 50, 55, 59, 62, 67, 71, 74}, // G
    };
    struct TimedBytes {
        int pulses;
        int order; // note-offs before note-ons at the same time
        std::uint8_t status, note, velocity;
    };
    std::vector<TimedBytes> events;
    const int halfBeat = kPpqn / 2;
    for (int onset = 0; onset < kBeats * 2 - kHeldHalfBeats; ++onset) {
        const auto& chord = chords[(onset / 8) % 4];
        for (int k = 0; k < kNotesPerOnset; ++k) {
            const std::uint8_t note = chord[(onset * 3 + k * 5) % 8];
            const auto velocity = static_cast<std::uint8_t>(60 + (onset * 7 + k * 13) % 50);
            const int start = onset * halfBeat;
            // Released a little early so that the ~30 ms fade is over before the next onset.
            const int end = start + kHeldHalfBeats * halfBeat - kPpqn / 10;
            events.push_back({start, 1, 0x90, note, velocity});
            events.push_back({end, 0, 0x80, note, 64});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const TimedBytes& a, const TimedBytes& b) {
        return a.pulses != b.pulses ? a.pulses < b.pulses : a.order < b.order;
    });

    GlibMessageCapture capture;
    SmfPointer smf(smf_new());
    if (!smf || smf_set_ppqn(smf.get(), kPpqn) != 0) {
        error = "cannot make a MIDI file in memory";
        return false;
    }
    smf_track_t* track = smf_track_new();
    if (track == nullptr) {
        error = "cannot make a MIDI track in memory";
        return false;
    }
    smf_add_track(smf.get(), track); // the file owns the track from here on
    for (const TimedBytes& e : events) {
        smf_event_t* event = smf_event_new_from_bytes(e.status, e.note, e.velocity);
        if (event == nullptr) {
            error = "cannot make a MIDI event";
            return false;
        }
        smf_track_add_event_pulses(track, event, e.pulses);
    }
    if (smf_track_add_eot_pulses(track, kBeats * kPpqn) != 0 ||
        smf_save(smf.get(), path.c_str()) != 0) {
        error = "cannot write " + path +
                (capture.error().empty() ? std::string() : ": " + capture.error());
        return false;
    }
    return true;
}

} // namespace render
