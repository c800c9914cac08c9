// Synthesises PlomTrill's four built-in sounds and writes them as mono 32-bit float WAV files.
// Everything is computed from fixed parameters and a fixed-seed noise source, so reruns are
// byte-identical.

#include "resources/sound_bank.h"
#include "tools/little_endian.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// MIDI note 60: the instrument plays a sound untransposed there, so the pitched sounds sit on it.
const double kMiddleC = 440.0 * std::pow(2.0, -9.0 / 12.0);

using Signal = std::vector<double>;

// A synthesised sound as two quadrature renderings of its tonal part plus an untouched noise part.
// Rotating the tonal part's phase (cos a * inPhase + sin a * quadrature) changes the waveform's
// peak asymmetry without changing what it sounds like, which is how the finished sound meets its
// exact extremes without a lopsided gain that would add DC and even harmonics.
struct Parts {
    explicit Parts(std::size_t frames)
        : inPhase(frames, 0.0), quadrature(frames, 0.0), noise(frames, 0.0) {}

    Signal inPhase;
    Signal quadrature;
    Signal noise;
};

// xorshift64* with a fixed seed per use: noise that is identical on every run.
class Noise {
  public:
    explicit Noise(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ULL) {}

    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t bits = (state_ * 2685821657736338717ULL) >> 11;
        return static_cast<double>(bits) * (2.0 / 9007199254740992.0) - 1.0;
    }

  private:
    std::uint64_t state_;
};

// Second-order section (bilinear-transform designs) used only to colour noise bursts.
class Biquad {
  public:
    static Biquad lowpass(double freq, double q) { return make(freq, q, Kind::Low); }
    static Biquad highpass(double freq, double q) { return make(freq, q, Kind::High); }
    static Biquad bandpass(double freq, double q) { return make(freq, q, Kind::Band); }

    double process(double x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

  private:
    enum class Kind { Low, High, Band };

    static Biquad make(double freq, double q, Kind kind) {
        const double w = kTwoPi * freq / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad f;
        switch (kind) {
        case Kind::Low:
            f.b0_ = (1.0 - c) / 2.0;
            f.b1_ = 1.0 - c;
            f.b2_ = (1.0 - c) / 2.0;
            break;
        case Kind::High:
            f.b0_ = (1.0 + c) / 2.0;
            f.b1_ = -(1.0 + c);
            f.b2_ = (1.0 + c) / 2.0;
            break;
        case Kind::Band:
            f.b0_ = alpha;
            f.b1_ = 0.0;
            f.b2_ = -alpha;
            break;
        }
        f.b0_ /= a0;
        f.b1_ /= a0;
        f.b2_ /= a0;
        f.a1_ = -2.0 * c / a0;
        f.a2_ = (1.0 - alpha) / a0;
        return f;
    }

    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double z1_ = 0.0, z2_ = 0.0;
};

// Raised-cosine step from 0 (t <= 0) to 1 (t >= len): smooth enough that no envelope edge clicks.
double rise(double t, double len) {
    if (t <= 0.0) return 0.0;
    if (t >= len) return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * t / len);
}

double lerp(double a, double b, double x) {
    return a + (b - a) * x;
}

double seconds(std::size_t frame) {
    return static_cast<double>(frame) / kRate;
}

// A short coloured noise burst (a pluck's contact, a mallet's thud, a plosive) with a
// raised-cosine onset and exponential decay, added into `out` from `start` seconds.
void addBurst(Signal& out, double start, double attack, double decay, double level, Biquad filter,
              Biquad filter2, std::uint64_t seed) {
    Noise noise(seed);
    const auto first = static_cast<std::size_t>(start * kRate);
    const std::size_t length = static_cast<std::size_t>((attack + 12.0 * decay) * kRate);
    for (std::size_t i = 0; i < length && first + i < out.size(); ++i) {
        const double t = seconds(i);
        const double env = rise(t, attack) * std::exp(-std::max(0.0, t - attack) / decay);
        out[first + i] += level * env * filter2.process(filter.process(noise.next()));
    }
}

// Adds a sinusoid of constant frequency and the given envelope to both renderings.
template <typename Envelope> void addPartial(Parts& parts, double freq, Envelope envelope) {
    const double step = kTwoPi * freq / kRate;
    for (std::size_t n = 0; n < parts.inPhase.size(); ++n) {
        const double p = step * static_cast<double>(n);
        const double a = envelope(seconds(n));
        parts.inPhase[n] += a * std::sin(p);
        parts.quadrature[n] += a * std::cos(p);
    }
}

