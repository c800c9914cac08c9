// Audio file writing: sample conversion (16-bit TPDF dither, 24-bit rounding, limiting),
// level measurement, libsndfile files through a temporary file and rename, WAV streams.
#include "tools/render/audio_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only for x86-64 builds with GCC-style compilers; the AVX2 functions below are compiled
// with a per-function target attribute and chosen at run time by a CPU check, so the rest of the
// build needs no AVX2.
#define PLOMTRILL_RENDER_AVX2 1
#endif

namespace render {

namespace {

// Past this many bytes a WAV file needs RF64's 64-bit sizes (leaving room for the header).
constexpr std::uint64_t kRiffLimit = 0xFFFFFFFFull - 4096;

// Bytes of one sample, used for the size estimate in create() and for the stream header. Ogg
// counts as 4 because write() always hands it float samples, whatever format was asked for.
int bytesPerSample(FileType type, SampleFormat format) {
    if (type == FileType::Ogg) return 4;
    switch (format) {
    case SampleFormat::Float32:
        return 4;
    case SampleFormat::Pcm24:
        return 3;
    case SampleFormat::Pcm16:
        return 2;
    }
    // Reached only for a value outside the enum.
    return 4;
}

// Extension from the last dot, dot included and ASCII letters lowercased: "/m/Take.WAV" gives
// ".wav". A dot before the last slash belongs to a directory, so "/a.b/take" gives an empty
// string, as does a name with no dot; ".hidden" gives ".hidden".
std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Appends the low `count` bytes of value, least significant first; higher bytes are dropped, so
// 0x123456 with count 2 gives 0x56, 0x34.
void putLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// Writes all of bytes, retrying after signals and partial writes.
bool writeAll(int descriptor, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(descriptor, bytes, count);
        // Any error other than EINTR returns false with errno left as write() set it, which
        // flushStream() reports.
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// CRC-32 taken most significant bit first, starting from zero and with no final inversion. The
// 256-entry table of each byte's remainder is built once, on the first call.
std::uint32_t oggChecksum(const unsigned char* bytes, std::size_t count) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    // Each byte is folded into the top eight bits of the remainder, and one table lookup stands
    // for eight shift-and-reduce steps.
    for (std::size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

// The generator's step: xorshift32, linear in the bits of the state.
std::uint32_t xorshift(std::uint32_t state) {
    // Every step is a XOR of shifted copies, so a zero state stays zero: the generator needs a
    // non-zero seed.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Draws are made in runs of kStreams streams of kStreamDraws each: the streams' steps do not
// wait on each other, where one chain of draws waits on every step.
constexpr std::size_t kStreams = 8;
// One run is 8 × 64 = 512 draws, which is 256 stereo frames.
constexpr std::size_t kStreamDraws = 64;

// kStreamDraws steps at once: as the step is linear, the image of a state is the XOR of the
// images of its four bytes.
struct Jump {
    // byteImages[b][v] is the state reached after kStreamDraws steps from a state whose byte b is
    // v and whose other bytes are zero.
    std::array<std::array<std::uint32_t, 256>, 4> byteImages{};
    // The step distributes over XOR, so 64 steps from 0x11223344 equal byteImages[0][0x44] ^
    // byteImages[1][0x33] ^ byteImages[2][0x22] ^ byteImages[3][0x11]: four lookups in place of 64
    // steps.
    std::uint32_t operator()(std::uint32_t state) const {
        return byteImages[0][state & 0xFF] ^ byteImages[1][(state >> 8) & 0xFF] ^
               byteImages[2][(state >> 16) & 0xFF] ^ byteImages[3][state >> 24];
    }
};

// Built once on first use: 4 × 256 entries of 64 steps each.
const Jump& streamJump() {
    static const Jump jump = [] {
        Jump made;
        for (std::size_t byte = 0; byte < 4; ++byte)
            for (std::uint32_t value = 0; value < 256; ++value) {
                std::uint32_t state = value << (8 * byte);
                for (std::size_t step = 0; step < kStreamDraws; ++step)
                    state = xorshift(state);
                made.byteImages[byte][value] = state;
            }
        return made;
    }();
    return jump;
}

// One sample with one random draw: triangular noise of ±1 step from the draw's two halves,
// rounded half up by truncating a value made non-negative (floor() is a library call on
// baseline x86-64), limited to the 16-bit range.
std::int16_t ditherSample(float sample, std::uint32_t random, std::int64_t& clipped) {
    // a and b are uniform in [0, 1) in steps of 1/65536; their difference is triangular over (-1,
    // 1), one 16-bit step either way.
    const double a = static_cast<double>(random & 0xFFFFu) * (1.0 / 65536.0);
    const double b = static_cast<double>(random >> 16) * (1.0 / 65536.0);
    // A NaN sample becomes 0 with no dither added. Full scale is 32768, so +1.0 lands one step
    // above the largest code and is limited.
    const double value = std::isnan(sample) ? 0.0 : static_cast<double>(sample) * 32768.0 + a - b;
    // Adding 32768.5 turns floor(value + 0.5) into truncation of a non-negative number: value -0.3
    // gives 32768.2, truncated 32768, minus 32768 is 0; value -0.7 gives 32767.8, which ends as
    // -1.
    const double shifted = value + 32768.5;
    // Here the rounded value would be 32768 or more: sample 1.0 with a = b gives 65536.5, limited
    // to 32767.
    if (shifted >= 65536.0) {
        ++clipped;
        return 32767;
    }
    // Only values rounding below -32768 land here; sample -1.0 with a = b gives 0.5, which is
    // exactly -32768 and is not counted.
    if (shifted < 0.0) {
        ++clipped;
        return -32768;
    }
    return static_cast<std::int16_t>(static_cast<std::int32_t>(shifted) - 32768);
}

#if defined(__SSE2__)
// xorshift for four states at once.
__m128i xorshiftLanes(__m128i state) {
    // The same three shifts as xorshift(), applied to each 32-bit lane.
    state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
    state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
    return _mm_xor_si128(state, _mm_slli_epi32(state, 5));
}

// ditherSample for two samples in double lanes, bit for bit: the same arithmetic in the same
// order, with the limits taken by the saturating pack (the value clamped first to a range
// where truncation is exact). Answers the lanes' 32-bit values in the low half and counts
// each clipped lane in its 64-bit lane of clips (an all-ones mask subtracted).
__m128i ditherPair(__m128d samples, __m128i randoms, __m128i& clips) {
    const __m128d scale = _mm_set1_pd(1.0 / 65536.0);
    // _mm_cvtepi32_pd converts only the two low 32-bit lanes, so this pair uses randoms[0] and
    // randoms[1]. The mask and the 16-bit shift leave values below 65536, which convert exactly.
    const __m128d a =
        _mm_mul_pd(_mm_cvtepi32_pd(_mm_and_si128(randoms, _mm_set1_epi32(0xFFFF))), scale);
    const __m128d b = _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_epi32(randoms, 16)), scale);
    const __m128d computed =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(samples, _mm_set1_pd(32768.0)), a), b);
    // The unordered compare is all ones only in NaN lanes, and andnot turns those lanes to 0.0, as
    // ditherSample() does.
    const __m128d value = _mm_andnot_pd(_mm_cmpunord_pd(samples, samples), computed);
    const __m128d shifted = _mm_add_pd(value, _mm_set1_pd(32768.5));
    // A lane is counted under the same two conditions that make ditherSample() limit it.
    const __m128d clipped = _mm_or_pd(_mm_cmpge_pd(shifted, _mm_set1_pd(65536.0)),
                                      _mm_cmplt_pd(shifted, _mm_setzero_pd()));
    // A true mask lane is all ones, which is -1 as a 64-bit integer, so subtracting it adds one
    // clip.
    clips = _mm_sub_epi64(clips, _mm_castpd_si128(clipped));
    // In [-1, 65536] truncation is exact, and -1 and 65536 pack to the limits.
    const __m128d bounded =
        _mm_min_pd(_mm_max_pd(shifted, _mm_set1_pd(-1.0)), _mm_set1_pd(65536.0));
    // The two results sit in the low 32-bit lanes, now in [-32769, 32768]; the caller's saturating
    // pack turns the ends into -32768 and 32767.
    return _mm_sub_epi32(_mm_cvttpd_epi32(bounded), _mm_set1_epi32(32768));
}
#endif

#if defined(PLOMTRILL_RENDER_AVX2)
// ditherPair for four samples, on processors with AVX2: the same operations lane for lane.
__attribute__((target("avx2"))) __m128i ditherQuad(__m256d samples, __m128i randoms,
                                                   __m256i& clips) {
    const __m256d scale = _mm256_set1_pd(1.0 / 65536.0);
    // The 256-bit conversion takes all four 32-bit lanes, one draw per sample.
    const __m256d a =
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_and_si128(randoms, _mm_set1_epi32(0xFFFF))), scale);
    const __m256d b = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_srli_epi32(randoms, 16)), scale);
    const __m256d computed =
        _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(samples, _mm256_set1_pd(32768.0)), a), b);
    const __m256d value = _mm256_andnot_pd(_mm256_cmp_pd(samples, samples, _CMP_UNORD_Q), computed);
    const __m256d shifted = _mm256_add_pd(value, _mm256_set1_pd(32768.5));
    const __m256d clipped =
        _mm256_or_pd(_mm256_cmp_pd(shifted, _mm256_set1_pd(65536.0), _CMP_GE_OQ),
                     _mm256_cmp_pd(shifted, _mm256_setzero_pd(), _CMP_LT_OQ));
    // One 64-bit counter per sample lane; ditherFramesAvx2() adds the four together at the end.
    clips = _mm256_sub_epi64(clips, _mm256_castpd_si256(clipped));
    const __m256d bounded =
        _mm256_min_pd(_mm256_max_pd(shifted, _mm256_set1_pd(-1.0)), _mm256_set1_pd(65536.0));
    // Four 32-bit results in a 128-bit register, to be packed to 16 bits by the caller.
    return _mm_sub_epi32(_mm256_cvttpd_epi32(bounded), _mm_set1_epi32(32768));
}

