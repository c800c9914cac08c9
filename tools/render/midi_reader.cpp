// Standard MIDI File reading: chunks, track events, the tempo map and exact event times.
#include "tools/render/midi_reader.h"

#include <algorithm>
#include <cstring>

namespace render {

namespace {

constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000; // 120 beats a minute
// The progress callback is called at most once per 65536 bytes of track data, plus once at the
// end.
constexpr std::size_t kProgressStep = std::size_t{1} << 16;

// Standard MIDI File numbers are big-endian; RIFF chunk lengths (littleEndian32) are
// little-endian.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t littleEndian32(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}

// Two upper-case hex digits after "0x", e.g. 244 gives "0xF4", for naming status bytes in
// messages.
std::string hexByte(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

// tick counts in the owning track's own ticks; track is the 1-based track number.
struct TempoChange {
    std::int64_t tick;
    std::uint32_t track;
    std::uint32_t microsecondsPerQuarter;
};

// Half-open ranges into song.events and tempos holding what readTrack added for one track, and the
// tick the track ends at, so timeTracks can time each track apart.
struct TrackSpan {
    std::size_t firstEvent;
    std::size_t endEvent;
    std::size_t firstTempo;
    std::size_t endTempo;
    std::int64_t endTick;
};

enum class Quantity { Read, Cut, TooLong };

// A variable-length quantity: at most four bytes of seven bits each.
Quantity readQuantity(const unsigned char* data, std::size_t end, std::size_t& at,
                      std::uint32_t& value) {
    // Seven bits per byte, most significant first, until a byte with a clear top bit: 0x81 0x00
    // gives 128. Four bytes all with the top bit set give TooLong; running into end gives Cut. at
    // is left past the bytes consumed.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return Quantity::Cut;
        const unsigned char byte = data[at++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) return Quantity::Read;
    }
    return Quantity::TooLong;
}

// read() checks the header and hands each MTrk chunk to readTrack, which appends events timed in
// ticks and collects tempo changes; timeTracks then turns every tick into a time in exact integer
// units (unitsPerSecond of them a second) and merges the tracks, so no rounding happens before
// songFrame.
class Reader {
  public:
    Reader(const unsigned char* data, std::size_t size, Song& song, std::string& problem,
           const ReadProgress& progress)
        : data(data), size(size), song(song), problem(problem), progress(progress) {}

    ReadStatus read();

  private:
    ReadStatus readTrack(std::size_t begin, std::size_t end, std::uint32_t track);
    bool refuse(const std::string& reason) {
        problem = reason;
        return false;
    }
    bool quantity(std::size_t end, std::size_t& at, std::uint32_t& value, std::uint32_t track);
    bool timeTracks();
    // The time of tick within the tempo segments; false (with problem set) past the limit.
    bool timeOf(std::int64_t tick, std::int64_t& time);
    void startSegments(std::int64_t offset);
    void addTempo(const TempoChange& tempo);

    const unsigned char* data;
    std::size_t size;
    Song& song;
    std::string& problem;
    const ReadProgress& progress;
    // Starting one step in, a file under 64 KiB gets only the final report from read().
    std::size_t nextReport = kProgressStep;
    // Added to offsets in messages so byte positions count from the start of the whole file.
    std::size_t origin = 0; // where data starts in the file (inside a RIFF wrapper)

    unsigned format = 0;
    bool smpte = false;
    std::int64_t pulsesPerQuarter = 0;
    std::int64_t unitsPerTick = 1; // with SMPTE time
    // kMaxSongSeconds × unitsPerSecond; timeOf refuses any time beyond it.
    std::int64_t limit = 0;        // the latest time accepted
    std::vector<TempoChange> tempos;
    std::vector<TrackSpan> tracks;