// "Plomtrill Default": a soft, round pluck whose first fifth of a second flutters between the
// note and a whole tone above, like a quick trill that settles onto middle C.
Parts plomtrillDefault(std::size_t frames) {
    // A nearly sinusoidal tone with a lifted second harmonic gives the hollow "o" of "plom".
    constexpr std::array<double, 8> level = {1.0, 0.42, 0.15, 0.08, 0.04, 0.022, 0.011, 0.005};
    constexpr double trillRate = 14.0; // main-upper-main cycles per second
    constexpr double trillHold = 0.12; // then the flutter fades out ...
    constexpr double trillFade = 0.10; // ... over this long, leaving a steady pitch

    Parts parts(frames);
    double phase = 0.0;
    double trillPhase = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = seconds(n);
        const double fade = 1.0 - rise(t - trillHold, trillFade);
        // 0 on the main note, 1 on the upper one; starts on the main note.
        const double upper = 0.5 - 0.5 * std::tanh(3.0 * std::cos(trillPhase));
        const double semitones = 2.0 * std::exp(-t / 0.09) * fade * upper;
        const double freq = kMiddleC * std::pow(2.0, semitones / 12.0);
        // The upper note of the trill is struck more lightly.
        const double gain = rise(t, 0.0025) * (1.0 - 0.35 * std::exp(-t / 0.09) * fade * upper);

        for (std::size_t k = 0; k < level.size(); ++k) {
            const double harmonic = static_cast<double>(k + 1);
            // Upper harmonics die away sooner: the pluck mellows as it rings.
            const double tau = 0.30 / (1.0 + 0.75 * (harmonic - 1.0));
            const double a = gain * level[k] * std::exp(-t / tau);
            parts.inPhase[n] += a * std::sin(harmonic * phase);
            parts.quadrature[n] += a * std::cos(harmonic * phase);
        }
        phase = std::fmod(phase + kTwoPi * freq / kRate, kTwoPi);
        trillPhase = std::fmod(trillPhase + kTwoPi * trillRate / kRate, kTwoPi);
    }
    addBurst(parts.noise, 0.0, 0.0006, 0.004, 0.09, Biquad::lowpass(1800.0, 0.7),
             Biquad::highpass(120.0, 0.7), 0x51A7E5);
    return parts;
}

// Vocal-tract style resonance (unity at DC, peak gain F/B at F) evaluated at frequency f.
std::complex<double> resonance(double f, double centre, double bandwidth) {
    return centre * centre / std::complex<double>(centre * centre - f * f, bandwidth * f);
}

// A peak (narrow < wide) or notch (narrow > wide) at `centre` that leaves other frequencies alone.
std::complex<double> bump(double f, double centre, double narrow, double wide) {
    return resonance(f, centre, narrow) / resonance(f, centre, wide);
}

struct Formants {
    double f1, f2, f3;
};

// One "kwak": its start, how long the voice sounds and how far its vowel wobbles.
struct Quack {
    double start;
    double length;
    double wobble;
};