// Frames four at a time from the start; answers how many it did.
__attribute__((target("avx2"))) std::size_t
ditherFramesAvx2(const float* left, const float* right, std::size_t frames,
                 const std::uint32_t* draws, std::int16_t* out, std::int64_t& clipped) {
    __m256i clips = _mm256_setzero_si256();
    std::size_t i = 0;
    // Four frames are eight samples per pass; with fewer than four frames left the loop stops and
    // the callers' SSE2 and scalar loops take over.
    for (; i + 4 <= frames; i += 4) {
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        // unpacklo gives left i, right i, left i+1, right i+1, the interleaved order of the
        // output, so draws 2i to 2i+3 line up with it.
        const __m128i first =
            ditherQuad(_mm256_cvtps_pd(_mm_unpacklo_ps(l, r)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + 2 * i)), clips);
        // unpackhi gives frames i+2 and i+3, with draws 2i+4 to 2i+7.
        const __m128i second =
            ditherQuad(_mm256_cvtps_pd(_mm_unpackhi_ps(l, r)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + 2 * i + 4)), clips);
        // The saturating pack applies the 16-bit limits and keeps sample order, filling out[2i] to
        // out[2i+7].
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(first, second));
    }
    std::int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), clips);
    clipped += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    // Always a multiple of four, and the frame the caller's loops resume from.
    return i;
}
#endif

