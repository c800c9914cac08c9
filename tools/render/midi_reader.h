// A reader of Standard MIDI Files: turns the bytes of a file into its channel messages at
// exact times, tolerant where players are (missing End-of-Track, unknown chunks, running
// status, type 2, SMPTE time) and strict where the data cannot be trusted. Linear in the
// file's size apart from the final ordering of the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace render {

// One channel message at an exact time of the song.
struct SongEvent {
    std::int64_t time = 0; // in Song::unitsPerSecond
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// What a file plays. Times are exact fractions of a second: time / unitsPerSecond.
struct Song {
    std::int64_t unitsPerSecond = 1;
    std::vector<SongEvent> events; // in play order; equal times keep track order
    std::int64_t end = 0;          // the latest End-of-Track (or event), never before an event
    std::vector<std::string> warnings;
};

// The longest song the reader accepts, and the largest file.
constexpr std::int64_t kMaxSongSeconds = 24 * 3600;
constexpr std::size_t kMaxMidiFileBytes = std::size_t{256} << 20;

// Called now and then while a file is read with the bytes read so far and in all; answering
// false stops the reading.
using ReadProgress = std::function<bool(std::size_t done, std::size_t total)>;

enum class ReadStatus { Read, Refused, Stopped };

// [any thread] Reads a Standard MIDI File (or one wrapped in a RIFF RMID chunk). Answers
// Refused with problem set to a reason for the user, Stopped when progress said so.
ReadStatus readSong(const unsigned char* data, std::size_t size, Song& song, std::string& problem,
                    const ReadProgress& progress = nullptr);

// The output frame of a song time at a rate, rounded to the nearest frame (halves up).
std::int64_t songFrame(std::int64_t time, std::int64_t unitsPerSecond, int sampleRate);

} // namespace render