// "Nokiak Kwak": a buzzy reed source at middle C through a nasal vocal tract whose formants sweep
// from a rounded "w" into an open "a" and pinch shut into "k", three times, the last one drawn out.
Parts nokiakKwak(std::size_t frames) {
    constexpr std::array<Quack, 3> quacks = {
        {{0.000, 0.300, 0.0}, {0.430, 0.290, 0.0}, {0.900, 1.380, 1.0}}};
    constexpr double voiceDelay = 0.012; // the "k" burst precedes voicing
    constexpr std::size_t controlStep = 32;
    const auto harmonics = static_cast<std::size_t>(9000.0 / kMiddleC);

    const Formants w{300.0, 700.0, 2250.0};
    const Formants a{780.0, 1300.0, 2600.0};
    const Formants k{450.0, 1800.0, 2100.0};

    // Tract response at each harmonic for formants `fm`: a cascade of resonances, lip radiation,
    // a notch under F2 and a twang peak above F3 that make the tone nasal and honking.
    auto tract = [&](const Formants& fm, std::vector<std::complex<double>>& gains) {
        for (std::size_t h = 0; h < harmonics; ++h) {
            const double harmonic = static_cast<double>(h + 1);
            const double f = kMiddleC * harmonic;
            const std::complex<double> g =
                resonance(f, fm.f1, 80.0) * resonance(f, fm.f2, 110.0) *
                resonance(f, fm.f3, 160.0) * resonance(f, 3600.0, 300.0) *
                bump(f, 1000.0, 300.0, 80.0) * bump(f, 3000.0, 150.0, 500.0);
            // A reed's buzz falls off slowly; radiation from the bill lifts the top by 6 dB/octave.
            gains[h] = g * std::pow(harmonic, -0.3) * harmonic;
        }
    };

    // Voice amplitude and formants at time t, or amplitude 0 between quacks.
    auto shape = [&](double t, Formants& fm) {
        for (const Quack& q : quacks) {
            const double u = t - q.start - voiceDelay;
            if (u < 0.0 || u > q.length) continue;
            const double open = rise(u, 0.075);
            const double close = rise(u - (q.length - 0.070), 0.070);
            const double wob = q.wobble * std::sin(kTwoPi * 4.5 * u) * rise(u - 0.15, 0.2);
            fm.f1 = lerp(lerp(w.f1, a.f1, open), k.f1, close);
            fm.f2 = lerp(lerp(w.f2, a.f2, open), k.f2, close) + 110.0 * wob;
            fm.f3 = lerp(lerp(w.f3, a.f3, open), k.f3, close);
            const double sag = 1.0 - 0.25 * std::min(1.0, u / 1.5);
            return rise(u, 0.020) * sag * (1.0 - rise(u - (q.length - 0.035), 0.035));
        }
        fm = a;
        return 0.0;
    };

    Parts parts(frames);
    std::vector<std::complex<double>> from(harmonics), to(harmonics);
    Formants fm{};
    double ampFrom = shape(0.0, fm);
    tract(fm, from);
    double phase = 0.0;
    for (std::size_t block = 0; block < frames; block += controlStep) {
        const double ampTo = shape(seconds(block + controlStep), fm);
        tract(fm, to);
        for (std::size_t i = 0; i < controlStep && block + i < frames; ++i) {
            const double x = static_cast<double>(i) / static_cast<double>(controlStep);
            const double amp = lerp(ampFrom, ampTo, x);
            if (amp > 0.0) {
                // A sine-phase source through the tract: Im(g e^{ip}), and Re(g e^{ip}) in
                // quadrature.
                std::complex<double> sum = 0.0;
                for (std::size_t h = 0; h < harmonics; ++h) {
                    const double p = static_cast<double>(h + 1) * phase;
                    sum += (from[h] + (to[h] - from[h]) * x) *
                           std::complex<double>(std::cos(p), std::sin(p));
                }
                parts.inPhase[block + i] = amp * sum.imag();
                parts.quadrature[block + i] = amp * sum.real();
            }
            phase = std::fmod(phase + kTwoPi * kMiddleC / kRate, kTwoPi);
        }
        from.swap(to);
        ampFrom = ampTo;
    }

    // The plosives are set relative to the voice's own level.
    double peak = 0.0;
    for (double v : parts.inPhase)
        peak = std::max(peak, std::abs(v));
    std::uint64_t seed = 0xC0A1C;
    for (const Quack& q : quacks) {
        addBurst(parts.noise, q.start, 0.001, 0.005, 0.30 * peak, Biquad::bandpass(1900.0, 1.6),
                 Biquad::highpass(600.0, 0.7), seed++);
        // The released "k" after the closure.
        addBurst(parts.noise, q.start + voiceDelay + q.length + 0.030, 0.001, 0.006, 0.14 * peak,
                 Biquad::bandpass(2200.0, 2.0), Biquad::highpass(800.0, 0.7), seed++);
    }
    return parts;
}

// One vibration mode of the coin, split into a slightly detuned pair because no coin is perfectly
// round.
struct CoinMode {
    double ratio;
    double level;
    double decay; // seconds to fall by 1/e
    double beat;  // Hz between the two halves of the pair
};

