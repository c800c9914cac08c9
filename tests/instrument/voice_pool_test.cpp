// The voice pool seen through its output, on every mixing path the processor runs: pitch,
// release, the end of a sound, freed voices and two-channel sounds, on a ramp sound whose
// samples name their own index.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "instrument/voice_pool.h"

namespace {

// Runs once per mixing path. The ramp lets an output frame be traced back to the sample read: at
// velocity 127 one voice reading sample k puts k + 1 in the frame. Tests may call SetUp again to
// refill the sound and reset the pool between cases.
struct PoolFixture : ::testing::TestWithParam<MixPath> {
    void SetUp() override {
        // Skipping here also skips the test body, so a path the machine cannot run reports as
        // skipped rather than failed.
        if (!cpuRuns(GetParam())) GTEST_SKIP() << "this processor does not run the path";
        // Sample k holds k + 1, so an output frame tells which sample was read.
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = static_cast<double>(i + 1);
            // The negated copy is the second channel, so the two-channel test can tell which
            // channel reached which output by sign alone.
            negativeRamp[i] = -ramp[i];
            narrowRamp[i] = static_cast<float>(ramp[i]);
            narrowNegativeRamp[i] = static_cast<float>(negativeRamp[i]);
        }
        // Both channel sets point into the fixture's arrays, holding the same values at double and
        // float precision.
        sound.wideData = {ramp.data(), negativeRamp.data()};
        sound.channelData = {narrowRamp.data(), narrowNegativeRamp.data()};
        sound.frameCount = static_cast<std::int32_t>(ramp.size());
        // Mono by default, so both outputs are expected to carry the first channel. The
        // two-channel test raises this to 2 and resets the pool again.
        descriptor.channelCount = 1;
        descriptor.sound.store(&sound);
        // An ASSERT in SetUp stops the test before the body runs, so no test runs on a path the
        // pool refused.
        ASSERT_TRUE(pool.forcePath(GetParam()));
        pool.reset(&descriptor, 44100.0);
    }
    void render(int frames) {
        // Prefilled with -7 rather than 0, so a frame the pool leaves unwritten cannot pass for
        // silence.
        left.assign(static_cast<std::size_t>(frames), -7.0f);
        right.assign(left.size(), -7.0f);
        pool.render(left.data(), right.data(), frames);
    }
    // Strikes note 60 on all 16 voices: the first frame then tells how many were free.
    float freeVoicesAtFrameZero() {
        // Each of the 16 strikes takes a free voice if one is left. Each voice reads sample 0,
        // worth 1.0 at velocity 127, so frame 0 equals the number of voices that were free: 16
        // when none was busy, 15 if one still sounded.
        for (int v = 0; v < VoicePool::kNumVoices; ++v)
            pool.noteOn(60, 127, 0);
        render(1);
        return left[0];
    }
    std::array<double, 3000> ramp{};
    std::array<double, 3000> negativeRamp{};
    std::array<float, 3000> narrowRamp{};
    std::array<float, 3000> narrowNegativeRamp{};
    ProgramSound sound;
    SampleDescriptor descriptor;
    VoicePool pool;
    std::vector<float> left, right;
};

} // namespace

// Reads are expected with no interpolation: frame i holds ramp[floor(position)] times velocity /
// 127, with position advancing by the note's step. For note 127 the step is about 47.9 (67
// semitones up), so the 3000 samples run out after about 63 frames. For note 0 it is about 1/32,
// so 4000 frames read only about 125 samples and never reach the end.
TEST_P(PoolFixture, NotesReadTheSoundAtSemitoneProductSteps) {
    struct Case {
        int note;
        int velocity;
    };
    for (const Case& c :
         {Case{60, 127}, Case{72, 127}, Case{48, 100}, Case{61, 1}, Case{0, 127}, Case{127, 64}}) {
        // SetUp reruns so each case starts from an idle pool and position 0.
        SetUp();
        pool.noteOn(c.note, c.velocity, 0);
        // At least 4000 frames, more than the 3000 samples, so cases with a step of 1 or more also
        // check silence after the end.
        render(4000);
        // The step is built as a chain of semitone products or quotients. The exact float
        // comparisons below hold only if the pool reaches the same double by the same chain.
        double step = 1.0;
        for (int d = 60; d < c.note; ++d)
            step *= 1.059463094359;
        for (int d = 60; d > c.note; --d)
            step /= 1.059463094359;
        const double velocity = c.velocity / 127.0;
        double position = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            float expected = 0.0f;
            // A frame whose position has reached the sound's length is expected silent, and so is
            // every later one.
            if (position < ramp.size()) {
                expected = static_cast<float>(0.0f + ramp[static_cast<std::size_t>(position)] *
                                                         velocity * 1.0);
                position += step;
            } else {
                // Pushing position far past the end keeps this branch from ever being taken again,
                // even though step is no longer added.
                position = 1e9; // ended: silent from here on
            }
            // ASSERT rather than EXPECT stops at the first wrong frame, so a bad case reports one
            // line instead of thousands.
            ASSERT_EQ(left[i], expected) << "note " << c.note << " frame " << i;
            ASSERT_EQ(right[i], expected) << "note " << c.note << " frame " << i;
        }
    }
}

