// Writing the rendered stereo stream to a WAV file through libsndfile: a temporary file
// beside the destination that becomes the destination only when everything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// libsndfile's file handle (SNDFILE), declared here to keep its header out of users.
struct sf_private_tag;

namespace render {

enum class SampleFormat { Float32, Pcm24, Pcm16 };

// "32-bit float", "24-bit", "16-bit".
const char* formatName(SampleFormat format);

// What the written samples looked like, both channels together.
struct OutputLevels {
    double peak = 0.0;              // largest magnitude before any conversion
    std::int64_t overFullScale = 0; // samples with magnitude above 1.0
    std::int64_t clipped = 0;       // PCM samples limited to the format's range
    std::int64_t frames = 0;
};

// Quantises float samples to 16-bit with triangular dither from a fixed-seed generator,
// so that the same input always gives the same file.
class Dither16 {
  public:
    // Answers the 16-bit value and counts a clip when the result had to be limited.
    std::int16_t quantise(float sample, std::int64_t& clipped);

  private:
    std::uint32_t nextRandom();
    std::uint32_t state = 0x2545F491u;
};

// [main thread] Rounds to 24-bit with limiting; answers the value in the top 24 bits of
// an int, the way libsndfile takes 24-bit data.
std::int32_t quantise24(float sample, std::int64_t& clipped);

// One WAV being written. The temporary file is removed when the object goes without
// commit() having succeeded (error, exception, interruption).
class WavOutput {
  public:
    // [main thread] Creates the temporary file beside path; null with error set on failure.
    static std::unique_ptr<WavOutput> create(const std::string& path, int sampleRate,
                                             SampleFormat format, std::string& error);
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // [main thread] Appends frames of the two channels.
    bool write(const float* left, const float* right, std::size_t frames, std::string& error);
    // [main thread] Finishes the file and renames it to the destination (replacing it).
    bool commit(std::string& error);

    const OutputLevels& levels() const { return measured; }
    const std::string& temporaryPath() const { return temporary; }

  private:
    struct FileCloser {
        void operator()(sf_private_tag* file) const;
    };
    WavOutput(std::string destination, std::string temporary, SampleFormat format);
    void removeTemporary();

    std::string destination;
    std::string temporary;
    SampleFormat format;
    std::unique_ptr<sf_private_tag, FileCloser> file;
    Dither16 dither;
    OutputLevels measured;
    std::vector<float> interleavedFloat;
    std::vector<std::int32_t> interleavedInt;
    std::vector<std::int16_t> interleavedShort;
    bool committed = false;
};

} // namespace render