    // From tick on, a tick's time is time + (tick − segment tick) × microsecondsPerQuarter; the
    // first segment begins at tick 0.
    struct Segment {
        std::int64_t tick;
        std::int64_t time;
        std::uint32_t microsecondsPerQuarter;
    };
    std::vector<Segment> segments;
    // Index of the segment that held the last tick timed; it only moves forward, so ticks must be
    // timed in non-decreasing order within a track.
    std::size_t cursor = 0;
};

bool Reader::quantity(std::size_t end, std::size_t& at, std::uint32_t& value, std::uint32_t track) {
    const std::size_t start = at;
    switch (readQuantity(data, end, at, value)) {
    case Quantity::Read:
        return true;
    case Quantity::Cut:
        return refuse("track " + std::to_string(track) +
                      " ends in the middle of an event (truncated file?)");
    case Quantity::TooLong:
        break;
    }
    // TooLong names the byte where the number began, not where reading stopped.
    return refuse("the variable-length number at byte " + std::to_string(origin + start) +
                  " (track " + std::to_string(track) + ") is longer than four bytes");
}

ReadStatus Reader::readTrack(std::size_t begin, std::size_t end, std::uint32_t track) {
    // The track's ranges start at the current ends of events and tempos; their ends are filled in
    // after the loop.
    TrackSpan span{song.events.size(), 0, tempos.size(), 0, 0};
    std::int64_t tick = 0;
    std::int64_t lastEventTick = 0;
    bool ended = false;
    // 0 means no running status yet: a data byte first in a track is refused.
    unsigned char running = 0;
    std::size_t at = begin;
    const std::string where = " (track " + std::to_string(track) + ")";
    const auto cut = [&] {
        return refuse("track " + std::to_string(track) +
                      " ends in the middle of an event (truncated file?)");
    };

    // The loop ends at the chunk's end or at an end-of-track meta event; bytes after that event
    // are skipped.
    while (at < end && !ended) {
        if (at >= nextReport) {
            nextReport = at + kProgressStep;
            if (progress && !progress(at, size)) return ReadStatus::Stopped;
        }
        std::uint32_t delta = 0;
        if (!quantity(end, at, delta, track)) return ReadStatus::Refused;
        // Padding after the last event: a time with nothing to happen at it.
        if (at >= end) break;
        tick += delta;
        const std::size_t eventStart = at;
        unsigned char status = data[at];
        // A byte with the top bit set is a new status; otherwise the byte is the first data byte
        // and the previous channel status applies.
        if (status >= 0x80) {
            ++at;
        } else if (running == 0) {
            refuse("the event at byte " + std::to_string(origin + eventStart) + where +
                   " has no status byte");
            return ReadStatus::Refused;
        } else {
            status = running;
        }

        if (status < 0xF0) {
            const unsigned kind = status & 0xF0u;
            // Program change (Cx) and channel pressure (Dx) carry one data byte, all other channel
            // messages two.
            const std::size_t length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            // Compared as length > end − at, which cannot overflow as at + length might.
            if (length > end - at) {
                cut();
                return ReadStatus::Refused;
            }
            SongEvent event;
            // Holds ticks for now; timeTracks rewrites it as a time in units.
            event.time = tick;
            event.status = status;
            event.data1 = data[at];
            event.data2 = length == 2 ? data[at + 1] : 0;
            if (event.data1 >= 0x80 || event.data2 >= 0x80) {
                refuse("the channel message at byte " + std::to_string(origin + eventStart) +
                       where + " has a data byte above 127");
                return ReadStatus::Refused;
            }
            at += length;
            // Only channel messages set running status; system and meta events leave it as it was.
            running = status;
            song.events.push_back(event);
            lastEventTick = tick;
            continue;
        }

        std::uint32_t length = 0;
        unsigned metaType = 0;
        if (status == 0xFF) {
            if (at >= end) {
                cut();
                return ReadStatus::Refused;
            }
            metaType = data[at++];
        } else if (status != 0xF0 && status != 0xF7) {
            refuse("the status byte " + hexByte(status) + " at byte " +
                   std::to_string(origin + eventStart) + where +
                   " is a system message that files cannot carry");
            return ReadStatus::Refused;
        }
        // System exclusive (whole, in packets, or F7 escapes) and meta events: a length and
        // bytes. Running status survives them, as players allow.
        if (!quantity(end, at, length, track)) return ReadStatus::Refused;
        if (length > end - at) {
            refuse("the event at byte " + std::to_string(origin + eventStart) + where +
                   " runs past the end of its track (truncated file?)");
            return ReadStatus::Refused;
        }
        // FF 2F ends the track; its delta time counts toward the track's end.
        if (status == 0xFF && metaType == 0x2F) {
            ended = true;
        } else if (status == 0xFF && metaType == 0x51 && length >= 3) {
            const std::uint32_t micros =
                (std::uint32_t{data[at]} << 16) | (std::uint32_t{data[at + 1]} << 8) | data[at + 2];
            // A zero tempo would make every later tick happen at the same moment, so it is dropped
            // with a warning.
            if (micros == 0)
                song.warnings.push_back("ignored a tempo of zero microseconds a beat" + where);
            else
                tempos.push_back({tick, track, micros});
        }
        at += length;
        lastEventTick = tick;
    }
    span.endEvent = song.events.size();
    span.endTempo = tempos.size();
    // The tick of the last event read, the end-of-track event included; padding deltas after it
    // add nothing.
    span.endTick = ended ? tick : lastEventTick;
    tracks.push_back(span);
    return ReadStatus::Read;
}

// offset is where the track's time starts: 0 for a shared map, the previous track's end for format
// 2.
void Reader::startSegments(std::int64_t offset) {
    segments.clear();
    segments.push_back({0, offset, kDefaultMicrosecondsPerQuarter});
    cursor = 0;
}

// SMPTE time ignores tempo: tick × unitsPerTick, e.g. tick 10 at 29.97 fps is 10010 units.
// Otherwise upper_bound from the cursor finds the first segment starting after tick, and the one
// before it holds tick; at 480 ticks a quarter and 500000 µs, tick 960 gives 480,000,000 units,
// one second.
bool Reader::timeOf(std::int64_t tick, std::int64_t& time) {
    // 128 bits hold tick × microseconds, which may pass 64 bits before the limit check.
    __int128 exact;
    if (smpte) {
        exact = static_cast<__int128>(tick) * unitsPerTick + segments.front().time;
    } else {
        if (cursor + 1 < segments.size() && segments[cursor + 1].tick <= tick)
            cursor = static_cast<std::size_t>(
                std::upper_bound(segments.begin() + static_cast<std::ptrdiff_t>(cursor),
                                 segments.end(), tick,
                                 [](std::int64_t t, const Segment& s) { return t < s.tick; }) -
                segments.begin() - 1);
        const Segment& s = segments[cursor];
        exact = static_cast<__int128>(tick - s.tick) * s.microsecondsPerQuarter + s.time;
    }
    if (exact > limit)
        return refuse("the file lasts more than " + std::to_string(kMaxSongSeconds / 3600) +
                      " hours, the longest it may play");
    time = static_cast<std::int64_t>(exact);
    return true;
}

// A tempo at the segment's own tick replaces its rate, so the later of equal-tick tempos wins;
// otherwise a segment starts where that tick falls in the last one, e.g. 250000 at tick 960 after
// the default gives {960, 480000000, 250000}.
void Reader::addTempo(const TempoChange& tempo) {
    Segment& last = segments.back();
    if (tempo.tick == last.tick) {
        last.microsecondsPerQuarter = tempo.microsecondsPerQuarter;
        return;
    }
    const __int128 exact =
        static_cast<__int128>(tempo.tick - last.tick) * last.microsecondsPerQuarter + last.time;
    // Past the limit nothing can be timed anyway: keep the number in range.
    const std::int64_t time = exact > limit ? limit + 1 : static_cast<std::int64_t>(exact);
    segments.push_back({tempo.tick, time, tempo.microsecondsPerQuarter});
}

bool Reader::timeTracks() {
    // Format 2 tracks are separate sequences played one after another, each with its own tempo map
    // starting at the previous track's end.
    const bool oneAfterAnother = format == 2;
    // The stable sort keeps track order among equal ticks, so addTempo's replacement lets the
    // later track win.
    if (!oneAfterAnother) {
        // One tempo map for all tracks; at equal ticks the later track's tempo wins.
        std::stable_sort(
            tempos.begin(), tempos.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        startSegments(0);
        // SMPTE files keep tempo events out of the map: their time does not depend on tempo.
        if (!smpte)
            for (const TempoChange& tempo : tempos)
                addTempo(tempo);
    }
    std::int64_t offset = 0;
    song.end = 0;
    for (const TrackSpan& track : tracks) {
        if (oneAfterAnother) {
            startSegments(offset);
            if (!smpte)
                for (std::size_t t = track.firstTempo; t < track.endTempo; ++t)
                    addTempo(tempos[t]);
        }
        cursor = 0; // each track's ticks start over
        for (std::size_t e = track.firstEvent; e < track.endEvent; ++e)
            if (!timeOf(song.events[e].time, song.events[e].time)) return false;
        std::int64_t end = 0;
        if (!timeOf(track.endTick, end)) return false;
        // A track ends no earlier than its last event, so song.end covers every event.
        if (track.endEvent > track.firstEvent)
            end = std::max(end, song.events[track.endEvent - 1].time);
        song.end = std::max(song.end, end);
        // Used only by format 2, where the next track starts here.
        offset = end;
    }
    // Tracks are in order each; merged by time, equal times keep the earlier track first. A
    // file in order already (one track, say) needs no merge and no merge buffer.
    const auto earlier = [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; };
    if (!std::is_sorted(song.events.begin(), song.events.end(), earlier))
        std::stable_sort(song.events.begin(), song.events.end(), earlier);
    return true;
}

ReadStatus Reader::read() {
    // Reset first so a refused or stopped read leaves none of an earlier song behind.
    song = Song{};
    if (size > kMaxMidiFileBytes) {
        refuse("the file is larger than " + std::to_string(kMaxMidiFileBytes >> 20) +
               " MiB, more than any MIDI file needs");
        return ReadStatus::Refused;
    }
    // A RIFF MIDI file carries a Standard MIDI File in its "data" chunk.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
        std::size_t at = 12;
        bool found = false;
        while (!found && size - at >= 8) {
            const std::uint32_t length = littleEndian32(data + at + 4);
            // Written as length > size − at − 8, which cannot overflow; size − at ≥ 8 holds from
            // the loop test.
            if (length > size - at - 8) break;
            if (std::memcmp(data + at, "data", 4) == 0) {
                origin = at + 8;
                data += at + 8;
                size = length;
                found = true;
            } else {
                // The (length & 1) adds the pad byte after an odd-length body.
                at += 8 + length + (length & 1u);
                if (at > size) break;
            }
        }
        if (!found) {
            refuse("a RIFF MIDI file without a complete data chunk");
            return ReadStatus::Refused;
        }
    }
    // 14 bytes: "MThd", its length, and the six bytes of format, track count and division.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        refuse("not a Standard MIDI File (no MThd header)");
        return ReadStatus::Refused;
    }
    const std::uint32_t headerLength = bigEndian32(data + 4);
    // A header longer than six bytes is accepted; its extra bytes are skipped, since tracks start
    // at 8 + headerLength.
    if (headerLength < 6 || headerLength > size - 8) {
        refuse("the MThd header's length is wrong");
        return ReadStatus::Refused;
    }
    format = (unsigned{data[8]} << 8) | data[9];
    const unsigned tracksNamed = (unsigned{data[10]} << 8) | data[11];
    const unsigned division = (unsigned{data[12]} << 8) | data[13];
    if (format > 2) {
        refuse("unknown Standard MIDI File format " + std::to_string(format) +
               " (known: 0, 1 and 2)");
        return ReadStatus::Refused;
    }
    if (tracksNamed == 0) {
        refuse("the file has no tracks");
        return ReadStatus::Refused;
    }
    // The high byte is the frame rate negated in two's complement: 0xE7 (231) gives 256 − 231 = 25
    // fps; the low byte is ticks per frame.
    if ((division & 0x8000u) != 0) {
        smpte = true;
        const int framesPerSecond = 256 - static_cast<int>(division >> 8);
        const std::int64_t ticksPerFrame = division & 0xFFu;
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
            framesPerSecond != 30) {
            refuse("unknown SMPTE frame rate " + std::to_string(framesPerSecond) +
                   " (known: 24, 25, 29.97 and 30)");
            return ReadStatus::Refused;
        }
        if (ticksPerFrame == 0) {
            refuse("the header gives zero ticks per SMPTE frame");
            return ReadStatus::Refused;
        }
        // 29 stands for 30000/1001 frames a second (drop-frame time).
        song.unitsPerSecond =
            framesPerSecond == 29 ? 30000 * ticksPerFrame : framesPerSecond * ticksPerFrame;
        unitsPerTick = framesPerSecond == 29 ? 1001 : 1;
    } else {
        pulsesPerQuarter = division;
        if (pulsesPerQuarter == 0) {
            refuse("the header gives zero pulses per quarter note");
            return ReadStatus::Refused;
        }
        // One unit is 1/ppq of a microsecond, e.g. 480 pulses per quarter gives 480,000,000 units
        // a second.
        song.unitsPerSecond = pulsesPerQuarter * 1000000;
    }
    limit = kMaxSongSeconds * song.unitsPerSecond;