// "Interference coin": a struck disc whose free-plate modes ring as detuned pairs that beat
// against each other, over a short bright "tink" of contact noise.
Parts interferenceCoin(std::size_t frames) {
    constexpr double base = 1046.5;
    // Ratios of a thin free disc's lowest modes.
    constexpr std::array<CoinMode, 9> modes = {{{1.00, 1.00, 1.45, 0.9},
                                                {1.73, 0.62, 1.10, 1.7},
                                                {2.32, 0.70, 0.95, 2.6},
                                                {3.90, 0.40, 0.60, 3.3},
                                                {4.10, 0.36, 0.55, 1.3},
                                                {6.30, 0.24, 0.36, 4.2},
                                                {6.70, 0.20, 0.30, 2.3},
                                                {7.33, 0.15, 0.24, 5.1},
                                                {8.90, 0.10, 0.18, 3.7}}};
    constexpr std::array<double, 2> share = {0.56,
                                             0.44}; // unequal halves: the beats never cancel fully

    Parts parts(frames);
    for (const CoinMode& m : modes) {
        const double f = base * m.ratio;
        const std::array<double, 2> freq = {f - 0.5 * m.beat, f + 0.5 * m.beat};
        for (std::size_t half = 0; half < 2; ++half) {
            addPartial(parts, freq[half], [&](double t) {
                return rise(t, 0.0004) * m.level * share[half] * std::exp(-t / m.decay);
            });
        }
    }
    addBurst(parts.noise, 0.0, 0.0003, 0.0025, 0.55, Biquad::highpass(3500.0, 0.7),
             Biquad::lowpass(12000.0, 0.7), 0x7C01);
    return parts;
}

// One bending mode of the bar: frequency ratio, level, attack (mallet contact) and decay.
struct BarMode {
    double ratio;
    double level;
    double attack;
    double decay;
};

// "Marimba Plom": a rosewood bar at middle C, tuned so its overtones sit near 4 and 10 times the
// fundamental, struck with a soft yarn mallet whose long contact rounds off the attack.
Parts marimbaPlom(std::size_t frames) {
    constexpr std::array<BarMode, 4> modes = {
        {{1.00, 1.00, 0.0030, 0.56},
         {4.00, 0.30, 0.0018, 0.16},
         {9.94, 0.06, 0.0012, 0.05},
         {2.71, 0.015, 0.0020, 0.09}}}; // a faint torsional mode

    Parts parts(frames);
    for (const BarMode& m : modes) {
        addPartial(parts, kMiddleC * m.ratio, [&](double t) {
            return m.level * (1.0 - std::exp(-t / m.attack)) * std::exp(-t / m.decay);
        });
    }
    // The resonator tube under the bar picks up the fundamental a moment later and holds it longer.
    addPartial(parts, kMiddleC,
               [](double t) { return 0.22 * (1.0 - std::exp(-t / 0.025)) * std::exp(-t / 0.70); });
    addBurst(parts.noise, 0.0, 0.0015, 0.006, 0.05, Biquad::lowpass(700.0, 0.7),
             Biquad::highpass(80.0, 0.7), 0x3A2B);
    return parts;
}

// Nearest float to the six-decimal rounding of v, via the decimal text, so that the stored samples
// are exactly what their printed values say.
float quantise(double v) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.6f", v);
    const float f = std::strtof(text.data(), nullptr);
    return f == 0.0f ? 0.0f : f; // no negative zeros
}

// Tonal part rotated by `angle`, plus the noise part, faded out over the last `fade` seconds
// so that the final 15 ms are silent.
Signal combine(const Parts& parts, double angle, double fade) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double end = seconds(parts.inPhase.size()) - 0.015;
    Signal x(parts.inPhase.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double tail = 1.0 - rise(seconds(n) - (end - fade), fade);
        x[n] = tail * (c * parts.inPhase[n] + s * parts.quadrature[n] + parts.noise[n]);
    }
    return x;
}

// How lopsided a waveform is: its largest value over the magnitude of its smallest.
double peakRatio(const Signal& x) {
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    return *hi / -*lo;
}

