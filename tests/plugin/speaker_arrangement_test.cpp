// Speaker-arrangement helpers: allocation, release, speaker copies and matching.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/plugin/test_effect.h"

// Allocating two channels must give type 0, the channel count, and zero in every byte from offset
// 8 to 231.
TEST(SpeakerArrangement, AllocationGivesAZeroedBlockWithItsChannelCount) {
    TestEffect effect;
    VstSpeakerArrangement* arrangement = nullptr;
    ASSERT_TRUE(effect.allocateArrangement(&arrangement, 2));
    ASSERT_NE(arrangement, nullptr);
    EXPECT_EQ(arrangement->numChannels, 2);
    EXPECT_EQ(arrangement->type, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(arrangement);
    for (std::size_t i = 8; i < 232; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Allocating again releases the old block first.
    ASSERT_TRUE(effect.allocateArrangement(&arrangement, 1));
    EXPECT_EQ(arrangement->numChannels, 1);
    EXPECT_TRUE(effect.deallocateArrangement(&arrangement));
    EXPECT_EQ(arrangement, nullptr);
    // Releasing an already null pointer still reports success.
    EXPECT_TRUE(effect.deallocateArrangement(&arrangement));
}

TEST(SpeakerArrangement, ImpossibleChannelCountsFailAndLeaveNothing) {
    TestEffect effect;
    VstSpeakerArrangement* arrangement = nullptr;
    ASSERT_TRUE(effect.allocateArrangement(&arrangement, 2));
    // A negative count fails, and the old block is gone as well: the pointer comes back null.
    EXPECT_FALSE(effect.allocateArrangement(&arrangement, -1));
    EXPECT_EQ(arrangement, nullptr);
}

TEST(SpeakerArrangement, MatchingCopiesEverySpeakerWithNamesCutTo63) {
    TestEffect effect;
    VstSpeakerArrangement* from = nullptr;
    ASSERT_TRUE(effect.allocateArrangement(&from, 2));
    from->type = 5;
    // Every field of both speakers is set, and the names fill all 64 bytes with no terminator, so
    // the copy has to cut them.
    for (int i = 0; i < 2; ++i) {
        VstSpeakerProperties& s = from->speakers[i];
        std::memset(s.name, 'a' + i, sizeof(s.name)); // 64 characters, no terminator
        s.type = 10 + i;
        s.azimuth = 0.5f * i;
        s.elevation = 1.5f;
        s.radius = 2.0f;
        s.reserved = 3.0f;
        std::memset(s.future, 0x5A, sizeof(s.future));
    }
    VstSpeakerArrangement* to = nullptr;
    ASSERT_TRUE(effect.matchArrangement(&to, from));
    EXPECT_EQ(to->type, 5);
    EXPECT_EQ(to->numChannels, 2);
    for (int i = 0; i < 2; ++i) {
        const VstSpeakerProperties& s = to->speakers[i];
        // Each copied name keeps its first 63 letters followed by a terminator.
        EXPECT_EQ(std::strlen(s.name), 63u);
        EXPECT_EQ(s.name[0], 'a' + i);
        EXPECT_EQ(s.type, 10 + i);
        EXPECT_EQ(s.azimuth, 0.5f * i);
        EXPECT_EQ(s.radius, 2.0f);
        // The future bytes are copied too, with byte 27 checked as a sample of them.
        EXPECT_EQ(static_cast<unsigned char>(s.future[27]), 0x5A);
    }
    // A null source fails, and copySpeaker fails with a null on either side.
    EXPECT_FALSE(effect.matchArrangement(&to, nullptr));
    VstSpeakerProperties one{};
    EXPECT_FALSE(effect.copySpeaker(nullptr, &one));
    EXPECT_FALSE(effect.copySpeaker(&one, nullptr));
    effect.deallocateArrangement(&from);
    effect.deallocateArrangement(&to);
}
