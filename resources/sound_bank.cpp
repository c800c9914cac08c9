// The built-in sounds, reached through the symbols the embedded-data assembler file
// defines.
#include "resources/sound_bank.h"

extern "C" const float plomtrillSoundBankData[];

namespace resources {

namespace {
// Each sound starts where the ones before it end, so the offsets are 0, 43266, 157378 and 380352.
constexpr std::array<std::int32_t, kSoundCount> soundOffsets() {
    std::array<std::int32_t, kSoundCount> offsets{};
    std::int32_t offset = 0;
    for (int i = 0; i < kSoundCount; ++i) {
        offsets[i] = offset;
        offset += kSoundFrames[i];
    }
    return offsets;
}
constexpr auto kSoundOffsets = soundOffsets();
// The last sound's end (380352 + 113792 = 494144) must equal kSoundBankValues, so the frame table
// and the declared bank size cannot drift apart without failing the build.
static_assert(kSoundOffsets[3] + kSoundFrames[3] == kSoundBankValues, "bank size");
} // namespace

const float* soundBank() {
    return plomtrillSoundBankData;
}

// storageIndex is used as an array index without a check. For example, index 2 gives the bank's
// start plus 157378 values.
const float* soundSamples(int storageIndex) {
    return plomtrillSoundBankData + kSoundOffsets[static_cast<std::size_t>(storageIndex)];
}

} // namespace resources