    unsigned tracksFound = 0;
    std::size_t at = 8 + headerLength;
    // Chunks not named MTrk are skipped by their length; tracks are numbered from 1, and anything
    // after the header's count of tracks is not read.
    while (at < size && tracksFound < tracksNamed) {
        if (size - at < 8) {
            refuse("the file ends inside a chunk header (truncated file?)");
            return ReadStatus::Refused;
        }
        const std::uint32_t length = bigEndian32(data + at + 4);
        if (length > size - at - 8) {
            refuse("a chunk runs past the end of the file (truncated file?)");
            return ReadStatus::Refused;
        }
        const std::size_t body = at + 8;
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            const ReadStatus status = readTrack(body, body + length, ++tracksFound);
            if (status != ReadStatus::Read) return status;
        }
        at = body + length;
    }
    if (tracksFound < tracksNamed) {
        refuse("the header names " + std::to_string(tracksNamed) + " tracks but the file holds " +
               std::to_string(tracksFound) + " (truncated file?)");
        return ReadStatus::Refused;
    }
    // A last report at 100%, which may still stop the read before timing.
    if (progress && !progress(size, size)) return ReadStatus::Stopped;
    return timeTracks() ? ReadStatus::Read : ReadStatus::Refused;
}

} // namespace

// On Refused or Stopped the events are dropped, so callers never get a partial list.
ReadStatus readSong(const unsigned char* data, std::size_t size, Song& song, std::string& problem,
                    const ReadProgress& progress) {
    Reader reader(data, size, song, problem, progress);
    const ReadStatus status = reader.read();
    if (status != ReadStatus::Read) song.events.clear();
    return status;
}

// Rounds time × rate / unitsPerSecond to the nearest frame, halves upward, as (2·time·rate + u) /
// 2u: at 3 units a second and 2 Hz, time 1 is 0.667 frames and gives (4 + 3) / 6 = 1.
std::int64_t songFrame(std::int64_t time, std::int64_t unitsPerSecond, int sampleRate) {
    const __int128 twice = static_cast<__int128>(time) * sampleRate * 2 + unitsPerSecond;
    return static_cast<std::int64_t>(twice / (static_cast<__int128>(unitsPerSecond) * 2));
}

} // namespace render