// The largest magnitude (NaN left out) and the count of magnitudes above 1.0, in float: a
// float's magnitude and its comparison with 1.0 are the same in double.
void measureLevels(const float* samples, std::size_t count, float& peak, std::int64_t& over) {
    std::size_t i = 0;
    // Starting from the caller's peak carries the maximum across calls and channels.
    float most = peak;
    std::int64_t above = 0;
#if defined(__SSE2__)
    // Clearing the sign bit gives the magnitude, as fabs() does.
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 lanesMost = _mm_set1_ps(peak);
    __m128i lanesAbove = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(samples + i), magnitudeBits);
        // The operand order matters: when either operand is NaN, maxps answers the second, so a
        // NaN magnitude leaves the running maximum unchanged, as the scalar comparison does.
        lanesMost = _mm_max_ps(magnitude, lanesMost); // magnitude > most ? magnitude : most
        // A NaN compares false and is not counted; a true mask is -1, so subtracting it adds one.
        lanesAbove =
            _mm_sub_epi32(lanesAbove, _mm_castps_si128(_mm_cmpgt_ps(magnitude, _mm_set1_ps(1.0f))));
    }
    float lanes[4];
    std::int32_t counts[4];
    _mm_storeu_ps(lanes, lanesMost);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), lanesAbove);
    // Combines the four lane maxima and counts with the running values.
    for (int lane = 0; lane < 4; ++lane) {
        most = lanes[lane] > most ? lanes[lane] : most;
        above += counts[lane];
    }
#endif
    // Takes the zero to three samples the vector loop left, or all of them without SSE2.
    for (; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        most = magnitude > most ? magnitude : most;
        above += magnitude > 1.0f ? 1 : 0;
    }
    peak = most;
    over += above;
}

} // namespace

// Display name for messages; an empty string for a value outside the enum.
const char* typeName(FileType type) {
    switch (type) {
    case FileType::Wav:
        return "WAV";
    case FileType::Flac:
        return "FLAC";
    case FileType::Ogg:
        return "Ogg Vorbis";
    case FileType::Aiff:
        return "AIFF";
    }
    return "";
}

// Chooses the type from the lowercased extension, so ".WAV" and ".Aif" match too; on false, type
// keeps its previous value.
bool typeFromName(const std::string& path, FileType& type) {
    const std::string extension = lowerExtension(path);
    if (extension == ".wav")
        type = FileType::Wav;
    else if (extension == ".flac")
        type = FileType::Flac;
    else if (extension == ".ogg")
        type = FileType::Ogg;
    else if (extension == ".aiff" || extension == ".aif")
        type = FileType::Aiff;
    else
        return false;
    return true;
}

// The extensions typeFromName() accepts, for error messages.
const char* knownExtensions() {
    return ".wav, .flac, .ogg, .aiff or .aif";
}

// Fills format with the asked format, or the default for the type (float for WAV and AIFF, 24-bit
// for FLAC); Ogg accepts no asked format. On false only error is set.
bool formatForType(FileType type, std::optional<SampleFormat> asked, SampleFormat& format,
                   std::string& error) {
    switch (type) {
    case FileType::Wav:
    case FileType::Aiff:
        format = asked.value_or(SampleFormat::Float32);
        return true;
    case FileType::Flac:
        // An empty optional compares unequal to Float32, so only an explicit float request is
        // refused.
        if (asked == SampleFormat::Float32) {
            error = "FLAC holds 16- or 24-bit samples, not float: use --format 24 or 16";
            return false;
        }
        format = asked.value_or(SampleFormat::Pcm24);
        return true;
    case FileType::Ogg:
        if (asked) {
            error = "--format does not apply to Ogg Vorbis, which is compressed";
            return false;
        }
        format = SampleFormat::Float32;
        return true;
    }
    // Reached only for a value outside the enum; format and error stay unset.
    return false;
}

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

// Advances the shared state one step; quantise() and quantiseFrames() draw from the same sequence,
// so mixed calls continue it without gaps.
std::uint32_t Dither16::nextRandom() {
    // xorshift32: tiny, fixed across compilers and libraries, unlike std distributions.
    state = xorshift(state);
    return state;
}

std::int16_t Dither16::quantise(float sample, std::int64_t& clipped) {
    return ditherSample(sample, nextRandom(), clipped);
}