// Finds the phase rotation whose waveform has the wanted peak ratio (scanning for a bracket,
// then bisecting), scales it onto `lowest` and `highest` and quantises. The halves get their own
// gains only to absorb the bisection's last few parts per million.
std::vector<float> finish(const Parts& parts, double fade, double lowest, double highest) {
    const double wanted = highest / -lowest;
    constexpr int steps = 180;
    double below = 0.0;
    double above = 0.0;
    bool bracketed = false;
    double previous = peakRatio(combine(parts, 0.0, fade)) - wanted;
    for (int i = 1; i <= steps && !bracketed; ++i) {
        const double angle = kTwoPi * i / steps;
        const double miss = peakRatio(combine(parts, angle, fade)) - wanted;
        if ((previous <= 0.0) != (miss <= 0.0)) {
            below = kTwoPi * (i - 1) / steps;
            above = angle;
            bracketed = true;
        }
        previous = miss;
    }
    if (!bracketed) throw std::runtime_error("no phase gives the wanted peak ratio");
    const bool risingAtBelow = peakRatio(combine(parts, below, fade)) < wanted;
    for (int i = 0; i < 40; ++i) {
        const double mid = 0.5 * (below + above);
        const bool low = peakRatio(combine(parts, mid, fade)) < wanted;
        (low == risingAtBelow ? below : above) = mid;
    }

    const Signal x = combine(parts, 0.5 * (below + above), fade);
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    const double up = highest / *hi;
    const double down = lowest / *lo;
    std::vector<float> out(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
        out[n] = quantise(x[n] * (x[n] > 0.0 ? up : down));
    return out;
}

void putTag(std::vector<unsigned char>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// RIFF/WAVE, IEEE float mono: fmt (with the empty extension that non-PCM formats carry), fact,
// data.
std::vector<unsigned char> encodeWav(const std::vector<float>& samples) {
    const auto frames = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t dataBytes = frames * 4;
    std::vector<unsigned char> b;
    b.reserve(58 + dataBytes);
    putTag(b, "RIFF");
    putU32(b, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    putU32(b, 18);
    putU16(b, 3); // IEEE float
    putU16(b, 1); // mono
    putU32(b, 44100);
    putU32(b, 44100 * 4);
    putU16(b, 4);
    putU16(b, 32);
    putU16(b, 0);
    putTag(b, "fact");
    putU32(b, 4);
    putU32(b, frames);
    putTag(b, "data");
    putU32(b, dataBytes);
    for (float s : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &s, sizeof bits);
        putU32(b, bits);
    }
    return b;
}

struct Sound {
    const char* file;
    std::size_t frames;
    double lowest;
    double highest;
    double fade; // seconds of closing fade
    Parts (*synthesise)(std::size_t);
};

// Storage order matters: the instrument numbers its sounds in this order.
const std::array<Sound, 4> kSounds = {{
    {"plomtrill_default.wav", resources::kSoundFrames[0], -1.0, 1.0, 0.22, plomtrillDefault},
    {"nokiak_kwak.wav", resources::kSoundFrames[1], -0.6246, 0.5347, 0.05, nokiakKwak},
    {"interference_coin.wav", resources::kSoundFrames[2], -0.9351, 0.9419, 1.1, interferenceCoin},
    {"marimba_plom.wav", resources::kSoundFrames[3], -1.2115, 1.1631, 0.40, marimbaPlom},
}};

int usage(const char* program) {
    std::cerr << "usage: " << program << " --out-dir DIR\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out-dir" && i + 1 < argc) {
            outDir = argv[++i];
        } else {
            return usage(argv[0]);
        }
    }
    if (outDir.empty()) return usage(argv[0]);

    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::cerr << "cannot create " << outDir << ": " << error.message() << "\n";
        return 1;
    }

    for (const Sound& sound : kSounds) {
        std::vector<float> samples;
        try {
            samples =
                finish(sound.synthesise(sound.frames), sound.fade, sound.lowest, sound.highest);
        } catch (const std::exception& e) {
            std::cerr << sound.file << ": " << e.what() << "\n";
            return 1;
        }

        // The extremes must survive quantisation exactly; stop rather than write a wrong file.
        const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
        if (*lo != quantise(sound.lowest) || *hi != quantise(sound.highest)) {
            std::cerr << sound.file << ": extremes " << *lo << " / " << *hi << " missed\n";
            return 1;
        }

        const std::vector<unsigned char> bytes = encodeWav(samples);
        const std::filesystem::path path = outDir / sound.file;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        std::printf("%-24s %7zu frames  min %.6f  max %.6f\n", sound.file, samples.size(),
                    static_cast<double>(*lo), static_cast<double>(*hi));
    }
    return 0;
}
