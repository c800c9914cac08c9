// The sound bank widened to double precision, exactly (every float is a double): the
// voices read it so that no sample needs converting while they mix. About 4 MB, made once
// per process.
#pragma once

namespace instrument {

// [main thread] The first call makes the copy; later calls on any thread answer the same
// values, in the bank's storage order (resources::kSoundBankValues of them). The data is
// owned by the process and never changes or goes away.
const double* wideSoundBank();

} // namespace instrument