// Fills all draws first, then dithers. A run of 512 draws holds exactly the next 512 values
// nextRandom() would give: stream j starts jump^j(state), 64 j steps ahead, and writes its 64
// draws at offset 64 j. The 16-bit output therefore matches quantise() called sample by sample.
void Dither16::quantiseFrames(const float* left, const float* right, std::size_t frames,
                              std::int16_t* out, std::int64_t& clipped) {
    // The draws first, in sample order: stream j of a run takes draws j * kStreamDraws on.
    const std::size_t count = 2 * frames;
    // A member buffer, so repeated calls reuse its storage.
    draws.resize(count);
    const Jump& jump = streamJump();
    constexpr std::size_t kRun = kStreams * kStreamDraws;
    std::size_t n = 0;
    // Only whole runs go through the streams; the remaining draws come from nextRandom() below.
    for (; n + kRun <= count; n += kRun) {
        std::uint32_t lanes[kStreams];
        // Stream 0 starts at the current state, each later stream 64 steps past the one before.
        lanes[0] = state;
        for (std::size_t j = 1; j < kStreams; ++j)
            lanes[j] = jump(lanes[j - 1]);
        std::uint32_t* run = draws.data() + n;
#if defined(__SSE2__)
        static_assert(kStreams == 8 && kStreamDraws % 4 == 0, "two vectors of four streams");
        // Streams 0 to 3 in one vector, 4 to 7 in the other.
        __m128i streams[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4))};
        for (std::size_t i = 0; i < kStreamDraws; i += 4)
            for (std::size_t half = 0; half < 2; ++half) {
                // Four steps of four streams, turned so that each stream's four draws lie
                // side by side where they go.
                __m128i steps[4];
                // After this, steps[k] holds, in lane j, draw i + k of stream 4 × half + j.
                for (__m128i& step : steps)
                    step = streams[half] = xorshiftLanes(streams[half]);
                // A 4 × 4 transpose: byStream[j] ends up holding draws i to i+3 of stream 4 × half
                // + j, ready to store contiguously.
                const __m128i low01 = _mm_unpacklo_epi32(steps[0], steps[1]);
                const __m128i low23 = _mm_unpacklo_epi32(steps[2], steps[3]);
                const __m128i high01 = _mm_unpackhi_epi32(steps[0], steps[1]);
                const __m128i high23 = _mm_unpackhi_epi32(steps[2], steps[3]);
                const __m128i byStream[4] = {
                    _mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                    _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
                // Stream s stores its draws at run + 64 s + i.
                for (std::size_t j = 0; j < 4; ++j)
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(run + (4 * half + j) * kStreamDraws + i),
                        byStream[j]);
            }
        // Streams 4 to 7 are written back to lanes so that lanes[7] below holds the final state.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4), streams[1]);
#else
        // The same stepping without SSE2, one stream at a time per draw.
        for (std::size_t i = 0; i < kStreamDraws; ++i)
            for (std::size_t j = 0; j < kStreams; ++j) {
                lanes[j] = xorshift(lanes[j]);
                run[j * kStreamDraws + i] = lanes[j];
            }
#endif
        // Stream 7 began 448 steps in and took 64 more, so this state is 512 steps past the run's
        // start: where the next run or nextRandom() continues.
        state = lanes[kStreams - 1];
    }
    for (; n < count; ++n)
        draws[n] = nextRandom();

    std::size_t i = 0;
    std::int64_t limited = 0; // a local count: no store to wait for from frame to frame
#if defined(PLOMTRILL_RENDER_AVX2)
    // The CPU check runs once and is cached.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // The AVX2 loop does a multiple of four frames; the SSE2 loop resumes from i.
    if (avx2) i = ditherFramesAvx2(left, right, frames, draws.data(), out, limited);
#endif
#if defined(__SSE2__)
    __m128i clips = _mm_setzero_si128();
    for (; i + 2 <= frames; i += 2) {
        // Frames i and i + 1 as left, right, left, right.
        const __m128 four =
            _mm_unpacklo_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(left + i))),
                            _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(right + i))));
        const __m128i randoms =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws.data() + 2 * i));
        // The low two samples (frame i) with draws 2i and 2i+1.
        const __m128i first = ditherPair(_mm_cvtps_pd(four), randoms, clips);
        // movehl brings frame i+1 down, and unpackhi_epi64 brings draws 2i+2 and 2i+3 into the low
        // lanes that ditherPair() reads.
        const __m128i second = ditherPair(_mm_cvtps_pd(_mm_movehl_ps(four, four)),
                                          _mm_unpackhi_epi64(randoms, randoms), clips);
        // The four results are packed with saturation; the second operand only fills the upper
        // half, which is not stored.
        const __m128i packed = _mm_packs_epi32(_mm_unpacklo_epi64(first, second), first);
        // Stores the low 64 bits: four 16-bit samples for frames i and i+1.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), packed);
    }
    std::int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), clips);
    limited += lanes[0] + lanes[1];
#endif
    // The last frame when the count is odd, or every frame without SSE2.
    for (; i < frames; ++i) {
        out[2 * i] = ditherSample(left[i], draws[2 * i], limited);
        out[2 * i + 1] = ditherSample(right[i], draws[2 * i + 1], limited);
    }
    clipped += limited;
}

