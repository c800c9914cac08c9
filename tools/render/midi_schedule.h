// What plomtrill-render plays, as a list of events at output frames: read from a
// Standard MIDI File, or the built-in demo phrase; and the benchmark's MIDI file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Reads a type 0 or 1 Standard MIDI File with libsmf. Keeps the channel messages (every
// track, every channel), a note-on with velocity 0 becoming a note-off, and places them
// at their frames with the file's tempo map. Answers false with error naming the problem,
// also for a file libsmf could read only in part; its lesser doubts go to warnings.
bool loadMidiFile(const std::string& path, int sampleRate, Schedule& schedule, std::string& error,
                  std::vector<std::string>* warnings = nullptr);
bool loadMidiData(const void* data, std::size_t size, int sampleRate, Schedule& schedule,
                  std::string& error, std::vector<std::string>* warnings = nullptr);

// The demo: eight bars in C major at 120 beats a minute, two bars on each program in turn
// (switching at section starts, with every voice silent) and a closing 16-note chord; with
// onlyProgram the same notes without switches, for one program.
Schedule demoSchedule(int sampleRate, std::optional<int> onlyProgram);

// Seconds into the demo at which the sections start; the first is played on the program
// chosen before resume.
std::vector<double> demoSectionStarts();

// Writes the benchmark's three-minute file: chords at 120 beats a minute keeping up to
// 16 notes sounding. Answers false with error when the file cannot be written.
bool writeBenchMidi(const std::string& path, std::string& error);

} // namespace render
