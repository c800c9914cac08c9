// Audio as a host hears it, compared bit for bit with a small reference of the voice
// rules: reproduction, transposition, velocity, release, offsets, voice allocation,
// retriggering, suspend and resume, empty blocks and program switches.
#include <array>
#include <cstring>
#include <vector>

#include "resources/sound_bank.h"
#include "tests/plugin/loaded_plugin.h"

namespace {

struct ProgramData {
    const float* samples;
    std::int32_t frames;
    double gain;
};

// Program must be 0 to 3. It picks a sound bank slot through storage, so programs 2 and 3 read
// slots 3 and 2, and each program has a gain of its own.
ProgramData programData(int program) {
    static const int storage[4] = {0, 1, 3, 2};
    static const float gains[4] = {1.0f, 2.0f, 1.75f, 1.3f};
    const int s = storage[program];
    return {resources::soundSamples(s), resources::kSoundFrames[static_cast<std::size_t>(s)],
            gains[program]};
}

// Transposes from note 60 by multiplying or dividing once per semitone, not by calling pow. Note
// 60 gives exactly 1.0; note 72 takes twelve multiplications and lands just under 2.0.
double stepFor(int note) {
    double x = 1.0;
    for (int d = 60; d < note; ++d)
        x *= 1.059463094359;
    for (int d = 60; d > note; --d)
        x /= 1.059463094359;
    return x;
}

// One note of the reference: absolute start and release frames in the rendered stream.
struct ReferenceNote {
    int note;
    int velocity;
    long start;
    // -1 means the note is never released.
    long release = -1;
};

// Mixes the notes frame by frame in voice order, as the instrument must.
std::vector<float> referenceMix(const std::vector<ReferenceNote>& notes, int program, long frames) {
    // Each note is added in double and rounded to float at every addition, in the order of notes,
    // so the resulting float bits depend on that order.
    const ProgramData data = programData(program);
    std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
    for (const ReferenceNote& n : notes) {
        const double step = stepFor(n.note);
        const double velocity = n.velocity / 127.0;
        double position = 0.0, level = 1.0, releaseIndex = 0.0;
        for (long t = n.start; t < frames; ++t) {
            // A voice ends when its read position passes the last sample. The position is
            // truncated, not interpolated, when a sample is read.
            if (!(position < data.frames)) break;
            if (n.release >= 0 && t >= n.release) {
                // releaseIndex grows by 0.192 per frame, and the voice ends once it reaches 256.
                // Since 256 / 0.192 = 1333.3, 1334 release frames sound.
                if (!(releaseIndex < 256.0)) break;
                // Level is 1.0 on the first release frame and falls in 255 steps. The floor of
                // releaseIndex reaches 255 at frame 1329 of the release (255 / 0.192 = 1328.1), so
                // the voice is silent from there on.
                level = 1.0 - static_cast<int>(releaseIndex) / 255.0;
                releaseIndex += 0.192;
            }
            // velocity is n.velocity / 127. At 127, with gain 1.0 and level 1.0, every sample
            // comes through unchanged.
            const double product = static_cast<double>(data.samples[static_cast<long>(position)]) *
                                   velocity * data.gain * level;
            out[static_cast<std::size_t>(t)] =
                static_cast<float>(out[static_cast<std::size_t>(t)] + product);
            position += step;
        }
    }
    return out;
}

class PlayingPlugin : public LoadedPlugin {
  protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        // A plug-in that did not load fails the test rather than ending the program.
        if (HasFatalFailure()) return;
        plugin->start();
    }

