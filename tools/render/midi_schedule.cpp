// Placing a song's events at frames, reading MIDI files from disk or standard input, the
// built-in demo phrase and the benchmark files.
#include "tools/render/midi_schedule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace render {

namespace {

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

MidiPlay playSong(const Song& song, int sampleRate) {
    MidiPlay play;
    play.schedule.reserve(song.events.size());
    for (const SongEvent& event : song.events) {
        ScheduledEvent scheduled;
        scheduled.frame = songFrame(event.time, song.unitsPerSecond, sampleRate);
        const unsigned kind = event.status & 0xF0u;
        if (kind == 0xC0) {
            scheduled.kind = EventKind::Program;
            scheduled.program = event.data1;
            play.schedule.push_back(scheduled);
            continue;
        }
        if (kind == 0xB0) ++play.ignored.controllers;
        if (kind == 0xE0) ++play.ignored.pitchBends;
        if (kind == 0xA0 || kind == 0xD0) ++play.ignored.aftertouch;
        scheduled.status = event.status;
        scheduled.data1 = event.data1;
        scheduled.data2 = event.data2;
        if (kind == 0x90 && scheduled.data2 == 0) {
            scheduled.status = static_cast<std::uint8_t>(0x80 | (scheduled.status & 0x0F));
            scheduled.data2 = 64; // the release velocity a keyboard without one sends
        }
        play.schedule.push_back(scheduled);
    }
    const std::int64_t lastEvent = play.schedule.empty() ? 0 : play.schedule.back().frame + 1;
    play.endFrame = std::max(lastEvent, songFrame(song.end, song.unitsPerSecond, sampleRate));
    play.warnings = song.warnings;
    return play;
}

ReadStatus readMidiData(const void* data, std::size_t size, int sampleRate, MidiPlay& play,
                        std::string& error, const ReadProgress& progress) {
    Song song;
    const ReadStatus status =
        readSong(static_cast<const unsigned char*>(data), size, song, error, progress);
    if (status == ReadStatus::Read) play = playSong(song, sampleRate);
    return status;
}

ReadStatus readMidiFile(const std::string& path, int sampleRate, MidiPlay& play, std::string& error,
                        const ReadProgress& progress) {
    const bool standardInput = path == "-";
    const int descriptor = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return ReadStatus::Refused;
    }
    struct Closer {
        int descriptor;
        bool owned;
        ~Closer() {
            if (owned) close(descriptor);
        }
    } closer{descriptor, !standardInput};

    const std::string tooLarge = "the file is larger than " +
                                 std::to_string(kMaxMidiFileBytes >> 20) +
                                 " MiB, more than any MIDI file needs";
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > kMaxMidiFileBytes) {
        error = tooLarge;
        return ReadStatus::Refused;
    }
    std::vector<unsigned char> bytes;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<unsigned char> chunk(std::size_t{1} << 20);
    for (;;) {
        if (progress && !progress(bytes.size(), 0)) return ReadStatus::Stopped;
        const ssize_t got = read(descriptor, chunk.data(), chunk.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue; // progress decides whether to go on
            error = std::strerror(errno);
            return ReadStatus::Refused;
        }
        // Standard input may be endless (/dev/zero): stop one byte past the limit.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxMidiFileBytes) {
            error = tooLarge;
            return ReadStatus::Refused;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return readMidiData(bytes.data(), bytes.size(), sampleRate, play, error, progress);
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

bool writeBenchMidi(const std::string& path, BenchPiece piece, std::string& error) {
    constexpr int kPpqn = 480;
    const bool hour = piece == BenchPiece::Hour;
    const int beats = hour ? 7200 : 360;                   // at 120 beats a minute
    const int onsetPulses = hour ? kPpqn / 16 : kPpqn / 2; // two notes at each onset...
    constexpr int kHeldOnsets = 8;                         // ...each held 8 onsets: 16 sounding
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
    const int onsets = beats * kPpqn / onsetPulses;
    const int onsetsPerChord = onsets / (beats / 2); // a chord every two beats
    for (int onset = 0; onset < onsets - kHeldOnsets; ++onset) {
        const auto& chord = chords[(onset / onsetsPerChord) % 4];
        for (int k = 0; k < 2; ++k) {
            const std::uint8_t note = chord[(onset * 3 + k * 5) % 8];
            const auto velocity = static_cast<std::uint8_t>(60 + (onset * 7 + k * 13) % 50);
            const int start = onset * onsetPulses;
            // Released a little early so that the ~30 ms fade is over when the voice is
            // needed again.
            const int end = start + kHeldOnsets * onsetPulses - (hour ? kPpqn / 16 : kPpqn / 10);
            events.push_back({start, 1, 0x90, note, velocity});
            events.push_back({end, 0, 0x80, note, 64});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const TimedBytes& a, const TimedBytes& b) {
        return a.pulses != b.pulses ? a.pulses < b.pulses : a.order < b.order;
    });

    std::vector<unsigned char> track;
    const auto quantity = [&track](std::uint32_t value) {
        unsigned char groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<unsigned char>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1)
            track.push_back(static_cast<unsigned char>(groups[--count] | 0x80));
        track.push_back(groups[0]);
    };
    int now = 0;
    for (const TimedBytes& e : events) {
        quantity(static_cast<std::uint32_t>(e.pulses - now));
        now = e.pulses;
        track.insert(track.end(), {e.status, e.note, e.velocity});
    }
    quantity(static_cast<std::uint32_t>(beats * kPpqn - now));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> file = {'M', 'T', 'h',        'd',          0,   0,   0,   6,  0, 0,
                                       0,   1,   kPpqn >> 8, kPpqn & 0xFF, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<unsigned char>((track.size() >> shift) & 0xFF));
    file.insert(file.end(), track.begin(), track.end());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                        &std::fclose);
    if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size() ||
        std::fclose(out.release()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace render