// Scales to 2^23 per full scale and rounds half up by truncation, as for 16 bits but with no
// dither. The result is shifted into the top 24 bits of a 32-bit integer: 0.5 gives 4194304 × 256.
std::int32_t quantise24(float sample, std::int64_t& clipped) {
    const double value = std::isnan(sample) ? 0.0 : static_cast<double>(sample) * 8388608.0;
    // floor(value + 0.5) by truncation, as for 16 bits.
    const double shifted = value + 8388608.5;
    std::int32_t rounded;
    // Sample 1.0 gives 16777216.5, which is limited to 8388607 and counted.
    if (shifted >= 16777216.0) {
        ++clipped;
        rounded = 8388607;
    } else if (shifted < 0.0) {
        ++clipped;
        rounded = -8388608;
    } else {
        rounded = static_cast<std::int32_t>(shifted) - 8388608;
    }
    return rounded * 256;
}

// "-" means standard output. An existing path that is neither a regular file nor a directory (a
// FIFO or device, also reached through a link, as stat follows links) is a stream. Anything else
// is a file, with resolved following links so the final rename replaces the file the link leads
// to.
Destination destinationOf(const std::string& path, std::string& resolved) {
    resolved = path;
    if (path == "-") return Destination::StandardOutput;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return Destination::Stream;
    // A symbolic link stays a link: the file it leads to is the one replaced, also when it
    // does not exist yet.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (lstat(resolved.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        // readlink writes no terminator, so the returned length delimits the text.
        std::vector<char> text(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = readlink(resolved.c_str(), text.data(), text.size() - 1);
        if (length < 0) break;
        const std::string leadsTo(text.data(), static_cast<std::size_t>(length));
        const std::size_t slash = resolved.rfind('/');
        // A relative link target is taken from the link's directory: "out/take.wav" leading to
        // "mix.wav" gives "out/mix.wav".
        resolved = leadsTo.front() == '/' || slash == std::string::npos
                       ? leadsTo
                       : resolved.substr(0, slash + 1) + leadsTo;
    }
    return Destination::File;
}

// Walks the Ogg pages in order: a 27-byte header, then page[26] lacing bytes whose sum is the body
// length. It writes the fixed serial into bytes 14 to 17 of every page and rechecksums each page.
// It stops with false at the first truncated or unrecognised page, with earlier pages already
// changed in memory; the caller writes the bytes back only on true.
bool fixOggSerial(std::vector<unsigned char>& bytes) {
    constexpr std::uint32_t kSerial = 0x506C6D54; // any fixed number
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 27 || std::memcmp(&bytes[at], "OggS", 4) != 0) return false;
        unsigned char* page = &bytes[at];
        const std::size_t segments = page[26];
        if (bytes.size() - at < 27 + segments) return false;
        std::size_t length = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i)
            length += page[27 + i];
        if (bytes.size() - at < length) return false;
        for (int i = 0; i < 4; ++i) {
            page[14 + i] = static_cast<unsigned char>((kSerial >> (8 * i)) & 0xFF);
            // The checksum field must be zero while the checksum is computed.
            page[22 + i] = 0;
        }
        const std::uint32_t crc = oggChecksum(page, length);
        for (int i = 0; i < 4; ++i)
            page[22 + i] = static_cast<unsigned char>((crc >> (8 * i)) & 0xFF);
        at += length;
    }
    return true;
}

// Deleter for the SNDFILE handle held in file.
void AudioOutput::FileCloser::operator()(SNDFILE* handle) const {
    sf_close(handle);
}

// A file libsndfile writes through its virtual input and output: what it writes in pieces of
// a few kilobytes reaches the system in pieces of a mebibyte at whole-page offsets, with one
// call in place of some 500. Seeks and reads (the header written again at the end) flush it
// first. The descriptor is owned and closed with the object.
class AudioOutput::BufferedFile {
  public:
    // Starting length comes from the descriptor, so get_filelen and SEEK_END see a file that
    // already holds bytes.
    explicit BufferedFile(int descriptor) : descriptor(descriptor) {
        buffer.reserve(kBufferBytes);
        struct stat info {};
        if (fstat(descriptor, &info) == 0) length = info.st_size;
    }
    // Destruction closes the descriptor without flushing: held bytes reach the file only through
    // flush().
    ~BufferedFile() { close(descriptor); }
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Writes what is held; false (with the reason kept) when the system refuses it.
    bool flush() {
        std::size_t done = 0;
        while (done < buffer.size() && failure == 0) {
            const ssize_t wrote =
                pwrite(descriptor, buffer.data() + done, buffer.size() - done,
                       static_cast<off_t>(bufferStart) + static_cast<off_t>(done));
            if (wrote < 0 && errno == EINTR) continue;
            // A zero-byte write would repeat forever, so it is recorded as EIO.
            if (wrote <= 0)
                failure = wrote < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(wrote);
        }
        bufferStart += static_cast<sf_count_t>(buffer.size());
        buffer.clear();
        return failure == 0;
    }
    // The reason the last write failed (an errno value), or 0.
    int failed() const { return failure; }

