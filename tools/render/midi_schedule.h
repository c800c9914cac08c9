// What plomtrill-render plays, as a list of events at output frames: read from a
// Standard MIDI File, or the built-in demo phrase; and the benchmarks' MIDI files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/render/midi_reader.h"

namespace render {

enum class EventKind {
    Midi,   // a channel message sent with effProcessEvents
    Program // a program switch sent with effSetProgram between two process calls
};

struct ScheduledEvent {
    std::int64_t frame = 0;
    EventKind kind = EventKind::Midi;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    int program = 0; // for EventKind::Program

    bool operator==(const ScheduledEvent& other) const;
};

// Sorted by frame; events at the same frame stay in the order they were given.
using Schedule = std::vector<ScheduledEvent>;

// The output frame of a time: seconds × rate, rounded to the nearest frame.
std::int64_t frameAt(double seconds, int sampleRate);

// The channel messages the instrument does not act on, counted for the summary.
struct IgnoredEvents {
    std::int64_t controllers = 0;
    std::int64_t pitchBends = 0;
    std::int64_t aftertouch = 0;
};

// What a MIDI file gives the renderer at one rate.
struct MidiPlay {
    Schedule schedule;
    std::int64_t endFrame = 0; // where the song ends: after its last event and End-of-Track
    IgnoredEvents ignored;
    std::vector<std::string> warnings;
};

// A song's events at their frames: channel messages (a note-on with velocity 0 becoming a
// note-off), program changes as program switches at their frame.
MidiPlay playSong(const Song& song, int sampleRate);

// [main thread] Reads a Standard MIDI File from path ("-": standard input) and places its
// events at frames. Answers Refused with error naming the problem, Stopped when progress
// said so; progress also sees the reading of the bytes (with a total of 0).
ReadStatus readMidiFile(const std::string& path, int sampleRate, MidiPlay& play, std::string& error,
                        const ReadProgress& progress = nullptr);
ReadStatus readMidiData(const void* data, std::size_t size, int sampleRate, MidiPlay& play,
                        std::string& error, const ReadProgress& progress = nullptr);

// The demo: eight bars in C major at 120 beats a minute, two bars on each program in turn
// (switching at section starts, with every voice silent) and a closing 16-note chord; with
// onlyProgram the same notes without switches, for one program.
Schedule demoSchedule(int sampleRate, std::optional<int> onlyProgram);

// Seconds into the demo at which the sections start; the first is played on the program
// chosen before resume.
std::vector<double> demoSectionStarts();

enum class BenchPiece {
    ThreeMinutes, // chords at 120 beats a minute, two notes every half beat, 16 sounding
    Hour          // an hour of the same, eight times as dense: some 230,000 notes
};

// Writes a benchmark's MIDI file. Answers false with error when it cannot be written.
bool writeBenchMidi(const std::string& path, BenchPiece piece, std::string& error);

} // namespace render
