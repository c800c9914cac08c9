// The exported entry: asks the host's interface version, makes one plug-in object and
// hands the host its effect record. Hosts that look it up as `main` find the same
// function: the linker gives it that second name (version script or module definition).
#include "plugin/entry.h"

#include "plugin/audio_effect.h"

#if defined(__GNUC__) && !defined(_WIN32)
#define PLOMTRILL_EXPORT __attribute__((visibility("default")))
#else
#define PLOMTRILL_EXPORT
#endif

extern "C" PLOMTRILL_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        AudioEffect* effect = createEffectInstance(audioMaster);
        return effect ? effect->getAeffect() : nullptr;
    } catch (...) {
        // A construction that fails leaves nothing behind and no record for the host.
        return nullptr;
    }
}
