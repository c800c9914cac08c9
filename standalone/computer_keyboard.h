// ComputerKeyboard: two rows of the computer keyboard as piano keys. The row A S D F G H J K L ;
// ' plays the white keys from C, the row above (W E, T Y U, O P) the black ones between them;
// Z and X shift an octave down and up; 1-4 choose the program. Keys are known by the symbol
// they carry unshifted, and by their code so that a release ends the note its press started.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace standalone {

struct KeyAction {
    enum class Kind { none, message, program };
    Kind kind = Kind::none;
    std::array<std::uint8_t, 3> message{}; // a note-on or note-off on channel 1
    std::int32_t program = -1;
};

class ComputerKeyboard {
  public:
    static constexpr std::uint8_t kVelocity = 100;
    static constexpr int kMiddleC = 60;

    // [main thread] A key went down: a note-on for a piano key not already held (a held key's
    // auto-repeat starts nothing), a program for 1-4, nothing otherwise.
    KeyAction press(std::uint32_t keycode, char symbol);
    // [main thread] A key went up: the note-off of the note its press started, if any.
    KeyAction release(std::uint32_t keycode);
    // [main thread] Note-offs for every held key (the window lost the keyboard).
    std::vector<KeyAction> releaseAll();

    // The octave shift, -5 to 4 (the highest key, F an octave and a half up, stays in MIDI).
    int octave() const { return shift; }

  private:
    static KeyAction noteMessage(std::uint8_t status, int note, std::uint8_t velocity);
    // What each key code holds: the note its press started, an octave shift, or nothing.
    static constexpr std::int16_t kFree = -1;
    static constexpr std::int16_t kOctaveKey = -2;
    int shift = 0;
    std::array<std::int16_t, 256> held = [] {
        std::array<std::int16_t, 256> none{};
        none.fill(kFree);
        return none;
    }();
};

} // namespace standalone