    // Lambdas without captures convert to libsndfile's function pointers; the BufferedFile arrives
    // as the user-data pointer given to sf_open_virtual.
    static SF_VIRTUAL_IO callbacks() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return of(self).length; };
        io.seek = [](sf_count_t offset, int whence, void* self) {
            return of(self).seek(offset, whence);
        };
        io.read = [](void* data, sf_count_t count, void* self) {
            return of(self).read(data, count);
        };
        io.write = [](const void* data, sf_count_t count, void* self) {
            return of(self).write(data, count);
        };
        // The logical position, which may lie past the bytes already on disk while they are held
        // in the buffer.
        io.tell = [](void* self) { return of(self).position; };
        return io;
    }

  private:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    static BufferedFile& of(void* self) { return *static_cast<BufferedFile*>(self); }

    // Any whence other than SEEK_CUR and SEEK_END is treated as SEEK_SET.
    sf_count_t seek(sf_count_t offset, int whence) {
        const sf_count_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? length : 0;
        if (base + offset < 0) return -1;
        // A seek to the current position keeps the buffer; any other flushes it first, and a
        // failed flush fails the seek.
        if (base + offset != position && !flush()) return -1;
        position = base + offset;
        return position;
    }
    // Flushing first lets pread see bytes still held. End of file and errors both answer 0.
    sf_count_t read(void* data, sf_count_t count) {
        if (!flush()) return 0;
        const ssize_t got =
            pread(descriptor, data, static_cast<std::size_t>(count), static_cast<off_t>(position));
        if (got <= 0) return 0;
        position += got;
        return got;
    }
    sf_count_t write(const void* data, sf_count_t count) {
        // Bytes that do not follow on from the held ones start a new piece.
        if (position != bufferStart + static_cast<sf_count_t>(buffer.size())) {
            if (!flush()) return 0;
            bufferStart = position;
        }
        const auto* bytes = static_cast<const unsigned char*>(data);
        auto left = static_cast<std::size_t>(count);
        while (left > 0) {
            // The buffer fills up to 1 MiB and is flushed whenever full; after a failed flush the
            // remaining bytes are not taken and the short count tells libsndfile.
            const std::size_t room = kBufferBytes - buffer.size();
            const std::size_t taken = std::min(room, left);
            buffer.insert(buffer.end(), bytes, bytes + taken);
            bytes += taken;
            left -= taken;
            if (buffer.size() == kBufferBytes && !flush()) break;
        }
        const sf_count_t written = count - static_cast<sf_count_t>(left);
        position += written;
        // length follows the furthest byte written, for get_filelen and SEEK_END.
        length = std::max(length, position);
        return written;
    }

    int descriptor;
    std::vector<unsigned char> buffer;
    sf_count_t bufferStart = 0; // the file offset of buffer[0]
    // libsndfile's file position: where the next write or read goes.
    sf_count_t position = 0;
    sf_count_t length = 0;
    // errno of the first failed write, or 0.
    int failure = 0;
};

AudioOutput::AudioOutput(std::string destination, const OutputSpec& wanted)
    : destination(std::move(destination)), wanted(wanted) {}

