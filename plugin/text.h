// Bounded text copies into buffers a host hands over: at most `limit` characters,
// zero-filled up to and including index `limit`.
#pragma once

#include "plugin/vst_interface.h"

// [any thread] Copies up to limit characters of source into text, fills the rest of
// the first limit bytes with zeros and writes a zero at index limit (limit + 1 bytes).
// A negative limit writes nothing.
void copyText(char* text, const char* source, VstInt32 limit);

// [any thread] Appends source to the terminated text in text so that the result has
// at most limit characters and stays terminated.
void appendText(char* text, const char* source, VstInt32 limit);
