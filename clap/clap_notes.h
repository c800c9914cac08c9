// How the CLAP face turns CLAP's note events into the engine's MIDI note rules: the velocity,
// and which sounding keys a note-off with CLAP's wildcards (-1) releases.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace clap_face {

// [any thread] A CLAP velocity (0-1) as a MIDI note-on velocity: round(v * 127) within 1-127,
// so that a CLAP note-on always plays (velocity 0 included); NaN plays at 1, values above 1
// at 127.
inline std::uint8_t midiVelocity(double velocity) {
    if (!(velocity > 0.0)) return 1; // 0, negative and NaN
    if (velocity >= 1.0) return 127;
    const double scaled = std::nearbyint(velocity * 127.0);
    return static_cast<std::uint8_t>(scaled < 1.0 ? 1.0 : scaled);
}

// The note each key last started, as CLAP identifies notes (channel and note id), so that a
// note-off names the notes it matches; the engine itself plays by key alone.
// [audio thread] throughout; owned by one plug-in instance.
class HeldKeys {
  public:
    static constexpr int kKeys = 128;

    void start(int key, std::int16_t channel, std::int32_t noteId) {
        keys[static_cast<std::size_t>(key)] = {true, channel, noteId};
    }
    void stop(int key) { keys[static_cast<std::size_t>(key)].held = false; }
    void clear() { keys.fill({}); }

    // Calls release(key) for every held key the note-off matches: each of key, channel and
    // noteId either is -1 (any) or equals the note's.
    template <typename Release>
    void releaseMatching(std::int16_t key, std::int16_t channel, std::int32_t noteId,
                         Release&& release) {
        for (int k = 0; k < kKeys; ++k) {
            Key& held = keys[static_cast<std::size_t>(k)];
            if (!held.held || (key != -1 && key != k)) continue;
            if (channel != -1 && channel != held.channel) continue;
            if (noteId != -1 && noteId != held.noteId) continue;
            held.held = false;
            release(k);
        }
    }

  private:
    struct Key {
        bool held = false;
        std::int16_t channel = -1;
        std::int32_t noteId = -1;
    };
    std::array<Key, kKeys> keys{};
};

} // namespace clap_face
