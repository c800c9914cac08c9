// Estimates the fundamental of a stretch of audio for the sound-bank tests.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace plomtrill::test {

// Period-based first guess in Hz, or 0 when nothing periodic is found. The
// cumulative-mean-normalised difference function favours the true period over its multiples, so a
// weak fundamental under strong harmonics is still found, never an octave off.
inline double roughPitch(const std::vector<float>& x, std::size_t start, std::size_t length,
                         double rate, double lowestHz, double highestHz) {
    const auto minLag = static_cast<std::size_t>(rate / highestHz);
    const auto maxLag = static_cast<std::size_t>(rate / lowestHz) + 2;
    if (start + length + maxLag > x.size() || minLag < 2) return 0.0;

    std::vector<double> norm(maxLag + 1, 1.0);
    double running = 0.0;
    for (std::size_t lag = 1; lag <= maxLag; ++lag) {
        double d = 0.0;
        for (std::size_t i = start; i < start + length; ++i) {
            const double diff = static_cast<double>(x[i]) - static_cast<double>(x[i + lag]);
            d += diff * diff;
        }
        running += d;
        norm[lag] = running > 0.0 ? d * static_cast<double>(lag) / running : 1.0;
    }
    constexpr double threshold = 0.15;
    for (std::size_t lag = minLag; lag < maxLag; ++lag) {
        if (norm[lag] >= threshold) continue;
        while (lag + 1 < maxLag && norm[lag + 1] < norm[lag])
            ++lag;
        return rate / static_cast<double>(lag);
    }
    return 0.0;
}

// Magnitude of the Hann-windowed spectrum of x[start, start + length) at `freq`.
inline double spectrumAt(const std::vector<float>& x, std::size_t start, std::size_t length,
                         double rate, double freq) {
    constexpr double twoPi = 6.283185307179586;
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length));
        sum += w * static_cast<double>(x[start + i]) *
               std::polar(1.0, -twoPi * freq * static_cast<double>(i) / rate);
    }
    return std::abs(sum);
}

// Fundamental in Hz of x[start, start + length): the rough period-based guess, refined to the
// spectral peak within half a semitone of it (a parabola through the log magnitudes of the best
// one-cent step and its neighbours). Returns 0 when nothing periodic is found.
inline double estimatePitch(const std::vector<float>& x, std::size_t start, std::size_t length,
                            double rate, double lowestHz = 60.0, double highestHz = 1200.0) {
    const double guess =
        roughPitch(x, start, std::min<std::size_t>(length, 4096), rate, lowestHz, highestHz);
    if (guess <= 0.0 || start + length > x.size()) return 0.0;

    constexpr int halfSpan = 50; // cents either side of the guess
    std::vector<double> level(2 * halfSpan + 1);
    auto at = [&](int cents) { return guess * std::pow(2.0, cents / 1200.0); };
    int best = 0;
    for (int c = -halfSpan; c <= halfSpan; ++c) {
        level[c + halfSpan] = std::log(spectrumAt(x, start, length, rate, at(c)) + 1e-30);
        if (level[c + halfSpan] > level[best + halfSpan]) best = c;
    }
    if (best == -halfSpan || best == halfSpan) return at(best);
    const double a = level[best + halfSpan - 1];
    const double b = level[best + halfSpan];
    const double c = level[best + halfSpan + 1];
    const double curvature = a - 2.0 * b + c;
    const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
    return guess * std::pow(2.0, (best + offset) / 1200.0);
}

// Signed distance from `reference` to `freq` in cents.
inline double centsBetween(double freq, double reference) {
    return 1200.0 * std::log2(freq / reference);
}

} // namespace plomtrill::test
