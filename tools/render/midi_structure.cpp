// Structural check of Standard MIDI File bytes: chunk and event bounds only.
#include "tools/render/midi_structure.h"

#include <cstdint>
#include <cstring>

namespace render {

namespace {

// Assembles four bytes, most significant first; for the bytes 00 00 00 06 it gives 6. The caller
// must make sure four bytes lie inside the data.
std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Reads a variable-length quantity of at most four bytes at data[at], within end.
bool readQuantity(const unsigned char* data, std::size_t end, std::size_t& at,
                  std::uint32_t& value) {
    // Each byte gives seven bits and a set high bit means another follows, so 81 00 yields 128. A
    // fourth byte that still has its high bit set fails, which keeps the value below 2^28.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const unsigned char byte = data[at++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) return true;
    }
    return false;
}

// Walks the events of one track from begin to end. runningStatus holds the last channel status, so
// that data that comes without a status byte can reuse it.
bool checkTrack(const unsigned char* data, std::size_t begin, std::size_t end,
                std::string& problem) {
    std::size_t at = begin;
    unsigned char runningStatus = 0;
    while (at < end) {
        std::uint32_t delta = 0;
        if (!readQuantity(data, end, at, delta)) {
            problem = "an event time runs past the end of its track";
            return false;
        }
        // A delta time must be followed by at least one byte, either a status byte or the first
        // data byte of running status.
        if (at >= end) {
            problem = "a track ends in the middle of an event";
            return false;
        }
        unsigned char status = data[at];
        // A byte below 0x80 is the first data byte under running status. It is not consumed here,
        // so the length below covers it.
        if (status >= 0x80) {
            ++at;
        } else if (runningStatus == 0) {
            problem = "an event has no status byte";
            return false;
        } else {
            status = runningStatus;
        }
        std::uint32_t length = 0;
        if (status == 0xFF) {
            if (at >= end) {
                problem = "a meta event runs past the end of its track";
                return false;
            }
            // Skips the meta type, then reads the meta event's length; the event's body is passed
            // over unchecked.
            ++at; // meta type
            if (!readQuantity(data, end, at, length)) {
                problem = "a meta event's length runs past the end of its track";
                return false;
            }
            // Meta and system-exclusive events end running status, so a data byte right after one
            // is refused at 476.
            runningStatus = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            if (!readQuantity(data, end, at, length)) {
                problem = "a system-exclusive length runs past the end of its track";
                return false;
            }
            runningStatus = 0;
        } else if (status >= 0xF0) {
            // Only 0xF0, 0xF7 and 0xFF reach this point as system bytes; every other byte from
            // 0xF1 to 0xFE is refused.
            problem = "a track holds a system message that files cannot carry";
            return false;
        } else {
            const unsigned char kind = status & 0xF0;
            // Program change and channel pressure carry one data byte, every other channel message
            // carries two. The values of the data bytes are not checked.
            length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            runningStatus = status;
        }
        // Compares with end - at instead of at + length, so a huge length cannot overflow. Here at
        // never exceeds end.
        if (length > end - at) {
            problem = "an event runs past the end of its track";
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace

bool checkMidiStructure(const unsigned char* data, std::size_t size, std::string& problem) {
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        problem = "not a Standard MIDI File (no MThd header)";
        return false;
    }
    const std::uint32_t headerLength = bigEndian32(data + 4);
    // Since size is at least 14 here, size - 8 cannot wrap. A header longer than 6 is accepted and
    // its extra bytes are skipped.
    if (headerLength < 6 || headerLength > size - 8) {
        problem = "the MThd header's length is wrong";
        return false;
    }
    // The track count is big-endian in bytes 10 and 11, after the format in bytes 8 and 9.
    const unsigned tracksNamed = (unsigned{data[10]} << 8) | data[11];
    unsigned tracksFound = 0;
    std::size_t at = 8 + headerLength;
    // Chunks that are not MTrk are skipped by their length and are not counted. Bytes after the
    // last named track are never examined.
    while (at < size && tracksFound < tracksNamed) {
        if (size - at < 8) {
            problem = "the file ends inside a chunk header (truncated file?)";
            return false;
        }
        const std::uint32_t length = bigEndian32(data + at + 4);
        if (length > size - at - 8) {
            problem = "a chunk runs past the end of the file (truncated file?)";
            return false;
        }
        const std::size_t body = at + 8;
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            if (!checkTrack(data, body, body + length, problem)) return false;
            ++tracksFound;
        }
        at = body + length;
    }
    // For example, a header naming 3 tracks in a file with only 2 MTrk chunks is refused here.
    if (tracksFound < tracksNamed) {
        problem = "the header names " + std::to_string(tracksNamed) +
                  " tracks but the file holds " + std::to_string(tracksFound) +
                  " (truncated file?)";
        return false;
    }
    return true;
}

} // namespace render