    // Renders blocks of blockSize, delivering each block's events first.
    std::vector<float> play(const std::vector<std::vector<host::MidiMessage>>& eventsPerBlock,
                            long frames, int blockSize = 512) {
        // Block k gets eventsPerBlock[k], and blocks past the end of the list get none. The last
        // block is shorter when frames is not a multiple of blockSize: 6000 in blocks of 256
        // leaves 112.
        std::vector<float> stream;
        std::vector<float> left, right;
        for (long done = 0, block = 0; done < frames; done += blockSize, ++block) {
            const int n = static_cast<int>(std::min<long>(blockSize, frames - done));
            if (static_cast<std::size_t>(block) < eventsPerBlock.size() &&
                !eventsPerBlock[static_cast<std::size_t>(block)].empty()) {
                // sendMidi must answer 1 for each non-empty block; empty blocks send nothing.
                EXPECT_EQ(plugin->sendMidi(eventsPerBlock[static_cast<std::size_t>(block)]), 1);
            }
            plugin->render(n, left, right);
            // Both channels must carry the same bits; only left goes into the stream.
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(std::memcmp(&left[static_cast<std::size_t>(i)],
                                      &right[static_cast<std::size_t>(i)], sizeof(float)),
                          0)
                    << "channels differ at frame " << done + i;
            }
            stream.insert(stream.end(), left.begin(), left.end());
        }
        return stream;
    }
};

// Index of the first frame whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // Different lengths count as differing at frame 0.
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

} // namespace

TEST_F(PlayingPlugin, NoteSixtyAtFullVelocityReproducesTheSound) {
    // 43266 is program 0's length, so the stream covers the whole sound plus 1000 silent frames
    // after it.
    const long frames = 43266 + 1000;
    const auto out = play({{{37, 0x90, 60, 127}}}, frames);
    const ProgramData data = programData(0);
    for (long t = 0; t < frames; ++t) {
        const float expected = (t >= 37 && t < 37 + data.frames) ? data.samples[t - 37] : 0.0f;
        ASSERT_EQ(std::memcmp(&out[static_cast<std::size_t>(t)], &expected, sizeof(float)), 0)
            << "frame " << t;
    }
}

TEST_F(PlayingPlugin, NotesFollowTheReferenceOnEveryProgram) {
    struct Case {
        int program;
        int note;
        int velocity;
    };
    // The cases span all four programs, the extreme keys 0 and 127, and velocities from 1 to 127.
    const Case cases[] = {{0, 72, 127}, {0, 48, 100}, {1, 61, 64}, {2, 60, 1},
                          {3, 59, 127}, {0, 127, 90}, {1, 0, 127}, {2, 84, 33}};
    for (const Case& c : cases) {
        // Suspend, change program and resume before each case, so no voice from the previous case
        // still sounds.
        dispatch(effMainsChanged, 0, 0);
        dispatch(effSetProgram, 0, c.program);
        dispatch(effMainsChanged, 0, 1);
        const long frames = 6000;
        const auto out = play(
            {{{5, 0x90, static_cast<std::uint8_t>(c.note), static_cast<std::uint8_t>(c.velocity)}}},
            frames, 256);
        const auto expected = referenceMix({{c.note, c.velocity, 5}}, c.program, frames);
        EXPECT_EQ(firstDifference(out, expected), -1)
            << "program " << c.program << " note " << c.note << " velocity " << c.velocity;
    }
}

TEST_F(PlayingPlugin, OctaveUpEndsAfterHalfTheSound) {
    const auto out = play({{{0, 0x90, 72, 127}}}, 43266);
    EXPECT_EQ(firstDifference(out, referenceMix({{72, 127, 0}}, 0, 43266)), -1);
    // A step just under 2.0 reads the 43266 frames in 21634 output frames.
    for (std::size_t t = 21634; t < out.size(); ++t)
        ASSERT_EQ(out[t], 0.0f) << t;
}

