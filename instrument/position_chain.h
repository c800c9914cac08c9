// The position chain of a voice: position += step, rounded, once per frame. While the
// position stays inside one power-of-two range [2^e, 2^(e+1)), every such addition moves
// it by the same whole number of units in the last place (once a tie has rounded it to an
// even unit), so the position after j frames is the exact sum position + j * stride, and
// the frame at which it reaches the sound's end is a division of whole numbers.
#pragma once

#include <cstdint>
#include <limits>

struct PositionChain {
    static constexpr std::int64_t kEndless = std::numeric_limits<std::int64_t>::max();

    bool valid = false;
    double stride = 0.0;       // exact advance per frame in the current range
    std::int64_t steps = 0;    // frames left that advance by stride in this range
    std::int64_t toEnd = 0;    // frames left before the position reaches the end
    std::int32_t endFrame = 0; // the sound length toEnd was counted for
};

// [any thread] Fills chain for a voice at position with its step and a sound of frameCount
// frames, and answers whether a closed form holds there (chain.valid). It does not where
// the position is 0, below 2^-960 or above 2^53, or where the next step is not a fixed number of
// units (a tie from an odd unit, or a step that leaves the range at once): one real addition then
// moves on.
bool startChain(double position, double step, std::int32_t frameCount, PositionChain& chain);
