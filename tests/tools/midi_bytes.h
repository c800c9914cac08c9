// Building Standard MIDI Files byte by byte in a test: chunks, a header and tracks.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace midibytes {

using Bytes = std::vector<unsigned char>;

// Builds one chunk: the first four characters of id, then the body's length as a big-endian 32-bit
// number, then the body; a 6-byte body, for example, gets the length bytes 0 0 0 6.
inline Bytes chunk(const char* id, const Bytes& body) {
    Bytes bytes(id, id + 4);
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>((length >> shift) & 0xFF));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The six-byte header body holds the format as a 16-bit number whose high byte is always 0, then
// the track count and the division, both big-endian; a division such as 0xE728 keeps its high byte
// 0xE7, which marks SMPTE time.
inline Bytes header(int format, int tracks, int division) {
    return chunk("MThd",
                 {0, static_cast<unsigned char>(format), static_cast<unsigned char>(tracks >> 8),
                  static_cast<unsigned char>(tracks & 0xFF),
                  static_cast<unsigned char>((division >> 8) & 0xFF),
                  static_cast<unsigned char>(division & 0xFF)});
}

// A file of the given format and division with these track bodies.
inline Bytes file(int format, int division, const std::vector<Bytes>& tracks) {
    // The track count comes from tracks.size(), so the header always names exactly the MTrk chunks
    // appended after it.
    Bytes bytes = header(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& track : tracks) {
        const Bytes c = chunk("MTrk", track);
        bytes.insert(bytes.end(), c.begin(), c.end());
    }
    return bytes;
}

// Concatenates the parts in the order given, with no chunk framing added, so it can join events
// into one track body or chunks into one file.
inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

inline void save(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A zero delta and the meta event FF 2F with a zero length: End-of-Track.
const Bytes kEnd = {0, 0xFF, 0x2F, 0};

} // namespace midibytes
