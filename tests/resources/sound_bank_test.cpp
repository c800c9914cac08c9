// Checks the committed sound bank: format, lengths, levels, pitch and click-free edges of each
// sound.

#include "tests/resources/pitch.h"
#include "tests/resources/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace plomtrill::test {
namespace {

constexpr double kMiddleC = 261.6256;
// Marks a sound whose pitch is not checked; pitchedSounds drops cases holding exactly this value.
constexpr double kUnpitched = -1.0;

struct SoundCase {
    const char* file;
    std::size_t frames;
    float lowest;  // smallest sample, to 4 decimals (exactly, where `exactExtremes`)
    float highest; // largest sample, likewise
    bool exactExtremes;
    double pitchFrom; // seconds into the steady part where pitch is measured, or kUnpitched
};

// Storage order: the instrument numbers the sounds in this order.
const SoundCase kSounds[] = {
    {"plomtrill_default.wav", 43266, -1.0f, 1.0f, true, 0.30},
    {"nokiak_kwak.wav", 114112, -0.6246f, 0.5347f, false, 1.00},
    {"interference_coin.wav", 222974, -0.9351f, 0.9419f, false, kUnpitched},
    {"marimba_plom.wav", 113792, -1.2115f, 1.1631f, false, 0.20},
};

// Lets GoogleTest print a case as its file name.
void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.file;
}

std::string soundPath(const char* file) {
    return std::string(PLOMTRILL_SOURCE_DIR) + "/resources/sounds/" + file;
}

// Compares values to four decimals as integers; for example, -0.62461 becomes -6246.
long roundedTo4Decimals(float v) {
    return std::lround(static_cast<double>(v) * 1e4);
}

class SoundBank : public ::testing::TestWithParam<SoundCase> {
  protected:
    // Each test reads and parses its file afresh, and a failed parse stops the test before wav_ is
    // used.
    void SetUp() override {
        const auto parsed = parseWav(readBytes(soundPath(GetParam().file)));
        ASSERT_TRUE(parsed) << GetParam().file
                            << " is missing or not a RIFF/WAVE file with fmt and data chunks";
        wav_ = *parsed;
    }

    const std::vector<float>& samples() const { return wav_.samples; }

    WavFile wav_;
};

// Format tag 3 is IEEE float in WAVE, so one mono sample takes 4 bytes and a second takes 176400.
// The fact chunk's frame count must equal the number of samples read.
TEST_P(SoundBank, IsMonoFloatAt44100WithMatchingFactChunk) {
    EXPECT_EQ(wav_.formatTag, 3);
    EXPECT_EQ(wav_.channels, 1);
    EXPECT_EQ(wav_.sampleRate, 44100u);
    EXPECT_EQ(wav_.bitsPerSample, 32);
    EXPECT_EQ(wav_.blockAlign, 4);
    EXPECT_EQ(wav_.byteRate, 44100u * 4);
    ASSERT_TRUE(wav_.factFrames.has_value());
    EXPECT_EQ(*wav_.factFrames, samples().size());
}

TEST_P(SoundBank, HasItsExactLength) {
    EXPECT_EQ(samples().size(), GetParam().frames);
}

// Every sound must agree to four decimals. Exact float equality is required only where
// exactExtremes is set, as for the first sound's -1 and 1.
TEST_P(SoundBank, PeaksAtItsStatedExtremes) {
    ASSERT_FALSE(samples().empty());
    const auto [lo, hi] = std::minmax_element(samples().begin(), samples().end());
    EXPECT_EQ(roundedTo4Decimals(*lo), roundedTo4Decimals(GetParam().lowest))
        << "smallest sample " << *lo;
    EXPECT_EQ(roundedTo4Decimals(*hi), roundedTo4Decimals(GetParam().highest))
        << "largest sample " << *hi;
    if (GetParam().exactExtremes) {
        EXPECT_EQ(*lo, GetParam().lowest);
        EXPECT_EQ(*hi, GetParam().highest);
    }
}

// Every sample must be the float nearest to some decimal with six places; the decimal text is
// built from integers here so the check does not share the generator's formatting.
TEST_P(SoundBank, EverySampleIsASixDecimalValue) {
    // Rounds each sample to millionths and writes that as decimal text from its integer parts, so
    // -0.25 becomes -250000 and then "-0.250000". strtof must read it back as the same float, and
    // non-finite samples count as bad. The total and the first bad index are reported.
    std::size_t bad = 0;
    std::size_t firstBad = 0;
    for (std::size_t i = 0; i < samples().size(); ++i) {
        const float v = samples()[i];
        const long long n = std::llround(static_cast<double>(v) * 1e6);
        const unsigned long long mag = static_cast<unsigned long long>(n < 0 ? -n : n);
        char text[40];
        std::snprintf(text, sizeof text, "%s%llu.%06llu", n < 0 ? "-" : "", mag / 1000000,
                      mag % 1000000);
        if (!std::isfinite(v) || std::strtof(text, nullptr) != v) {
            if (bad++ == 0) firstBad = i;
        }
    }
    EXPECT_EQ(bad, 0u) << "first offending sample #" << firstBad << " = " << samples()[firstBad];
}

// The first sample and each of the last 441 frames must stay below 0.001 in magnitude.
TEST_P(SoundBank, StartsAtZeroAndFadesToSilence) {
    ASSERT_GT(samples().size(), 441u);
    EXPECT_LT(std::abs(samples().front()), 0.001f);
    const auto tail = samples().end() - 441; // the last 10 ms
    const auto loudest = std::max_element(
        tail, samples().end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(*loudest), 0.001f) << "at frame " << (loudest - samples().begin());
}

// The mean of all samples must stay within 0.001 of zero.
TEST_P(SoundBank, HasNoDcOffset) {
    double sum = 0.0;
    for (float v : samples())
        sum += v;
    EXPECT_LT(std::abs(sum / static_cast<double>(samples().size())), 0.001);
}

// A separate fixture, so the pitch test is instantiated only with the pitched subset.
class PitchedSound : public SoundBank {};

TEST_P(PitchedSound, SitsOnMiddleC) {
    constexpr std::size_t window = 16384;
    // pitchFrom seconds become a frame index; for example, 0.30 s gives 13230. The estimate over
    // the 16384-frame window must lie within 3 cents of middle C.
    const auto start = static_cast<std::size_t>(GetParam().pitchFrom * 44100.0);
    const double freq = estimatePitch(samples(), start, window, 44100.0);
    ASSERT_GT(freq, 0.0) << "no periodicity found";
    EXPECT_NEAR(centsBetween(freq, kMiddleC), 0.0, 3.0) << freq << " Hz";
}

// Names each instance after its file up to the first dot, for example nokiak_kwak.
std::string caseName(const ::testing::TestParamInfo<SoundCase>& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
}

std::vector<SoundCase> pitchedSounds() {
    std::vector<SoundCase> pitched;
    std::copy_if(std::begin(kSounds), std::end(kSounds), std::back_inserter(pitched),
                 [](const SoundCase& c) { return c.pitchFrom != kUnpitched; });
    return pitched;
}

// Every committed sound runs the format, length, level and edge tests, while only the pitched ones
// run SitsOnMiddleC.
INSTANTIATE_TEST_SUITE_P(Committed, SoundBank, ::testing::ValuesIn(kSounds), caseName);
INSTANTIATE_TEST_SUITE_P(Committed, PitchedSound, ::testing::ValuesIn(pitchedSounds()), caseName);

} // namespace
} // namespace plomtrill::test
