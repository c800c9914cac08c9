// The sound bank widened to double precision.
#include "instrument/wide_sound_bank.h"

#include <vector>

#include "resources/sound_bank.h"

namespace instrument {

const double* wideSoundBank() {
    static const std::vector<double> bank = [] {
        const float* samples = resources::soundBank();
        return std::vector<double>(samples, samples + resources::kSoundBankValues);
    }();
    return bank.data();
}

} // namespace instrument