// Works out the destination kind, then either prepares a raw WAV stream with its own header or
// opens libsndfile on a BufferedFile over a temporary file (or a seekable standard output). On
// every error return after the temporary file is made, the destructor of the discarded object
// deletes it, because committed is still false.
std::unique_ptr<AudioOutput> AudioOutput::create(const std::string& path, const OutputSpec& wanted,
                                                 std::string& error) {
    std::unique_ptr<AudioOutput> output(new AudioOutput(path, wanted));
    // Frames × 2 channels × bytes per sample, with negative frame counts taken as 0. Four hours at
    // 48 kHz in float is 48000 × 14400 × 8 = 5,529,600,000 bytes, past kRiffLimit.
    const std::uint64_t mostBytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(wanted.mostFrames, 0)) * 2u *
        static_cast<std::uint64_t>(bytesPerSample(wanted.type, wanted.format));
    std::string resolved;
    const Destination kind = destinationOf(path, resolved);
    const std::string shown = kind == Destination::StandardOutput ? "standard output" : path;

    // Refused before anything is opened: opening a FIFO waits for its reader.
    if (kind != Destination::File && wanted.type != FileType::Wav) {
        error = "cannot write " + shown + ": only WAV can be written to a stream, not " +
                typeName(wanted.type);
        return nullptr;
    }
    int descriptor = -1;
    if (kind == Destination::StandardOutput) {
        // Audio bytes are refused on a terminal.
        if (isatty(STDOUT_FILENO) == 1) {
            error = "standard output is a terminal: redirect it, or give -o FILE";
            return nullptr;
        }
        descriptor = STDOUT_FILENO;
    } else if (kind == Destination::Stream) {
        descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        // Set before the terminal check, so the destructor closes the descriptor on that error
        // too.
        output->ownsStream = true;
        output->streamDescriptor = descriptor;
        if (isatty(descriptor) == 1) {
            error = "cannot write " + path + ": it is a terminal";
            return nullptr;
        }
    }
    if (kind != Destination::File) {
        struct stat info {};
        // Standard output redirected to the start of a file can be sought: libsndfile then
        // writes the true sizes. Anything else gets a stream with open-ended sizes.
        if (kind == Destination::StandardOutput && fstat(descriptor, &info) == 0 &&
            S_ISREG(info.st_mode) && lseek(descriptor, 0, SEEK_CUR) == 0) {
            // Output positioned at offset 0 of a regular file takes the libsndfile path; the sink
            // gets a duplicate to close, so standard output itself stays open. With temporary
            // empty, commit() renames nothing.
            descriptor = dup(descriptor);
        } else {
            // Standard output that cannot be sought lands here as well, without ownsStream, so it
            // is never closed.
            output->streamDescriptor = descriptor;
            // The header: RIFF and data sizes unknown, written as the largest value.
            std::vector<unsigned char>& h = output->streamBytes;
            // A 44-byte header: RIFF size, fmt chunk of 16 bytes, format tag 3 for float or 1 for
            // PCM, 2 channels, rate, byte rate, block alignment, bits, then the data size.
            const int bytes = bytesPerSample(wanted.type, wanted.format);
            h.insert(h.end(), {'R', 'I', 'F', 'F'});
            putLittleEndian(h, 0xFFFFFFFFu, 4);
            h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
            putLittleEndian(h, 16, 4);
            putLittleEndian(h, wanted.format == SampleFormat::Float32 ? 3 : 1, 2);
            putLittleEndian(h, 2, 2);
            putLittleEndian(h, static_cast<std::uint32_t>(wanted.sampleRate), 4);
            putLittleEndian(h, static_cast<std::uint32_t>(wanted.sampleRate * 2 * bytes), 4);
            putLittleEndian(h, static_cast<std::uint32_t>(2 * bytes), 2);
            putLittleEndian(h, static_cast<std::uint32_t>(8 * bytes), 2);
            h.insert(h.end(), {'d', 'a', 't', 'a'});
            putLittleEndian(h, 0xFFFFFFFFu, 4);
            output->destination = shown;
            // No libsndfile handle: write() sees streamDescriptor and formats the samples itself.
            return output;
        }
    } else {
        // WAV can switch to RF64 and FLAC and Ogg are not checked, so only AIFF is refused for
        // size.
        if (wanted.type == FileType::Aiff && mostBytes >= kRiffLimit) {
            error = "cannot write " + path + ": this render may reach " +
                    std::to_string(mostBytes / 1000000) +
                    " MB and AIFF files hold at most 4 GiB; write .wav (RF64) or .flac";
            return nullptr;
        }
        output->target = resolved;
        const std::size_t slash = resolved.rfind('/');
        // "/m/take.wav" gives the pattern "/m/.take.wav.XXXXXX"; a bare name gives one in the
        // current directory.
        const std::string folder = slash == std::string::npos ? "" : resolved.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
        // Hidden and beside the destination: the final rename stays on one file system.
        std::string pattern = folder + "." + name + ".XXXXXX";
        // mkstemp replaces the six X characters in place, so pattern then holds the real name.
        descriptor = mkstemp(pattern.data());
        if (descriptor < 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        output->temporary = pattern;
        // mkstemp makes the file private; the finished file gets the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        // With umask 022 the file ends as 0644, what a plain create would have given.
        fchmod(descriptor, 0666 & ~mask);
    }

    SF_INFO info{};
    info.samplerate = wanted.sampleRate;
    info.channels = 2;
    // Float is the default subtype; Ogg ignores it, as its format is set whole below.
    int subtype = SF_FORMAT_FLOAT;
    if (wanted.format == SampleFormat::Pcm24) subtype = SF_FORMAT_PCM_24;
    if (wanted.format == SampleFormat::Pcm16) subtype = SF_FORMAT_PCM_16;
    // Only WAV switches to RF64, and only when the estimate could pass the RIFF limit.
    const bool rf64 = wanted.type == FileType::Wav && mostBytes >= kRiffLimit;
    switch (wanted.type) {
    case FileType::Wav:
        info.format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | subtype;
        break;
    case FileType::Aiff:
        info.format = SF_FORMAT_AIFF | subtype;
        break;
    case FileType::Flac:
        info.format = SF_FORMAT_FLAC | subtype;
        break;
    case FileType::Ogg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    }
    // The sink owns the descriptor from here on, also when opening fails.
    output->sink = std::make_unique<BufferedFile>(descriptor);
    SF_VIRTUAL_IO io = BufferedFile::callbacks();
    // libsndfile reaches the file only through the sink's callbacks, so the sink must outlive the
    // handle.
    output->file.reset(sf_open_virtual(&io, SFM_WRITE, &info, output->sink.get()));
    if (!output->file) {
        // With a null handle, sf_strerror gives the error of the failed open.
        error = "cannot write " + shown + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // The PEAK chunk carries the time of writing: without it the same render gives the same
    // bytes. The render reports its peak itself.
    sf_command(output->file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // A long render may pass 4 GiB; a shorter one comes out as a plain WAV after all.
    if (rf64) sf_command(output->file.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    output->destination = shown;
    return output;
}

AudioOutput::~AudioOutput() {
    if (!committed) removeTemporary();
    // Only descriptors opened here are closed; standard output is left open.
    if (ownsStream && streamDescriptor >= 0) close(streamDescriptor);
}

// The handle is closed before the sink it writes through is destroyed, and the sink closes its
// descriptor before the temporary name is removed.
void AudioOutput::removeTemporary() {
    file.reset();
    sink.reset();
    if (!temporary.empty()) std::remove(temporary.c_str());
}

// Writes everything collected so far; on success the buffer is emptied, on failure kept.
bool AudioOutput::flushStream(std::string& error) {
    if (!writeAll(streamDescriptor, streamBytes.data(), streamBytes.size())) {
        error = "cannot write " + destination + ": " + std::strerror(errno);
        return false;
    }
    streamBytes.clear();
    return true;
}

// Converts the samples write() has just interleaved into little-endian bytes after any held ones,
// including the header on the first call.
bool AudioOutput::writeStream(std::size_t frames, std::string& error) {
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        switch (wanted.format) {
        case SampleFormat::Float32: {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &interleavedFloat[i], sizeof bits);
            putLittleEndian(streamBytes, bits, 4);
            break;
        }
        case SampleFormat::Pcm24:
            // Undoes the shift of quantise24(), leaving the 24-bit value, of which the low three
            // bytes are written.
            putLittleEndian(streamBytes, static_cast<std::uint32_t>(interleavedInt[i]) >> 8, 3);
            break;
        case SampleFormat::Pcm16:
            putLittleEndian(streamBytes, static_cast<std::uint16_t>(interleavedShort[i]), 2);
            break;
        }
    }
    // Bytes are held until at least 64 KiB have gathered; commit() writes the rest.
    if (streamBytes.size() < (std::size_t{1} << 16)) return true;
    return flushStream(error);
}

// Applies the gain, updates the running levels, converts to the file's sample format, then hands
// the block to the stream writer or to libsndfile.
bool AudioOutput::write(const float* left, const float* right, std::size_t frames,
                        std::string& error) {
    if (wanted.gain != 1.0) {
        scaledLeft.resize(frames);
        scaledRight.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            // The gain is applied in double and rounded once to float.
            scaledLeft[i] = static_cast<float>(static_cast<double>(left[i]) * wanted.gain);
            scaledRight[i] = static_cast<float>(static_cast<double>(right[i]) * wanted.gain);
        }
        left = scaledLeft.data();
        right = scaledRight.data();
    }
    float peak = static_cast<float>(measured.peak);
    // Peak and over-full-scale counts are measured after the gain, over both channels.
    for (const float* side : {left, right})
        measureLevels(side, frames, peak, measured.overFullScale);
    measured.peak = peak;
    measured.frames += static_cast<std::int64_t>(frames);

    // Ogg always receives float samples, whatever format is stored.
    const SampleFormat format =
        wanted.type == FileType::Ogg ? SampleFormat::Float32 : wanted.format;
    switch (format) {
    case SampleFormat::Float32:
        interleavedFloat.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            interleavedFloat[2 * i] = left[i];
            interleavedFloat[2 * i + 1] = right[i];
        }
        break;
    case SampleFormat::Pcm24:
        interleavedInt.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            interleavedInt[2 * i] = quantise24(left[i], measured.clipped);
            interleavedInt[2 * i + 1] = quantise24(right[i], measured.clipped);
        }
        break;
    case SampleFormat::Pcm16:
        interleavedShort.resize(2 * frames);
        // The dither state carries over between calls, so a render split into blocks gives the
        // same samples as one call.
        dither.quantiseFrames(left, right, frames, interleavedShort.data(), measured.clipped);
        break;
    }
    if (streamDescriptor >= 0) return writeStream(frames, error);

    const auto count = static_cast<sf_count_t>(frames);
    sf_count_t written = 0;
    switch (format) {
    case SampleFormat::Float32:
        written = sf_writef_float(file.get(), interleavedFloat.data(), count);
        break;
    case SampleFormat::Pcm24:
        written = sf_writef_int(file.get(), interleavedInt.data(), count);
        break;
    case SampleFormat::Pcm16:
        written = sf_writef_short(file.get(), interleavedShort.data(), count);
        break;
    }
    // A short count is reported with the sink's errno when there is one, otherwise with
    // libsndfile's message for the handle.
    if (written != count) {
        error = "cannot write " + destination + ": " +
                (sink->failed() != 0 ? std::strerror(sink->failed()) : sf_strerror(file.get()));
        return false;
    }
    return true;
}

