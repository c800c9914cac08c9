// Reading a rendered audio file back in a test: rate, channels, type and both channels.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Filled by readWav. All numbers stay zero and both vectors stay empty when the file cannot be
// opened.
struct Wav {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// Lets unique_ptr close the libsndfile handle on every return path.
struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

inline Wav readWav(const std::string& path) {
    Wav wav;
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return wav;
    }
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    // libsndfile delivers samples interleaved, so the buffer holds frames times channels floats.
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file.get(), frames.data(), info.frames);
    // Steps one frame at a time and takes that frame's first two samples as left and right. For
    // example, stereo with 3 frames gives 6 floats and i = 0, 2, 4.
    for (std::size_t i = 0; i + 1 < frames.size(); i += static_cast<std::size_t>(info.channels)) {
        wav.left.push_back(frames[i]);
        wav.right.push_back(frames[i + 1]);
    }
    return wav;
}

// Returns the whole file as raw bytes, or an empty string when the file cannot be opened.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
