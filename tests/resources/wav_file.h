// Reads the mono IEEE-float WAV files of the sound bank for the tests, walking the RIFF chunks.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace plomtrill::test {

// Holds the fmt chunk's fields as read and the data chunk's bytes taken as 32-bit floats; parseWav
// does not check formatTag, channels or bitsPerSample against that.
struct WavFile {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    // Stays empty unless a fact chunk of at least 4 bytes comes before the data chunk.
    std::optional<std::uint32_t> factFrames;
    std::vector<float> samples;
};

// An unreadable file yields an empty vector, which parseWav rejects because it is under 12 bytes.
inline std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian: the bytes 0x10 0x27 0x00 0x00 give 10000.
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Returns nothing if the file is not a well-formed RIFF/WAVE with fmt and data chunks.
inline std::optional<WavFile> parseWav(const std::vector<unsigned char>& bytes) {
    // The RIFF size counts every byte after its own 8-byte header, so a 44-byte file must store
    // 36.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 ||
        le32(bytes.data() + 4) + 8 != bytes.size()) {
        return std::nullopt;
    }
    WavFile wav;
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        const std::uint32_t size = le32(chunk + 4);
        // Compared by subtraction so a huge size cannot wrap pos + 8 + size; the loop condition
        // keeps bytes.size() - pos - 8 from going below zero.
        if (size > bytes.size() - pos - 8) return std::nullopt;
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            wav.formatTag = le16(body);
            wav.channels = le16(body + 2);
            wav.sampleRate = le32(body + 4);
            wav.byteRate = le32(body + 8);
            wav.blockAlign = le16(body + 12);
            wav.bitsPerSample = le16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
            wav.factFrames = le32(body);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk before any fmt chunk, or one that is not a whole number of floats,
            // fails the parse.
            if (!haveFormat || size % 4 != 0) return std::nullopt;
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), body, size); // the tests run on little-endian machines
            return wav;
        }
        // A chunk of size 5 is followed by one pad byte, so pos advances by 14.
        pos += 8 + size + (size & 1); // chunks are padded to even length
    }
    // Reached when no data chunk is found, including when fewer than 8 bytes are left after the
    // last chunk.
    return std::nullopt;
}

} // namespace plomtrill::test
