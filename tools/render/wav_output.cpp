// WAV writing with libsndfile: sample conversion (16-bit TPDF dither, 24-bit rounding,
// limiting), level measurement and the temporary-file-then-rename protocol.
#include "tools/render/wav_output.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace render {

const char* formatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::Float32:
        return "32-bit float";
    case SampleFormat::Pcm24:
        return "24-bit";
    case SampleFormat::Pcm16:
        return "16-bit";
    }
    return "";
}

std::uint32_t Dither16::nextRandom() {
    // xorshift32: tiny, fixed across compilers and libraries, unlike std distributions.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::int16_t Dither16::quantise(float sample, std::int64_t& clipped) {
    // Two independent uniform values of one step each, from the halves of one draw:
    // triangular noise over ±1 step.
    const std::uint32_t random = nextRandom();
    const double a = static_cast<double>(random & 0xFFFFu) * (1.0 / 65536.0);
    const double b = static_cast<double>(random >> 16) * (1.0 / 65536.0);
    // A NaN sample becomes exactly zero, without dither; otherwise 1.0 is scaled to 32768 steps,
    // one past the largest 16-bit value.
    const double value = std::isnan(sample) ? 0.0 : static_cast<double>(sample) * 32768.0 + a - b;
    // Rounding half up, as floor(value + 0.5), by truncating a value made non-negative;
    // floor() is a library call on baseline x86-64 and this runs for every sample.
    const double shifted = value + 32768.5;
    // Example: 1.0 with zero noise gives value 32768 and shifted 65536.5, so it clips to 32767 and
    // is counted; -1.0 gives shifted 0.5, which truncates to 0 and returns -32768 without
    // clipping.
    if (shifted >= 65536.0) {
        ++clipped;
        return 32767;
    }
    if (shifted < 0.0) {
        ++clipped;
        return -32768;
    }
    return static_cast<std::int16_t>(static_cast<std::int32_t>(shifted) - 32768);
}

std::int32_t quantise24(float sample, std::int64_t& clipped) {
    const double value = std::isnan(sample) ? 0.0 : static_cast<double>(sample) * 8388608.0;
    // floor(value + 0.5) by truncation, as for 16 bits.
    const double shifted = value + 8388608.5;
    std::int32_t rounded;
    if (shifted >= 16777216.0) {
        ++clipped;
        rounded = 8388607;
    } else if (shifted < 0.0) {
        ++clipped;
        rounded = -8388608;
    } else {
        rounded = static_cast<std::int32_t>(shifted) - 8388608;
    }
    // Moves the 24-bit value to the top of the int, since sf_writef_int treats ints as 32-bit full
    // scale and keeps the upper 24 bits. Example: 0.5 gives 4194304, shifted 12582912.5, truncated
    // 12582912, rounded 4194304, written 1073741824.
    return rounded * 256;
}

void WavOutput::FileCloser::operator()(SNDFILE* handle) const {
    sf_close(handle);
}

WavOutput::WavOutput(std::string destination, std::string temporary, SampleFormat format)
    : destination(std::move(destination)), temporary(std::move(temporary)), format(format) {}

// Samples go to a temporary file from mkstemp; only commit renames it to path, so an unfinished or
// failed render leaves an existing destination as it was.
std::unique_ptr<WavOutput> WavOutput::create(const std::string& path, int sampleRate,
                                             SampleFormat format, std::string& error) {
    // Splits at the last slash: "out/a.wav" gives folder "out/" and name "a.wav", so the pattern
    // is "out/.a.wav.XXXXXX"; a bare name uses the current folder.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden and beside the destination: the final rename stays on one file system.
    std::string pattern = folder + "." + name + ".XXXXXX";
    // mkstemp rewrites the six X characters in place, so it needs a writable, null-terminated
    // copy; the filled-in name becomes the temporary path.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int descriptor = mkstemp(buffer.data());
    if (descriptor < 0) {
        error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<WavOutput> output(new WavOutput(path, std::string(buffer.data()), format));
    // mkstemp makes the file private; the finished WAV gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    switch (format) {
    case SampleFormat::Float32:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case SampleFormat::Pcm24:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        break;
    case SampleFormat::Pcm16:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    }
    // libsndfile owns the descriptor from here on, also when opening fails.
    output->file.reset(sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE));
    if (!output->file) {
        error = "cannot write " + output->temporary + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return output;
}

// Until commit succeeds, destruction closes the file and deletes the temporary one.
WavOutput::~WavOutput() {
    if (!committed) removeTemporary();
}

void WavOutput::removeTemporary() {
    file.reset();
    std::remove(temporary.c_str());
}

bool WavOutput::write(const float* left, const float* right, std::size_t frames,
                      std::string& error) {
    // Peak and overFullScale come from the unconverted floats, so they describe the render before
    // any clipping; the clipped count is added to only by the integer formats.
    for (std::size_t i = 0; i < frames; ++i) {
        for (const float sample : {left[i], right[i]}) {
            const double magnitude = std::fabs(static_cast<double>(sample));
            if (magnitude > measured.peak) measured.peak = magnitude;
            if (magnitude > 1.0) ++measured.overFullScale;
        }
    }
    measured.frames += static_cast<std::int64_t>(frames);

    // The interleaving buffers are members, so their memory is reused from block to block and
    // grows only when a longer block arrives.
    sf_count_t written = 0;
    const auto count = static_cast<sf_count_t>(frames);
    switch (format) {
    case SampleFormat::Float32:
        interleavedFloat.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            interleavedFloat[2 * i] = left[i];
            interleavedFloat[2 * i + 1] = right[i];
        }
        written = sf_writef_float(file.get(), interleavedFloat.data(), count);
        break;
    case SampleFormat::Pcm24:
        interleavedInt.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            interleavedInt[2 * i] = quantise24(left[i], measured.clipped);
            interleavedInt[2 * i + 1] = quantise24(right[i], measured.clipped);
        }
        written = sf_writef_int(file.get(), interleavedInt.data(), count);
        break;
    case SampleFormat::Pcm16:
        interleavedShort.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            interleavedShort[2 * i] = dither.quantise(left[i], measured.clipped);
            interleavedShort[2 * i + 1] = dither.quantise(right[i], measured.clipped);
        }
        written = sf_writef_short(file.get(), interleavedShort.data(), count);
        break;
    }
    // A short count is an error; the temporary file stays until destruction removes it.
    if (written != count) {
        error = "cannot write " + temporary + ": " + sf_strerror(file.get());
        return false;
    }
    return true;
}

bool WavOutput::commit(std::string& error) {
    if (committed) return true;
    // Releasing the handle first keeps the unique_ptr from closing it a second time, also when
    // sf_close fails; a later destruction then only deletes the temporary file.
    SNDFILE* handle = file.release();
    const int status = sf_close(handle);
    if (status != 0) {
        error = "cannot finish " + temporary + ": " + sf_error_number(status);
        return false;
    }
    // With the temporary file on the same file system, rename replaces an existing destination in
    // one step.
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + destination + ": " + std::strerror(errno);
        return false;
    }
    committed = true;
    return true;
}

} // namespace render