// A note-off for a key that was never struck must neither write sound nor take or spoil a voice.
// The check afterwards shows all 16 are still free.
TEST_P(PoolFixture, IdlePoolWritesSilenceAndIgnoresStrayNoteOffs) {
    pool.noteOff(60, 0);
    render(64);
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(left[i], 0.0f);
        EXPECT_EQ(right[i], 0.0f);
    }
    EXPECT_EQ(freeVoicesAtFrameZero(), 16.0f);
}

// The note is released at the same frame it starts. Index 1328 is the last sounding frame, and
// once the release has ended the voice must count as free again.
TEST_P(PoolFixture, ReleaseRendersExactly1334FramesThenFreesTheVoice) {
    pool.noteOn(60, 127, 0);
    pool.noteOff(60, 0);
    render(2000);
    int sounding = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        sounding += left[i] != 0.0f;
    EXPECT_EQ(sounding, 1329); // the last five of the 1334 release frames are silent
    EXPECT_NE(left[1328], 0.0f);
    EXPECT_EQ(freeVoicesAtFrameZero(), 16.0f);
}

TEST_P(PoolFixture, SoundRunningOutDuringTheReleaseEndsTheVoiceThere) {
    // Set after SetUp's reset, on the same object the descriptor points to, so only the first 100
    // samples exist.
    sound.frameCount = 100;
    pool.noteOn(60, 127, 0);
    // The release starts at frame 50 and would last 1334 frames. The sound ends at frame 100
    // first, and that ends the voice.
    pool.noteOff(60, 50);
    render(256);
    EXPECT_NE(left[99], 0.0f);
    EXPECT_EQ(left[100], 0.0f);
    EXPECT_EQ(freeVoicesAtFrameZero(), 16.0f);
}

TEST_P(PoolFixture, TwoChannelSoundsPlayEachChannelOnItsOwnOutput) {
    // Each run resets the pool, so both runs start from idle voices. It plays two overlapping
    // notes at offsets 3 and 5, with one released at frame 40.
    auto play = [&] {
        pool.reset(&descriptor, 44100.0);
        pool.noteOn(72, 127, 3);
        pool.noteOn(60, 100, 5);
        pool.noteOff(72, 40);
        render(2000);
    };
    // With one channel, both outputs must carry the same mix.
    play();
    const std::vector<float> mono = left;
    ASSERT_EQ(right, mono);
    // The right channel is the left one negated, and negation is exact in every sum.
    descriptor.channelCount = 2;
    play();
    // With two channels, the left output must be unchanged and the right the exact negation of it,
    // frame by frame.
    EXPECT_EQ(left, mono);
    for (std::size_t i = 0; i < mono.size(); ++i)
        ASSERT_EQ(right[i], -mono[i]) << i;
}

// Every test runs once per path. The generator names each instance, and SetUp skips the paths the
// processor lacks.
INSTANTIATE_TEST_SUITE_P(EveryPath, PoolFixture,
                         ::testing::Values(MixPath::sse2, MixPath::avx2, MixPath::avx512),
                         [](const ::testing::TestParamInfo<MixPath>& info) {
                             switch (info.param) {
                             case MixPath::avx2:
                                 return std::string("Avx2");
                             case MixPath::avx512:
                                 return std::string("Avx512");
                             // Sse2 breaks out to the shared return, so any value not named above
                             // also gets the Sse2 label.
                             case MixPath::sse2:
                                 break;
                             }
                             return std::string("Sse2");
                         });
