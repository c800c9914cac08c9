// A structural check of Standard MIDI File bytes, made before the parser sees them: every
// chunk, event and length must lie inside the data, so a damaged file is refused with a
// reason instead of being read past its end.
#pragma once

#include <cstddef>
#include <string>

namespace render {

// [any thread] Answers true when data holds a header chunk and as many complete track
// chunks as the header names, with every event inside its track; otherwise sets problem.
bool checkMidiStructure(const unsigned char* data, std::size_t size, std::string& problem);

} // namespace render
