// The plug-in's exported entry and the factory each plug-in supplies for it.
#pragma once

#include "plugin/vst_interface.h"

class AudioEffect;

// [any thread] (the one that calls the entry) Makes one new plug-in object for the host callback;
// the object then owns itself until effClose. Answers null when it cannot be made.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);

extern "C" {
// [any thread] The library's exported entry, also exported as `main`. Answers the
// new object's effect record (owned by the object), or null.
AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster);
}
