// ReleaseCurve: the release's levels frame by frame at one sample rate, made once per rate
// and shared read-only by every voice pool of the process at that rate.
#pragma once

#include <cstdint>
#include <memory>

namespace instrument {

// The release walks the level table from index 0.0 by a step that depends only on the
// sample rate, so every voice at that rate goes through the same levels.
struct ReleaseCurve {
    static constexpr int kLevelTableSize = 256;
    // Longest release kept as a curve (about 1.5 s at 44,100 Hz, i.e. a rate up to about
    // 2 MHz); a longer one goes on through the level table frame by frame.
    static constexpr std::int64_t kMaxFrames = 1 << 16;

    double step = 0.0;
    std::int64_t frames = 0;
    std::unique_ptr<double[]> levels; // frames values
    bool open = false;                // the release outlasts the curve
    double tailIndex = 0.0;           // the table index after the curve's last frame
};

// [any thread] The level table's value at an index in [0, 256): what a table of
// 1 - i / 255 holds, computed bit for bit so that no instance needs the table.
inline double releaseLevel(double index) {
    return 1.0 - static_cast<int>(index) / 255.0;
}

// [main thread] The curve for a release step, made on the first request for it and shared
// with every later one; safe when several threads ask at once. The caller shares
// ownership; the curve goes when its last owner lets it go.
std::shared_ptr<const ReleaseCurve> sharedReleaseCurve(double step);

} // namespace instrument
