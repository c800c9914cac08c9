// Writing the rendered stereo stream: WAV, FLAC, Ogg Vorbis or AIFF files through libsndfile,
// by way of a temporary file beside the destination that takes its place only when
// everything is written; or a WAV stream to standard output, a device or a FIFO.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// libsndfile's file handle (SNDFILE), declared here to keep its header out of users.
struct sf_private_tag;

namespace render {

enum class SampleFormat { Float32, Pcm24, Pcm16 };
enum class FileType { Wav, Flac, Ogg, Aiff };

// "32-bit float", "24-bit", "16-bit".
const char* formatName(SampleFormat format);
// "WAV", "FLAC", "Ogg Vorbis", "AIFF".
const char* typeName(FileType type);

// The type a file name's extension asks for (any case); false for others.
bool typeFromName(const std::string& path, FileType& type);
// The extensions typeFromName knows, for messages.
const char* knownExtensions();

// The sample format for a type: the one asked for, or the type's default (float for WAV and
// AIFF, 24-bit for FLAC). Answers false with error when the type cannot hold it.
bool formatForType(FileType type, std::optional<SampleFormat> asked, SampleFormat& format,
                   std::string& error);

// What to write.
struct OutputSpec {
    FileType type = FileType::Wav;
    SampleFormat format = SampleFormat::Float32;
    int sampleRate = 44100;
    double gain = 1.0;           // applied to every sample before conversion
    std::int64_t mostFrames = 0; // an upper bound of the length, to pick RF64 past 4 GiB
};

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
    // The same for frames of two channels, written interleaved (left first) to out: the
    // same values and the same generator state as quantising sample by sample in that order.
    void quantiseFrames(const float* left, const float* right, std::size_t frames,
                        std::int16_t* out, std::int64_t& clipped);

  private:
    std::uint32_t nextRandom();
    std::uint32_t state = 0x2545F491u;
    std::vector<std::uint32_t> draws; // one block's random values, in sample order
};

// [main thread] Rounds to 24-bit with limiting; answers the value in the top 24 bits of
// an int, the way libsndfile takes 24-bit data.
std::int32_t quantise24(float sample, std::int64_t& clipped);

// Where a path leads: "-" is standard output; devices, FIFOs and sockets are written as
// streams; regular files (or the targets of symbolic links) through a temporary file.
enum class Destination { StandardOutput, Stream, File };
// [main thread] path's destination kind; resolved is the file to replace for a File (the
// final target of a chain of symbolic links).
Destination destinationOf(const std::string& path, std::string& resolved);

// One output being written. A temporary file is removed when the object goes without
// commit() having succeeded (error, exception, interruption).
class AudioOutput {
  public:
    // [main thread] Opens the output for path ("-": standard output); null with error set on
    // failure. Streams take only WAV. The caller owns the answer.
    static std::unique_ptr<AudioOutput> create(const std::string& path, const OutputSpec& wanted,
                                               std::string& error);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // [main thread] Appends frames of the two channels, times the gain.
    bool write(const float* left, const float* right, std::size_t frames, std::string& error);
    // [main thread] Finishes the file and renames it to the destination (replacing it).
    bool commit(std::string& error);

    const OutputLevels& levels() const { return measured; }
    // Empty when writing straight to the destination.
    const std::string& temporaryPath() const { return temporary; }

  private:
    struct FileCloser {
        void operator()(sf_private_tag* file) const;
    };
    class BufferedFile;
    AudioOutput(std::string destination, const OutputSpec& wanted);
    void removeTemporary();
    bool writeStream(std::size_t frames, std::string& error);
    bool flushStream(std::string& error);

    std::string destination; // as the user named it, for messages
    std::string target;      // the file replaced on commit
    std::string temporary;
    OutputSpec wanted;
    // libsndfile writes through it in large pieces; declared first so that the file, which
    // writes its header when closed, goes before it.
    std::unique_ptr<BufferedFile> sink;
    std::unique_ptr<sf_private_tag, FileCloser> file;
    int streamDescriptor = -1; // WAV written by hand to a stream
    bool ownsStream = false;
    std::vector<unsigned char> streamBytes;
    Dither16 dither;
    OutputLevels measured;
    std::vector<float> scaledLeft;
    std::vector<float> scaledRight;
    std::vector<float> interleavedFloat;
    std::vector<std::int32_t> interleavedInt;
    std::vector<std::int16_t> interleavedShort;
    bool committed = false;
};

// Gives every page of an Ogg stream the same serial number (with its checksum redone): the
// encoder picks a random one, which would make each render's bytes differ.
bool fixOggSerial(std::vector<unsigned char>& bytes);

} // namespace render
