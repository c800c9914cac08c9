// ComputerKeyboard: the key rows' semitones, the octave shift and the held keys.
#include "standalone/computer_keyboard.h"

#include <cstring>

namespace standalone {

namespace {

// Each character's position in a row picks its semitone from the table below it: 'a' is 0, 'k' is
// 12 and '\'' is 17. The black row skips r and i, because no black key lies between E and F or
// between B and C.
constexpr const char kWhiteRow[] = "asdfghjkl;'";
constexpr int kWhiteSemitones[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17};
constexpr const char kBlackRow[] = "wetyuop";
constexpr int kBlackSemitones[] = {1, 3, 6, 8, 10, 13, 15};
// The limits keep every note in MIDI range: at shift -5, 'a' plays 60 - 60 + 0 = 0, and at shift
// 4, '\'' plays 60 + 48 + 17 = 125.
constexpr int kLowestShift = -5;
constexpr int kHighestShift = 4;

// The key's semitone above the shifted C, or -1 for a key that is no piano key.
int semitoneOf(char symbol) {
    // std::strchr matches the terminating NUL, so without this guard a zero symbol would index one
    // past the end of the tables.
    if (symbol == 0) return -1;
    if (const char* at = std::strchr(kWhiteRow, symbol)) return kWhiteSemitones[at - kWhiteRow];
    if (const char* at = std::strchr(kBlackRow, symbol)) return kBlackSemitones[at - kBlackRow];
    return -1;
}

} // namespace

KeyAction ComputerKeyboard::noteMessage(std::uint8_t status, int note, std::uint8_t velocity) {
    KeyAction action;
    action.kind = KeyAction::Kind::message;
    action.message = {status, static_cast<std::uint8_t>(note), velocity};
    return action;
}

KeyAction ComputerKeyboard::press(std::uint32_t keycode, char symbol) {
    // '1' to '4' map to programs 0 to 3.
    if (symbol >= '1' && symbol <= '4') {
        KeyAction action;
        action.kind = KeyAction::Kind::program;
        action.program = symbol - '1';
        return action;
    }
    if (symbol == 'z' || symbol == 'x') {
        // A held octave key's repeats shift nothing more.
        if (keycode >= held.size() || held[keycode] != kFree) return {};
        // Marking the key lets its auto-repeats be ignored and lets its release clear the mark
        // without sending a note-off.
        held[keycode] = kOctaveKey;
        if (symbol == 'z' && shift > kLowestShift) --shift;
        if (symbol == 'x' && shift < kHighestShift) ++shift;
        return {};
    }
    const int semitone = semitoneOf(symbol);
    if (semitone < 0 || keycode >= held.size() || held[keycode] != kFree) return {};
    // For example, at shift -1 the 'h' key (semitone 9) plays 60 - 12 + 9 = 57.
    const int note = kMiddleC + 12 * shift + semitone;
    // The pitch is stored per key code, so the note-off matches the press even if the octave
    // changed while the key was held.
    held[keycode] = static_cast<std::int16_t>(note);
    return noteMessage(0x90, note, kVelocity);
}

KeyAction ComputerKeyboard::release(std::uint32_t keycode) {
    if (keycode >= held.size() || held[keycode] == kFree) return {};
    if (held[keycode] == kOctaveKey) {
        held[keycode] = kFree;
        return {};
    }
    const int note = held[keycode];
    // -1 is kFree, so the key can start a note again.
    held[keycode] = -1;
    return noteMessage(0x80, note, 0);
}

std::vector<KeyAction> ComputerKeyboard::releaseAll() {
    std::vector<KeyAction> releases;
    for (std::uint32_t keycode = 0; keycode < held.size(); ++keycode)
        if (held[keycode] != kFree) {
            // Octave keys are freed here too, but they produce no action, so they are left out of
            // the list.
            const KeyAction action = release(keycode);
            if (action.kind != KeyAction::Kind::none) releases.push_back(action);
        }
    return releases;
}

} // namespace standalone
