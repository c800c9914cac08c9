// The four built-in sounds: mono single-precision samples at 44,100 Hz, stored one
// after the other in the binary's read-only data.
#pragma once

#include <array>
#include <cstdint>

namespace resources {

constexpr int kSoundCount = 4;
constexpr std::int32_t kSoundRate = 44100;
// Frames of each sound in storage order.
constexpr std::array<std::int32_t, kSoundCount> kSoundFrames = {43266, 114112, 222974, 113792};
constexpr std::int32_t kSoundBankValues = 494144;

// [any thread] All sounds' samples in storage order (kSoundBankValues values); the
// data is part of the binary and never changes or goes away.
const float* soundBank();

// [any thread] The first sample of the sound at storageIndex (0 to 3).
const float* soundSamples(int storageIndex);

} // namespace resources
