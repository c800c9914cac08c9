// A voice's own state through start, render, release and end.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "instrument/sample_descriptor.h"
#include "instrument/voice.h"

namespace {

// Every sample is 0.5, so any frame of an active voice is nonzero whatever position it reads.
struct VoiceFixture : ::testing::Test {
    void SetUp() override {
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.5f;
        sound.channelData = {samples.data(), nullptr};
        sound.frameCount = static_cast<std::int32_t>(samples.size());
        sound.gain = 1.0f;
        descriptor.channelCount = 1;
        descriptor.sound.store(&sound);
        voice.bind(&descriptor, 1.0);
    }
    std::vector<float> render(int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        float* outputs[2] = {left.data(), right.data()};
        voice.render(outputs, frames);
        return left;
    }
    std::array<float, 3000> samples{};
    ProgramSound sound;
    SampleDescriptor descriptor;
    Voice voice;
};

} // namespace

// Ranges per note: 60 gives exactly 1, 72 gives about 2, 127 gives about 47.9 and 0 gives about
// 1/32. The last check requires the step for 72 to equal twelve products of the ratio in that
// order, bit for bit.
TEST_F(VoiceFixture, PitchStepsAreBuiltBySemitoneProducts) {
    struct Case {
        int note;
        double low, high;
    };
    for (const Case& c : {Case{60, 1.0, 1.0}, Case{72, 1.9999, 2.0}, Case{127, 47.9, 48.0},
                          Case{0, 0.0312, 0.03126}}) {
        voice.setPitch(c.note);
        EXPECT_GE(voice.getStep(), c.low) << c.note;
        EXPECT_LE(voice.getStep(), c.high) << c.note;
    }
    double x = 1.0;
    for (int i = 0; i < 12; ++i)
        x *= Voice::semitoneRatio;
    voice.setPitch(72);
    EXPECT_EQ(voice.getStep(), x);
}

// Rendering while idle must write zeros and must neither start the voice nor move its position.
TEST_F(VoiceFixture, IdleVoiceRendersNothingAndKeepsItsState) {
    const auto out = render(64);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(voice.isActive());
    EXPECT_EQ(voice.getPosition(), 0.0);
}

// At step 1.0 the position grows by one each frame. Ending at 1334 shows the voice stopped
// advancing exactly when the release ended, long before the 3000 samples ran out.
TEST_F(VoiceFixture, ReleaseRendersExactly1334FramesThenEnds) {
    voice.startNote(60, 127, 0);
    voice.releaseNote(0);
    const auto out = render(2000);
    int sounding = 0;
    for (int i = 0; i < 1334; ++i)
        sounding += out[static_cast<std::size_t>(i)] != 0.0f;
    EXPECT_EQ(sounding, 1329); // the last five release frames are silent
    EXPECT_FALSE(voice.isActive());
    EXPECT_EQ(voice.getPosition(), 1334.0);
}

// The release starts at frame 50, but the sound ends at frame 100. The voice must stop there, with
// the release flag cleared and the position at the sound's end rather than past it.
TEST_F(VoiceFixture, SoundRunningOutDuringTheReleaseEndsTheVoice) {
    sound.frameCount = 100;
    voice.startNote(60, 127, 0);
    voice.releaseNote(50);
    render(256);
    EXPECT_FALSE(voice.isActive());
    EXPECT_FALSE(voice.isReleasing());
    EXPECT_EQ(voice.getPosition(), 100.0);
}