bool AudioOutput::commit(std::string& error) {
    // A second call does nothing.
    if (committed) return true;
    if (streamDescriptor >= 0) {
        if (!flushStream(error)) return false;
        committed = true;
        return true;
    }
    // Releasing first keeps FileCloser from closing the handle again, whatever sf_close answers.
    SNDFILE* handle = file.release();
    // Closing lets libsndfile write its final header through the sink's seeks and writes.
    const int status = sf_close(handle);
    // The bytes still held reach the file only here.
    if (!sink->flush()) {
        error = "cannot write " + destination + ": " + std::strerror(sink->failed());
        return false;
    }
    if (status != 0) {
        error = "cannot finish " + destination + ": " + sf_error_number(status);
        return false;
    }
    // Seekable standard output: the bytes are already in place, with nothing to rename.
    if (temporary.empty()) {
        committed = true;
        return true;
    }
    // Rewrites the stream serial in the finished file, reading all of it into memory.
    if (wanted.type == FileType::Ogg) {
        std::ifstream in(temporary, std::ios::binary);
        std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        in.close();
        // Pages that cannot be walked leave the file as libsndfile wrote it.
        if (fixOggSerial(bytes)) {
            // Reopening by name truncates the temporary file, which keeps the permissions set in
            // create().
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(temporary.c_str(), "wb"),
                                                                &std::fclose);
            // fclose is called on the released pointer so the deleter does not close it a second
            // time.
            if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() ||
                std::fclose(out.release()) != 0) {
                error = "cannot write " + destination + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    // rename replaces the target in one step; on failure the destructor deletes the temporary
    // file.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write " + destination + ": " + std::strerror(errno);
        return false;
    }
    committed = true;
    return true;
}

} // namespace render
