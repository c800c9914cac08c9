// Checks that the pitch estimate behind the sound-bank tests finds known fundamentals, so a
// mistuned sound cannot slip through an estimate that always says "middle C".

#include "tests/resources/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plomtrill::test {
namespace {

// A synthetic test tone in which harmonic h sounds at (h + 1) times freq, decaying exponentially
// with time constant decaySeconds.
struct Tone {
    const char* what;
    double freq;
    std::vector<double> harmonicLevels; // index 0 is the fundamental
    double decaySeconds;
};

// Renders at 44100 Hz, giving harmonic h a starting phase of h radians and scaling the sum by 0.3.
std::vector<float> render(const Tone& tone, std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / 44100.0;
        double v = 0.0;
        for (std::size_t h = 0; h < tone.harmonicLevels.size(); ++h) {
            v += tone.harmonicLevels[h] *
                 std::sin(6.283185307179586 * tone.freq * static_cast<double>(h + 1) * t + h);
        }
        x[n] = static_cast<float>(0.3 * v * std::exp(-t / tone.decaySeconds));
    }
    return x;
}

TEST(PitchEstimate, FindsTheFundamentalOfKnownTones) {
    const Tone tones[] = {
        {"sine at middle C", 261.6256, {1.0}, 10.0},
        {"three cents sharp", 261.6256 * std::pow(2.0, 3.0 / 1200.0), {1.0, 0.5}, 10.0},
        {"a semitone up, decaying", 277.1826, {1.0, 0.3, 0.2}, 0.4},
        {"an octave down", 130.8128, {1.0, 0.5, 0.3}, 10.0},
        {"weak fundamental under strong harmonics", 261.6256, {0.1, 0.2, 1.0, 0.4, 0.8, 0.3}, 10.0},
    };
    for (const Tone& tone : tones) {
        // 30000 frames covers the window from frame 2000 to 18384, and also the rough pass, which
        // needs 2000 + 4096 frames plus the longest lag of 44100 / 60 + 2 = 737.
        const std::vector<float> x = render(tone, 30000);
        const double found = estimatePitch(x, 2000, 16384, 44100.0);
        // The estimate must land within 0.3 cents for each tone, so an octave error on the
        // weak-fundamental tone would miss by 1200 cents.
        EXPECT_NEAR(centsBetween(found, tone.freq), 0.0, 0.3)
            << tone.what << ": found " << found << " Hz";
    }
}

TEST(PitchEstimate, ReportsNothingForNoise) {
    std::vector<float> x(30000);
    std::uint32_t state = 12345;
    for (float& v : x) {
        // The same generator as the performance test, scaled to [-0.5, 0.5). Noise must give
        // exactly 0, the no-pitch result.
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    EXPECT_EQ(estimatePitch(x, 2000, 16384, 44100.0), 0.0);
}

} // namespace
} // namespace plomtrill::test
