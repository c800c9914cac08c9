// The closed form of the position chain against the rounded additions it stands for:
// every note's step at several host rates over a whole sound's length, and steps built
// to round on ties from even and odd positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "instrument/position_chain.h"

namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Walks a chain from position 0 over `frames` frames as the pool does: closed-form runs
// where a chain holds, one rounded addition where none does. Every position is compared
// with the rounded additions; the end frame with the first position at or past the end.
// Answers the first mismatch, or an empty text.
std::string walk(double step, std::int32_t frameCount, long frames) {
    double sequential = 0.0;
    long frame = 0;
    long endFrame = -1;
    while (frame < frames) {
        PositionChain chain;
        if (!startChain(sequential, step, frameCount, chain)) {
            if (!(sequential < frameCount) && endFrame < 0) endFrame = frame;
            sequential += step;
            ++frame;
            continue;
        }
        if (chain.toEnd != PositionChain::kEndless && endFrame < 0)
            endFrame = frame + static_cast<long>(chain.toEnd);
        const double start = sequential;
        const long run = static_cast<long>(std::min<std::int64_t>(chain.steps, frames - frame));
        for (long j = 1; j <= run; ++j) {
            sequential += step;
            const double closed = start + static_cast<double>(j) * chain.stride;
            if (!sameBits(closed, sequential))
                return "step " + std::to_string(step) + " frame " + std::to_string(frame + j);
            if (!(sequential < frameCount) && j < chain.toEnd)
                return "end missed at frame " + std::to_string(frame + j);
        }
        frame += run;
    }
    if (endFrame >= 0 && endFrame < frames) {
        double p = 0.0;
        long first = 0;
        while (p < frameCount) {
            p += step;
            ++first;
        }
        if (first != endFrame)
            return "end at " + std::to_string(endFrame) + " instead of " + std::to_string(first);
    }
    return "";
}

} // namespace

TEST(PositionChain, ClosedFormEqualsRoundedAdditionsForEveryNoteAndRate) {
    for (const double rate : {44100.0, 48000.0, 96000.0, 8000.0, 192000.0}) {
        for (int note = 0; note < 128; ++note) {
            double step = 44100.0 / rate;
            for (int d = 60; d < note; ++d)
                step *= 1.059463094359;
            for (int d = 60; d > note; --d)
                step /= 1.059463094359;
            ASSERT_EQ(walk(step, 222974, 300000), "") << "note " << note << " at " << rate;
        }
    }
}

TEST(PositionChain, TiesRoundToEvenUnitsFromEvenAndOddPositions) {
    // Steps of whole + 1/2 units of [1, 2): from 1 + 3 units (odd) and 1 + 4 units (even).
    const double unit = std::ldexp(1.0, -52);
    for (const double whole : {0.0, 1.0, 2.0, 7.0, 1e6 + 1.0}) {
        const double step = (whole + 0.5) * unit;
        for (const double start : {1.0 + 3.0 * unit, 1.0 + 4.0 * unit}) {
            PositionChain chain;
            double sequential = start;
            if (!startChain(sequential, step, 1000, chain)) {
                sequential += step; // the one real addition that reaches an even unit
                ASSERT_TRUE(startChain(sequential, step, 1000, chain)) << whole;
            }
            const double from = sequential;
            for (long j = 1; j <= 100000 && j <= chain.steps; ++j) {
                sequential += step;
                ASSERT_TRUE(sameBits(from + static_cast<double>(j) * chain.stride, sequential))
                    << "whole " << whole << " frame " << j;
            }
        }
    }
    // A step just below a power of two at the top of a range leaves it at once.
    PositionChain chain;
    EXPECT_FALSE(startChain(std::nextafter(2.0, 0.0), 1.0, 1000, chain));
    EXPECT_FALSE(startChain(0.0, 1.0, 1000, chain));
}
