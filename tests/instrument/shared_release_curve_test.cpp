// The release curves every instance of the process shares: one per rate, made when an
// instance resumes and gone with the last instance at that rate; instances resumed at
// different rates on two threads while a third renders all play exactly as one alone does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "instrument/plomtrill_engine.h"
#include "instrument/release_curve.h"

namespace {

constexpr int kBlock = 1024;
constexpr int kBlocks = 8; // a release lasts 30 ms: over within 8192 frames at 192 kHz

// A note struck, held for two blocks, released mid-block and played out: the left output.
std::vector<float> playNote(PlomtrillEngine& engine) {
    std::vector<float> out, left(kBlock), right(kBlock);
    const std::uint8_t on[3] = {0x90, 60, 100};
    const std::uint8_t off[3] = {0x80, 60, 64};
    for (int block = 0; block < kBlocks; ++block) {
        if (block == 0) engine.handleMidi(on, 3, 5);
        if (block == 2) engine.handleMidi(off, 3, 17);
        engine.render(left.data(), right.data(), kBlock);
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}

std::vector<float> playAlone(double rate) {
    PlomtrillEngine engine;
    engine.resume(rate);
    return playNote(engine);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SharedReleaseCurves, OnePerRateGoneWithItsLastOwner) {
    const double step48k = 0.192 * (44100.0 / 48000.0);
    std::weak_ptr<const instrument::ReleaseCurve> watched;
    {
        const auto first = instrument::sharedReleaseCurve(step48k);
        const auto second = instrument::sharedReleaseCurve(step48k);
        const auto other = instrument::sharedReleaseCurve(0.192);
        EXPECT_EQ(first.get(), second.get()) << "one curve per rate";
        EXPECT_NE(first.get(), other.get());
        EXPECT_EQ(other->frames, 1334) << "30 ms at 44,100 Hz";
        watched = first;
    }
    EXPECT_TRUE(watched.expired()) << "no instance at the rate: no curve";
}

TEST(SharedReleaseCurves, InstancesResumedOnTwoThreadsWhileAThirdRendersPlayAsAlone) {
    const std::vector<double> ratesA = {44100.0, 48000.0, 96000.0, 22050.0};
    const std::vector<double> ratesB = {48000.0, 192000.0, 44100.0, 88200.0};
    const std::vector<double> rates = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    std::vector<std::vector<float>> expected;
    for (const double rate : rates)
        expected.push_back(playAlone(rate));
    const auto expectedAt = [&](double rate) -> const std::vector<float>& {
        for (std::size_t i = 0; i < rates.size(); ++i)
            if (rates[i] == rate) return expected[i];
        return expected[0];
    };

    std::atomic<int> differing{0};
    std::atomic<int> resuming{2};
    // Each resuming thread makes instances, resumes them at its rates in turn (letting go of
    // the curve of the rate before) and plays a note after each resume.
    const auto resumeAndPlay = [&](const std::vector<double>& own) {
        for (int round = 0; round < 12; ++round) {
            auto engine = std::make_unique<PlomtrillEngine>();
            for (const double rate : own) {
                engine->resume(rate);
                if (!sameBits(playNote(*engine), expectedAt(rate))) ++differing;
            }
        }
        --resuming;
    };
    // The renderer was resumed before the others start and plays while they come and go.
    PlomtrillEngine rendering;
    rendering.resume(48000.0);
    int plays = 0;
    std::thread renderer([&] {
        do {
            if (!sameBits(playNote(rendering), expectedAt(48000.0))) ++differing;
            ++plays;
        } while (resuming.load() > 0);
    });
    std::thread a(resumeAndPlay, ratesA);
    std::thread b(resumeAndPlay, ratesB);
    a.join();
    b.join();
    renderer.join();
    EXPECT_EQ(differing.load(), 0);
    EXPECT_GT(plays, 0);
}

} // namespace