TEST_F(PlayingPlugin, ReleaseLasts1334FramesFromTheNoteOffOffset) {
    dispatch(effSetProgram, 0, 3); // long sound: the release ends the voice, not the data
    const long frames = 4096;
    const auto out = play({{{0, 0x90, 60, 127}}, {}, {{10, 0x80, 60, 0}}}, frames);
    // The note-off sits 10 frames into the third block: 2 * 512 + 10 = 1034.
    const long releaseStart = 2 * 512 + 10;
    const auto expected = referenceMix({{60, 127, 0, releaseStart}}, 3, frames);
    EXPECT_EQ(firstDifference(out, expected), -1);
    // Level 1.0 on the first release frame, silence from the 1330th, idle after 1334.
    EXPECT_EQ(out[releaseStart], programData(3).samples[releaseStart] * 1.3f);
    for (long t = releaseStart + 1329; t < frames; ++t)
        ASSERT_EQ(out[static_cast<std::size_t>(t)], 0.0f) << t;
}

TEST_F(PlayingPlugin, NoteOnVelocityZeroReleasesLikeANoteOff) {
    dispatch(effSetProgram, 0, 3);
    const auto viaNoteOff = play({{{0, 0x90, 64, 99}, {100, 0x80, 64, 64}}}, 2048);
    // Resuming between the two renders forgets the first note, so both renders start from the same
    // state.
    dispatch(effMainsChanged, 0, 1);
    const auto viaVelocityZero = play({{{0, 0x90, 64, 99}, {100, 0x90, 64, 0}}}, 2048);
    EXPECT_EQ(firstDifference(viaNoteOff, viaVelocityZero), -1);
    EXPECT_EQ(firstDifference(viaNoteOff, referenceMix({{64, 99, 0, 100}}, 3, 2048)), -1);
}

TEST_F(PlayingPlugin, AllSixteenChannelsPlayAlike) {
    const auto channelOne = play({{{3, 0x90, 60, 80}}}, 1024);
    dispatch(effMainsChanged, 0, 1);
    // 0x99 is a note-on on channel 10; the low nibble holds the channel.
    const auto channelTen = play({{{3, 0x99, 60, 80}}}, 1024);
    EXPECT_EQ(firstDifference(channelOne, channelTen), -1);
}

TEST_F(PlayingPlugin, OffsetsBeyondTheBlockStartAtTheNextBlock) {
    // Offset 100 lies past a 64-frame block, so the note starts at frame 64, the first frame of
    // the second block.
    const auto out = play({{{100, 0x90, 60, 127}}}, 256, 64);
    EXPECT_EQ(firstDifference(out, referenceMix({{60, 127, 64}}, 0, 256)), -1);
}

TEST_F(PlayingPlugin, HugeBlockRendersLikeSmallOnes) {
    const long frames = 300000;
    // One block of 300000 frames, with the note-off 250000 frames into it.
    const auto out = play({{{1000, 0x90, 55, 120}, {250000, 0x80, 55, 0}}}, frames, frames);
    EXPECT_EQ(firstDifference(out, referenceMix({{55, 120, 1000, 250000}}, 0, frames)), -1);
}

TEST_F(PlayingPlugin, NegativeOffsetsStartAtTheFirstFrame) {
    // Offset -5 is clamped to the block's first frame.
    const auto out = play({{{-5, 0x90, 60, 127}}}, 256, 64);
    EXPECT_EQ(firstDifference(out, referenceMix({{60, 127, 0}}, 0, 256)), -1);
}

TEST_F(PlayingPlugin, SeventeenthNoteIsDroppedAndItsNoteOffChangesNothing) {
    std::vector<host::MidiMessage> on;
    std::vector<ReferenceNote> reference;
    // Seventeen note-ons on keys 40 to 56, one frame apart. The reference holds only the first 16,
    // and the next block's note-off for key 56 must not touch them.
    for (int i = 0; i < 17; ++i) {
        on.push_back({i, 0x90, static_cast<std::uint8_t>(40 + i), 127});
        if (i < 16) reference.push_back({40 + i, 127, i});
    }
    const long frames = 2048;
    const auto out = play({on, {{0, 0x80, 56, 0}}}, frames);
    EXPECT_EQ(firstDifference(out, referenceMix(reference, 0, frames)), -1);
}

