// The channel messages the MIDI fixtures in fixtures/ hold, in play order, with their
// times worked out by hand from each file's tempo map (see fixtures/README.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct TimedMessage {
    double seconds;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

struct MidiFixture {
    std::string file; // name in fixtures/
    std::vector<TimedMessage> messages;
};

inline std::string path(const std::string& file) {
    return std::string(RENDER_FIXTURES) + "/" + file;
}

// Velocity-0 note-ons appear as note-offs with release velocity 64.
inline const MidiFixture kSimple{"simple.mid",
                                 {{0.0, 0x90, 60, 100},
                                  {0.0, 0x90, 64, 80},
                                  {0.25, 0x80, 60, 64},
                                  {0.5, 0x91, 67, 127},
                                  {0.5, 0x99, 48, 90},
                                  {1.0, 0x80, 64, 64},
                                  {1.125, 0x81, 67, 64}}};

inline const MidiFixture kTempoChanges{"tempo-changes.mid",
                                       {{0.0, 0x90, 60, 100},
                                        {0.125, 0x80, 60, 64},
                                        {0.5, 0x90, 62, 100},
                                        {0.625, 0x80, 62, 64},
                                        {1.5, 0x90, 64, 100},
                                        {1.75, 0x80, 64, 64},
                                        {3.0625, 0x90, 65, 100},
                                        {3.125, 0x80, 65, 64},
                                        {3.5, 0x90, 67, 100},
                                        {3.5625, 0x80, 67, 64}}};

// At equal times, track 2 comes before track 3.
inline const MidiFixture kThreeTracks{"three-tracks.mid",
                                      {{0.0, 0x90, 72, 96},
                                       {0.0, 0x91, 48, 112},
                                       {0.3, 0x90, 74, 96},
                                       {0.6, 0x80, 72, 64},
                                       {0.6, 0x91, 55, 112},
                                       {0.9, 0x80, 74, 64},
                                       {1.2, 0x81, 48, 64},
                                       {1.2, 0x81, 55, 64}}};

} // namespace fixtures