TEST_F(PlayingPlugin, RetriggeredNoteReleasesOnlyTheNewerVoice) {
    dispatch(effSetProgram, 0, 3);
    const long frames = 4096;
    const auto out =
        play({{{0, 0x90, 60, 127}, {50, 0x90, 60, 100}, {300, 0x80, 60, 0}}, {{0, 0x80, 60, 0}}},
             frames);
    // Both voices of key 60 stay in the reference. The note-off at frame 300 releases only the
    // note struck at 50, and the second note-off, at frame 512, releases nothing.
    const auto expected = referenceMix({{60, 127, 0}, {60, 100, 50, 300}}, 3, frames);
    EXPECT_EQ(firstDifference(out, expected), -1);
}

TEST_F(PlayingPlugin, NoteOffForAnUnstruckNoteChangesNothing) {
    // Note-offs for keys 61 and 127, neither of which was struck.
    const auto out = play({{{0, 0x90, 60, 127}, {10, 0x80, 61, 0}, {11, 0x80, 127, 0}}}, 1024);
    EXPECT_EQ(firstDifference(out, referenceMix({{60, 127, 0}}, 0, 1024)), -1);
}

TEST_F(PlayingPlugin, OtherMessagesAndEventTypesAreIgnored) {
    // Control change, polyphonic aftertouch, pitch bend, program change, channel pressure and
    // timing clock; none of them may sound.
    const auto out = play({{{0, 0xB0, 7, 100},
                            {0, 0xA0, 60, 50},
                            {0, 0xE0, 0, 64},
                            {0, 0xC0, 5, 0},
                            {0, 0xD0, 90, 0},
                            {0, 0xF8, 0, 0}}},
                          512);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(PlayingPlugin, DataBytesWithTheTopBitSetAreSkipped) {
    // 0xBC as a key and 0xFF as a velocity both have bit 7 set, so neither note-on sounds.
    const auto out = play({{{0, 0x90, 0xBC, 127}, {0, 0x90, 60, 0xFF}}}, 512);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(PlayingPlugin, ResumeSilencesSoundingNotesAndForgetsThem) {
    play({{{0, 0x90, 60, 127}, {0, 0x90, 64, 127}}}, 512);
    // Suspend and resume while two notes sound. The note-off that follows must find nothing to
    // release and leave silence.
    dispatch(effMainsChanged, 0, 0);
    dispatch(effMainsChanged, 0, 1);
    const auto out = play({{{0, 0x80, 60, 0}}}, 1024);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    // The first note after silence takes voice 0 again and sounds normally.
    const auto next = play({{{0, 0x90, 60, 127}}}, 512);
    EXPECT_EQ(firstDifference(next, referenceMix({{60, 127, 0}}, 0, 512)), -1);
}

TEST_F(PlayingPlugin, ZeroFrameBlockMovesPendingOffsetsToTheNextBlock) {
    plugin->sendMidi({{300, 0x90, 60, 127}});
    std::vector<float> left, right;
    // A zero-frame block with an offset of 300 pending; the note must then start at frame 0 of the
    // next block.
    plugin->render(0, left, right);
    const auto out = play({}, 512);
    EXPECT_EQ(firstDifference(out, referenceMix({{60, 127, 0}}, 0, 512)), -1);
}

TEST_F(PlayingPlugin, ProgramSwitchUnderASoundingVoiceEndsItPastTheNewLength) {
    dispatch(effSetProgram, 0, 3);
    // 150016 is 293 blocks of 512, so the voice's position is far past program 0's end when the
    // switch comes.
    const long before = 150016; // beyond program 0's 43266 frames
    play({{{0, 0x90, 60, 127}}}, before);
    dispatch(effSetProgram, 0, 0);
    const auto after = play({}, 1024);
    for (float v : after)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(PlayingPlugin, ProgramSwitchUnderASoundingVoiceContinuesInTheNewSound) {
    dispatch(effSetProgram, 0, 1);
    // After 1024 frames at step 1.0, the voice reads position 1024, now from program 2's samples
    // and with program 2's gain.
    const auto first = play({{{0, 0x90, 60, 127}}}, 1024);
    dispatch(effSetProgram, 0, 2);
    const auto second = play({}, 1024);
    const ProgramData marimba = programData(2);
    for (long t = 0; t < 1024; ++t) {
        // Written the way the reference accumulates: from 0.0f, with velocity and level both 1.0.
        const float expected = static_cast<float>(
            0.0f + static_cast<double>(marimba.samples[1024 + t]) * 1.0 * marimba.gain * 1.0);
        ASSERT_EQ(second[static_cast<std::size_t>(t)], expected) << t;
    }
}

TEST_F(PlayingPlugin, SixteenLoudVoicesSumWithoutClipping) {
    dispatch(effSetProgram, 0, 1); // gain 2.0
    std::vector<host::MidiMessage> on;
    std::vector<ReferenceNote> reference;
    for (int i = 0; i < 16; ++i) {
        on.push_back({0, 0x90, 60, 127});
        // Sixteen voices on the same key from frame 0, summed in voice order.
        reference.push_back({60, 127, 0});
    }
    const auto out = play({on}, 8192);
    EXPECT_EQ(firstDifference(out, referenceMix(reference, 1, 8192)), -1);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    // A peak above 1.0 shows the sum is left unclamped.
    EXPECT_GT(peak, 1.0f);
}

TEST_F(PlayingPlugin, InputBuffersAreNeverRead) {
    std::array<float, 256> noiseLeft, noiseRight, left{}, right{};
    for (std::size_t i = 0; i < noiseLeft.size(); ++i) {
        // Values run from -1.0 to 0.998, and right is the negation of left, so any reading of the
        // inputs would show in the output.
        noiseLeft[i] = static_cast<float>((i * 7919) % 1000) / 500.0f - 1.0f;
        noiseRight[i] = -noiseLeft[i];
    }
    float* inputs[2] = {noiseLeft.data(), noiseRight.data()};
    float* outputs[2] = {left.data(), right.data()};
    plugin->sendMidi({{0, 0x90, 60, 127}});
    plugin->processReplacing(inputs, outputs, 256);
    const auto expected = referenceMix({{60, 127, 0}}, 0, 256);
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(left[i], expected[i]) << i;
}

TEST_F(LoadedPlugin, BeforeTheFirstResumeBlocksAreSilentAndEventsDropped) {
    // Buffers start at 1.0, so a render that wrote nothing would be caught.
    std::vector<float> left(128, 1.0f), right(128, 1.0f);
    EXPECT_EQ(plugin->sendMidi({{0, 0x90, 60, 127}}), 1);
    plugin->render(128, left, right);
    for (std::size_t i = 0; i < 128; ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f);
    // After resume, the note sent before it must still not sound: it was dropped, not queued.
    dispatch(effMainsChanged, 0, 1);
    plugin->render(128, left, right);
    for (float v : left)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(PlayingPlugin, MalformedBuffersAndEventListsAreRefused) {
    std::array<float, 64> left;
    left.fill(0.5f);
    float* oneMissing[2] = {left.data(), nullptr};
    // Null outputs, one null channel and a negative frame count must each leave left untouched.
    plugin->processReplacing(nullptr, nullptr, 64);
    plugin->processReplacing(nullptr, oneMissing, 64);
    plugin->processReplacing(nullptr, oneMissing, -1);
    for (float v : left)
        ASSERT_EQ(v, 0.5f);

    // A list with a negative count or null event pointers.
    host::EventList events({{0, 0x90, 60, 127}, {0, 0x90, 64, 127}});
    VstEvents* list = events.get();
    // A negative count is refused with 0. Null event pointers are accepted with 1, but nothing
    // plays.
    list->numEvents = -3;
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list), 0);
    list->numEvents = 2;
    events.slot(0) = nullptr;
    events.slot(1) = nullptr;
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, list), 1);
    const auto out = play({}, 256);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}
